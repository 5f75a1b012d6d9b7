/** @file
    The driver plug-in interface: the Camera record that the device manager and the
    driver that created the camera share byte for byte, its video formats, the entry
    slots a driver fills, and the host callbacks. Plain C: drivers are built as separate
    modules (with their own copy of the core), so the layout is pinned by the assertions
    at the end and must never change. The device manager calls a driver's Initialize and
    Uninitialize on the thread that initialises it; a camera's capture entries run on
    one capture thread at a time. */
#ifndef KCAMERADRIVER_H
#define KCAMERADRIVER_H

#include <stdlib.h>
#include <string.h>

/* Named before KImage.h uses it in a parameter list, where C would scope it to that list. */
struct KPixelConverter;
#include "KImage.h"
#include "KList.h"
#include "KObject.h"

K_EXTERN_C_BEGIN

/* One capture mode; -1 (-1.0 for the rate) where the driver cannot know it. Compared
   byte for byte, so the rate's bit pattern counts. */
typedef struct CameraVideoFormat {
  int32_t Width;
  int32_t Height;
  float FrameRate;
} CameraVideoFormat;

/* KList's header with 12-byte items instead of pointer-sized slots. */
typedef struct CameraVideoFormatList {
  int32_t MaxCapacity;
  int32_t GrowDelta;
  int32_t Capacity;
  int32_t Count;
  uint32_t Alignment;
  CameraVideoFormat* Items;
} CameraVideoFormatList;

typedef struct Camera Camera;

typedef int (*CameraStartCapturingProc)(Camera* pCamera);
typedef int (*CameraStopCapturingProc)(Camera* pCamera);
typedef int (*CameraGetFrameProc)(Camera* pCamera, HKObject* phImage, KImageCreateFromDataProc createImageFromData);
typedef int (*CameraFreeProc)(Camera* pCamera);
typedef int (*CameraRefreshVideoFormatProc)(Camera* pCamera);
typedef int (*CameraApplyVideoFormatProc)(Camera* pCamera);
/* Getters store the value into *pValue; setters take it from there. */
typedef int (*CameraParameterProc)(void* driverData, int32_t* pValue);

struct Camera {
  KObjectHeader Header;                    /* host: type "Camera"; Owner is the camera itself */
  KChar* Id;                               /* driver: "[n] description", freed in Free */
  CameraVideoFormatList VideoFormats;      /* driver: items freed in Free */
  void* DriverData;                        /* driver: first argument of the parameter entries */
  KBool IsCapturing;                       /* host */
  CameraVideoFormat CurrentVideoFormat;    /* driver (initial), host (on set) */
  KBool MirrorHorizontal;                  /* host parameters from here to Video_DropFrames */
  KBool MirrorVertical;
  KChar* IP_UserName;
  KChar* IP_Password;
  KChar* IP_ChannelId;
  KChar* IP_ChannelName;
  KChar* Video_FileName;
  KBool Video_DropFrames;
  CameraStartCapturingProc StartCapturing; /* driver entries; NULL: not offered */
  CameraStopCapturingProc StopCapturing;
  CameraGetFrameProc GetFrame;
  CameraFreeProc Free;                     /* set first, right after creation */
  CameraRefreshVideoFormatProc RefreshVideoFormat;
  CameraApplyVideoFormatProc ApplyVideoFormat;
  CameraParameterProc GetAutomaticSettings;
  CameraParameterProc SetAutomaticSettings;
  CameraParameterProc GetGain;
  CameraParameterProc SetGain;
  CameraParameterProc GetGainMin;
  CameraParameterProc GetGainMax;
  CameraParameterProc GetExposure;
  CameraParameterProc SetExposure;
  CameraParameterProc GetExposureMin;
  CameraParameterProc GetExposureMax;
};

/* The host's camera creation, handed to Initialize: a new self-owned camera with its
   parameters at their defaults. */
typedef int (*CreateCameraProc)(HKObject* phCamera);

/* The two exports every driver module has. */
typedef int (*CameraDriverInitializeProc)(KList* pDevices, CreateCameraProc createCamera);
typedef int (*CameraDriverUninitializeProc)(void);
/* A third, optional export, "GetErrorText": a driver keeps its own copy of the core and
   so its own last-error records, which the host cannot read. Right after an entry failed
   with `result`, the host asks on the same thread for the text the driver recorded with
   that failure: NULL when the driver's last record on this thread has another code or
   there is none. The text stays valid until the driver's next call on this thread; the
   host copies it at once. */
typedef const KChar* (*CameraDriverGetErrorTextProc)(int result);

/** Adds a copy of *pFormat to a camera's list by the growth rule of KList (GrowDelta > 0
    adds that many slots, < 0 adds Capacity / -GrowDelta, 0 forbids growth; at least 16
    slots). KListAdd cannot serve here: it grows by pointer-sized slots and would
    overrun these 12-byte items. Items come from the C heap (Alignment 0), since the
    host and the driver free each other's blocks. Sets no last error. Results: K_OK,
    K_E_INVALID_OPERATION for a list that cannot grow, K_E_ARGUMENT_OUT_OF_RANGE for a
    negative count or a capacity beyond MaxCapacity, K_E_NOT_SUPPORTED for an aligned
    list, K_E_OUT_OF_MEMORY; on failure the list is unchanged. */
