/*
 * Answers library information queries in wide and narrow form from one constant table, so both
 * report the same texts and version.
 */
#include "KImages.h"
#include "KLibraryInfo.h"

namespace {

// The version stands both in the first text and in the numbers 2, 6, so change them together.
const Kestrel::LibraryInfo::Texts kImagesTexts = {L"Kestrelon Images 2.6", L"Kestrelon Images", L"Kestrelon",
                                                  L"Copyright (C) Kestrelon. All rights reserved.", 2, 6, 0, 0};

}  // namespace

extern "C" {

KResult KImagesGetInfoW(KLibraryInfoW* pInfo) { return Kestrel::LibraryInfo::Fill(kImagesTexts, pInfo); }
KResult KImagesGetInfoA(KLibraryInfoA* pInfo) { return Kestrel::LibraryInfo::Fill(kImagesTexts, pInfo); }

}  // extern "C"
