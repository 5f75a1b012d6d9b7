/* The camera device manager: the process-wide list of cameras that the driver
   plug-ins in "Vcd" beside the executable create. Initialised and released by
   reference count; the last release frees every camera, then uninitialises and
   unloads every driver. */
#ifndef CAMERAMAN_H
#define CAMERAMAN_H

#include "KCameraDriver.h"
#include "KLifecycle.h"

K_EXTERN_C_BEGIN

KResult CameraManInitialize(void);
void CameraManUninitialize(void);

KResult CameraManGetCameraCount(int32_t* pValue);
/* Cameras are borrowed: they own themselves and KObjectFree ignores them. */
KResult CameraManGetCamera(int32_t index, HKObject* pHCamera);
/* NULL in *pHCamera (and 0) when no camera has that id. */
KResult CameraManGetCameraByIdW(const KChar* szId, HKObject* pHCamera);
KResult CameraManGetCameraByIdA(const char* szId, HKObject* pHCamera);

KResult CameraManGetInfoW(KLibraryInfoW* pInfo);
KResult CameraManGetInfoA(KLibraryInfoA* pInfo);

/* The CreateCameraProc handed to drivers. */
int CameraManCreateCamera(HKObject* phCamera);

K_EXTERN_C_END

#endif /* CAMERAMAN_H */
