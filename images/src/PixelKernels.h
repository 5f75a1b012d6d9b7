// The inner loops of the fast paths, kept apart so that they can be tuned on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Kestrel {
namespace Images {
namespace Kernels {

void RgbToGray(uint8_t* gray, const uint8_t* rgb, uint32_t count);
void PlanarRgbToGray(uint8_t* gray, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count);
void GrayToRgb(uint8_t* rgb, const uint8_t* gray, uint32_t count);
// Interleaved samples of `size` bytes (1, 2, 4 or 8) into `channels` planes and back.
void Spread(uint8_t* const* planes, const uint8_t* src, uint32_t channels, uint32_t size, uint32_t count);
void Interleave(uint8_t* dst, const uint8_t* const* planes, uint32_t channels, uint32_t size, uint32_t count);

}  // namespace Kernels
}  // namespace Images
}  // namespace Kestrel
