// The RTSP variant of VcdCisco's cameras: the stream is named by a streaming URL that
// carries the HTTP session and the channel, SETUP goes to the DESCRIBE reply's
// Content-Base followed by the track's control, and later requests name the session.
#pragma once

#include <stdint.h>

#include <string>

#include "KTypes.h"
#include "RtspSession.h"

namespace Cisco {

struct RtspVariantSession {
  char Host[256] = {};  // a host name of DNS's 253 characters fits
  char HttpSessionId[128] = {};
  char ChannelId[128] = {};
  char ChannelName[128] = {};
  char RtspSessionId[128] = {};  // SETUP reply's Session header, cut at ';'
  char ContentBase[RTSP_MAX_URL_CHARS + 1] = {};  // DESCRIBE reply's Content-Base header
  int32_t CSeq = 0;
  int32_t ServerPort = 0;
  int32_t ClientPort = 0;
  char Fmtp[2048] = {};
  char RtpMap[128] = {};
  char ControlUrl[RTSP_MAX_URL_CHARS + 1] = {};  // joined to ContentBase, it fits RTSP_MAX_URL_CHARS
  int32_t PayloadType = -1;
  int Socket = -1;
  std::string StreamingUrl;
  int32_t ServerRtpPort = 0;   // from the SETUP reply's Transport, 0 when none
  int32_t SessionTimeoutS = 0; // from the SETUP reply's Session header, 0 when none
  int64_t ProbeTicket = 0;
  int32_t TimeoutMs = 0;       // bound of the connect and of each exchange
  bool Connected = false;      // until an exchange fails part way and the connection is shut
};

// The host part of an http(s) URL, without any login or port: 0, or -1 "Could not
// connect to the server" when there is none and "The host name of the camera's URL is
// longer than 255 characters".
KResult HostOfUrl(const char* url, char host[256]);

// True when text can stand in a request line or header as it is.
bool IsSafeValue(const char* text);

// Connects to host:serverPort and sends OPTIONS, DESCRIBE and SETUP. 0 and the session,
// or a negative code and none.
KResult RtspVariantOpen(const char* host, const char* httpSessionId, const char* channelId, const char* channelName,
                        int32_t serverPort, int32_t timeoutMs, RtspVariantSession** ppSession);
KResult RtspVariantPlay(RtspVariantSession* s);
KResult RtspVariantKeepAlive(RtspVariantSession* s);
// TEARDOWN within timeoutMs at most (what a stop has left of its bound); the session's
// bound is not raised by it.
KResult RtspVariantTeardown(RtspVariantSession* s, int32_t timeoutMs);
// Closes the connection, gives back an unused RTP port, frees.
void RtspVariantFree(RtspVariantSession* s);

}  // namespace Cisco
