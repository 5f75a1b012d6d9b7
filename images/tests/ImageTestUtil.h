// Helpers shared by the image library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KError.h"
#include "KImage.h"
#include "KMemory.h"

namespace ImageTest {

// Frees the image it holds when it goes out of scope.
struct Image {
  HKImage h = nullptr;
  Image() = default;
  explicit Image(HKImage image) : h(image) {}
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { KObjectFree(h); }
  HKImage* operator&() { return &h; }
  operator HKImage() const { return h; }
  KImage* operator->() const { return reinterpret_cast<KImage*>(h); }
};

inline std::wstring LastMessage() {
  KChar text[512] = {};
  KErrorGetMessageW(KErrorGetLast(), text);
  return text;
}

inline std::wstring LastParam() {
  KChar text[128] = {};
  HKError e = KErrorGetLast();
  if (!e || KErrorGetParamNameW(e, nullptr) <= 0) return L"";
  KErrorGetParamNameW(e, text);
  return text;
}

inline std::wstring TypeName(HKObject h) {
  const KType* type = nullptr;
  if (KObjectGetType(h, &type) < 0 || !type) return L"";
  return type->Name;
}

inline uint8_t* Row(HKImage h, uint32_t y, uint32_t plane = 0) {
  const KImage* image = reinterpret_cast<const KImage*>(h);
  return static_cast<uint8_t*>(image->Planes[plane]) + size_t(y) * image->Stride;
}

// Fills the pixel bytes of every row of every plane with random bytes (padding bits of a
// packed row's last byte stay 0, so whole-row comparisons see only pixels).
inline void FillRandom(HKImage h, uint32_t seed) {
  const KImage* image = reinterpret_cast<const KImage*>(h);
  std::mt19937 rng(seed);
  const uint64_t bits = uint64_t(KPixelFormatGetBitsPerPixel(image->PixelFormat)) * image->Width;
  for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(image->PixelFormat); ++c)
    for (uint32_t y = 0; y < image->Height; ++y) {
      uint8_t* row = Row(h, y, c);
      memset(row, 0, image->Stride);
      for (uint64_t b = 0; b < bits / 8; ++b) row[b] = uint8_t(rng());
      if (bits % 8) row[bits / 8] = uint8_t(rng() & (0xFF00u >> (bits % 8)));
    }
}

// The pixel bytes of all rows of all planes; padding bytes are left out and the padding
// bits of a packed row's last byte read as 0 (nothing defines them).
inline std::vector<uint8_t> PixelBytes(HKImage h) {
  const KImage* image = reinterpret_cast<const KImage*>(h);
  const size_t rowBits = size_t(KPixelFormatGetBitsPerPixel(image->PixelFormat)) * image->Width;
  const size_t rowBytes = (rowBits + 7) / 8;
  std::vector<uint8_t> out;
  for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(image->PixelFormat); ++c)
    for (uint32_t y = 0; y < image->Height; ++y) {
      out.insert(out.end(), Row(h, y, c), Row(h, y, c) + rowBytes);
      if (rowBits % 8) out.back() &= uint8_t(0xFF00u >> (rowBits % 8));
    }
  return out;
}

// Raw pixel x of row y of plane c as bytes (packed pixels as one byte, unpacked).
inline std::vector<uint8_t> RawPixel(HKImage h, uint32_t x, uint32_t y, uint32_t c = 0) {
  const KImage* image = reinterpret_cast<const KImage*>(h);
  const uint32_t bits = uint32_t(KPixelFormatGetBitsPerPixel(image->PixelFormat));
  const uint8_t* row = Row(h, y, c);
  if (bits < 8) {
    const uint64_t bit = uint64_t(x) * bits;
    return {uint8_t((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1))};
  }
  return std::vector<uint8_t>(row + size_t(x) * (bits / 8), row + size_t(x + 1) * (bits / 8));
}

}  // namespace ImageTest
