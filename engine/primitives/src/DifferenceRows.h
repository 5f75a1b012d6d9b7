// The per-row kernels of the background difference, written for SSE2 (always present
// on x86_64): the -O2 builds do not vectorise the plain loops, and the difference runs
// on every live frame.
#pragma once

#include <cstdint>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// e[i] = |f[i] - m[i] truncated toward zero|, saturated at 255; squared: 255 from a
// difference of 16 on, else its square. Model values far outside the byte range
// (NaN included) count as such, never as undefined conversions.
void ChannelDifferences(const float* m, const uint8_t* f, uint8_t* e, int count, bool squared);

// l[i] = the largest of e[i], e[i + 1], e[i + 2] for i < count; e holds count + 2 bytes.
void RunMaxima(const uint8_t* e, uint8_t* l, int count);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
