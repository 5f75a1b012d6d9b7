/*
 * Loads camera drivers from shared objects into one device list and takes them out again. A
 * module's Initialize appends its cameras to that shared list, so the list length noted just
 * before the call tells which entries are its own; rollback and the error text records both work
 * from that index. A camera's Free entry is code inside its module, so cameras must be freed
 * before the module is closed.
 */
#include "DriverHost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "DriverErrorText.h"
#include "KFlat.h"
#include "ModuleDirectory.h"

namespace Kestrel {
namespace Devices {

namespace {

const char kPrefix[] = "Vcd";
const char kModuleSuffix[] = ".so";

const KChar* const kNotLoaded = L"Could not load driver module";

struct DirectoryCloser {
  DIR* dir;
  ~DirectoryCloser() { closedir(dir); }
};

}  // namespace

// stat follows symbolic links, so kind, owner and mode are those of the target. Mode 0775 is
// refused for its group write bit and 0757 for the write bit of others, while 0755 passes.
KResult CheckTrusted(const std::string& path, bool isDirectory) {
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0) return Flat::Fail(K_E_FAILED, isDirectory ? L"The path of drivers is incorrect" : kNotLoaded);
  bool rightKind = isDirectory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  bool rightOwner = st.st_uid == 0 || st.st_uid == geteuid();
  bool writableByOthers = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (!rightKind || !rightOwner || writableByOthers)
    return Flat::Fail(K_E_SECURITY, isDirectory ? L"The drivers directory is not trusted" : L"Driver module is not trusted");
  return K_OK;
}

KResult CameraManListDrivers(const std::string& directory, std::vector<std::string>* pNames) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckTrusted(directory, true));
    DIR* dir = opendir(directory.c_str());
    if (!dir) return Flat::Fail(K_E_FAILED, L"The path of drivers is incorrect");
    DirectoryCloser closer{dir};
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) continue;
      size_t suffix = name.find(kModuleSuffix);
      if (suffix == std::string::npos) continue;
      name.resize(suffix);
      if (std::find(pNames->begin(), pNames->end(), name) == pNames->end()) pNames->push_back(name);
    }
    return K_OK;
  });
}

void FreeCameras(KList* pDevices, int32_t first) {
  if (first < 0) first = 0;
  // Must come before the loop: the records are keyed by camera address, and a freed address may be
  // handed to a later camera.
  ForgetErrorTextSources(pDevices, first);
  for (int32_t i = first; i < pDevices->Count; i++) {
    HKObject hCamera = static_cast<HKObject>(pDevices->Items[i]);
    if (!hCamera) continue;
    // Cameras own themselves so that KObjectFree ignores them; only here do they go.
    hCamera->Owner = nullptr;
    KObjectFree(hCamera);
  }
  if (pDevices->Count > first) pDevices->Count = first;
}

KResult CameraManUnloadDriver(void* module) {
  if (!module) return K_OK;
  auto uninitialize = reinterpret_cast<CameraDriverUninitializeProc>(dlsym(module, "Uninitialize"));
  if (uninitialize) uninitialize();
  dlclose(module);
  return K_OK;
}

KResult CameraManLoadDriver(const std::string& directory, const std::string& name, KList* pDrivers,
                            KList* pDevices, CreateCameraProc createCamera) {
  return Flat::Keep([&]() -> KResult {
    std::string path = directory + "/" + name + kModuleSuffix;
    // The bound counts the terminator, so 4095 characters is the longest path that goes on.
    if (path.size() >= kPathBound) return Flat::Fail(K_E_PATH_TOO_LONG, L"The path of driver module is too long");
    K_TRY(CheckTrusted(path, false));
    // Every symbol is bound now: a driver that needs something missing is refused
    // here instead of ending the process at its first call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      // Reading the message clears it, so it is not left for a later caller of dlerror.
      dlerror();
      return Flat::Fail(K_E_FAILED, kNotLoaded);
    }
    auto initialize = reinterpret_cast<CameraDriverInitializeProc>(dlsym(module, "Initialize"));
    auto uninitialize = reinterpret_cast<CameraDriverUninitializeProc>(dlsym(module, "Uninitialize"));
    if (!initialize || !uninitialize) {
      // Initialize has not run yet, so there is nothing for Uninitialize to undo.
      dlclose(module);
      return Flat::Fail(K_E_FAILED, kNotLoaded);
    }
    int32_t before = pDevices->Count;
    int r = initialize(pDevices, createCamera);
    if (r < 0) {
      // The failing Initialize has ended the driver's own state; its cameras go before its code.
      FreeCameras(pDevices, before);
      dlclose(module);
      return Flat::Fail(r);
    }
    // Initialize has succeeded by now, so a failed append needs the full unload with Uninitialize,
    // unlike the branch above.
    KResult added = KListAdd(pDrivers, L"(*pDrivers)", module);
    if (added < 0) {
      FreeCameras(pDevices, before);
      CameraManUnloadDriver(module);
      return added;
    }
    // Optional: a module without it reports its failures by their code alone.
    auto getText = reinterpret_cast<CameraDriverGetErrorTextProc>(dlsym(module, "GetErrorText"));
    // With two cameras listed earlier and two appended, before is 2 and entries 2 and 3 get this
    // module's getter.
    RememberErrorTextSource(pDevices, before, getText);
    return K_OK;
  });
}

}  // namespace Devices
}  // namespace Kestrel
