// Where the device manager looks for its drivers: beside the file that holds its code.
#pragma once

#include <string>

#include "KTypes.h"

namespace Kestrel {
namespace Devices {

// Paths are held to this many bytes, terminator included; a longer one is refused
// rather than cut, since a cut path could name another file.
constexpr size_t kPathBound = 4096;

// The path of `name` inside the directory of the module that holds the manager: the
// running executable (through /proc/self/exe, since the loader's name for the main
// program is argv[0], which is relative or bare when started through PATH), or the
// real path of a shared object holding it.
KResult CameraManGetModuleDirectory(const char* name, std::string* pPath);

// Tests point the manager at a directory of their own ("" restores the real lookup).
void SetModuleDirectoryOverride(const std::string& directory);

}  // namespace Devices
}  // namespace Kestrel
