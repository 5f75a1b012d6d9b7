// The conversion engine. A converter chooses its way of converting once, at creation:
// a direct copy, a fixed row function, or the general path through normalised doubles,
// and allocates every working row then, so that converting a row allocates nothing.
#include "KPixelConverter.h"

#include <cfloat>
#include <cstring>

#include "KFlat.h"
#include "KMemory.h"
#include "PixelKernels.h"
#include "PixelRowConverters.h"
#include "PixelSamples.h"

using namespace Kestrel::Images;
using Kestrel::Flat::Fail;
using Kestrel::Flat::FailNull;

namespace {

// Source indices in the general path have at most 8 bits, so no real index can equal this marker.
// As the largest 32-bit value it also fails every later test against a palette length.
const uint32_t kInvalidIndex = 0xFFFFFFFFu;

// The fields one side of a converter holds; both blocks share the layout.
struct Side {
  // Pointers rather than values, so that SetUpSide writes straight into the fields of the
  // converter, whichever side it is given.
  uint32_t* ColorSpace;
  uint32_t* AlphaKind;
  uint32_t* ChannelCount;
  uint32_t* SampleType;
  uint32_t* BitsPerChannel;
  uint32_t* IndexBits;
  KBool* IsPlanar;
  KBool* HasPalette;
  uint32_t* PlaneCount;
  uint32_t* RowSize;
  uint32_t* SampleSize;
  void** MinValue;
  void** MaxValue;
  KBool* IsDefaultMin;
  KBool* IsDefaultMax;
};

// Fills one side of the converter and refuses arguments that no row could be converted with.
// Whatever it has allocated when a later step fails already hangs on the converter, so
// CreateConverter releases it through FreeRecord.
KResult SetUpSide(const Side& s, KPixelFormat f, const void* pMin, const void* pMax, const void* const* arPlanes,
                  void** planes, int64_t stride, uint32_t count) {
  *s.ColorSpace = KPixelFormatGetColorSpace(f);
  *s.AlphaKind = KPixelFormatGetAlphaKind(f);
  *s.ChannelCount = KPixelFormatGetChannelCount(f);
  *s.SampleType = KPixelFormatGetSampleType(f);
  *s.BitsPerChannel = KPixelFormatGetBitsPerChannel(f);
  *s.IndexBits = KPixelFormatGetIndexBits(f);
  *s.IsPlanar = KPixelFormatIsPlanar(f) ? K_TRUE : K_FALSE;
  *s.HasPalette = KPixelFormatIsIndexed(f);
  *s.PlaneCount = KPixelFormatGetPlaneCount(f);
  // Worked out in 64 bits and then limited to 31, so that the narrowing to RowSize loses nothing.
  // A count of 1 << 30 pixels of 32 bits would need 1 << 32 bytes, for example, and is refused
  // here.
  const uint64_t rowSize = KPixelFormatGetMinStride(f, count);
  K_CHECK_ARG(rowSize <= 0x7FFFFFFFu, K_E_ARGUMENT, count, nullptr);
  *s.RowSize = (uint32_t)rowSize;
  *s.SampleSize = (*s.BitsPerChannel + 7) >> 3;
  // The converter owns these two blocks. A null bound becomes the default of the format, so later
  // code can read both without testing for null.
  K_TRY(KPixelFormatCreateMinValue(s.MinValue, pMin, f));
  K_TRY(KPixelFormatCreateMaxValue(s.MaxValue, pMax, f));
  // Only the planes that the format uses are read from the caller's array. The pointers are copied
  // because AdvanceRows moves them, which leaves the caller's own array as it was.
  for (uint32_t p = 0; p < *s.PlaneCount; ++p) {
    if (!arPlanes[p]) return Fail(K_E_ARGUMENT, L"A plane pointer is NULL", nullptr);
    planes[p] = (void*)arPlanes[p];
  }
  const int64_t row = (int64_t)rowSize;
  // A negative stride walks upwards through an image, and zero stays on the same row, as
  // KPixelConvert needs. With a row of 12 bytes, 0, 12, 16 and -12 pass, while 8 and -8 would make
  // neighbouring rows overlap and fail.
  if (!(stride == 0 || stride >= row || stride <= -row))
    return Fail(K_E_ARGUMENT, L"The stride is shorter than the row", nullptr);
  // Tested on the stored copies, so a caller who passes the default bounds explicitly gets the
  // same flags, and so the same fast paths, as one who passes null.
  K_TRY(KPixelFormatIsDefaultMinValue(*s.MinValue, f, s.IsDefaultMin));
  K_TRY(KPixelFormatIsDefaultMaxValue(*s.MaxValue, f, s.IsDefaultMax));
  return K_OK;
}

Side DstSide(KPixelConverter* d) {
  // The initialiser goes by position, so this list must keep the order of the fields in Side. Many
  // neighbours have the same type, and two swapped entries would still compile.
  return {&d->DstColorSpace, &d->DstAlphaKind,    &d->DstChannelCount, &d->DstSampleType, &d->DstBitsPerChannel,
          &d->DstIndexBits,  &d->DstIsPlanar,     &d->DstHasPalette,   &d->DstPlaneCount, &d->DstRowSize,
          &d->DstSampleSize, &d->DstMinValue,     &d->DstMaxValue,     &d->DstIsDefaultMinValue,
          &d->DstIsDefaultMaxValue};
}
Side SrcSide(KPixelConverter* d) {
  return {&d->SrcColorSpace, &d->SrcAlphaKind,    &d->SrcChannelCount, &d->SrcSampleType, &d->SrcBitsPerChannel,
          &d->SrcIndexBits,  &d->SrcIsPlanar,     &d->SrcHasPalette,   &d->SrcPlaneCount, &d->SrcRowSize,
          &d->SrcSampleSize, &d->SrcMinValue,     &d->SrcMaxValue,     &d->SrcIsDefaultMinValue,
          &d->SrcIsDefaultMaxValue};
}

KResult AllocDoubles(double** p, uint32_t n) { return KAlloc((size_t)n * sizeof(double), (void**)p); }

// Palettes that are read must exist and fit their index range; this runs before any row
// function is chosen, so that no fast path reads a missing or short palette.
KResult CheckPalette(const void* palette, uint32_t length, uint32_t indexBits, const KChar* name) {
  if (!palette) return FailNull(name);
  // With 4 index bits, lengths from 1 to 16 pass. An index beyond a shorter palette is dealt with
  // pixel by pixel in GeneralPath.
  if (length < 1 || length > (1u << indexBits))
    return Fail(K_E_ARGUMENT_OUT_OF_RANGE, L"The palette length is outside the index range", name);
  return K_OK;
}

// Expands a palette into five arrays of normalised values with the normalisation itself.
KResult ExpandPalette(const void* palette, uint32_t length, uint32_t colorSpace, uint32_t alphaKind,
                      uint32_t sampleType, uint32_t bits, uint32_t channels, uint32_t sampleSize, const void* pMin,
                      const void* pMax, int32_t dstAlphaKind, double** gray, double** red, double** green,
                      double** blue, double** alpha, const KChar* alphaName) {
  // The five arrays go directly into fields of the converter, so an early return from any step
  // here leaves them for FreeRecord.
  K_TRY(AllocDoubles(gray, length));
  K_TRY(AllocDoubles(red, length));
  K_TRY(AllocDoubles(green, length));
  K_TRY(AllocDoubles(blue, length));
  K_TRY(AllocDoubles(alpha, length));
  if (!*alpha) return FailNull(alphaName);
  // Entries start opaque, so an alpha that UnpackRow leaves alone reads as 1.0.
  for (uint32_t i = 0; i < length; ++i) (*alpha)[i] = 1.0;
  const void* samples[K_PIXEL_FORMAT_MAX_CHANNELS];
  // The palette is treated as one interleaved row of length pixels. With three channels of one
  // byte the pointers start at offsets 0, 1 and 2, and the step of 3 samples leads from entry to
  // entry.
  for (uint32_t c = 0; c < channels && c < K_PIXEL_FORMAT_MAX_CHANNELS; ++c)
    samples[c] = (const uint8_t*)palette + c * sampleSize;
  return UnpackRow(samples, (int32_t)channels, colorSpace, alphaKind, sampleType, bits, pMin, pMax, length, *gray,
                   *red, *green, *blue, *alpha, dstAlphaKind);
}

// Releases a finished converter as well as one that Create left half built. The planes and the two
// palettes belong to the caller and are not freed; a new buffer owned by the converter has to be
// added to this list.
void FreeRecord(KPixelConverter* d) {
  if (!d) return;
  KFree(d->DstMinValue);
  KFree(d->DstMaxValue);
  KFree(d->DstPaletteGray);
  KFree(d->DstPaletteRed);
  KFree(d->DstPaletteGreen);
  KFree(d->DstPaletteBlue);
  KFree(d->DstPaletteAlpha);
  KFree(d->SrcMinValue);
  KFree(d->SrcMaxValue);
  KFree(d->SrcPaletteGray);
  KFree(d->SrcPaletteRed);
  KFree(d->SrcPaletteGreen);
  KFree(d->SrcPaletteBlue);
  KFree(d->SrcPaletteAlpha);
  KFree(d->IndexRow);
  KFree(d->GrayRow);
  KFree(d->RedRow);
  KFree(d->GreenRow);
  KFree(d->BlueRow);
  KFree(d->AlphaRow);
  KFree(d);
}

// Tells whether the destination can take the source samples or indices unchanged. DirectCopy
// relies on this answer and converts nothing itself.
bool IsDirectCopy(const KPixelConverter* d, bool match) {
  // Without colour matching an index keeps its number whatever the palettes hold, so equal index
  // widths are enough. With matching, each colour has to be looked up again.
  if (d->DstHasPalette && d->SrcHasPalette) return !match && d->DstIndexBits == d->SrcIndexBits;
  if (d->DstHasPalette) {
    // A grey level can serve as the index only if it is a plain unsigned sample over its full
    // range and as wide as the index: 4-bit grey goes straight into 4-bit indices, while 8-bit
    // grey has to be scaled down first.
    const bool plainGray = d->SrcColorSpace == kpcsGrayscale && d->SrcAlphaKind == 0 &&
                           d->SrcSampleType == kpstUnsigned && d->SrcIsDefaultMinValue && d->SrcIsDefaultMaxValue;
    return plainGray && !match && d->DstIndexBits == d->SrcBitsPerChannel;
  }
  // Leaving an indexed format means replacing each index with its palette colour, which no copy
  // can do.
  if (d->SrcHasPalette) return false;
  // The planar flag is left out of this comparison on purpose of the result: DirectCopy can
  // regroup samples between planes and an interleaved row without changing them.
  if (d->DstColorSpace != d->SrcColorSpace || d->DstAlphaKind != d->SrcAlphaKind ||
      d->DstChannelCount != d->SrcChannelCount || d->DstSampleType != d->SrcSampleType ||
      d->DstBitsPerChannel != d->SrcBitsPerChannel)
    return false;
  // Equal formats with different bounds still need rescaling. If the source runs from 0 to 255 and
  // the destination from 0 to 100, a sample of 255 must become 100.
  const size_t size = KPixelFormatGetValueSize(d->DstPixelFormat);
  return std::memcmp(d->DstMinValue, d->SrcMinValue, size) == 0 &&
         std::memcmp(d->DstMaxValue, d->SrcMaxValue, size) == 0;
}

// Fills the record and settles the way of converting, trying the cheapest first: direct copy, row
// function, general path. It returns as soon as one fits, so the buffers of the later ways stay
// unallocated. On failure the caller frees the record.
KResult Create(KPixelFormat dstFormat, const void* pDstMin, const void* pDstMax, const void* pDstPalette,
               uint32_t dstPaletteLength, void* const* arDstPlanes, int64_t dstStride, KPixelFormat srcFormat,
               const void* pSrcMin, const void* pSrcMax, const void* pSrcPalette, uint32_t srcPaletteLength,
               const void* const* arSrcPlanes, int64_t srcStride, uint32_t count, bool match,
               bool fastPaths, KPixelConverter* d) {
  d->DstPixelFormat = dstFormat;
  d->SrcPixelFormat = srcFormat;
  // Both sides must be set up before anything is chosen, because the choices below read the format
  // fields, the bounds and the default flags.
  K_TRY(SetUpSide(DstSide(d), dstFormat, pDstMin, pDstMax, (const void* const*)arDstPlanes, d->DstPlanes,
                  dstStride, count));
  d->DstStride = dstStride;
  K_TRY(SetUpSide(SrcSide(d), srcFormat, pSrcMin, pSrcMax, arSrcPlanes, (void**)d->SrcPlanes, srcStride, count));
  d->SrcStride = srcStride;
  // Only the pointers are kept, and RunRowProc hands them on for every row, so the caller must
  // keep both palettes alive while the converter is in use.
  d->DstPalette = pDstPalette;
  d->DstPaletteLength = dstPaletteLength;
  d->SrcPalette = pSrcPalette;
  d->SrcPaletteLength = srcPaletteLength;
  d->Count = count;

  // This comes before the palette checks because a direct copy reads no palette, so an indexed
  // copy works even with null palettes.
  if (fastPaths && IsDirectCopy(d, match)) {
    d->IsDirectCopy = K_TRUE;
    return K_OK;
  }
  // Source colours matter unless indices merely move from one indexed format to another. Only then
  // can the source palette be missing.
  const bool expandSrc = d->SrcHasPalette && (!d->DstHasPalette || match);
  if (expandSrc) K_TRY(CheckPalette(pSrcPalette, srcPaletteLength, d->SrcIndexBits, L"pSrcPalette"));
  // FindRowConverter is given the two formats and no bounds, so a row function may be used only
  // where all four bounds are the defaults.
  if (fastPaths && d->DstIsDefaultMinValue && d->DstIsDefaultMaxValue && d->SrcIsDefaultMinValue &&
      d->SrcIsDefaultMaxValue) {
    d->RowProc = FindRowConverter(dstFormat, srcFormat);
    if (d->RowProc) return K_OK;
  }
  // Expanding once here turns the work per pixel into a plain array lookup. The alpha kind of the
  // destination is passed on just as GeneralPath does for direct pixels, so both kinds of source
  // are normalised alike.
  if (expandSrc) {
    d->SrcPaletteExpanded = K_TRUE;
    K_TRY(ExpandPalette(pSrcPalette, srcPaletteLength, d->SrcColorSpace, d->SrcAlphaKind, d->SrcSampleType,
                        d->SrcBitsPerChannel, d->SrcChannelCount, d->SrcSampleSize, d->SrcMinValue, d->SrcMaxValue,
                        (int32_t)d->DstAlphaKind, &d->SrcPaletteGray, &d->SrcPaletteRed, &d->SrcPaletteGreen,
                        &d->SrcPaletteBlue, &d->SrcPaletteAlpha, L"pData->SrcPaletteAlpha"));
  }
  if (d->DstHasPalette) {
    // An indexed or grey source already offers a number that can become the index, so the
    // destination palette is needed only when matching is asked for. A colour source has no such
    // number and is matched by colour even when match is false.
    const bool srcIndexedOrGray = d->SrcHasPalette || d->SrcColorSpace == kpcsGrayscale;
    d->DstPaletteExpanded = srcIndexedOrGray ? (match ? K_TRUE : K_FALSE) : K_TRUE;
    if (d->DstPaletteExpanded) {
      K_TRY(CheckPalette(pDstPalette, dstPaletteLength, d->DstIndexBits, L"pDstPalette"));
      K_TRY(ExpandPalette(pDstPalette, dstPaletteLength, d->DstColorSpace, d->DstAlphaKind, d->DstSampleType,
                          d->DstBitsPerChannel, d->DstChannelCount, d->DstSampleSize, d->DstMinValue,
                          d->DstMaxValue, -1, &d->DstPaletteGray, &d->DstPaletteRed, &d->DstPaletteGreen,
                          &d->DstPaletteBlue, &d->DstPaletteAlpha, L"pData->DstPaletteAlpha"));
    }
  }
  // The index row serves both stages of GeneralPath. Going from index to index without matching
  // uses nothing else, so the five rows of doubles are skipped.
  if (d->DstHasPalette || d->SrcHasPalette) {
    K_TRY(KAlloc((size_t)count * sizeof(uint32_t), (void**)&d->IndexRow));
    if (d->DstHasPalette && d->SrcHasPalette && !match) return K_OK;
  }
  K_TRY(AllocDoubles(&d->GrayRow, count));
  K_TRY(AllocDoubles(&d->RedRow, count));
  K_TRY(AllocDoubles(&d->GreenRow, count));
  K_TRY(AllocDoubles(&d->BlueRow, count));
  K_TRY(AllocDoubles(&d->AlphaRow, count));
  return K_OK;
}

// Sample pointers of one side: planes with step 1, or one pointer per channel into the
// interleaved row with the channel count as step.
int32_t SamplePointers(void* const* planes, bool planar, uint32_t channels, uint32_t sampleSize, void** out) {
  // The result counts samples, not bytes. Three interleaved channels of two bytes give the offsets
  // 0, 2 and 4 with a step of 3; three planes give three separate starts with a step of 1.
  if (planar) {
    for (uint32_t c = 0; c < channels; ++c) out[c] = planes[c];
    return 1;
  }
  for (uint32_t c = 0; c < channels; ++c) out[c] = (uint8_t*)planes[0] + c * sampleSize;
  return (int32_t)channels;
}

KResult DirectCopy(KPixelConverter* d) {
  // Indexed formats are never planar, so they take this branch with a single plane. Whole bytes
  // are copied: five 1-bit pixels move one byte, its three unused bits included.
  if (d->DstIsPlanar == d->SrcIsPlanar) {
    for (uint32_t p = 0; p < d->DstPlaneCount; ++p)
      Kernels::CopyRow((uint8_t*)d->DstPlanes[p], (const uint8_t*)d->SrcPlanes[p], d->DstRowSize);
  } else if (d->SrcIsPlanar) {
    Kernels::Interleave((uint8_t*)d->DstPlanes[0], (const uint8_t* const*)d->SrcPlanes, d->DstChannelCount,
                        d->DstSampleSize, d->Count);
  } else {
    Kernels::Spread((uint8_t* const*)d->DstPlanes, (const uint8_t*)d->SrcPlanes[0], d->DstChannelCount,
                    d->DstSampleSize, d->Count);
  }
  return K_OK;
}

// Everything that could fail in the general path, checked before any byte is written.
KResult CheckGeneralPath(const KPixelConverter* d) {
  // For an indexed source only the index width matters here, since Create has already normalised
  // its palette if the colours are needed.
  if (d->SrcHasPalette) {
    if (d->SrcIndexBits > 8) return Fail(K_E_NOT_IMPLEMENTED);
  } else {
    // Channels without a colour space cannot be turned into grey, red, green and blue, so such a
    // format can be converted only by one of the faster ways.
    if (d->SrcColorSpace == kpcsNone) return Fail(K_E_NOT_SUPPORTED);
    if (d->SrcColorSpace != kpcsGrayscale && d->SrcColorSpace != kpcsRgb) return Fail(K_E_NOT_IMPLEMENTED);
    if (!IsSupportedSampleKind(d->SrcSampleType, d->SrcBitsPerChannel)) return Fail(K_E_NOT_IMPLEMENTED);
  }
  if (d->DstHasPalette) {
    if (d->DstIndexBits > 8) return Fail(K_E_NOT_IMPLEMENTED);
  } else {
    if (d->DstColorSpace == kpcsNone) return Fail(K_E_NOT_SUPPORTED);
    if (d->DstColorSpace != kpcsGrayscale && d->DstColorSpace != kpcsRgb) return Fail(K_E_NOT_IMPLEMENTED);
    if (!IsSupportedSampleKind(d->DstSampleType, d->DstBitsPerChannel)) return Fail(K_E_NOT_IMPLEMENTED);
  }
  return K_OK;
}

// Works in two stages. The source stage leaves normalised rows, indices or both in the working
// rows, and the destination stage packs or matches them. All the working rows were allocated by
// Create with one element per pixel.
KResult GeneralPath(KPixelConverter* d) {
  // Runs before the test for an empty row, so an unsupported pair of formats is reported even when
  // the count is zero.
  K_TRY(CheckGeneralPath(d));
  const uint32_t n = d->Count;
  if (n == 0) return K_OK;
  // Source stage.
  if (!d->SrcHasPalette) {
    void* samples[K_PIXEL_FORMAT_MAX_CHANNELS];
    int32_t step = SamplePointers((void* const*)d->SrcPlanes, d->SrcIsPlanar, d->SrcChannelCount,
                                  d->SrcSampleSize, samples);
    K_TRY(UnpackRow(samples, step, d->SrcColorSpace, d->SrcAlphaKind, d->SrcSampleType, d->SrcBitsPerChannel,
                    d->SrcMinValue, d->SrcMaxValue, n, d->GrayRow, d->RedRow, d->GreenRow, d->BlueRow, d->AlphaRow,
                    (int32_t)d->DstAlphaKind));
  } else {
    ReadIndices((const uint8_t*)d->SrcPlanes[0], d->SrcIndexBits, n, d->IndexRow);
    // Indices beyond the palette are marked before anything is looked up. With a palette of 3
    // entries, a 2-bit index of 3 becomes the marker.
    for (uint32_t x = 0; x < n; ++x)
      if (d->IndexRow[x] >= d->SrcPaletteLength) d->IndexRow[x] = kInvalidIndex;
    // If the palette was not expanded, both sides are indexed without matching, and the indices go
    // on to the destination stage as they are.
    if (d->SrcPaletteExpanded) {
      for (uint32_t x = 0; x < n; ++x) {
        const uint32_t i = d->IndexRow[x];
        // A pixel without a palette entry becomes opaque black instead of stopping the row.
        if (i == kInvalidIndex) {
          d->GrayRow[x] = d->RedRow[x] = d->GreenRow[x] = d->BlueRow[x] = 0.0;
          d->AlphaRow[x] = 1.0;
        } else {
          // The entry's luma, as on the row-function path.
          d->GrayRow[x] = d->SrcPaletteGray[i];
          d->RedRow[x] = d->SrcPaletteRed[i];
          d->GreenRow[x] = d->SrcPaletteGreen[i];
          d->BlueRow[x] = d->SrcPaletteBlue[i];
          d->AlphaRow[x] = d->SrcPaletteAlpha[i];
        }
      }
    }
  }
  // Destination stage.
  if (!d->DstHasPalette) {
    void* samples[K_PIXEL_FORMAT_MAX_CHANNELS];
    int32_t step = SamplePointers(d->DstPlanes, d->DstIsPlanar, d->DstChannelCount, d->DstSampleSize, samples);
    // Row c is written to sample c, so this order is also the order of channels in memory: grey or
    // red, green, blue, with alpha last.
    const double* rows[4] = {d->GrayRow, d->AlphaRow, nullptr, nullptr};
    uint32_t colours = 1;
    if (d->DstColorSpace == kpcsRgb) {
      rows[0] = d->RedRow;
      rows[1] = d->GreenRow;
      rows[2] = d->BlueRow;
      rows[3] = d->AlphaRow;
      colours = 3;
    }
    // Grey with alpha gives 1 + 1 = 2 rows, and RGB without alpha gives 3, which leaves the alpha
    // row unused.
    const uint32_t channels = colours + (d->DstAlphaKind != 0 ? 1u : 0u);
    for (uint32_t c = 0; c < channels; ++c)
      K_TRY(PackRow(samples[c], step, d->DstSampleType, d->DstBitsPerChannel, d->DstMinValue, d->DstMaxValue, c,
                    rows[c], n));
    return K_OK;
  }
  // Looks for the nearest palette entry by the squared distance over red, green, blue and alpha,
  // all weighted alike. An opaque grey of 0.6 is 3 * 0.36 = 1.08 from opaque black and 3 * 0.16 =
  // 0.48 from opaque white, so it becomes white. The time grows with the pixels times the palette
  // length.
  if (d->DstPaletteExpanded) {
    const double *pr = d->DstPaletteRed, *pg = d->DstPaletteGreen, *pb = d->DstPaletteBlue,
                 *pa = d->DstPaletteAlpha;
    for (uint32_t x = 0; x < n; ++x) {
      const double r = d->RedRow[x], g = d->GreenRow[x], b = d->BlueRow[x], a = d->AlphaRow[x];
      double best = DBL_MAX;
      uint32_t bestIndex = 0;
      for (uint32_t j = 0; j < d->DstPaletteLength; ++j) {
        const double dr = r - pr[j], dg = g - pg[j], db = b - pb[j], da = a - pa[j];
        const double dist = dr * dr + dg * dg + db * db + da * da;
        // The strict comparison lets the first of equally near or duplicate entries win. If a
        // channel is NaN no comparison succeeds, and index 0 stays.
        if (dist < best) {
          best = dist;
          bestIndex = j;
        }
      }
      d->IndexRow[x] = bestIndex;
    }
  } else if (d->SrcHasPalette) {
    // Only the length of the destination palette counts here, not its colours: with 4 entries,
    // index 3 is kept and index 5 becomes 0.
    for (uint32_t x = 0; x < n; ++x)
      if (d->IndexRow[x] >= d->DstPaletteLength) d->IndexRow[x] = 0;  // the invalid marker included
  } else {
    // Scales grey to the whole index range and rounds. With 4 index bits top is 15, so 0.5 gives
    // 7.5 + 0.5 = 8 and index 8, while 1.0 gives 15.5 and is held at 15.
    const double top = (double)((1u << d->DstIndexBits) - 1u);
    for (uint32_t x = 0; x < n; ++x) {
      double v = top * d->GrayRow[x] + 0.5;
      // The limits are applied before the cast, because converting a double outside the range of
      // uint32_t is undefined. A negative value or NaN fails both tests and gives 0.
      d->IndexRow[x] = v >= top ? (uint32_t)top : (v > 0.0 ? (uint32_t)v : 0u);
    }
  }
  WriteIndices((uint8_t*)d->DstPlanes[0], d->DstIndexBits, n, d->IndexRow);
  return K_OK;
}

// Out of line: its two arrays of sample pointers would otherwise give every row call,
// direct copies too, a frame of a few hundred bytes to set up.
__attribute__((noinline)) void RunRowProc(KPixelConverter* d) {
  void* dst[K_PIXEL_FORMAT_MAX_CHANNELS];
  void* src[K_PIXEL_FORMAT_MAX_CHANNELS];
  // For an indexed side the channel count is that of a palette entry, so only the first pointer
  // marks the start of the index row.
  int32_t dstStep = SamplePointers(d->DstPlanes, d->DstIsPlanar, d->DstChannelCount, d->DstSampleSize, dst);
  int32_t srcStep =
      SamplePointers((void* const*)d->SrcPlanes, d->SrcIsPlanar, d->SrcChannelCount, d->SrcSampleSize, src);
  d->RowProc(dst, dstStep, d->DstPalette, d->DstPaletteLength, src, srcStep, d->SrcPalette, d->SrcPaletteLength,
             d->Count);
}

// Moves the plane pointers on to the next row, one pointer at a time. The compiler would
// otherwise add them in pairs with 16-byte stores; the next row reads the pointers 8 bytes
// at a time, a read that a wider store cannot always hand its value to, and with three
// planes the wait cost about 12 ns a row, more than splitting 32 pixels takes.
void AdvanceRows(void** planes, uint32_t count, int64_t stride) {
  // Access through volatile makes every load and store happen by itself, which keeps the compiler
  // from joining them.
  void* volatile* pointers = planes;
  for (uint32_t p = 0; p < count; ++p) pointers[p] = (uint8_t*)pointers[p] + stride;
}

}  // namespace

