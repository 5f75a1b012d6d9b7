// Filling a library's information record: every library of the toolkit describes
// itself through the same two records (KLibraryInfoW, KLibraryInfoA).
#pragma once

#include "KLifecycle.h"

namespace Kestrel {
namespace LibraryInfo {

struct Texts {
  const KChar* title;
  const KChar* product;
  const KChar* company;
  const KChar* copyright;
  int32_t major, minor, build, revision;
};

// Clear the last error, then copy the texts (narrow: UTF-8) and the version; a text
// that does not fit its field gives -8.
KResult Fill(const Texts& texts, KLibraryInfoW* pInfo);
KResult Fill(const Texts& texts, KLibraryInfoA* pInfo);

}  // namespace LibraryInfo
}  // namespace Kestrel
