/* The capture side both IP camera drivers share: a capture thread that pulls RTP
   packets, decodes them and hands a picture to a waiting GetFrame call, the stop that
   joins it, and the camera record's set-up and release. */
#ifndef IPCAMERA_H
#define IPCAMERA_H

#include <stdint.h>

#include "KCameraDriver.h"
#include "IpCameraList.h"

K_EXTERN_C_BEGIN

/* Keep-alives go out this often at least, and at half the session timeout when that is shorter. */
#define IP_CAMERA_KEEP_ALIVE_MS 5000
/* A GetFrame call waits at most this long for a picture, then returns 0 without one. */
#define IP_CAMERA_FRAME_WAIT_MS 5000
/* This long without a packet ends the stream. */
#define IP_CAMERA_SILENCE_MS 10000

typedef struct IpCameraCapture IpCameraCapture;

/* Sends one keep-alive on the session: 0 while the session holds (a refused keep-alive
   included), negative once it is gone (no session, or its connection was lost), which
   ends the capture thread and so the stream. */
typedef KResult (*IpCameraKeepAliveProc)(void* context);

/* What a set-up session tells the capture side. */
typedef struct IpCameraStream {
  const char* Url;         /* the camera's host: only its datagrams are taken */
  int32_t ClientPort;
  int32_t PayloadType;
  int32_t ServerRtpPort;   /* 0 when the peer did not say */
  const char* RtpMap;
  const char* Fmtp;
  int32_t SessionTimeoutS; /* 0 when the peer did not say */
  IpCameraKeepAliveProc KeepAlive;
  void* KeepAliveContext;
} IpCameraStream;

KResult IpCameraCaptureCreate(IpCameraCapture** ppCapture);
void IpCameraCaptureDestroy(IpCameraCapture* capture);
/* The decoder for the stream's rtpmap (-6 "Codec not supported" for neither H.264 nor
   JPEG) and the RTP receiver. */
KResult IpCameraCapturePrepare(IpCameraCapture* capture, const IpCameraStream* stream);
/* After PLAY: starts the capture thread. */
KResult IpCameraCaptureRun(IpCameraCapture* capture);
/* Waits for the next picture and hands it to the host through createImageFromData:
   0 and the image; 0 and NULL when none came within IP_CAMERA_FRAME_WAIT_MS; -7 once
   the stream has ended. */
KResult IpCameraCaptureGetFrame(IpCameraCapture* capture, HKObject* phImage,
                                KImageCreateFromDataProc createImageFromData);
/* Ends the capture thread, waits for GetFrame calls to leave, and frees the receiver,
   the decoder and the images. Safe when nothing runs. */
void IpCameraCaptureStop(IpCameraCapture* capture);
/* A driver's stop within boundMs: IpCameraCaptureStop (a keep-alive under way ends
   by its own bound), then the milliseconds of boundMs left for the session's
   TEARDOWN, 0 when none are. */
int32_t IpCameraCaptureStopWithin(IpCameraCapture* capture, int32_t boundMs);
/* The interval keep-alives go out at for a session timeout (0: none announced). */
int32_t IpCameraKeepAliveIntervalMs(int32_t sessionTimeoutS);
/* Whether the capture thread runs (for tests and diagnostics). */
KBool IpCameraCaptureIsRunning(IpCameraCapture* capture);

/* The part of DriverData both drivers share; each driver's record begins with it. */
typedef struct IpCameraData {
  char Url[1024];
  int32_t ServerPort;
  IpCameraCapture* Capture;
  CameraStopCapturingProc Stop;                 /* the driver's own stop, for IpCameraFree */
  void (*Release)(struct IpCameraData* data);   /* frees what the driver added; may be NULL */
} IpCameraData;

/* The camera's Free entry: stops a capturing camera, then releases everything. */
int IpCameraFree(Camera* pCamera);

typedef struct IpCameraEntries {
  CameraStartCapturingProc StartCapturing;
  CameraStopCapturingProc StopCapturing;
  CameraGetFrameProc GetFrame;
} IpCameraEntries;

/* One camera for a list line: data (allocated by the driver, zero-filled, Url set)
   becomes its DriverData, the Id is "[n] <label> <url without login>", one format
   (-1, -1, -1.0). 0 when appended; 1 when the camera could not be made (released, line
   skipped); the append's negative code, which ends Initialize. */
KResult IpCameraAddCamera(KList* pDevices, CreateCameraProc createCamera, const char* label,
                          IpCameraData* data, const IpCameraEntries* entries);

/* Called for each camera line; returns as IpCameraAddCamera does. */
typedef KResult (*IpCameraLineProc)(const IpCameraListLine* line, KList* pDevices, CreateCameraProc createCamera);

/* Initialize's loop: opens the list (IpCameraListOpenGuarded with holdsSecret, which
   may be NULL), hands each valid line to addCamera, skips invalid ones, and reports
   each line refused for its length on standard error with the list's path and the
   line's number (IpCameraListReportLeftOut). 0, -1 "No camera list found", the
   refusal of a list with passwords that others can read, or an append failure. */
KResult IpCameraListLoad(const char* fileName, const char* folder, const char* required, size_t urlBytes,
                         IpCameraSecretProc holdsSecret, KList* pDevices, CreateCameraProc createCamera,
                         IpCameraLineProc addCamera);

/* Undoes a start that failed part way with the driver's stop, keeping the failure's
   code and text as the last error. */
void IpCameraUndoStart(Camera* pCamera, CameraStopCapturingProc stop);

K_EXTERN_C_END

#endif
