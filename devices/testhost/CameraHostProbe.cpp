// Prints how many cameras the device manager lists, for the test that starts a host
// program through PATH from a working directory of its own.
#include <cstdio>

#include "CameraMan.h"
#include "KCore.h"

int main() {
  KCoreInitialize();
  int32_t count = -1;
  if (CameraManInitialize() >= 0) CameraManGetCameraCount(&count);
  std::printf("%d\n", count);
  CameraManUninitialize();
  KCoreUninitialize();
  return count < 0 ? 1 : 0;
}
