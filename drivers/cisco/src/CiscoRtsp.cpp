/*
 * Speaks RTSP with the camera over one TCP connection, from connect to TEARDOWN. RtspVariantOpen
 * checks the values that go into the URL, connects, and sends OPTIONS, DESCRIBE and SETUP; what
 * the replies yield is stored in the session. PLAY, keep-alive and TEARDOWN then build on that
 * stored state. The requests pass through Send, which records a lost connection in Connected and
 * from then on no longer uses the socket. RtspVariantFree closes the socket and releases the port
 * probe but sends nothing, so TEARDOWN has to come before it.
 */
#include "CiscoRtsp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "KFlat.h"
#include "RtpPort.h"
#include "RtpReceiver.h"
#include "RtspNet.h"
#include "RtspSession.h"
#include "RtspText.h"
#include "RtspSetupReply.h"
#include "RtspTransaction.h"
#include "SdpTrack.h"

using Kestrel::Flat::Fail;

namespace Cisco {

namespace {

#define UA "Kestrelon Vcd IP Camera driver (proprietary RTSP/RTP implementation 1.0)"

// One request on the session's connection within its bound; a connection an exchange
// cut short is shut and takes no more requests.
KResult Send(RtspVariantSession* s, const char* request, char** pReply) {
  bool lost = false;
  // Once Connected is false the exchange gets -1 in place of the descriptor, which stays in Socket
  // for RtspVariantFree to close.
  KResult r = Kestrel::Rtsp::ExchangeOk(s->Connected ? s->Socket : -1, request, s->TimeoutMs, &lost, pReply);
  if (lost) s->Connected = false;
  return r;
}

// Formats one request with the next CSeq and exchanges it. The sequence number only
// grows over the session, as in the plain client: servers may refuse one they have seen.
KResult Exchange(RtspVariantSession* s, const char* format, const char* url, const char* session, char** pReply) {
  char request[2048];
  // format must take the URL, the CSeq and, if session is given, the session id, in that order.
  int n = session ? snprintf(request, sizeof request, format, url, s->CSeq + 1, session)
                  : snprintf(request, sizeof request, format, url, s->CSeq + 1);
  if (n < 0 || n >= (int)sizeof request) return Fail(K_E_FAILED, L"Could not perform RTSP query");
  // Counted before the exchange, so a request that fails still uses up its number; one too long to
  // format does not.
  ++s->CSeq;
  return Send(s, request, pReply);
}

using Kestrel::Rtsp::TrimRight;

// SETUP goes to the Content-Base joined to the control, so without one there is no URL
// to set up, and one cut short would set up another stream.
KResult TakeContentBase(RtspVariantSession* s, const char* reply) {
  char value[RTSP_MAX_URL_CHARS + 2];
  if (RtspFindHeader(reply, "Content-Base: ", value, sizeof value) < 0)
    return Fail(K_E_FAILED, L"No Content-Base in the DESCRIBE reply");
  TrimRight(value);
  if (!value[0] || !IsSafeValue(value)) return Fail(K_E_FAILED, L"The DESCRIBE reply's Content-Base is no usable URL");
  if (strlen(value) >= sizeof s->ContentBase) return Kestrel::Rtsp::FailUrlTooLong(L"The camera's Content-Base");
  strcpy(s->ContentBase, value);
  return K_OK;
}

KResult Describe(RtspVariantSession* s) {
  char* reply = nullptr;
  K_TRY(Exchange(s, "DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: " UA "\r\nAccept: application/sdp\r\n\r\n",
                 s->StreamingUrl.c_str(), nullptr, &reply));
  // Both parts are read before the reply is freed, and a failure to find the track is reported
  // ahead of a bad base.
  KResult base = TakeContentBase(s, reply);
  Kestrel::Rtsp::SdpVideoTrack track;
  KResult r = Kestrel::Rtsp::SdpSelectVideoTrack(reply, &track);
  free(reply);
  K_TRY(r);
  K_TRY(base);
  if (!IsSafeValue(track.Control)) return Fail(K_E_FAILED, L"Could not find sutable SDP track");
  // ControlUrl gets just the control part, but the limit applies to the joined URL that Setup
  // builds.
  if (strlen(s->ContentBase) + strlen(track.Control) >= sizeof s->ControlUrl)
    return Kestrel::Rtsp::FailUrlTooLong(L"The video track's control URL joined to its base");
  s->PayloadType = track.PayloadType;
  strcpy(s->RtpMap, track.RtpMap);
  strcpy(s->Fmtp, track.Fmtp);
  strcpy(s->ControlUrl, track.Control);
  return K_OK;
}

KResult Setup(RtspVariantSession* s) {
  // Port and ticket go straight into the session, so RtspVariantFree can release the probe even
  // when SETUP fails.
  K_TRY(Kestrel::Rtsp::ProbePortWithTicket(&s->ClientPort, &s->ProbeTicket));
  // Plain concatenation, with no slash added: a base ending in "live/" and the control "track1"
  // give "live/track1".
  std::string url = std::string(s->ContentBase) + s->ControlUrl;
  char transport[96];
  Kestrel::Rtsp::SetupTransportRequest(s->ClientPort, transport, sizeof transport);
  // The URL is within RTSP_MAX_URL_CHARS, so the request always fits.
  char request[2048];
  snprintf(request, sizeof request, "SETUP %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: " UA "\r\n%s\r\n", url.c_str(),
           ++s->CSeq, transport);
  char* reply = nullptr;
  K_TRY(Send(s, request, &reply));
  KResult r = Kestrel::Rtsp::TakeSetupReply(reply, s->ClientPort, &s->ServerRtpPort, s->RtspSessionId,
                                            sizeof s->RtspSessionId, &s->SessionTimeoutS);
  free(reply);
  return r;
}

KResult Open(RtspVariantSession* s, int32_t timeoutMs) {
  const wchar_t* error = nullptr;
  // Set before the first request, because Send takes its bound from it.
  s->TimeoutMs = timeoutMs;
  s->Socket = Kestrel::Rtsp::ConnectBounded(s->Host, s->ServerPort, timeoutMs, &error);
  if (s->Socket < 0) return Fail(K_E_FAILED, error);
  s->Connected = true;
  K_TRY(Exchange(s, "OPTIONS %s/ RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: " UA "\r\n\r\n", s->StreamingUrl.c_str(),
                 nullptr, nullptr));
  K_TRY(Describe(s));
  return Setup(s);
}

bool CopyField(char* field, size_t size, const char* value) {
  // size counts the terminator: a 128-byte field takes 127 characters.
  if (!value || strlen(value) >= size) return false;
  strcpy(field, value);
  return true;
}

}  // namespace

bool IsSafeValue(const char* text) { return text && Kestrel::Rtsp::IsSafeProtocolText(text); }

// Cuts the URL down to its host. Path, query and fragment go first, so an @ in them is not
// mistaken for the end of a login. From the authority me:pw@cam:8080, dropping everything up to
// the last @ leaves cam:8080, and cutting at the colon leaves cam. A bracketed host is returned
// without its brackets and is not cut at a colon, since an IPv6 address has colons of its own.
KResult HostOfUrl(const char* url, char host[256]) {
  const KChar* const kNoHost = L"Could not connect to the server";
  if (!url) return Fail(K_E_FAILED, kNoHost);
  const char* start = strstr(url, "://");
  start = start ? start + 3 : url;
  size_t length = strcspn(start, "/?#");
  std::string authority(start, length);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return Fail(K_E_FAILED, kNoHost);
    authority = authority.substr(1, close - 1);
  } else {
    size_t colon = authority.find(':');
    if (colon != std::string::npos) authority.erase(colon);
  }
  if (authority.empty() || !IsSafeValue(authority.c_str())) return Fail(K_E_FAILED, kNoHost);
  if (authority.size() >= 256)
    return Fail(K_E_FAILED, L"The host name of the camera's URL is longer than 255 characters");
  strcpy(host, authority.c_str());
  return K_OK;
}

