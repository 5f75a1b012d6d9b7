// A wall-clock stopwatch for the texture extraction, in nanosecond ticks taken from
// the time of day (microsecond resolution).
#pragma once

#include <cstdint>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class NanoTimer {
 public:
  NanoTimer() : ticksPerSecond(1000000000), start(0), stop(0) {}
  // A mark is 0 when the clock cannot be read.
  void Start();
  void Stop();
  double GetElapsedSeconds() const;

 private:
  int64_t ticksPerSecond;
  int64_t start;
  int64_t stop;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
