/** @file
    The camera device manager: the process-wide list of cameras that the driver
    plug-ins in "Vcd" beside the executable create. Initialised and released by
    reference count; the last release frees every camera, then uninitialises and
    unloads every driver. Every function but CameraManUninitialize clears the calling
    thread's last error first.
    The manager has no locks: CameraManInitialize and CameraManUninitialize belong on
    one thread (the programs' GUI thread), the callers serialise every other use, and no
    camera call may run while the last CameraManUninitialize frees the cameras. */
#ifndef CAMERAMAN_H
#define CAMERAMAN_H

#include "KCameraDriver.h"
#include "KLifecycle.h"

K_EXTERN_C_BEGIN

/** Takes a reference on the manager; the first one loads the driver plug-ins and collects their
    cameras (a driver that fails is left out). Pair every successful call with
    CameraManUninitialize. Results: K_OK, K_E_OUT_OF_MEMORY. */
KResult CameraManInitialize(void);
/** Drops a reference; the last one frees every camera, then
    uninitialises and unloads every driver. Extra calls do nothing. */
void CameraManUninitialize(void);

/** Sets *pValue to the number of cameras. Results: K_OK, K_E_INVALID_OPERATION when the manager
    is not initialised, K_E_ARGUMENT_NULL. */
KResult CameraManGetCameraCount(int32_t* pValue);
/** Sets *pHCamera to camera index (0 to the count - 1). Cameras are borrowed: they own
    themselves, KObjectFree ignores them, and they live until the last CameraManUninitialize.
    Results: K_OK, K_E_INVALID_OPERATION when not initialised, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT_OUT_OF_RANGE for an index outside the list. */
KResult CameraManGetCamera(int32_t index, HKObject* pHCamera);
/** Sets *pHCamera to the first camera whose id equals szId exactly, borrowed as in
    CameraManGetCamera; NULL (and K_OK) when no camera has that id. Results: K_OK,
    K_E_INVALID_OPERATION when not initialised, K_E_ARGUMENT_NULL. */
KResult CameraManGetCameraByIdW(const KChar* szId, HKObject* pHCamera);
/** CameraManGetCameraByIdW with a UTF-8 id; also fails with the conversion's result. */
KResult CameraManGetCameraByIdA(const char* szId, HKObject* pHCamera);

/** Fills the caller's *pInfo with the device manager's information record. Results: K_OK,
    K_E_ARGUMENT_NULL, a failing text copy. */
KResult CameraManGetInfoW(KLibraryInfoW* pInfo);
/** CameraManGetInfoW with the texts in UTF-8. */
KResult CameraManGetInfoA(KLibraryInfoA* pInfo);

/** The CreateCameraProc handed to drivers: CameraCreate. Programs do not call it. */
int CameraManCreateCamera(HKObject* phCamera);

K_EXTERN_C_END

#endif /* CAMERAMAN_H */
