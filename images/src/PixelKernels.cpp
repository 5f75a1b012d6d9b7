#include "PixelKernels.h"

#include "PixelRowConverters.h"

namespace Kestrel {
namespace Images {
namespace Kernels {

void RgbToGray(uint8_t* gray, const uint8_t* rgb, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) gray[x] = GrayFromRgb8(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
}

void PlanarRgbToGray(uint8_t* gray, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) gray[x] = GrayFromRgb8(r[x], g[x], b[x]);
}

void GrayToRgb(uint8_t* rgb, const uint8_t* gray, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = gray[x];
}

namespace {
template <class T>
void SpreadT(uint8_t* const* planes, const uint8_t* src, uint32_t channels, uint32_t count) {
  for (uint32_t c = 0; c < channels; ++c) {
    uint8_t* d = planes[c];
    const uint8_t* s = src + c * sizeof(T);
    for (uint32_t x = 0; x < count; ++x) std::memcpy(d + x * sizeof(T), s + (size_t)x * channels * sizeof(T), sizeof(T));
  }
}
template <class T>
void InterleaveT(uint8_t* dst, const uint8_t* const* planes, uint32_t channels, uint32_t count) {
  for (uint32_t c = 0; c < channels; ++c) {
    const uint8_t* s = planes[c];
    uint8_t* d = dst + c * sizeof(T);
    for (uint32_t x = 0; x < count; ++x) std::memcpy(d + (size_t)x * channels * sizeof(T), s + x * sizeof(T), sizeof(T));
  }
}
}  // namespace

void Spread(uint8_t* const* planes, const uint8_t* src, uint32_t channels, uint32_t size, uint32_t count) {
  if (size == 1 && channels == 3) {
    uint8_t *r = planes[0], *g = planes[1], *b = planes[2];
    for (uint32_t x = 0; x < count; ++x) {
      r[x] = src[3 * x];
      g[x] = src[3 * x + 1];
      b[x] = src[3 * x + 2];
    }
    return;
  }
  switch (size) {
    case 1: SpreadT<uint8_t>(planes, src, channels, count); break;
    case 2: SpreadT<uint16_t>(planes, src, channels, count); break;
    case 4: SpreadT<uint32_t>(planes, src, channels, count); break;
    default: SpreadT<uint64_t>(planes, src, channels, count); break;
  }
}

void Interleave(uint8_t* dst, const uint8_t* const* planes, uint32_t channels, uint32_t size, uint32_t count) {
  if (size == 1 && channels == 3) {
    const uint8_t *r = planes[0], *g = planes[1], *b = planes[2];
    for (uint32_t x = 0; x < count; ++x) {
      dst[3 * x] = r[x];
      dst[3 * x + 1] = g[x];
      dst[3 * x + 2] = b[x];
    }
    return;
  }
  switch (size) {
    case 1: InterleaveT<uint8_t>(dst, planes, channels, count); break;
    case 2: InterleaveT<uint16_t>(dst, planes, channels, count); break;
    case 4: InterleaveT<uint32_t>(dst, planes, channels, count); break;
    default: InterleaveT<uint64_t>(dst, planes, channels, count); break;
  }
}

}  // namespace Kernels
}  // namespace Images
}  // namespace Kestrel
