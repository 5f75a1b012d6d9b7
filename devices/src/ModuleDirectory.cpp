/*
 * Builds the path of an entry beside the code that is running. CameraManGetModuleDirectory takes
 * the override when one is set; otherwise ModuleFile asks the loader which file holds its own
 * address, and the part before the last slash is kept. Both routes end in Bounded, so an overlong
 * override is refused as well.
 */
#include "ModuleDirectory.h"

#include <dlfcn.h>
#include <link.h>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "KFlat.h"

namespace Kestrel {
namespace Devices {

namespace {

std::string g_override;

KResult Bounded(std::string path, std::string* pPath) {
  if (path.size() >= kPathBound) return Flat::Fail(K_E_PATH_TOO_LONG, L"The path of driver module is too long");
  *pPath = std::move(path);
  return K_OK;
}

// The file that holds this function.
KResult ModuleFile(std::string* pFile) {
  Dl_info info = {};
  struct link_map* map = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(&ModuleFile), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !map)
    return Flat::Fail(K_E_FAILED, L"Could not get info about library");
  char resolved[PATH_MAX];
  if (!map->l_name || !*map->l_name) {
    // The main program: the loader knows it only by argv[0].
    ssize_t n = readlink("/proc/self/exe", resolved, sizeof(resolved) - 1);
    // readlink adds no terminator and cuts silently, so a result that fills the space offered is
    // taken as cut.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(resolved) - 1)
      return Flat::Fail(K_E_FAILED, L"The path of library is incorrect");
    resolved[n] = '\0';
  } else if (!realpath(map->l_name, resolved)) {
    return Flat::Fail(K_E_FAILED, L"The path of library is incorrect");
  }
  *pFile = resolved;
  return K_OK;
}

}  // namespace

void SetModuleDirectoryOverride(const std::string& directory) { g_override = directory; }

KResult CameraManGetModuleDirectory(const char* name, std::string* pPath) {
  std::string directory = g_override;
  if (directory.empty()) {
    std::string file;
    K_TRY(ModuleFile(&file));
    size_t slash = file.rfind('/');
    if (slash == std::string::npos || file.empty()) return Flat::Fail(K_E_FAILED, L"The path of library is incorrect");
    // A file directly under the root, such as /host, gives / here, and the next step then adds no
    // second slash.
    directory = slash == 0 ? "/" : file.substr(0, slash);
  }
  if (directory.back() != '/') directory += '/';
  return Bounded(directory + name, pPath);
}

}  // namespace Devices
}  // namespace Kestrel