namespace Kestrel {
namespace Images {

// Writes to ppConverter only on success; on failure the half-built record is freed and the
// caller's pointer stays untouched. Passing false for fastPaths forces the general path for the
// same arguments.
KResult CreateConverter(KPixelFormat dstPixelFormat, const void* pDstMinValue, const void* pDstMaxValue,
                        const void* pDstPalette, uint32_t dstPaletteLength, void* const* arDstPlanes,
                        int64_t dstStride, KPixelFormat srcPixelFormat, const void* pSrcMinValue,
                        const void* pSrcMaxValue, const void* pSrcPalette, uint32_t srcPaletteLength,
                        const void* const* arSrcPlanes, int64_t srcStride, uint32_t count, bool matchPaletteColors,
                        bool fastPaths, KPixelConverter** ppConverter) {
  K_CHECK_NOT_NULL(ppConverter);
  K_CHECK_ARG(KPixelFormatIsValid(dstPixelFormat), K_E_ARGUMENT, dstPixelFormat, nullptr);
  K_CHECK_ARG(KPixelFormatIsValid(srcPixelFormat), K_E_ARGUMENT, srcPixelFormat, nullptr);
  K_CHECK_NOT_NULL(arDstPlanes);
  K_CHECK_NOT_NULL(arSrcPlanes);
  KPixelConverter* d = nullptr;
  // The record must start out zeroed: Create sets only the fields of the way it chose, while
  // KPixelConverterConvert and FreeRecord read the others too.
  K_TRY(KCAlloc(sizeof(KPixelConverter), (void**)&d));
  KResult r = Create(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength, arDstPlanes,
                     dstStride, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette, srcPaletteLength,
                     arSrcPlanes, srcStride, count, matchPaletteColors, fastPaths, d);
  if (r < 0) {
    FreeRecord(d);
    return r;
  }
  *ppConverter = d;
  return K_OK;
}

}  // namespace Images
}  // namespace Kestrel

