/*
 * Adds a growth margin to a requested size in 64 bits and raises an overflow when the sum no
 * longer fits int32_t.
 */
#include "OBContainers.h"

#include <limits>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

int32_t GrownCapacity(int64_t requested, int32_t growBy) {
  const int64_t grown = requested + growBy;
  if (grown > std::numeric_limits<int32_t>::max()) RaiseOverflow();
  return static_cast<int32_t>(grown);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
