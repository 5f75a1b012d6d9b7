// Prints how many cameras the device manager lists, for the test that starts a host
// program through PATH from a working directory of its own; with a count, that many
// initialise and release cycles, one line each, as a program that refreshes its camera
// list does (the drivers are loaded and unloaded every time). It links the device
// manager alone, so only the drivers bring in what they use.
#include <cstdio>
#include <cstdlib>

#include "CameraMan.h"
#include "KCore.h"

int main(int argc, char** argv) {
  int cycles = argc > 1 ? std::atoi(argv[1]) : 1;
  KCoreInitialize();
  int failed = 0;
  for (int i = 0; i < cycles; i++) {
    int32_t count = -1;
    if (CameraManInitialize() >= 0) CameraManGetCameraCount(&count);
    std::printf("%d\n", count);
    // The leak checker ends the process without flushing what stdio holds.
    std::fflush(stdout);
    CameraManUninitialize();
    if (count < 0) failed = 1;
  }
  KCoreUninitialize();
  return failed;
}