static inline int CameraVideoFormatListAdd(CameraVideoFormatList* pList, const CameraVideoFormat* pFormat) {
  if (pList->Count < 0) return K_E_ARGUMENT_OUT_OF_RANGE;
  if (pList->Alignment != 0) return K_E_NOT_SUPPORTED;
  if (pList->Count >= pList->Capacity || !pList->Items) {
    int64_t capacity = pList->Capacity > 0 ? pList->Capacity : 0;
    int64_t needed = (int64_t)pList->Count + 1;
    if (needed > capacity) {
      int64_t step;
      if (pList->GrowDelta == 0) return K_E_INVALID_OPERATION;
      step = pList->GrowDelta > 0 ? pList->GrowDelta : capacity / -(int64_t)pList->GrowDelta;
      if (step < 1) step = 1;
      capacity += ((needed - capacity + step - 1) / step) * step;
    }
    if (capacity > pList->MaxCapacity) return K_E_ARGUMENT_OUT_OF_RANGE;
    if (capacity < K_LIST_MIN_CAPACITY) capacity = K_LIST_MIN_CAPACITY;
    if ((uint64_t)capacity > SIZE_MAX / sizeof(CameraVideoFormat)) return K_E_OUT_OF_MEMORY;
    CameraVideoFormat* items =
        (CameraVideoFormat*)realloc(pList->Items, (size_t)capacity * sizeof(CameraVideoFormat));
    if (!items) return K_E_OUT_OF_MEMORY;
    pList->Items = items;
    pList->Capacity = (int32_t)capacity;
  }
  memcpy(&pList->Items[pList->Count], pFormat, sizeof(CameraVideoFormat));
  pList->Count++;
  return K_OK;
}

#ifdef __cplusplus
#define CAMERA_STATIC_ASSERT_(c, m) static_assert(c, m)
#else
#define CAMERA_STATIC_ASSERT_(c, m) _Static_assert(c, m)
#endif

CAMERA_STATIC_ASSERT_(sizeof(CameraVideoFormat) == 12, "CameraVideoFormat size");
CAMERA_STATIC_ASSERT_(offsetof(CameraVideoFormat, FrameRate) == 8, "CameraVideoFormat.FrameRate offset");
CAMERA_STATIC_ASSERT_(sizeof(CameraVideoFormatList) == sizeof(KList), "VideoFormats is a KList header");
CAMERA_STATIC_ASSERT_(offsetof(CameraVideoFormatList, Count) == offsetof(KList, Count), "VideoFormats.Count");
CAMERA_STATIC_ASSERT_(offsetof(CameraVideoFormatList, Items) == offsetof(KList, Items), "VideoFormats.Items");

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* x86_64: the described field order with natural alignment. */
CAMERA_STATIC_ASSERT_(offsetof(Camera, Id) == 16, "Camera.Id offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, VideoFormats) == 24, "Camera.VideoFormats offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, DriverData) == 56, "Camera.DriverData offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, IsCapturing) == 64, "Camera.IsCapturing offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, CurrentVideoFormat) == 68, "Camera.CurrentVideoFormat offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, MirrorHorizontal) == 80, "Camera.MirrorHorizontal offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, MirrorVertical) == 84, "Camera.MirrorVertical offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, IP_UserName) == 88, "Camera.IP_UserName offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, IP_Password) == 96, "Camera.IP_Password offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, IP_ChannelId) == 104, "Camera.IP_ChannelId offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, IP_ChannelName) == 112, "Camera.IP_ChannelName offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, Video_FileName) == 120, "Camera.Video_FileName offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, Video_DropFrames) == 128, "Camera.Video_DropFrames offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, StartCapturing) == 136, "Camera.StartCapturing offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, Free) == 160, "Camera.Free offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, GetAutomaticSettings) == 184, "Camera.GetAutomaticSettings offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, GetGain) == 200, "Camera.GetGain offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, GetExposure) == 232, "Camera.GetExposure offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, GetExposureMax) == 256, "Camera.GetExposureMax offset");
CAMERA_STATIC_ASSERT_(sizeof(Camera) == 264, "Camera size");
#else
/* 32-bit: the described 38 words. */
CAMERA_STATIC_ASSERT_(offsetof(Camera, Id) == 8, "Camera.Id offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, DriverData) == 36, "Camera.DriverData offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, StartCapturing) == 88, "Camera.StartCapturing offset");
CAMERA_STATIC_ASSERT_(offsetof(Camera, GetExposureMax) == 148, "Camera.GetExposureMax offset");
CAMERA_STATIC_ASSERT_(sizeof(Camera) == 152, "Camera size");
#endif

K_EXTERN_C_END

#endif /* KCAMERADRIVER_H */
