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

KResult KeepAlive(void* context) {
  RtspSession* session = static_cast<RtspSession*>(context);
  if (!session) return K_E_ARGUMENT_NULL;
  RtspOptions(session, nullptr);
  return K_OK;
}

int PixordCameraStopCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData) return Kestrel::Flat::FailNull(L"pCamera");
  PixordCameraData* data = DataOf(pCamera);
  IpCameraCaptureStop(data->Base.Capture);
  if (data->Session) RtspTeardown(data->Session, nullptr);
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
  IpCameraStream stream = IpCameraStreamOf(s, data->Base.Url, KeepAlive);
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
  KResult r = IpCameraListLoad("VcdPixordIpCameras.ini", "VcdPixord", "rtsp", sizeof(((RtspSession*)0)->Url),
                               pDevices, createCamera, AddCamera);
  if (r < 0) DriverCoreEnd();
  return r;
}

extern "C" int Uninitialize(void) {
  DriverCoreEnd();
  return K_OK;
}
