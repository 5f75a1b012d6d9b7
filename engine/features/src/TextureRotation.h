// The filter bank's forward turn of its square window, in 16.16 fixed point.
#pragma once

#include <cstdint>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// dst (side x side, 16.16 fixed point) is src (side x side integer samples) turned
// by `angle` about the window's centre, sampled bilinearly. side is a power of two
// and the window wraps around as a torus, so every index is masked, never taken
// with % (which keeps the sign of a negative position and would read before the window).
void RotateWindowFixed(const int32_t* src, int32_t* dst, int32_t side, double angle);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
