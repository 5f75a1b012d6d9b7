// Opening the SDK at run time. Only a library nobody else can change is loaded from
// the driver's directory (the same rule the device manager applies to drivers), and
// it stays local so that its symbols never bind anything else in the process.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ProsilicaDriver.h"

namespace {

void* g_library = nullptr;
PvApi g_api = {};
std::string g_testDirectory;

bool Trusted(const std::string& path, bool directory) {
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0) return false;
  bool rightKind = directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  bool rightOwner = st.st_uid == 0 || st.st_uid == geteuid();
  return rightKind && rightOwner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string DriverDirectory() {
  if (!g_testDirectory.empty()) return g_testDirectory;
  Dl_info info = {};
  if (!dladdr(reinterpret_cast<void*>(&ProsilicaLoadSdk), &info) || !info.dli_fname) return "";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool Bind(void* library) {
  PvApi api = {};
#define PV_API_BIND(name)                                                       \
  api.name = reinterpret_cast<name##Proc>(dlsym(library, #name)); \
  if (!api.name) return false;
  PV_API_CALLS(PV_API_BIND)
#undef PV_API_BIND
  g_api = api;
  return true;
}

}  // namespace

extern "C" {

int ProsilicaLoadSdk(void) {
  if (g_library) return 0;
  void* library = nullptr;
  std::string directory = DriverDirectory();
  std::string beside = directory + "/" + PV_LIBRARY_NAME;
  if (!directory.empty() && Trusted(directory, true) && Trusted(beside, false))
    library = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  // By name, the system loader searches only the places the system trusts.
  if (!library) library = dlopen(PV_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return -1;
  if (!Bind(library)) {
    dlclose(library);
    return -1;
  }
  g_library = library;
  return 0;
}

void ProsilicaUnloadSdk(void) {
  if (!g_library) return;
  dlclose(g_library);
  g_library = nullptr;
  g_api = PvApi{};
}

const PvApi* ProsilicaSdk(void) { return g_library ? &g_api : nullptr; }

void ProsilicaSetSdkDirectoryForTests(const char* directory) { g_testDirectory = directory ? directory : ""; }

}  // extern "C"
