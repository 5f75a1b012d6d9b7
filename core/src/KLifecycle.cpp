/*
 * Sets up and tears down the core library's error slot, processor detection and stopwatch, and
 * serves its description and a bit-reversal table. An information request passes one shared set of
 * wide texts to a common template, which picks a wide or UTF-8 copy from the record's field type.
 * Initialization creates the error slot first, and shutdown deletes it last.
 */
#include "KLifecycle.h"

#include "ErrorSlot.h"
#include "KFlat.h"
#include "KLibraryInfo.h"
#include "KProcessorInfo.h"
#include "KStopwatch.h"
#include "KString.h"
#include "ThreadLocal.h"

using namespace Kestrel;

namespace {

struct BitReverseTable {
  uint8_t entries[256] = {};
  constexpr BitReverseTable() {
    for (int b = 0; b < 256; b++) {
      int r = 0;
      // Bit i moves to bit 7 - i: for b = 6, bits 1 and 2 give 0x40 | 0x20 = 0x60.
      for (int bit = 0; bit < 8; bit++)
        if (b & (1 << bit)) r |= 0x80 >> bit;
      entries[b] = static_cast<uint8_t>(r);
    }
  }
};

constexpr BitReverseTable kBitReverse;

const LibraryInfo::Texts kCoreTexts = {L"Kestrelon Core 3.0", L"Kestrelon Core", L"Kestrelon",
                                       L"Copyright (C) Kestrelon. All rights reserved.", 3, 1, 0, 4};

}  // namespace

namespace Kestrel {
namespace LibraryInfo {

namespace {
template <size_t N>
KResult CopyText(const KChar* text, KChar (&field)[N]) {
  // The call without a destination only measures; n must stay below N, leaving one element for the
  // terminator, before anything is written.
  KResult n = KStringCopyW(text, nullptr);
  K_TRY(n);
  K_CHECK(static_cast<size_t>(n) < N, K_E_OVERFLOW, nullptr);
  return KStringCopyW(text, field);
}

template <size_t N>
KResult CopyText(const KChar* text, char (&field)[N]) {
  KResult n = KStringConvertWToUtf8(text, nullptr);
  K_TRY(n);
  K_CHECK(static_cast<size_t>(n) < N, K_E_OVERFLOW, nullptr);
  return KStringConvertWToUtf8(text, field);
}

// Stops at the first text that fails, so earlier fields stay filled while later ones and the
// version numbers are untouched.
template <class Info>
KResult FillRecord(const Texts& texts, Info* pInfo) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pInfo);
    K_TRY(CopyText(texts.title, pInfo->Title));
    K_TRY(CopyText(texts.product, pInfo->Product));
    K_TRY(CopyText(texts.company, pInfo->Company));
    K_TRY(CopyText(texts.copyright, pInfo->Copyright));
    pInfo->VersionMajor = texts.major;
    pInfo->VersionMinor = texts.minor;
    pInfo->VersionBuild = texts.build;
    pInfo->VersionRevision = texts.revision;
    return K_OK;
  });
}
}  // namespace

KResult Fill(const Texts& texts, KLibraryInfoW* pInfo) { return FillRecord(texts, pInfo); }
KResult Fill(const Texts& texts, KLibraryInfoA* pInfo) { return FillRecord(texts, pInfo); }

}  // namespace LibraryInfo
}  // namespace Kestrel

extern "C" {

void KCoreInitialize(void) {
  // Without the key the toolkit still works, but keeps no last-error records.
  ErrorSlot::Create();
  KProcessorInfoDetect();
  KStopwatchInitialize();
}

void KCoreUninitialize(void) {
  // Thread destructors run while the error slot still exists.
  ThreadLocal::RunThreadDestructors();
  ErrorSlot::Delete();
}

void KCoreThreadInitialize(void) {}

void KCoreThreadUninitialize(void) { ThreadLocal::RunThreadDestructors(); }

KResult KCoreGetInfoW(KLibraryInfoW* pInfo) { return LibraryInfo::Fill(kCoreTexts, pInfo); }

KResult KCoreGetInfoA(KLibraryInfoA* pInfo) { return LibraryInfo::Fill(kCoreTexts, pInfo); }

// The table has static storage, so callers must not free the pointer.
const uint8_t* KCoreGetBitReverseTable(void) { return kBitReverse.entries; }

}  // extern "C"
