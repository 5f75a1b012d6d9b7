// Choice of the video track in a DESCRIBE reply's SDP.
#pragma once

#include <stdint.h>

#include "KTypes.h"
#include "RtspSession.h"

namespace Kestrel {
namespace Rtsp {

struct SdpVideoTrack {
  int32_t PayloadType = -1;
  char RtpMap[128] = {};
  char Fmtp[2048] = {};
  char Control[RTSP_MAX_URL_CHARS + 1] = {};  // as the SDP gives it: absolute, relative or "*"
};

// Walks the SDP lines of reply (headers and body; the body starts after the first
// empty line) and takes the first video track with a control, an H264 or JPEG rtpmap
// and, for H264, an fmtp. Payload type 26 without an rtpmap is JPEG/90000 (RFC 3551).
// Splits the text in place. -1 "Could not parse SDP packet" without body lines, -1
// "Could not find sutable SDP track" without a usable track, or, when a track was
// passed over only for it, -1 "The video track's control URL is longer than 1023
// characters" (a cut control would set up another stream).
KResult SdpSelectVideoTrack(char* reply, SdpVideoTrack* track);

// The SDP body of a reply: after the first empty line, or NULL.
char* SdpBody(char* reply);

}  // namespace Rtsp
}  // namespace Kestrel
