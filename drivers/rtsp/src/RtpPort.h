// The process-wide table of probed RTP ports and the sockets that hold them.
#pragma once

namespace Kestrel {
namespace Rtsp {

// The bound socket a probe left for port, now owned by the caller; -1 when none.
int TakeProbedSocket(int port);

}  // namespace Rtsp
}  // namespace Kestrel
