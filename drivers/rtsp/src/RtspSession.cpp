// The RTSP session: OPTIONS, DESCRIBE and SETUP on opening, then PLAY, keep-alive
// OPTIONS and TEARDOWN on the same connection.
#include "RtspSession.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "KFlat.h"
#include "RtpPort.h"
#include "RtpReceiver.h"
#include "RtspNet.h"
#include "RtspText.h"
#include "SdpTrack.h"

using Kestrel::Flat::Fail;

namespace {

#define RTSP_USER_AGENT "Kestrelon Vcd IP Camera driver (proprietary RTSP/RTP implementation 1.0)"

// Every request: method, URL, the next CSeq, the Session header once SETUP gave one
// (servers refuse PLAY and keep-alives of a session they cannot name), and extra lines.
KResult SendRequest(RtspSession* s, const char* method, const char* url, const char* extra, char** pReply) {
  if (!Kestrel::Rtsp::IsSafeProtocolText(url)) return Fail(K_E_FAILED, L"Could not perform RTSP query");
  char session[160] = "";
  if (s->SessionId[0]) snprintf(session, sizeof session, "Session: %s\r\n", s->SessionId);
  char request[2048];
  // The sequence number only ever grows: a server may refuse one it has seen.
  int n = snprintf(request, sizeof request, "%s %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: " RTSP_USER_AGENT "\r\n%s%s\r\n",
                   method, url, s->CSeq + 1, session, extra);
  if (n < 0 || n >= (int)sizeof request) return Fail(K_E_FAILED, L"Could not perform RTSP query");
  ++s->CSeq;
  return RtspExchange(s->Socket, request, pReply);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// The control URL SETUP goes to: an absolute one as it stands, "*" the base itself, a
// relative one joined to the base (Content-Base, else the request URL).
bool ResolveControl(const RtspSession* s, const char* control, char* out, size_t size) {
  std::string base = s->ContentBase[0] ? s->ContentBase : s->Url;
  std::string resolved;
  if (StartsWithNoCase(control, "rtsp://") || StartsWithNoCase(control, "rtsps://")) {
    resolved = control;
  } else if (strcmp(control, "*") == 0) {
    resolved = base;
  } else {
    resolved = base;
    if (resolved.empty() || resolved.back() != '/') resolved += '/';
    resolved += control[0] == '/' ? control + 1 : control;
  }
  if (resolved.size() >= size || !Kestrel::Rtsp::IsSafeProtocolText(resolved.c_str())) return false;
  memcpy(out, resolved.c_str(), resolved.size() + 1);
  return true;
}

void TakeContentBase(RtspSession* s, const char* reply) {
  char base[256];
  s->ContentBase[0] = '\0';
  if (RtspFindHeader(reply, "Content-Base:", base, sizeof base) <= 0) return;
  Kestrel::Rtsp::TrimRight(base);
  if (strlen(base) < sizeof s->ContentBase && StartsWithNoCase(base, "rtsp") &&
      Kestrel::Rtsp::IsSafeProtocolText(base))
    strcpy(s->ContentBase, base);
}

KResult Describe(RtspSession* s) {
  char* reply = nullptr;
  K_TRY(SendRequest(s, "DESCRIBE", s->Url, "Accept: application/sdp\r\n", &reply));
  TakeContentBase(s, reply);
  Kestrel::Rtsp::SdpVideoTrack track;
  KResult r = Kestrel::Rtsp::SdpSelectVideoTrack(reply, &track);
  free(reply);
  K_TRY(r);
  s->PayloadType = track.PayloadType;
  strcpy(s->RtpMap, track.RtpMap);
  strcpy(s->Fmtp, track.Fmtp);
  if (!ResolveControl(s, track.Control, s->ControlUrl, sizeof s->ControlUrl))
    return Fail(K_E_FAILED, L"Could not find sutable SDP track");
  return K_OK;
}

// The session id, cut at ';'; it goes back into every later request, so it must be
// plain header text.
KResult TakeSession(RtspSession* s, const char* reply) {
  char id[sizeof s->SessionId];
  if (RtspFindHeader(reply, "Session:", id, sizeof id) < 0) return Fail(K_E_FAILED);
  char* semicolon = strchr(id, ';');
  s->SessionTimeoutS = 0;
  if (semicolon) {
    // "id;timeout=60" or "id; timeout=60": how long the server keeps an idle session.
    const char* timeout = strstr(semicolon + 1, "timeout=");
    if (timeout) {
      long value = strtol(timeout + 8, nullptr, 10);
      if (value > 0 && value < 86400) s->SessionTimeoutS = (int32_t)value;
    }
    *semicolon = '\0';
  }
  Kestrel::Rtsp::TrimRight(id);
  if (!id[0] || !Kestrel::Rtsp::IsSafeProtocolText(id)) return Fail(K_E_FAILED);
  strcpy(s->SessionId, id);
  char transport[512];
  s->ServerRtpPort = 0;
  if (RtspFindHeader(reply, "Transport:", transport, sizeof transport) >= 0) {
    const char* port = strstr(transport, "server_port=");
    if (port) {
      long value = strtol(port + 12, nullptr, 10);
      if (value > 0 && value < 65536) s->ServerRtpPort = (int32_t)value;
    }
  }
  return K_OK;
}

KResult Setup(RtspSession* s) {
  K_TRY(Kestrel::Rtsp::ProbePortWithTicket(&s->ClientPort, &s->ProbeTicket));
  char transport[96];
  snprintf(transport, sizeof transport, "Transport: RTP/AVP;unicast;client_port=%d-%d\r\n", s->ClientPort,
           s->ClientPort + 1);
  char* reply = nullptr;
  K_TRY(SendRequest(s, "SETUP", s->ControlUrl, transport, &reply));
  KResult r = TakeSession(s, reply);
  free(reply);
  return r;
}

KResult Open(RtspSession* s, const char* url, int32_t serverPort) {
  if (strlen(url) >= sizeof s->Url || !Kestrel::Rtsp::IsSafeProtocolText(url))
    return Fail(K_E_FAILED, L"Could not connect to the server");
  strcpy(s->Url, url);
  Kestrel::Rtsp::UrlAuthority authority;
  if (!Kestrel::Rtsp::ParseUrlAuthority(url, &authority)) return Fail(K_E_FAILED, L"Could not connect to the server");
  s->ServerPort = authority.Port ? authority.Port : serverPort > 0 ? serverPort : RTSP_DEFAULT_PORT;
  const wchar_t* error = nullptr;
  s->Socket = Kestrel::Rtsp::ConnectBounded(authority.Host, s->ServerPort, s->TimeoutMs, &error);
  if (s->Socket < 0) return Fail(K_E_FAILED, error);
  K_TRY(SendRequest(s, "OPTIONS", s->Url, "", nullptr));
  K_TRY(Describe(s));
  return Setup(s);
}

}  // namespace

KResult RtspSessionOpen(const char* url, int32_t serverPort, RtspSession** ppSession) {
  return RtspSessionOpenWithTimeout(url, serverPort, RTSP_DEFAULT_TIMEOUT_MS, ppSession);
}

KResult RtspSessionOpenWithTimeout(const char* url, int32_t serverPort, int32_t timeoutMs, RtspSession** ppSession) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(ppSession);
    *ppSession = nullptr;
    K_CHECK_NOT_NULL(url);
    K_CHECK_ARG(timeoutMs > 0, K_E_ARGUMENT_OUT_OF_RANGE, timeoutMs, nullptr);
    RtspSession* s = (RtspSession*)calloc(1, sizeof(RtspSession));
    if (!s) return Fail(K_E_OUT_OF_MEMORY);
    s->Socket = -1;
    s->TimeoutMs = timeoutMs;
    KResult r = Open(s, url, serverPort);
    if (r < 0) {
      RtspSessionFree(s);
      return r;
    }
    *ppSession = s;
    return K_OK;
  });
}

