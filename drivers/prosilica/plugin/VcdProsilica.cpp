// The plug-in's two exports over the driver library.
#include "DriverSupport.h"
#include "ProsilicaDriver.h"

extern "C" {

int Initialize(KList* pDevices, CreateCameraProc createCamera) {
  DriverCoreBegin();
  int r = ProsilicaInitialize(pDevices, createCamera);
  if (r < 0) {
    // The host unloads a driver whose Initialize fails without calling Uninitialize.
    ProsilicaUninitialize();
    DriverCoreEnd();
  }
  return r;
}

int Uninitialize(void) {
  ProsilicaUninitialize();
  DriverCoreEnd();
  return 0;
}

}  // extern "C"