// The public entry always allows the fast paths.
KResult KPixelConverterCreate(KPixelFormat dstPixelFormat, const void* pDstMinValue, const void* pDstMaxValue,
                              const void* pDstPalette, uint32_t dstPaletteLength, void* const* arDstPlanes,
                              int64_t dstStride, KPixelFormat srcPixelFormat, const void* pSrcMinValue,
                              const void* pSrcMaxValue, const void* pSrcPalette, uint32_t srcPaletteLength,
                              const void* const* arSrcPlanes, int64_t srcStride, uint32_t count,
                              KBool bMatchPaletteColors, KPixelConverter** ppConverter) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    return CreateConverter(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength, arDstPlanes,
                           dstStride, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette, srcPaletteLength,
                           arSrcPlanes, srcStride, count, bMatchPaletteColors != 0, true, ppConverter);
  });
}

// Converts one row and moves on to the next, so an image takes one call per row, in order. Working
// rows and plane pointers are shared state, so two threads must not use one converter at the same
// time.
KResult KPixelConverterConvert(KPixelConverter* d) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(d);
    // Create returns as soon as it has set either the row function or the direct copy flag, so at
    // most one of them is set, and with neither the general path runs.
    if (d->RowProc) {
      RunRowProc(d);
    } else if (d->IsDirectCopy) {
      K_TRY(DirectCopy(d));
    } else {
      K_TRY(GeneralPath(d));
    }
    // Reached only after success. When a row fails, the pointers stay where they are and the next
    // call works on the same row again.
    AdvanceRows(d->DstPlanes, d->DstPlaneCount, d->DstStride);
    AdvanceRows((void**)d->SrcPlanes, d->SrcPlaneCount, d->SrcStride);
    return K_OK;
  });
}

