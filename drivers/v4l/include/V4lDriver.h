/* The Video4Linux driver: probing of the device nodes and the capture entries of its
   cameras. A static library, so that the plug-in and in-process tests share it. */
#ifndef V4LDRIVER_H
#define V4LDRIVER_H

#include "KCameraDriver.h"

K_EXTERN_C_BEGIN

/* The mapped buffers a camera can hold; a device granting more is held to this many. */
#define V4L_MAX_BUFFERS 10

typedef struct V4lBuffer {
  void* Start;
  uint32_t Length;
} V4lBuffer;

/* A camera's DriverData. */
typedef struct V4lCameraData {
  int32_t Fd;
  char* DevicePath;
  uint32_t PixelFormat;
  int32_t FrameSize;
  uint8_t* FrameBuffer;
  V4lBuffer Buffers[V4L_MAX_BUFFERS];
  uint32_t CurrentBuffer;
  uint32_t BufferCount;
  int32_t ApiVersion;
  /* Bytes of one source row as the device lays its buffers out (version 2). */
  uint32_t BytesPerLine;
} V4lCameraData;

/* Probes the first four nodes and appends a camera per usable device. */
int V4lProbeDevices(KList* pDevices, CreateCameraProc createCamera);

int V4lCameraStartCapturing(Camera* pCamera);
int V4lCameraStopCapturing(Camera* pCamera);
int V4lCameraGetFrame(Camera* pCamera, HKObject* phImage, KImageCreateFromDataProc createImageFromData);
int V4lCameraFree(Camera* pCamera);
int V4lCameraApplyVideoFormat(Camera* pCamera);

K_EXTERN_C_END

#endif /* V4LDRIVER_H */
