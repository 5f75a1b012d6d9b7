// The fixed row functions of the common 8-bit gray, RGB and 8-bit indexed pairs.
#pragma once

#include "KPixelConverter.h"

namespace Kestrel {
namespace Images {

struct KPixelRowConverterEntry {
  KPixelFormat SrcPixelFormat;
  KPixelRowConvertProc RowProc;
};

struct KPixelRowConverterList {
  KPixelFormat DstPixelFormat;
  const KPixelRowConverterEntry* Entries;
  uint32_t Count;
};

// Per destination format, the sources it has a row function for.
extern const KPixelRowConverterList KPixelRowConverters[];
extern const uint32_t KPixelRowConverterCount;

// The row function for the pair (both codes normalised: multi-channel codes without a
// palette code compare as planar, so interleaved and planar RGB share an entry), or NULL.
KPixelRowConvertProc FindRowConverter(KPixelFormat dst, KPixelFormat src);

// Gray from 8-bit RGB exactly as (299 R + 587 G + 114 B + 500) / 1000 in unsigned integers.
inline uint8_t GrayFromRgb8(uint32_t r, uint32_t g, uint32_t b) {
  // Dividing by 1000 as (s / 8) / 125 with a 22-bit reciprocal is exact for every sum the
  // three bytes can give (s <= 255500), and keeps the loop in 32-bit lanes.
  uint32_t s = 299u * r + 587u * g + 114u * b + 500u;
  return (uint8_t)(((s >> 3) * 33555u) >> 22);
}

KResult KPixelRowRgbToGray(void* const* arDstSamples, int32_t dstStep, const void* pDstPalette,
                           uint32_t dstPaletteLength, const void* const* arSrcSamples, int32_t srcStep,
                           const void* pSrcPalette, uint32_t srcPaletteLength, uint32_t count);
KResult KPixelRowIndexed8ToGray(void* const* arDstSamples, int32_t dstStep, const void* pDstPalette,
                                uint32_t dstPaletteLength, const void* const* arSrcSamples, int32_t srcStep,
                                const void* pSrcPalette, uint32_t srcPaletteLength, uint32_t count);
KResult KPixelRowGrayToRgb(void* const* arDstSamples, int32_t dstStep, const void* pDstPalette,
                           uint32_t dstPaletteLength, const void* const* arSrcSamples, int32_t srcStep,
                           const void* pSrcPalette, uint32_t srcPaletteLength, uint32_t count);
KResult KPixelRowIndexed8ToRgb(void* const* arDstSamples, int32_t dstStep, const void* pDstPalette,
                               uint32_t dstPaletteLength, const void* const* arSrcSamples, int32_t srcStep,
                               const void* pSrcPalette, uint32_t srcPaletteLength, uint32_t count);

}  // namespace Images
}  // namespace Kestrel
