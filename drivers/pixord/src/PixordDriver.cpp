// VcdPixord: one camera per line of its camera list, each captured over an RTSP
// session on the camera, RTP on a local port and a decoder in the capture thread.
#include <stdlib.h>
#include <string.h>

#include "DriverSupport.h"
#include "IpCamera.h"
#include "IpCameraStreamOf.h"
#include "KFlat.h"
#include "RtpDecoders.h"
#include "RtspSession.h"

namespace {

typedef struct PixordCameraData {
  IpCameraData Base;  // first, so the shared code sees its part
  RtspSession* Session;
} PixordCameraData;

PixordCameraData* DataOf(Camera* camera) { return static_cast<PixordCameraData*>(camera->DriverData); }

// A refused keep-alive is the camera's to judge; a lost connection ends the stream.
KResult KeepAlive(void* context) {
  RtspSession* session = static_cast<RtspSession*>(context);
  if (!session) return K_E_ARGUMENT_NULL;
  RtspOptions(session, nullptr);
  return session->Connected ? K_OK : K_E_FAILED;
}

// Returns within the session's bound whatever the camera does: the TEARDOWN gets what
// the capture thread's end left of it, and nothing when that is spent.
int PixordCameraStopCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData) return Kestrel::Flat::FailNull(L"pCamera");
  PixordCameraData* data = DataOf(pCamera);
  int32_t bound = data->Session ? data->Session->TimeoutMs : RTSP_DEFAULT_TIMEOUT_MS;
  int32_t left = IpCameraCaptureStopWithin(data->Base.Capture, bound);
  if (data->Session && left > 0) RtspTeardownWithin(data->Session, left, nullptr);
  RtspSessionFree(data->Session);
  data->Session = nullptr;
  return K_OK;
}

int PixordCameraStartCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData) return Kestrel::Flat::FailNull(L"pCamera");
  PixordCameraData* data = DataOf(pCamera);
  if (data->Session) PixordCameraStopCapturing(pCamera);
  data->Base.ServerPort = RTSP_DEFAULT_PORT;
  KResult r = RtspSessionOpen(data->Base.Url, data->Base.ServerPort, &data->Session);
  if (r < 0) return r;
  RtspSession* s = data->Session;
  IpCameraStream stream = IpCameraStreamOf(s, s->Url, KeepAlive);
  r = IpCameraCapturePrepare(data->Base.Capture, &stream);
  if (r >= 0) r = RtspPlay(s, nullptr);
  if (r >= 0) r = IpCameraCaptureRun(data->Base.Capture);
  if (r < 0) IpCameraUndoStart(pCamera, PixordCameraStopCapturing);
  return r;
}

int PixordCameraGetFrame(Camera* pCamera, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  if (!pCamera || !pCamera->DriverData) return Kestrel::Flat::FailNull(L"pCamera");
  return IpCameraCaptureGetFrame(DataOf(pCamera)->Base.Capture, phImage, createImageFromData);
}

KResult AddCamera(const IpCameraListLine* line, KList* pDevices, CreateCameraProc createCamera) {
  PixordCameraData* data = static_cast<PixordCameraData*>(calloc(1, sizeof(PixordCameraData)));
  if (!data) return 1;
  strcpy(data->Base.Url, line->Url);
  data->Base.ServerPort = RTSP_DEFAULT_PORT;
  data->Base.Stop = PixordCameraStopCapturing;
  static const IpCameraEntries entries = {PixordCameraStartCapturing, PixordCameraStopCapturing,
                                          PixordCameraGetFrame};
  return IpCameraAddCamera(pDevices, createCamera, "PiXORD", &data->Base, &entries);
}

}  // namespace

extern "C" int Initialize(KList* pDevices, CreateCameraProc createCamera) {
  DriverCoreBegin();
  DecoderLibraryInitialize();
  // The URL goes into the RTSP session whole, so the list takes none that would not fit.
  // A URL's password answers the camera's login, so a list holding one is kept private.
  KResult r = IpCameraListLoad("VcdPixordIpCameras.ini", "VcdPixord", "rtsp", sizeof(((RtspSession*)0)->Url),
                               IpCameraUrlHoldsPassword, pDevices, createCamera, AddCamera);
  if (r < 0) DriverCoreEnd();
  return r;
}

extern "C" int Uninitialize(void) {
  DriverCoreEnd();
  return K_OK;
}
