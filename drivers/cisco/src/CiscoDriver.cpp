// VcdCisco: cameras that are logged in to over HTTP before their RTSP/RTP stream
// starts, and logged out of when it stops.
#include <stdlib.h>
#include <string.h>

#include <curl/curl.h>

#include "CiscoHttp.h"
#include "CiscoRtsp.h"
#include "DriverSupport.h"
#include "IpCamera.h"
#include "IpCameraStreamOf.h"
#include "KFlat.h"
#include "KString.h"
#include "RtpDecoders.h"
#include "RtspNet.h"
#include "RtspSession.h"

using Kestrel::Flat::Fail;

namespace {

// State of one camera, zero-filled when it is added. HttpHandle and Session belong to a capture:
// the stop entry sets both to NULL, and either one being set tells the start entry that there is
// something to stop.
typedef struct CiscoCameraData {
  IpCameraData Base;  // first, so the shared code sees its part
  char UserName[128];
  char Password[128];
  char ChannelId[128];
  char ChannelName[128];
  char HttpSessionId[128];
  CURL* HttpHandle;
  Cisco::RtspVariantSession* Session;
} CiscoCameraData;

CiscoCameraData* DataOf(Camera* camera) { return static_cast<CiscoCameraData*>(camera->DriverData); }

void ReleaseData(IpCameraData* base) {
  CiscoCameraData* data = reinterpret_cast<CiscoCameraData*>(base);
  // explicit_bzero, because a plain memset on memory that is about to be given up may be optimised
  // away.
  explicit_bzero(data->Password, sizeof data->Password);
  explicit_bzero(data->HttpSessionId, sizeof data->HttpSessionId);
}

// A refused keep-alive is the camera's to judge; a lost connection ends the stream.
KResult KeepAlive(void* context) {
  auto* session = static_cast<Cisco::RtspVariantSession*>(context);
  if (!session) return K_E_ARGUMENT_NULL;
  // The result is ignored: an error status leaves Connected true and the stream goes on, while a
  // lost exchange clears it and the next line reports a failure.
  Cisco::RtspVariantKeepAlive(session);
  return session->Connected ? K_OK : K_E_FAILED;
}

// The RTSP side returns within the session's bound whatever the camera does (the
// TEARDOWN gets what is left of it); the logout has the HTTP transfer's own bound.
int CiscoCameraStopCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData) return Kestrel::Flat::FailNull(L"pCamera");
  CiscoCameraData* data = DataOf(pCamera);
  // The capture stops first because its keep-alive callback uses the session that is freed below.
  // TEARDOWN is skipped when nothing of the bound is left.
  int32_t left = IpCameraCaptureStopWithin(data->Base.Capture, RTSP_DEFAULT_TIMEOUT_MS);
  if (data->Session && left > 0) Cisco::RtspVariantTeardown(data->Session, left);
  Cisco::RtspVariantFree(data->Session);
  data->Session = nullptr;
  if (data->HttpHandle) {
    // CiscoLogout cleans up the handle and clears it through the pointer, so the cleanup on the
    // next line runs just when there was no session id.
    if (data->HttpSessionId[0]) Cisco::CiscoLogout(data->Base.Url, data->HttpSessionId, &data->HttpHandle);
    if (data->HttpHandle) curl_easy_cleanup(data->HttpHandle);
    data->HttpHandle = nullptr;
  }
  explicit_bzero(data->HttpSessionId, sizeof data->HttpSessionId);
  return K_OK;
}

// The host's parameter as UTF-8, whole or not at all.
bool ToUtf8(const KChar* value, char out[128]) {
  KResult n = KConvertCharsWToA(1, value, -1, out, 128, 0);
  return n >= 0 && n < 128;
}

// Lives on Start's stack; the destructor wipes the password on each way out, early returns
// included.
struct LoginData {
  char UserName[128], Password[128], ChannelId[128], ChannelName[128];
  ~LoginData() { explicit_bzero(Password, sizeof Password); }
};

// The camera's IP_ parameters when all four are set (an empty one counts), else the list line's.
KResult ChooseLogin(Camera* camera, const CiscoCameraData* data, LoginData* login) {
  // The four are taken together and not mixed with the list line: with three set and
  // IP_ChannelName NULL, all four values come from the list.
  if (camera->IP_UserName && camera->IP_Password && camera->IP_ChannelId && camera->IP_ChannelName) {
    if (!ToUtf8(camera->IP_UserName, login->UserName) || !ToUtf8(camera->IP_Password, login->Password) ||
        !ToUtf8(camera->IP_ChannelId, login->ChannelId) || !ToUtf8(camera->IP_ChannelName, login->ChannelName))
      return Fail(K_E_ARGUMENT, L"A login parameter is too long");
    return K_OK;
  }
  strcpy(login->UserName, data->UserName);
  strcpy(login->Password, data->Password);
  strcpy(login->ChannelId, data->ChannelId);
  strcpy(login->ChannelName, data->ChannelName);
  return K_OK;
}

