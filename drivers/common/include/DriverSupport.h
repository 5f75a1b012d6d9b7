/* What every camera driver plug-in does the same way: the start and end of its own
   copy of the core, its exports, and the steps that create, describe, append and
   release a camera in the host's list. Plain C, so drivers in C use it too. */
#ifndef DRIVERSUPPORT_H
#define DRIVERSUPPORT_H

#include "KCameraDriver.h"

K_EXTERN_C_BEGIN

/* The module's two exports; everything else in a driver stays hidden. */
#define KESTREL_DRIVER_EXPORT __attribute__((visibility("default")))
KESTREL_DRIVER_EXPORT int Initialize(KList* pDevices, CreateCameraProc createCamera);
KESTREL_DRIVER_EXPORT int Uninitialize(void);

/* Start of Initialize: the driver's own last-error slot. */
void DriverCoreBegin(void);
/* End of Uninitialize, or of an Initialize that fails: the slot and the calling
   thread's record go, so no thread-key destructor points into the module once the
   host has unloaded it. */
void DriverCoreEnd(void);
/* Last call of every thread the driver starts, for the same reason. */
void DriverThreadEnd(void);

/* Steps 1 and 2 of a camera: a new camera from the host with its Free entry stored at once. */
int DriverCreateCamera(CreateCameraProc createCamera, CameraFreeProc freeEntry, Camera** ppCamera);
/* Id "[n] description", n being the number of cameras already listed. */
int DriverSetCameraId(Camera* pCamera, const KList* pDevices, const KChar* description);
/* Adds one offered format, setting up the list header on the first one. */
int DriverAddVideoFormat(Camera* pCamera, int32_t width, int32_t height, float frameRate);
/* Appends the camera to the host's list by the list's growth rule. */
int DriverAppendCamera(KList* pDevices, Camera* pCamera);
/* A camera that never reached the list: cleared owner, then freed as the host would
   (its Free entry runs). */
void DriverReleaseCamera(Camera* pCamera);
/* A driver's own set-up of a new camera (Id, DriverData, formats, entries); a
   negative result drops the camera. */
typedef int (*DriverDescribeCameraProc)(Camera* pCamera, const KList* pDevices, void* context);
/* The whole of one camera at Initialize: created, described, appended. 0: listed;
   1: dropped (creation or set-up failed, the camera released); negative: the append
   failed, which ends Initialize with that code (the camera released). */
int DriverListCamera(KList* pDevices, CreateCameraProc createCamera, CameraFreeProc freeEntry,
                     DriverDescribeCameraProc describe, void* context);
/* For Free entries: releases the Id and the format items and clears them. */
void DriverFreeCameraFields(Camera* pCamera);

K_EXTERN_C_END

#endif /* DRIVERSUPPORT_H */
