// The RTSP session: OPTIONS, DESCRIBE and SETUP on opening, then PLAY, keep-alive
// OPTIONS and TEARDOWN on the same connection.
#include "RtspSession.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>

#include "KFlat.h"
#include "RtpPort.h"
#include "RtpReceiver.h"
#include "RtspLogin.h"
#include "RtspNet.h"
#include "RtspText.h"
#include "RtspTransaction.h"
#include "RtspSetupReply.h"
#include "SdpTrack.h"

using Kestrel::Flat::Fail;

namespace {

#define RTSP_USER_AGENT "Kestrelon Vcd IP Camera driver (proprietary RTSP/RTP implementation 1.0)"

// Every request: method, URL, the next CSeq, the Session header once SETUP gave one
// (servers refuse PLAY and keep-alives of a session they cannot name), the login once
// the camera asked for one, and extra lines. Sized to what it holds, so a URL of any
// length the session takes goes out whole, and made in one allocation, which is wiped
// afterwards: a Basic login carries the password.
void FormatRequest(RtspSession* s, const char* method, const char* url, const char* extra, std::string* request) {
  std::string login = s->Login ? Kestrel::Rtsp::AuthorizationLine(s->Login, method, url) : "";
  // The sequence number only ever grows: a server may refuse one it has seen.
  std::string cseq = std::to_string(++s->CSeq);
  const char* parts[] = {method, " ", url, " RTSP/1.0\r\nCSeq: ", cseq.c_str(),
                         "\r\nUser-Agent: " RTSP_USER_AGENT "\r\n", s->SessionId[0] ? "Session: " : "",
                         s->SessionId, s->SessionId[0] ? "\r\n" : "", login.c_str(), extra, "\r\n"};
  size_t length = 0;
  for (const char* part : parts) length += strlen(part);
  request->clear();
  request->reserve(length);
  for (const char* part : parts) request->append(part);
  if (!login.empty()) explicit_bzero(&login[0], login.size());
}

// Sends a request and reads its reply; a 401 is answered with the URL's login and the
// request sent again (once more when the camera calls a Digest nonce stale).
KResult SendRequest(RtspSession* s, const char* method, const char* url, const char* extra, char** pReply) {
  using Kestrel::Rtsp::Transaction;
  if (pReply) *pReply = nullptr;
  if (!Kestrel::Rtsp::IsSafeProtocolText(url)) return Fail(K_E_FAILED, L"Could not perform RTSP query");
  std::string reply;
  for (int attempt = 0;; ++attempt) {
    std::string request;
    FormatRequest(s, method, url, extra, &request);
    Transaction t = Kestrel::Rtsp::TransactWithin(s->Connected ? s->Socket : -1, request, s->TimeoutMs, &reply);
    explicit_bzero(&request[0], request.size());
    if (t != Transaction::Complete) {
      s->Connected = 0;
      return Fail(K_E_FAILED, t == Transaction::SendFailed ? L"Failed to send data" : L"Could not perform RTSP query");
    }
    if (Kestrel::Rtsp::ReplyStatus(reply) != 401) break;
    if (!s->Login) return Fail(K_E_FAILED, L"The camera asks for a user name and password the URL does not hold");
    if (attempt == 2 || !Kestrel::Rtsp::TakeChallenge(s->Login, reply))
      return Fail(K_E_FAILED, L"The camera refused the user name and password of the URL");
  }
  if (!Kestrel::Rtsp::IsOkReply(reply)) return Fail(K_E_FAILED, L"Could not perform RTSP query");
  return Kestrel::Rtsp::HandOverReply(reply, pReply);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// The control URL SETUP goes to: an absolute one as it stands, "*" the base itself, a
// relative one joined to the base (Content-Base, else the request URL).
KResult ResolveControl(const RtspSession* s, const char* control, char* out, size_t size) {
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
  if (resolved.size() >= size)
    return Kestrel::Rtsp::FailUrlTooLong(L"The video track's control URL joined to its base");
  if (!Kestrel::Rtsp::IsSafeProtocolText(resolved.c_str()))
    return Fail(K_E_FAILED, L"Could not find sutable SDP track");
  memcpy(out, resolved.c_str(), resolved.size() + 1);
  return K_OK;
}

// A Content-Base that is not an rtsp URL is no base for the control and is passed
// over; one that is too long to hold is refused, since the control would otherwise be
// joined to another base.
KResult TakeContentBase(RtspSession* s, const char* reply) {
  char base[RTSP_MAX_URL_CHARS + 2];
  s->ContentBase[0] = '\0';
  if (RtspFindHeader(reply, "Content-Base:", base, sizeof base) <= 0) return K_OK;
  Kestrel::Rtsp::TrimRight(base);
  if (!StartsWithNoCase(base, "rtsp") || !Kestrel::Rtsp::IsSafeProtocolText(base)) return K_OK;
  if (strlen(base) >= sizeof s->ContentBase) return Kestrel::Rtsp::FailUrlTooLong(L"The camera's Content-Base");
  strcpy(s->ContentBase, base);
  return K_OK;
}

KResult Describe(RtspSession* s) {
  char* reply = nullptr;
  K_TRY(SendRequest(s, "DESCRIBE", s->Url, "Accept: application/sdp\r\n", &reply));
  KResult r = TakeContentBase(s, reply);
  Kestrel::Rtsp::SdpVideoTrack track;
  if (r == K_OK) r = Kestrel::Rtsp::SdpSelectVideoTrack(reply, &track);
  free(reply);
  K_TRY(r);
  s->PayloadType = track.PayloadType;
  strcpy(s->RtpMap, track.RtpMap);
  strcpy(s->Fmtp, track.Fmtp);
  return ResolveControl(s, track.Control, s->ControlUrl, sizeof s->ControlUrl);
}

KResult Setup(RtspSession* s) {
  K_TRY(Kestrel::Rtsp::ProbePortWithTicket(&s->ClientPort, &s->ProbeTicket));
  char transport[96];
  Kestrel::Rtsp::SetupTransportRequest(s->ClientPort, transport, sizeof transport);
  char* reply = nullptr;
  K_TRY(SendRequest(s, "SETUP", s->ControlUrl, transport, &reply));
  KResult r = Kestrel::Rtsp::TakeSetupReply(reply, s->ClientPort, &s->ServerRtpPort, s->SessionId,
                                            sizeof s->SessionId, &s->SessionTimeoutS);
  free(reply);
  return r;
}

// The URL's user and password go into the session's login, never into a request.
KResult TakeLogin(RtspSession* s, const Kestrel::Rtsp::UrlAuthority& authority) {
  if (!authority.HasUser) return K_OK;
  // The user name stands in a header of its own; the password only ever in hashes or base64.
  if (!Kestrel::Rtsp::IsSafeHeaderText(authority.User.c_str()))
    return Fail(K_E_FAILED, L"Could not connect to the server");
  s->Login = new (std::nothrow) RtspLogin();
  if (!s->Login) return Fail(K_E_OUT_OF_MEMORY);
  s->Login->User = authority.User;
  s->Login->Password = authority.Password;
  return K_OK;
}

KResult Open(RtspSession* s, const char* url, int32_t serverPort) {
  Kestrel::Rtsp::UrlAuthority authority;
  if (!Kestrel::Rtsp::IsSafeProtocolText(url) || !Kestrel::Rtsp::ParseUrlAuthority(url, &authority))
    return Fail(K_E_FAILED, L"Could not connect to the server");
  std::string requestUrl = Kestrel::Rtsp::UrlWithoutUserInfo(url);
  if (requestUrl.size() >= sizeof s->Url) return Kestrel::Rtsp::FailUrlTooLong(L"The camera's URL");
  strcpy(s->Url, requestUrl.c_str());
  K_TRY(TakeLogin(s, authority));
  if (!authority.Password.empty()) explicit_bzero(&authority.Password[0], authority.Password.size());
  s->ServerPort = authority.Port ? authority.Port : serverPort > 0 ? serverPort : RTSP_DEFAULT_PORT;
  const wchar_t* error = nullptr;
  s->Socket = Kestrel::Rtsp::ConnectBounded(authority.Host, s->ServerPort, s->TimeoutMs, &error);
  if (s->Socket < 0) return Fail(K_E_FAILED, error);
  s->Connected = 1;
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
  delete session->Login;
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

KResult RtspTeardownWithin(RtspSession* session, int32_t timeoutMs, char** pReply) {
  if (!session) return Kestrel::Flat::FailNull(L"session");
  int32_t own = session->TimeoutMs;
  if (timeoutMs < own) session->TimeoutMs = timeoutMs > 0 ? timeoutMs : 1;
  KResult r = SendRequest(session, "TEARDOWN", session->Url, "", pReply);
  session->TimeoutMs = own;
  return r;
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
