/*
 * Answers the queries for the library's description: the wide and the narrow entry point both fill
 * the caller's record from one constant table, so a change belongs there.
 */
#include "KVideo.h"

#include "KLibraryInfo.h"

using namespace Kestrel;

namespace {

const LibraryInfo::Texts kVideoTexts = {L"Kestrelon Video 2.1", L"Kestrelon Video", L"Kestrelon",
                                        L"Copyright (C) Kestrelon. Video decoding and encoding by FFmpeg (LGPL).",
                                        2, 1, 0, 0};

}  // namespace

extern "C" {

KResult KVideoGetInfoW(KLibraryInfoW* pInfo) { return LibraryInfo::Fill(kVideoTexts, pInfo); }

KResult KVideoGetInfoA(KLibraryInfoA* pInfo) { return LibraryInfo::Fill(kVideoTexts, pInfo); }

}  // extern "C"