// Logs in, opens the RTSP session, then plays. The order is fixed: the RTSP URL carries the HTTP
// session id, and PLAY carries the id that SETUP returned. A failing step returns at once and
// leaves what was acquired in data, where the stop entry finds it.
KResult Start(Camera* pCamera, CiscoCameraData* data) {
  LoginData login;
  K_TRY(ChooseLogin(pCamera, data, &login));
  char host[256];
  K_TRY(Cisco::HostOfUrl(data->Base.Url, host));
  K_TRY(Cisco::CiscoLogin(data->Base.Url, Cisco::Login{login.UserName, login.Password}, &data->HttpHandle,
                          data->HttpSessionId));
  data->Base.ServerPort = RTSP_DEFAULT_PORT;
  K_TRY(Cisco::RtspVariantOpen(host, data->HttpSessionId, login.ChannelId, login.ChannelName, data->Base.ServerPort,
                               RTSP_DEFAULT_TIMEOUT_MS, &data->Session));
  Cisco::RtspVariantSession* s = data->Session;
  std::string peer = std::string("rtsp://") + host + "/";
  IpCameraStream stream = IpCameraStreamOf(s, peer.c_str(), KeepAlive);
  // The capture gets the stream before PLAY, since the camera may send as soon as it accepts that
  // request.
  K_TRY(IpCameraCapturePrepare(data->Base.Capture, &stream));
  K_TRY(Cisco::RtspVariantPlay(s));
  return IpCameraCaptureRun(data->Base.Capture);
}

int CiscoCameraStartCapturing(Camera* pCamera) {
  if (!pCamera || !pCamera->DriverData) return Kestrel::Flat::FailNull(L"pCamera");
  CiscoCameraData* data = DataOf(pCamera);
  // Starting over a running capture would lose the old session pointer and overwrite the HTTP
  // session id, which then could not be logged out.
  if (data->Session || data->HttpHandle) CiscoCameraStopCapturing(pCamera);
  KResult r = Start(pCamera, data);
  // A failure after the login leaves a handle and a camera session open, so the undo is handed the
  // stop entry.
  if (r < 0) IpCameraUndoStart(pCamera, CiscoCameraStopCapturing);
  return r;
}

int CiscoCameraGetFrame(Camera* pCamera, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  if (!pCamera || !pCamera->DriverData) return Kestrel::Flat::FailNull(L"pCamera");
  return IpCameraCaptureGetFrame(DataOf(pCamera)->Base.Capture, phImage, createImageFromData);
}

KResult AddCamera(const IpCameraListLine* line, KList* pDevices, CreateCameraProc createCamera) {
  // The zeroing matters: the start and stop entries read NULL pointers and an empty HttpSessionId
  // as nothing open.
  CiscoCameraData* data = static_cast<CiscoCameraData*>(calloc(1, sizeof(CiscoCameraData)));
  if (!data) return 1;
  strcpy(data->Base.Url, line->Url);
  // The line's fields have a fixed order: user name, password, channel id, channel name.
  // HoldsPassword relies on the same index 1.
  strcpy(data->UserName, line->Fields[0]);
  strcpy(data->Password, line->Fields[1]);
  strcpy(data->ChannelId, line->Fields[2]);
  strcpy(data->ChannelName, line->Fields[3]);
  data->Base.ServerPort = RTSP_DEFAULT_PORT;
  data->Base.Stop = CiscoCameraStopCapturing;
  data->Base.Release = ReleaseData;
  static const IpCameraEntries entries = {CiscoCameraStartCapturing, CiscoCameraStopCapturing, CiscoCameraGetFrame};
  return IpCameraAddCamera(pDevices, createCamera, "Cisco", &data->Base, &entries);
}

// The password field, or one in the URL (which the login request would carry).
KBool HoldsPassword(const IpCameraListLine* line) { return line->Fields[1][0] || IpCameraUrlHoldsPassword(line); }

}  // namespace

extern "C" int Initialize(KList* pDevices, CreateCameraProc createCamera) {
  DriverCoreBegin();
  curl_global_init(CURL_GLOBAL_ALL);
  DecoderLibraryInitialize();
  KResult r = IpCameraListLoad("VcdCiscoIpCameras.ini", "VcdCisco", "http", sizeof(((IpCameraData*)0)->Url),
                               HoldsPassword, pDevices, createCamera, AddCamera);
  // A failed load undoes both initialisations here, in reverse order, so Uninitialize is the
  // counterpart of a successful Initialize alone.
  if (r < 0) {
    curl_global_cleanup();
    DriverCoreEnd();
  }
  return r;
}

extern "C" int Uninitialize(void) {
  curl_global_cleanup();
  DriverCoreEnd();
  return K_OK;
}
