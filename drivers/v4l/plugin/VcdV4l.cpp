// The plug-in's two exports over the driver library, on the real device calls.
#include "DriverSupport.h"
#include "V4lDriver.h"

extern "C" {

int Initialize(KList* pDevices, CreateCameraProc createCamera) {
  DriverCoreBegin();
  int r = V4lProbeDevices(pDevices, createCamera);
  if (r < 0) DriverCoreEnd();
  return r;
}

int Uninitialize(void) {
  DriverCoreEnd();
  return 0;
}

}  // extern "C"
