// Replacing a file only once its new content is complete. Shared by the registry and
// the format modules' save members.
#pragma once

#include "KStream.h"

namespace Kestrel {
namespace Images {

using WriteStreamProc = KResult (*)(void* context, HKStream hStream);

// Writes a temporary file in the target's folder through `write`, then renames it over
// szPath. On any failure the temporary file is removed and an existing file stays as it
// was. szPath is in the locale's multibyte encoding (the C library's own file names).
KResult ReplaceFile(const char* szPath, WriteStreamProc write, void* context);

template <class Write>
KResult ReplaceFileA(const char* szPath, Write&& write) {
  return ReplaceFile(
      szPath, [](void* context, HKStream s) -> KResult { return (*static_cast<Write*>(context))(s); }, &write);
}

// Wide names are converted to the locale's multibyte encoding, as the file streams do.
KResult ReplaceFileW(const KChar* szPath, WriteStreamProc write, void* context);

template <class Write>
KResult ReplaceFileW(const KChar* szPath, Write&& write) {
  return ReplaceFileW(
      szPath, [](void* context, HKStream s) -> KResult { return (*static_cast<Write*>(context))(s); }, &write);
}

}  // namespace Images
}  // namespace Kestrel
