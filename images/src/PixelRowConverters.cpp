/*
 * Converts rows of 8-bit gray, RGB and palette-indexed pixels between the few pairs that have a
 * fixed function, and looks that function up by format pair. A caller gets a function pointer from
 * the lookup and then calls it once per row with one pointer and one step per channel. The
 * RGB/gray functions inspect those pointers and steps to choose between a fast kernel and a plain
 * strided loop, and the indexed ones go through a local 256-entry table. There is no mutable
 * shared state, as the lists are constant.
 */
#include "PixelRowConverters.h"

#include "PixelKernels.h"

namespace Kestrel {
namespace Images {

namespace {

// Tells packed R, G, B bytes from other layouts by addresses alone: a step of 3 is not enough,
// since B, G, R order also has it but its second pointer lies before the first.
inline bool IsInterleaved3(const void* const* p, int32_t step) {
  const uint8_t* p0 = (const uint8_t*)p[0];
  return step == 3 && (const uint8_t*)p[1] == p0 + 1 && (const uint8_t*)p[2] == p0 + 2;
}

}  // namespace

KResult KPixelRowRgbToGray(void* const* dst, int32_t dstStep, const void*, uint32_t, const void* const* src,
                           int32_t srcStep, const void*, uint32_t, uint32_t count) {
  uint8_t* d = (uint8_t*)dst[0];
  if (dstStep == 1 && IsInterleaved3(src, srcStep)) {
    Kernels::RgbToGray(d, (const uint8_t*)src[0], count);
  } else if (dstStep == 1 && srcStep == 1) {
    Kernels::PlanarRgbToGray(d, (const uint8_t*)src[0], (const uint8_t*)src[1], (const uint8_t*)src[2], count);
  } else {
    // Mixed layouts, such as four-byte pixels or a destination with gaps, are walked by step here;
    // both steps count bytes, as samples are 8 bits wide.
    const uint8_t *r = (const uint8_t*)src[0], *g = (const uint8_t*)src[1], *b = (const uint8_t*)src[2];
    for (uint32_t x = 0; x < count; ++x) d[(size_t)x * dstStep] = GrayFromRgb8(r[(size_t)x * srcStep], g[(size_t)x * srcStep], b[(size_t)x * srcStep]);
  }
  return K_OK;
}

KResult KPixelRowIndexed8ToGray(void* const* dst, int32_t dstStep, const void*, uint32_t, const void* const* src,
                                int32_t, const void* pSrcPalette, uint32_t srcPaletteLength, uint32_t count) {
  // One gray level per palette entry first: 256 multiplications at most instead of one per pixel.
  uint8_t lut[256] = {0};
  // Entries past the palette's end stay 0, so a stray index gives black instead of reading beyond
  // the palette. A pure red entry (255, 0, 0) gives 76745 / 1000 = 76.
  const uint8_t* pal = (const uint8_t*)pSrcPalette;
  const uint32_t n = srcPaletteLength < 256 ? srcPaletteLength : 256;
  for (uint32_t i = 0; i < n; ++i) lut[i] = GrayFromRgb8(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]);
  const uint8_t* s = (const uint8_t*)src[0];
  uint8_t* d = (uint8_t*)dst[0];
  for (uint32_t x = 0; x < count; ++x) d[(size_t)x * dstStep] = lut[s[x]];
  return K_OK;
}

KResult KPixelRowGrayToRgb(void* const* dst, int32_t dstStep, const void*, uint32_t, const void* const* src,
                           int32_t srcStep, const void*, uint32_t, uint32_t count) {
  const uint8_t* s = (const uint8_t*)src[0];
  if (srcStep == 1 && IsInterleaved3((const void* const*)dst, dstStep)) {
    Kernels::GrayToRgb((uint8_t*)dst[0], s, count);
  } else {
    uint8_t *r = (uint8_t*)dst[0], *g = (uint8_t*)dst[1], *b = (uint8_t*)dst[2];
    for (uint32_t x = 0; x < count; ++x) {
      uint8_t v = s[(size_t)x * srcStep];
      r[(size_t)x * dstStep] = g[(size_t)x * dstStep] = b[(size_t)x * dstStep] = v;
    }
  }
  return K_OK;
}

KResult KPixelRowIndexed8ToRgb(void* const* dst, int32_t dstStep, const void*, uint32_t, const void* const* src,
                               int32_t, const void* pSrcPalette, uint32_t srcPaletteLength, uint32_t count) {
  uint8_t lut[256 * 3] = {0};
  const uint32_t n = srcPaletteLength < 256 ? srcPaletteLength : 256;
  // A zero length skips the copy, so the palette pointer is not used then and all indices give
  // black.
  if (n) std::memcpy(lut, pSrcPalette, (size_t)n * 3);
  const uint8_t* s = (const uint8_t*)src[0];
  uint8_t *r = (uint8_t*)dst[0], *g = (uint8_t*)dst[1], *b = (uint8_t*)dst[2];
  for (uint32_t x = 0; x < count; ++x) {
    const uint8_t* e = lut + 3 * s[x];
    r[(size_t)x * dstStep] = e[0];
    g[(size_t)x * dstStep] = e[1];
    b[(size_t)x * dstStep] = e[2];
  }
  return K_OK;
}

namespace {
const KPixelRowConverterEntry kToGray[] = {
    {kpfRgb, KPixelRowRgbToGray},
    {kpfIndexed8, KPixelRowIndexed8ToGray},
};
const KPixelRowConverterEntry kToRgb[] = {
    {kpfGrayscale, KPixelRowGrayToRgb},
    {kpfIndexed8, KPixelRowIndexed8ToRgb},
};

KPixelFormat Normalise(KPixelFormat f) {
  if (!KPixelFormatIsIndexed(f) && KPixelFormatGetChannelCount(f) != 1) f |= 0x10000000u;
  return f;
}
}  // namespace

// The counts are written by hand and must follow the lengths of the two arrays above.
const KPixelRowConverterList KPixelRowConverters[] = {
    {kpfGrayscale, kToGray, 2},
    {kpfRgb, kToRgb, 2},
};
const uint32_t KPixelRowConverterCount = sizeof(KPixelRowConverters) / sizeof(KPixelRowConverters[0]);

// Scans both levels in order and returns the first match. Equal formats, such as gray to gray,
// have no entry and give NULL, so the caller needs another way for them.
KPixelRowConvertProc FindRowConverter(KPixelFormat dst, KPixelFormat src) {
  dst = Normalise(dst);
  src = Normalise(src);
  for (uint32_t i = 0; i < KPixelRowConverterCount; ++i) {
    const KPixelRowConverterList& list = KPixelRowConverters[i];
    if (Normalise(list.DstPixelFormat) != dst) continue;
    for (uint32_t j = 0; j < list.Count; ++j)
      if (Normalise(list.Entries[j].SrcPixelFormat) == src) return list.Entries[j].RowProc;
  }
  return nullptr;
}

}  // namespace Images
}  // namespace Kestrel
