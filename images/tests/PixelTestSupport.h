// Small helpers for the conversion tests: one-row conversions over byte vectors.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "KCore.h"
#include "KPixelConverter.h"

namespace PixelTest {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes Of(std::initializer_list<T> values) {
  Bytes out(values.size() * sizeof(T));
  size_t i = 0;
  for (T v : values) std::memcpy(out.data() + sizeof(T) * i++, &v, sizeof(T));
  return out;
}

template <class T>
std::vector<T> As(const Bytes& b) {
  std::vector<T> out(b.size() / sizeof(T));
  std::memcpy(out.data(), b.data(), out.size() * sizeof(T));
  return out;
}

struct Side {
  KPixelFormat Format;
  Bytes Min, Max, Palette;  // empty: NULL
  uint32_t PaletteLength;
  Side(KPixelFormat f, Bytes min = {}, Bytes max = {}, Bytes palette = {}, uint32_t length = 0)
      : Format(f), Min(std::move(min)), Max(std::move(max)), Palette(std::move(palette)), PaletteLength(length) {}
};

inline const void* OrNull(const Bytes& b) { return b.empty() ? nullptr : b.data(); }

// Bytes of one row of `count` pixels in every plane of a format.
inline size_t RowBytes(KPixelFormat f, uint32_t count) { return (size_t)KPixelFormatGetMinStride(f, count); }

// Converts one row; the source bytes are split into planes for planar formats. Returns the
// result code; *out receives the destination planes one after the other.
inline KResult ConvertRow(const Side& dst, const Side& src, const Bytes& in, uint32_t count, bool match, Bytes* out,
                          uint8_t fill = 0xAB) {
  const uint32_t dstPlanes = KPixelFormatGetPlaneCount(dst.Format), srcPlanes = KPixelFormatGetPlaneCount(src.Format);
  const size_t dstRow = RowBytes(dst.Format, count), srcRow = RowBytes(src.Format, count);
  out->assign(dstRow * dstPlanes + 1, fill);  // one guard byte past the row
  Bytes source = in;
  source.resize(srcRow * srcPlanes + 1);
  void* d[K_PIXEL_CONVERTER_MAX_PLANES];
  const void* s[K_PIXEL_CONVERTER_MAX_PLANES];
  for (uint32_t p = 0; p < dstPlanes; ++p) d[p] = out->data() + p * dstRow;
  for (uint32_t p = 0; p < srcPlanes; ++p) s[p] = source.data() + p * srcRow;
  KResult r = KPixelConvert(dst.Format, OrNull(dst.Min), OrNull(dst.Max), OrNull(dst.Palette), dst.PaletteLength, d,
                            src.Format, OrNull(src.Min), OrNull(src.Max), OrNull(src.Palette), src.PaletteLength, s,
                            count, match ? K_TRUE : K_FALSE);
  EXPECT_EQ((*out)[dstRow * dstPlanes], fill) << "a byte past the destination row was written";
  out->pop_back();
  return r;
}

}  // namespace PixelTest
