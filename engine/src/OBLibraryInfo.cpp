#include "KLibraryInfo.h"
#include "OBEngine.h"

using namespace Kestrel;

namespace {

const LibraryInfo::Texts kEngineTexts = {L"Kestrelon Orbiscan 2.1", L"Kestrelon Orbiscan", L"Kestrelon",
                                         L"Copyright (C) Kestrelon. Image processing by OpenCV (BSD).", 2, 1, 0,
                                         0};

}  // namespace

extern "C" {

KResult OBGetInfoW(KLibraryInfoW* pInfo) { return LibraryInfo::Fill(kEngineTexts, pInfo); }

KResult OBGetInfoA(KLibraryInfoA* pInfo) { return LibraryInfo::Fill(kEngineTexts, pInfo); }

}  // extern "C"
