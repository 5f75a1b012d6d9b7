// The inner loops of the fast paths, kept apart so that they can be tuned on their own.
// The 8-bit three-channel loops have byte-shuffle versions (SSSE3, and AVX2 for 32 pixels a
// step), chosen once by the processor, and a portable version that also serves as the
// reference in the tests.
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
// One row of `bytes` bytes (the buffers do not overlap).
void CopyRow(uint8_t* dst, const uint8_t* src, size_t bytes);
// Interleaved samples of `size` bytes (1, 2, 4 or 8) into `channels` planes and back.
void Spread(uint8_t* const* planes, const uint8_t* src, uint32_t channels, uint32_t size, uint32_t count);
void Interleave(uint8_t* dst, const uint8_t* const* planes, uint32_t channels, uint32_t size, uint32_t count);

// One version of the 8-bit three-channel loops.
struct KernelSet {
  const char* Name;
  void (*RgbToGray)(uint8_t* gray, const uint8_t* rgb, uint32_t count);
  void (*GrayToRgb)(uint8_t* rgb, const uint8_t* gray, uint32_t count);
  void (*Split3)(uint8_t* r, uint8_t* g, uint8_t* b, const uint8_t* rgb, uint32_t count);
  void (*Merge3)(uint8_t* rgb, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count);
  void (*CopyRow)(uint8_t* dst, const uint8_t* src, size_t bytes);
};
// The version in use on this processor (the widest it supports), and every version it can run.
const KernelSet* ChosenKernels();
uint32_t SupportedKernels(const KernelSet** sets);  // sets: room for 3

// The portable loops, for comparison.
namespace Portable {
void RgbToGray(uint8_t* gray, const uint8_t* rgb, uint32_t count);
void PlanarRgbToGray(uint8_t* gray, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count);
void GrayToRgb(uint8_t* rgb, const uint8_t* gray, uint32_t count);
void Split3(uint8_t* r, uint8_t* g, uint8_t* b, const uint8_t* rgb, uint32_t count);
void Merge3(uint8_t* rgb, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count);
void CopyRow(uint8_t* dst, const uint8_t* src, size_t bytes);
}  // namespace Portable

}  // namespace Kernels
}  // namespace Images
}  // namespace Kestrel
