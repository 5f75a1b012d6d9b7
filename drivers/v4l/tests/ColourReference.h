// Double-precision colour references for the driver's conversions: full-range
// BT.601, the chroma of each 2 x 2 block (odd edges take the nearest block's).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace V4lTest {

inline uint8_t ReferenceClamp(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v), 0.0, 255.0)); }

// R from V; G from U and V; B from U.
struct Coefficients {
  double rv, gu, gv, bu;
};
const Coefficients kBt601 = {1.402, 0.344136, 0.714136, 1.772};
// The first interface's YUV420 palette is converted with a set of its own.
const Coefficients kVersion1Coefficients = {1.370705, 0.337633, 0.698001, 1.732446};

inline void ReferencePixel(double y, double u, double v, uint8_t* out, const Coefficients& k = kBt601) {
  out[0] = ReferenceClamp(y + k.rv * (v - 128.0));
  out[1] = ReferenceClamp(y - k.gu * (u - 128.0) - k.gv * (v - 128.0));
  out[2] = ReferenceClamp(y + k.bu * (u - 128.0));
}

inline uint32_t NearestBlock(uint32_t index, uint32_t count) { return std::min(index / 2, count - 1); }

inline std::vector<uint8_t> ReferenceYuyv(const uint8_t* src, size_t stride, uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      const uint8_t* pair = src + y * stride + (x / 2) * 4;
      ReferencePixel(pair[(x % 2) * 2], pair[1], pair[3], &rgb[(static_cast<size_t>(y) * width + x) * 3]);
    }
  return rgb;
}

// Planar 4:2:0 with the given plane order: `vFirst` for 'YV12', else U first.
inline std::vector<uint8_t> ReferencePlanar(const uint8_t* src, size_t stride, uint32_t width, uint32_t height,
                                            bool vFirst, const Coefficients& k = kBt601) {
  size_t chromaStride = stride / 2;
  uint32_t chromaWidth = width / 2, chromaHeight = height / 2;
  const uint8_t* first = src + stride * height;
  const uint8_t* second = first + chromaStride * chromaHeight;
  const uint8_t* uPlane = vFirst ? second : first;
  const uint8_t* vPlane = vFirst ? first : second;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      size_t c = NearestBlock(y, chromaHeight) * chromaStride + NearestBlock(x, chromaWidth);
      ReferencePixel(src[y * stride + x], uPlane[c], vPlane[c], &rgb[(static_cast<size_t>(y) * width + x) * 3], k);
    }
  return rgb;
}

// The largest difference of any byte; the sizes must match.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

}  // namespace V4lTest
