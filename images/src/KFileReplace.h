// Replacing a file only once its new content is complete. Shared by the registry and
// the format modules' save members.
#pragma once

#include <string>

#include "KStream.h"

namespace Kestrel {
namespace Images {

// A replacement under way, for writers that fill the file over many calls: the
// temporary file beside the target, open for reading and writing.
struct PendingReplacement {
  std::string Target;     // the file that is replaced (a symbolic link's destination)
  std::string Temporary;  // empty once committed or abandoned
  int Fd = -1;
};

// Creates the temporary file for szPath (nothing at szPath is touched): 0, or the
// errno value that says why not (ENXIO when szPath, or the end of its links, is a
// FIFO, a device or a socket, which no save replaces; EACCES when it is an existing
// file the caller may not write, or the folder takes no new file).
int BeginReplacement(const char* szPath, PendingReplacement* pending);
// Makes the temporary file the target: its data reaches the disk, it is closed and
// renamed over the target. 0, or the errno value of the step that failed (its
// name in *pStep when not NULL: "fsync", "close" or "rename"); the temporary
// file is removed then and the target stays as it was.
int CommitReplacement(PendingReplacement* pending, const char** pStep = nullptr);
// Closes and removes the temporary file; the target stays as it was. Does nothing
// once committed or abandoned.
void AbandonReplacement(PendingReplacement* pending);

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