KResult RtspVariantOpen(const char* host, const char* httpSessionId, const char* channelId, const char* channelName,
                        int32_t serverPort, int32_t timeoutMs, RtspVariantSession** ppSession) {
  return Kestrel::Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(ppSession);
    *ppSession = nullptr;
    RtspVariantSession* s = new RtspVariantSession();
    s->ServerPort = serverPort;
    // Values that are NULL or too long are refused, not shortened. The two channel values may be
    // empty; the host and the session id must pass the check.
    bool fits = CopyField(s->Host, sizeof s->Host, host) &&
                CopyField(s->HttpSessionId, sizeof s->HttpSessionId, httpSessionId) &&
                CopyField(s->ChannelId, sizeof s->ChannelId, channelId) &&
                CopyField(s->ChannelName, sizeof s->ChannelName, channelName);
    // Each value goes into the request line as it stands; one that could end or split
    // it would let the list or the login reply write requests of their own.
    if (!fits || !IsSafeValue(s->Host) || !IsSafeValue(s->HttpSessionId) ||
        (s->ChannelId[0] && !IsSafeValue(s->ChannelId)) || (s->ChannelName[0] && !IsSafeValue(s->ChannelName))) {
      delete s;
      return Fail(K_E_ARGUMENT, L"The session or channel holds characters a request cannot carry");
    }
    s->StreamingUrl = std::string("rtsp://") + s->Host +
                      "/StreamingSetting?version=1.0&action=getRTSPStream&sessionID=" + s->HttpSessionId +
                      "&ChannelID=" + s->ChannelId + "&ChannelName=" + s->ChannelName;
    KResult r = Open(s, timeoutMs);
    // RtspVariantFree handles whichever step failed, and *ppSession stays NULL.
    if (r < 0) {
      RtspVariantFree(s);
      return r;
    }
    *ppSession = s;
    return K_OK;
  });
}