void RtspSessionFree(RtspSession* session) {
  if (!session) return;
  if (session->Socket >= 0) close(session->Socket);
  // Only this session's own probe: a receiver may have taken it and the port since
  // been probed again for another session.
  if (session->ClientPort) Kestrel::Rtsp::ReleaseProbe(session->ClientPort, session->ProbeTicket);
  free(session);
}

KResult RtspPlay(RtspSession* session, char** pReply) {
  if (!session) return Kestrel::Flat::FailNull(L"session");
  return SendRequest(session, "PLAY", session->Url, "", pReply);
}

KResult RtspOptions(RtspSession* session, char** pReply) {
  if (!session) return Kestrel::Flat::FailNull(L"session");
  return SendRequest(session, "OPTIONS", session->Url, "", pReply);
}

KResult RtspTeardown(RtspSession* session, char** pReply) {
  if (!session) return Kestrel::Flat::FailNull(L"session");
  return SendRequest(session, "TEARDOWN", session->Url, "", pReply);
}

KResult RtspSessionGetClientPort(const RtspSession* session, int32_t* pValue) {
  if (!session || !pValue) return Kestrel::Flat::FailNull(session ? L"pValue" : L"session");
  *pValue = session->ClientPort;
  return K_OK;
}

KResult RtspSessionGetPayloadType(const RtspSession* session, int32_t* pValue) {
  if (!session || !pValue) return Kestrel::Flat::FailNull(session ? L"pValue" : L"session");
  *pValue = session->PayloadType;
  return K_OK;
}

KResult RtspSessionGetServerRtpPort(const RtspSession* session, int32_t* pValue) {
  if (!session || !pValue) return Kestrel::Flat::FailNull(session ? L"pValue" : L"session");
  *pValue = session->ServerRtpPort;
  return K_OK;
}

static KResult CopyOrMeasure(const char* text, char* buffer) {
  if (!buffer) return (KResult)strlen(text);
  strcpy(buffer, text);
  return K_OK;
}

KResult RtspSessionGetRtpMap(const RtspSession* session, char* buffer) {
  if (!session) return Kestrel::Flat::FailNull(L"session");
  return CopyOrMeasure(session->RtpMap, buffer);
}

KResult RtspSessionGetFmtp(const RtspSession* session, char* buffer) {
  if (!session) return Kestrel::Flat::FailNull(L"session");
  return CopyOrMeasure(session->Fmtp, buffer);
}
