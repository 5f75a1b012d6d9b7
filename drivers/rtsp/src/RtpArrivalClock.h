// When a datagram reached the socket, on the steady clock the receiver judges its
// waits by. The kernel stamps each datagram as it arrives, but on the wall clock; a
// receiving thread that was kept from running reads it later, and judging by the time
// it is read would hold against the stream what was only the reader's delay.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Rtsp {

class RtpArrivalClock {
 public:
  // The arrival of a datagram stamped stampNs on the wall clock and read when the wall
  // clock said wallNowNs and the steady clock nowMs. Kept between the last time the
  // socket was found empty (it came after that) and now, and never before the
  // arrival given last, so a step of the wall clock cannot reorder or age packets.
  int64_t ArrivalMs(int64_t stampNs, int64_t wallNowNs, int64_t nowMs);
  // The socket was found empty at nowMs: whatever is read next came after.
  void Emptied(int64_t nowMs);

 private:
  int64_t floorMs_ = INT64_MIN;
};

}  // namespace Rtsp
}  // namespace Kestrel