void KPixelConverterFree(KPixelConverter* pConverter) { FreeRecord(pConverter); }

// Converts a single row with a converter made for this one call. For several rows a lasting
// converter saves repeating the checks, allocations and palette expansion.
KResult KPixelConvert(KPixelFormat dstPixelFormat, const void* pDstMinValue, const void* pDstMaxValue,
                      const void* pDstPalette, uint32_t dstPaletteLength, void* const* arDstPlanes,
                      KPixelFormat srcPixelFormat, const void* pSrcMinValue, const void* pSrcMaxValue,
                      const void* pSrcPalette, uint32_t srcPaletteLength, const void* const* arSrcPlanes,
                      uint32_t count, KBool bMatchPaletteColors) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    KPixelConverter* d = nullptr;
    // The strides are zero because no second row follows; SetUpSide accepts that for any row size.
    K_TRY(KPixelConverterCreate(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                                arDstPlanes, 0, srcPixelFormat, pSrcMinValue, pSrcMaxValue, pSrcPalette,
                                srcPaletteLength, arSrcPlanes, 0, count, bMatchPaletteColors, &d));
    // The result is held back so that the converter is freed whether or not the row succeeded.
    KResult r = KPixelConverterConvert(d);
    KPixelConverterFree(d);
    return r;
  });
}
