/*
 * Builds palettes for indexed pixel formats and finds the palette entry closest to a pixel value.
 * Creation uses the caller's entries if a length is given, otherwise the source's palette if it
 * fits, otherwise a built-in table; the last two are run through the pixel converter to reach the
 * target's entry format and range. The result is a new block handed to the caller, along with its
 * length and a flag for whether the caller specified it. The search compares samples as doubles
 * and needs no state.
 */
#include "KPalette.h"

#include <cfloat>
#include <cstring>

#include "KFlat.h"
#include "KMemory.h"
#include "KPixelConverter.h"
#include "PixelSamples.h"

using Kestrel::Flat::Fail;

namespace {

// The built-in tables, all kpfRgb with the default range.
struct DefaultTables {
  uint8_t Gray2[2 * 3], Gray4[4 * 3], Gray16[16 * 3], Gray256[256 * 3];
  uint8_t Color4[4 * 3], Color16[16 * 3], Color256[256 * 3];

  DefaultTables() {
    // Each step makes the last entry reach 255: 1 * 255, 3 * 85, 15 * 17 and 255 * 1. Equal
    // channels keep the ramp gray.
    auto ramp = [](uint8_t* t, uint32_t n, uint32_t step) {
      for (uint32_t i = 0; i < n; ++i) t[3 * i] = t[3 * i + 1] = t[3 * i + 2] = (uint8_t)(i * step);
    };
    ramp(Gray2, 2, 255);
    ramp(Gray4, 4, 85);
    ramp(Gray16, 16, 17);
    ramp(Gray256, 256, 1);
    static const uint8_t c4[] = {0, 0, 0, 128, 128, 0, 0, 128, 128, 255, 255, 255};
    std::memcpy(Color4, c4, sizeof c4);
    static const uint8_t c16[] = {0,   0,   0,   128, 0,   0,   0,   128, 0,   128, 128, 0,   0,   0,   128, 128,
                                  0,   128, 0,   128, 128, 128, 128, 128, 192, 192, 192, 255, 0,   0,   0,   255,
                                  0,   255, 255, 0,   0,   0,   255, 255, 0,   255, 0,   255, 255, 255, 255, 255};
    std::memcpy(Color16, c16, sizeof c16);
    static const uint8_t head[] = {0,   0,   0,   128, 0,   0,   0,   128, 0,   128, 128, 0,   0,   0,   128,
                                   128, 0,   128, 0,   128, 128, 192, 192, 192, 192, 220, 192, 166, 202, 240};
    static const uint8_t tail[] = {255, 251, 240, 160, 160, 164, 128, 128, 128, 255, 0,   0,   0,   255, 0,
                                   255, 255, 0,   0,   0,   255, 255, 0,   255, 0,   255, 255, 255, 255, 255};
    std::memcpy(Color256, head, sizeof head);
    // The fixed head fills entries 0 to 9 and the tail 246 to 255; this loop computes the 236
    // between. Red comes from the low three bits of i, green from the next three, blue from the
    // top two: i = 10 gives 64, 32, 0. Changing the size of either fixed part means changing these
    // bounds.
    for (uint32_t i = 10; i <= 245; ++i) {
      Color256[3 * i] = (uint8_t)(32 * (i % 8));
      Color256[3 * i + 1] = (uint8_t)(32 * ((i / 8) % 8));
      Color256[3 * i + 2] = (uint8_t)(64 * (i / 64));
    }
    std::memcpy(Color256 + 3 * 246, tail, sizeof tail);
  }
};

// Built on the first call; C++ makes the initialisation of a local static thread-safe, and the
// tables are only read afterwards.
const DefaultTables& Tables() {
  static const DefaultTables tables;
  return tables;
}

KResult CreatePalette(KPixelFormat f, const void* pMin, const void* pMax, const void* pPalette, uint32_t length,
                      KPixelFormat srcFormat, const void* pSrcMin, const void* pSrcMax, const void* pSrcPalette,
                      uint32_t srcLength, void** ppPalette, uint32_t* pLength, KBool* pbGiven) {
  K_CHECK_NOT_NULL(ppPalette);
  K_CHECK_NOT_NULL(pLength);
  K_CHECK_NOT_NULL(pbGiven);
  const uint64_t range = KPixelFormatGetPaletteRange(f);
  const uint64_t srcRange = KPixelFormatGetPaletteRange(srcFormat);
  // A palette pointer without a length is an error, while a length without a pointer is allowed
  // and handled below.
  K_CHECK_ARG(!(pPalette && length == 0), K_E_ARGUMENT_OUT_OF_RANGE, paletteLength, nullptr);
  K_CHECK_ARG(length <= range, K_E_ARGUMENT_OUT_OF_RANGE, paletteLength, nullptr);
  if (!pSrcPalette) {
    // A source without a palette must be non-indexed and claim no entries. These source checks run
    // even when the caller's own palette will be used.
    K_CHECK_ARG(!KPixelFormatIsIndexed(srcFormat) && srcLength == 0, K_E_ARGUMENT, pSrcPalette, nullptr);
  } else {
    K_CHECK_ARG(srcLength >= 1 && srcLength <= srcRange, K_E_ARGUMENT_OUT_OF_RANGE, srcPaletteLength, nullptr);
  }
  // A target without indices needs no palette, so this is a success with a null block and not an
  // error.
  if (!KPixelFormatIsIndexed(f)) {
    *ppPalette = nullptr;
    *pLength = 0;
    *pbGiven = K_FALSE;
    return K_OK;
  }
  const KPixelFormat entry = KPixelFormatGetEntryFormat(f);
  void* block = nullptr;
  // Entries given by the caller are taken byte for byte as already being in the target's format;
  // neither the ranges nor the source palette play a part.
  if (length != 0) {
    const size_t size = (size_t)KPixelFormatGetPaletteSize(f, length);
    // Zero-filled when the caller gives only a length, never heap contents.
    K_TRY(KCAlloc(size, &block));
    if (pPalette) std::memcpy(block, pPalette, size);
    *ppPalette = block;
    *pLength = length;
    *pbGiven = K_TRUE;
    return K_OK;
  }
  const void* from;
  uint32_t count;
  KPixelFormat fromFormat;
  const void *fromMin = nullptr, *fromMax = nullptr;
  // The source palette is kept only if all its entries fit. For a target range of 16, a 200-entry
  // source falls through to a built-in table instead of being cut short.
  if (KPixelFormatIsIndexed(srcFormat) && srcLength <= range) {
    from = pSrcPalette;
    count = srcLength;
    fromFormat = KPixelFormatGetEntryFormat(srcFormat);
    fromMin = pSrcMin;
    fromMax = pSrcMax;
  } else {
    const DefaultTables& t = Tables();
    // Only the source's colour space picks between gray and colour tables; the target then sets
    // the size.
    const bool gray = KPixelFormatGetColorSpace(srcFormat) == kpcsGrayscale;
    switch (KPixelFormatGetIndexBits(f)) {
      case 1: from = t.Gray2; count = 2; break;  // black and white for either source
      case 2: from = gray ? t.Gray4 : t.Color4; count = 4; break;
      case 4: from = gray ? t.Gray16 : t.Color16; count = 16; break;
      case 8: from = gray ? t.Gray256 : t.Color256; count = 256; break;
      // Nothing has been allocated yet, so this exit has nothing to free.
      default: return Fail(K_E_NOT_IMPLEMENTED);
    }
    fromFormat = kpfRgb;
  }
  K_TRY(KAlloc((size_t)KPixelFormatGetPaletteSize(f, count), &block));
  void* dstPlanes[1] = {block};
  const void* srcPlanes[1] = {from};
  // The entries are converted as if they were count pixels in a single plane. The min and max of
  // the source stay null for the built-in tables.
  KResult r = KPixelConvert(entry, pMin, pMax, nullptr, 0, dstPlanes, fromFormat, fromMin, fromMax, nullptr, 0,
                            srcPlanes, count, K_FALSE);
  // Only negative results count as failure. The block is still owned here, so it is freed, and the
  // outputs are left unwritten.
  if (r < 0) {
    KFree(block);
    return r;
  }
  *ppPalette = block;
  *pLength = count;
  *pbGiven = K_FALSE;
  return K_OK;
}

// Linear search by squared distance over all channels, alpha weighted like the rest. Leaving out
// the square root doesn't change which entry is closest.
template <class T>
void Nearest(const uint8_t* value, const uint8_t* palette, uint32_t length, uint32_t channels, uint32_t valueSize,
             uint32_t* pIndex) {
  using Kestrel::Images::LoadSample;
  using Kestrel::Images::SampleToDouble;
  double v[4];
  for (uint32_t c = 0; c < channels; ++c) v[c] = SampleToDouble(LoadSample<T>(value + c * sizeof(T)));
  double best = DBL_MAX;
  uint32_t bestIndex = 0;
  for (uint32_t i = 0; i < length; ++i, palette += valueSize) {
    double dist = 0.0;
    for (uint32_t c = 0; c < channels; ++c) {
      const double d = SampleToDouble(LoadSample<T>(palette + c * sizeof(T))) - v[c];
      dist += d * d;
    }
    // Strictly less, so the first of equally close entries wins: for a gray of 100, entries 90 and
    // 110 both give 300 and the lower index is returned. A NaN distance fails the test, so that
    // entry is never picked.
    if (dist < best) {
      best = dist;
      bestIndex = i;
    }
  }
  *pIndex = bestIndex;
}

}  // namespace

