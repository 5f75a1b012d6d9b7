/*
 * Turns a datagram's wall-clock age into a steady-clock arrival, bounded by one shared floor.
 */
#include "RtpArrivalClock.h"

#include <algorithm>

namespace Kestrel {
namespace Rtsp {

int64_t RtpArrivalClock::ArrivalMs(int64_t stampNs, int64_t wallNowNs, int64_t nowMs) {
  int64_t ageMs = (wallNowNs - stampNs) / 1000000;
  // Floor 900, now 1000: age 30 gives 970, age 200 gives 900, age -5 gives 1000.
  int64_t arrival = std::min(nowMs, std::max(floorMs_, nowMs - std::max<int64_t>(ageMs, 0)));
  floorMs_ = arrival;
  return arrival;
}

void RtpArrivalClock::Emptied(int64_t nowMs) { floorMs_ = std::max(floorMs_, nowMs); }

}  // namespace Rtsp
}  // namespace Kestrel
