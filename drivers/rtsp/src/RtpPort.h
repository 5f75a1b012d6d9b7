// The process-wide table of probed RTP ports and the sockets that hold them.
#pragma once

#include <stdint.h>

#include "KTypes.h"

namespace Kestrel {
namespace Rtsp {

// The bound sockets a probe left for port (RTP) and port + 1 (RTCP), now owned by the
// caller; -1 when there is no probe for port (*pRtcpSocket is then -1 too).
int TakeProbedSocket(int port, int* pRtcpSocket);

// RtpProbePort that also gives the probe's ticket, so that its owner can later give
// back exactly that probe: the same port may since have been taken, freed and probed
// again for someone else.
KResult ProbePortWithTicket(int32_t* pPort, int64_t* pTicket);
// Closes port's probed sockets when they are still the ones of ticket.
void ReleaseProbe(int32_t port, int64_t ticket);

}  // namespace Rtsp
}  // namespace Kestrel
