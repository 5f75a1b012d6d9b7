// SETUP's transport request and what its reply gives: the transport, checked against
// the request, and the session. Both IP camera drivers set up their stream this way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "KTypes.h"

namespace Kestrel {
namespace Rtsp {

// The transport every SETUP of the IP camera drivers asks for: RTP over UDP unicast to
// clientPort (RTP) and clientPort + 1 (RTCP).
void SetupTransportRequest(int32_t clientPort, char* header, size_t headerBytes);

// Checks the reply's Transport against that request. A reply that answers with another
// transport (RTP over the RTSP connection, "interleaved", multicast) would be taken for
// a session that then receives nothing, so it is refused: -1 "The camera answered SETUP
// with the transport \"<the reply's>\", not the RTP over UDP unicast to port <n> that
// was asked for". A reply without Transport is taken as agreeing. *pServerRtpPort: the
// first server_port, 0 when none is named.
KResult TakeSetupTransport(const char* reply, int32_t clientPort, int32_t* pServerRtpPort);

// The Session header: the id (cut at ';', at most idBytes - 1 characters, plain
// header text since every later request carries it) and the "timeout=" after it (0
// when none). -1 "No Session in the SETUP reply", "The SETUP reply's Session holds no
// usable session id", or "The SETUP reply's session id is longer than N characters".
KResult TakeSetupSession(const char* reply, char* id, size_t idBytes, int32_t* pTimeoutS);

// Both, the transport first.
KResult TakeSetupReply(const char* reply, int32_t clientPort, int32_t* pServerRtpPort, char* sessionId,
                       size_t sessionIdBytes, int32_t* pTimeoutS);

}  // namespace Rtsp
}  // namespace Kestrel
