/*
 * Turns time-of-day readings into nanosecond marks and reports the seconds between them.
 */
#include "TextureNanoTimer.h"

#include <sys/time.h>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
int64_t Now() {
  timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return 0;
  return static_cast<int64_t>(tv.tv_sec) * 1000000000 + static_cast<int64_t>(tv.tv_usec) * 1000;
}
}  // namespace

void NanoTimer::Start() { start = Now(); }
void NanoTimer::Stop() { stop = Now(); }
// Both operands become double first, so fractions survive: 1500000000 ticks give 1.5.
double NanoTimer::GetElapsedSeconds() const { return static_cast<double>(stop - start) / static_cast<double>(ticksPerSecond); }

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
