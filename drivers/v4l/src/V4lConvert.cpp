/*
 * Turns raw camera frames into tightly packed three-byte pixels. Each caller picks the function
 * for its source layout and provides a destination of width * height * 3 bytes, or width * height
 * * bytesPerPixel for V4lCopyRows. Packed YUYV uses 8-bit fixed point, YV12 goes through the
 * shared 16.16 planar routine, and tightly packed YUV 4:2:0 uses doubles with different
 * coefficients. Nothing is kept between calls, and sizes and strides are taken as given.
 */
#include "V4lConvert.h"

#include <algorithm>
#include <cstring>

namespace {

inline uint8_t Clamp(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// 16.16 fixed point to a byte, saturating (255 above 0xFFFFFF, 0 up to 0xFFFF).
inline uint8_t FixedToByte(int32_t x) {
  int32_t v = x >> 16;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The chroma terms are already scaled by 65536, so only luma is shifted here. With luma 100 and V
// 228, tR is 91881 * 100 = 9188100, the sum with 6553600 is 15741700, and the red byte is 240.
inline void FixedPixel(int32_t luma, int32_t tR, int32_t tG, int32_t tB, uint8_t* out) {
  int32_t l = luma << 16;
  out[0] = FixedToByte(l + tR);
  out[1] = FixedToByte(l + tG);
  out[2] = FixedToByte(l + tB);
}

// The chroma column or row of a pixel: odd sizes reuse the last full block's chroma.
inline uint32_t ChromaIndex(uint32_t index, uint32_t chromaCount) {
  // For a width of 5 there are 2 chroma columns, so pixel 4 gives 2 and is held at 1. The count
  // must not be 0, since chromaCount - 1 would wrap; callers test for that first.
  uint32_t c = index / 2;
  return c < chromaCount ? c : chromaCount - 1;
}

// One 4:2:0 frame in 16.16 fixed point, with the planes already located. Each chroma
// sample serves a pair of pixels; an odd last column reuses the last sample.
void Planar420FixedToRgb(const uint8_t* lumaPlane, size_t lumaStride, const uint8_t* uPlane, const uint8_t* vPlane,
                         size_t chromaStride, uint32_t width, uint32_t height, uint8_t* dst) {
  uint32_t chromaWidth = width / 2, chromaHeight = height / 2;
  for (uint32_t y = 0; y < height; y++) {
    const uint8_t* luma = lumaPlane + y * lumaStride;
    uint8_t* out = dst + static_cast<size_t>(y) * width * 3;
    if (!chromaWidth || !chromaHeight) {
      // Too small for a chroma sample: neutral chroma.
      for (uint32_t x = 0; x < width; x++, out += 3) FixedPixel(luma[x], 0, 0, 0, out);
      continue;
    }
    size_t chromaRow = ChromaIndex(y, chromaHeight) * chromaStride;
    const uint8_t* uRow = uPlane + chromaRow;
    const uint8_t* vRow = vPlane + chromaRow;
    // Declared outside the pair loop because the odd last column below reuses the terms of the
    // last pair.
    int32_t tR = 0, tG = 0, tB = 0;
    for (uint32_t c = 0; c < chromaWidth; c++, out += 6) {
      int32_t u = uRow[c], v = vRow[c];
      // The constants subtract the chroma midpoint in advance: 116129 * 128 = 14864512, so u = 128
      // adds nothing.
      tB = 116129 * u - 14864512;
      tG = 8877312 - 22553 * u - 46801 * v;
      tR = 91881 * v - 11760768;
      FixedPixel(luma[2 * c], tR, tG, tB, out);
      FixedPixel(luma[2 * c + 1], tR, tG, tB, out + 3);
    }
    if (width % 2) FixedPixel(luma[width - 1], tR, tG, tB, out);
  }
}

}  // namespace

extern "C" {

// Halves round down separately: stride 5 and height 5 give 25 + 2 * 2 * 2 = 33 bytes.
size_t V4lPlanar420Size(size_t stride, uint32_t height) {
  return stride * height + 2 * (stride / 2) * (height / 2);
}

void V4lConvertYuyvToRgb(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t height, uint8_t* dst) {
  for (uint32_t y = 0; y < height; y++) {
    const uint8_t* in = src + y * srcStride;
    uint8_t* out = dst + static_cast<size_t>(y) * width * 3;
    for (uint32_t x = 0; x < width; x += 2, in += 4) {
      // Two pixels share one U and one V, so a source row needs four bytes for each started pair:
      // 12 bytes for a width of 5.
      int Y0 = in[0], U = in[1], Y1 = in[2], V = in[3];
      int dB = (454 * U - 58112) >> 8;
      int dR = (359 * V - 45952) >> 8;
      // Green's term is computed positive and subtracted below; its offset is (183 + 88) * 128 =
      // 34688.
      int dG = (183 * V + 88 * U - 34688) >> 8;
      out[0] = Clamp(Y0 + dR);
      out[1] = Clamp(Y0 - dG);
      out[2] = Clamp(Y0 + dB);
      out += 3;
      // An odd width ends on half a pair: its second luma sample is not part of the row.
      if (x + 1 < width) {
        out[0] = Clamp(Y1 + dR);
        out[1] = Clamp(Y1 - dG);
        out[2] = Clamp(Y1 + dB);
        out += 3;
      }
    }
  }
}

void V4lConvertYv12ToRgb(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t height, uint8_t* dst) {
  size_t chromaStride = srcStride / 2;
  // V comes before U. With stride 640 and height 480, V starts at 307200 and U at 384000.
  const uint8_t* vPlane = src + srcStride * height;
  const uint8_t* uPlane = vPlane + chromaStride * (height / 2);
  Planar420FixedToRgb(src, srcStride, uPlane, vPlane, chromaStride, width, height, dst);
}

void V4lConvertYuv420pToRgb(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
  uint32_t chromaWidth = width / 2, chromaHeight = height / 2;
  // U comes first here, and rows have no padding, so width serves as the stride.
  const uint8_t* uPlane = src + static_cast<size_t>(width) * height;
  const uint8_t* vPlane = uPlane + static_cast<size_t>(chromaWidth) * chromaHeight;
  for (uint32_t y = 0; y < height; y++) {
    const uint8_t* luma = src + static_cast<size_t>(y) * width;
    uint8_t* out = dst + static_cast<size_t>(y) * width * 3;
    size_t chromaRow = chromaHeight ? static_cast<size_t>(ChromaIndex(y, chromaHeight)) * chromaWidth : 0;
    for (uint32_t x = 0; x < width; x++) {
      double u = 0.0, v = 0.0;
      if (chromaWidth && chromaHeight) {
        size_t c = chromaRow + ChromaIndex(x, chromaWidth);
        u = uPlane[c] - 128.0;
        v = vPlane[c] - 128.0;
      }
      double l = luma[x];
      // The cast drops the fraction: luma 100 with v = 100 gives 237.07, stored as 237.
      out[0] = Clamp(static_cast<int>(l + 1.370705 * v));
      out[1] = Clamp(static_cast<int>(l - 0.698001 * v - 0.337633 * u));
      out[2] = Clamp(static_cast<int>(l + 1.732446 * u));
      out += 3;
    }
  }
}

void V4lCopyRows(const uint8_t* src, size_t srcStride, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                 uint8_t* dst) {
  // Source padding is dropped, so srcStride must be at least this row length, and the two areas
  // must not overlap.
  size_t row = static_cast<size_t>(width) * bytesPerPixel;
  for (uint32_t y = 0; y < height; y++) std::memcpy(dst + y * row, src + y * srcStride, row);
}

// Works in place on three-byte pixels; the count is in pixels, not bytes.
void V4lSwapRedBlue(uint8_t* pixels, size_t pixelCount) {
  for (size_t i = 0; i < pixelCount; i++, pixels += 3) std::swap(pixels[0], pixels[2]);
}

}  // extern "C"
