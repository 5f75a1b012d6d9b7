// The growth rule shared by growable lists and memory-stream buffers.
#pragma once

#include <cstdint>

namespace Kestrel {
namespace Growth {

// The capacity that growing `capacity` by `growDelta` reaches first at or above
// `needed` (needed > capacity, growDelta != 0). A positive delta adds itself; a
// negative one adds capacity / -growDelta each time. Computed in 64 bits: callers
// check the result against their limits, so nothing can wrap.
inline int64_t Next(int64_t capacity, int32_t growDelta, int64_t needed) {
  int64_t step = growDelta > 0 ? growDelta : capacity / -static_cast<int64_t>(growDelta);
  // A capacity below the delta's magnitude would never grow; step by one slot instead.
  if (step < 1) step = 1;
  int64_t steps = (needed - capacity + step - 1) / step;
  if (steps < 1) steps = 1;
  return capacity + steps * step;
}

}  // namespace Growth
}  // namespace Kestrel