KResult RtspVariantPlay(RtspVariantSession* s) {
  if (!s) return Kestrel::Flat::FailNull(L"session");
  // PLAY addresses the Content-Base, not the track's control URL, and needs the session id that
  // SETUP stored.
  return Exchange(s, "PLAY %s RTSP/1.0\r\nCSeq: %d\r\nSession: %s\r\nRange: npt=0.000-\r\nUser-Agent: " UA "\r\n\r\n",
                  s->ContentBase, s->RtspSessionId, nullptr);
}

KResult RtspVariantKeepAlive(RtspVariantSession* s) {
  if (!s) return Kestrel::Flat::FailNull(L"session");
  std::string url = s->StreamingUrl + "/";
  // The Session header ties this OPTIONS to the running stream; the one sent after connecting has
  // no id to carry yet.
  return Exchange(s, "OPTIONS %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: " UA "\r\nSession: %s\r\n\r\n", url.c_str(),
                  s->RtspSessionId, nullptr);
}

KResult RtspVariantTeardown(RtspVariantSession* s, int32_t timeoutMs) {
  if (!s) return Kestrel::Flat::FailNull(L"session");
  // The bound can only shrink: with TimeoutMs at 5000, 1200 left makes it 1200, 6000 leaves it
  // alone, and zero or less makes it 1 ms.
  if (timeoutMs < s->TimeoutMs) s->TimeoutMs = timeoutMs > 0 ? timeoutMs : 1;
  // An empty id means SETUP stored none, so the request below names the streaming URL and carries
  // no Session header.
  if (s->RtspSessionId[0])
    return Exchange(s,
                    "TEARDOWN %s RTSP/1.0\r\nCSeq: %d\r\nSession: %s\r\nRange: npt=0.000-\r\nUser-Agent: " UA "\r\n\r\n",
                    s->ContentBase, s->RtspSessionId, nullptr);
  return Exchange(s, "TEARDOWN %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: " UA "\r\n\r\n", s->StreamingUrl.c_str(),
                  nullptr, nullptr);
}

void RtspVariantFree(RtspVariantSession* s) {
  if (!s) return;
  if (s->Socket >= 0) close(s->Socket);
  // Only this session's own probe: the port may since have been probed for another.
  if (s->ClientPort) Kestrel::Rtsp::ReleaseProbe(s->ClientPort, s->ProbeTicket);
  delete s;
}

}  // namespace Cisco