// On success the caller owns the block in ppPalette, which comes from the KAlloc family and is
// released with KFree.
KResult KPixelFormatCreatePalette(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                  const void* pPalette, uint32_t paletteLength, KPixelFormat srcPixelFormat,
                                  const void* pSrcMinValue, const void* pSrcMaxValue, const void* pSrcPalette,
                                  uint32_t srcPaletteLength, void** ppPalette, uint32_t* pPaletteLength,
                                  KBool* pbPaletteGiven) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    return CreatePalette(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, srcPixelFormat, pSrcMinValue,
                         pSrcMaxValue, pSrcPalette, srcPaletteLength, ppPalette, pPaletteLength, pbPaletteGiven);
  });
}

KResult KPixelFormatFindNearestPaletteIndex(const void* pValue, KPixelFormat pixelFormat, const void* pPalette,
                                            uint32_t paletteLength, uint32_t* pIndex) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pIndex);
    K_CHECK(KPixelFormatGetColorSpace(pixelFormat) == kpcsRgb, K_E_NOT_IMPLEMENTED, nullptr);
    const uint32_t type = KPixelFormatGetSampleType(pixelFormat);
    const uint32_t bits = KPixelFormatGetBitsPerChannel(pixelFormat);
    if (bits < 8 || !Kestrel::Images::IsSupportedSampleKind(type, bits)) return Fail(K_E_NOT_IMPLEMENTED);
    *pIndex = 0;
    // An empty palette succeeds with index 0, which names no entry. The null checks come after
    // this, so both pointers may be null in that case.
    if (paletteLength == 0) return K_OK;
    K_CHECK_NOT_NULL(pValue);
    K_CHECK_NOT_NULL(pPalette);
    const uint32_t channels = KPixelFormatGetAlphaKind(pixelFormat) != 0 ? 4u : 3u;
    const uint32_t valueSize = KPixelFormatGetValueSize(pixelFormat);
    // Turns the run-time sample type into a template argument; t serves only for its type, and its
    // value is unused.
    return Kestrel::Images::WithSampleType(type, bits, [&](auto t) -> KResult {
      Nearest<decltype(t)>((const uint8_t*)pValue, (const uint8_t*)pPalette, paletteLength, channels, valueSize,
                           pIndex);
      return K_OK;
    });
  });
}
