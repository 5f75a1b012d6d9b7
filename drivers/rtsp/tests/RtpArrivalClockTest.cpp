#include <gtest/gtest.h>

#include "RtpArrivalClock.h"

using Kestrel::Rtsp::RtpArrivalClock;

namespace {

const int64_t kMs = 1000000;  // nanoseconds

// A datagram read late keeps the time it came; a step of the wall clock between its
// arrival and its reading neither reorders packets nor puts one before the socket
// was last seen empty.
TEST(RtpArrivalClock, ArrivalIsTheKernelsStampOnTheSteadyClock) {
  struct Read {
    const char* What;
    int64_t StampMs, WallNowMs, NowMs;  // the wall clock 1000 s ahead of the steady one
    bool EmptiedBefore;                 // the socket was found empty at NowMs - 50 first
    int64_t Arrival;
  };
  const Read reads[] = {
      {"read at once", 1000100, 1000100, 100, false, 100},
      {"read 250 ms late", 1000150, 1000400, 400, false, 150},
      {"wall clock stepped back: not after now", 1000900, 1000420, 420, false, 420},
      {"wall clock stepped on: not before the last", 990000, 1000450, 450, false, 420},
      {"not before the socket was empty", 1000300, 1000600, 600, true, 550},
      {"late again", 1000580, 1000700, 700, false, 580},
  };
  RtpArrivalClock clock;
  for (const Read& r : reads) {
    if (r.EmptiedBefore) clock.Emptied(r.NowMs - 50);
    EXPECT_EQ(clock.ArrivalMs(r.StampMs * kMs, r.WallNowMs * kMs, r.NowMs), r.Arrival) << r.What;
  }
}

}  // namespace
