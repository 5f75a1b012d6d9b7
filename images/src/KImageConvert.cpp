// Rectangle conversion (on which every copy and conversion rests), copies into caller
// planes and between images, creation from other images and from pixel data, palettes
// for a conversion, the image-bound pixel converter and reinterpreting views.
#include <algorithm>

#include "ImageCore.h"
#include "KMemory.h"

using namespace Kestrel;
using namespace Kestrel::Images;

namespace Kestrel {
namespace Images {

void CopyBits(uint8_t* dst, uint64_t dstBit, const uint8_t* src, uint64_t srcBit, uint64_t bitCount) {
  if (bitCount == 0) return;
  dst += dstBit / 8;
  src += srcBit / 8;
  unsigned dOff = unsigned(dstBit % 8), sOff = unsigned(srcBit % 8);
  if (dOff == 0 && sOff == 0) {
    const size_t whole = size_t(bitCount / 8);
    memcpy(dst, src, whole);
    const unsigned rest = unsigned(bitCount % 8);
    if (rest) {
      const uint8_t mask = uint8_t(0xFFu << (8 - rest));
      dst[whole] = uint8_t((dst[whole] & ~mask) | (src[whole] & mask));
    }
    return;
  }
  while (bitCount > 0) {
    const unsigned k = unsigned(std::min<uint64_t>(8 - dOff, bitCount));
    // Reads the second source byte only when the k bits reach into it.
    unsigned window = unsigned(src[0]) << 8;
    if (sOff + k > 8) window |= src[1];
    const unsigned value = (window >> (16 - sOff - k)) & ((1u << k) - 1u);
    const unsigned shift = 8 - dOff - k;
    const uint8_t mask = uint8_t(((1u << k) - 1u) << shift);
    *dst = uint8_t((*dst & ~mask) | (value << shift));
    bitCount -= k;
    dOff += k;
    if (dOff == 8) {
      dOff = 0;
      ++dst;
    }
    sOff += k;
    src += sOff / 8;
    sOff %= 8;
  }
}

namespace {

KResult ValuesEqual(const void* a, const void* b, KPixelFormat f, bool isMin, bool* pResult) {
  if (a == b) {
    *pResult = true;
  } else if (a && b) {
    *pResult = memcmp(a, b, KPixelFormatGetValueSize(f)) == 0;
  } else {  // one side is the format's default
    KBool isDefault = K_FALSE;
    K_TRY(isMin ? KPixelFormatIsDefaultMinValue(a ? a : b, f, &isDefault)
                : KPixelFormatIsDefaultMaxValue(a ? a : b, f, &isDefault));
    *pResult = isDefault != 0;
  }
  return K_OK;
}

bool PalettesEqual(const PlaneSet& a, const PlaneSet& b) {
  if (a.PaletteLength != b.PaletteLength) return false;
  if (a.Palette == b.Palette) return true;
  if (!a.Palette || !b.Palette) return false;
  return memcmp(a.Palette, b.Palette, KPixelFormatGetPaletteSize(a.PixelFormat, a.PaletteLength)) == 0;
}

}  // namespace

KResult SameDescription(const PlaneSet& a, const PlaneSet& b, bool* pResult) {
  *pResult = false;
  if (a.PixelFormat != b.PixelFormat) return K_OK;
  bool equal = false;
  K_TRY(ValuesEqual(a.MinValue, b.MinValue, a.PixelFormat, true, &equal));
  if (!equal) return K_OK;
  K_TRY(ValuesEqual(a.MaxValue, b.MaxValue, a.PixelFormat, false, &equal));
  if (!equal) return K_OK;
  *pResult = KPixelFormatIsIndexed(a.PixelFormat) ? PalettesEqual(a, b) : (!a.Palette && !b.Palette);
  return K_OK;
}

namespace {

// Whether a plane set can be walked directly: planes present, and rows far enough apart
// for the pixels the copy touches (otherwise the converter reports the fault).
bool Walkable(const PlaneSet& s, uint32_t width) {
  if (!s.Planes) return false;
  for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(s.PixelFormat); ++c)
    if (!s.Planes[c]) return false;
  const uint64_t bits = BitsPerPixel(s.PixelFormat);
  return s.Stride != 0 && s.Stride >= (bits * width + 7) / 8;
}

// Same description on both sides: the bits move unchanged, edges merged bit by bit.
void CopyPlanes(const PlaneSet& dst, const PlaneSet& src, uint32_t width, uint32_t height) {
  const uint64_t bits = BitsPerPixel(src.PixelFormat);
  const uint64_t srcBit = bits * src.Left, dstBit = bits * dst.Left, rowBits = bits * width;
  const bool aligned = srcBit % 8 == 0 && dstBit % 8 == 0 && rowBits % 8 == 0;
  const size_t rowBytes = size_t(rowBits / 8);
  for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(src.PixelFormat); ++c) {
    const uint8_t* s = static_cast<const uint8_t*>(src.Planes[c]) + size_t(src.Top) * src.Stride;
    uint8_t* d = static_cast<uint8_t*>(dst.Planes[c]) + size_t(dst.Top) * dst.Stride;
    if (aligned) {
      s += srcBit / 8;
      d += dstBit / 8;
      if (src.Stride == rowBytes && dst.Stride == rowBytes) {
        memcpy(d, s, size_t(height) * rowBytes);  // contiguous rows: one copy
      } else {
        for (uint32_t y = 0; y < height; ++y) memcpy(d + size_t(y) * dst.Stride, s + size_t(y) * src.Stride, rowBytes);
      }
    } else {
      for (uint32_t y = 0; y < height; ++y)
        CopyBits(d + size_t(y) * dst.Stride, dstBit, s + size_t(y) * src.Stride, srcBit, rowBits);
    }
  }
}

}  // namespace

KResult ConvertRect(const PlaneSet& dst, const PlaneSet& src, uint32_t width, uint32_t height,
                    KBool bMatchPaletteColors) {
  if (width == 0 || height == 0) return K_OK;
  if (KPixelFormatIsValid(src.PixelFormat) && Walkable(src, src.Left + width) && Walkable(dst, dst.Left + width)) {
    bool same = false;
    K_TRY(SameDescription(dst, src, &same));
    if (same) {
      CopyPlanes(dst, src, width, height);
      return K_OK;
    }
  }

  // The alignment below divides by the bits per pixel, which only a valid code bounds.
  if (!KPixelFormatIsValid(src.PixelFormat) || !KPixelFormatIsValid(dst.PixelFormat)) return Flat::Fail(K_E_ARGUMENT);
  const uint64_t srcBits = BitsPerPixel(src.PixelFormat);
  const uint64_t dstBits = BitsPerPixel(dst.PixelFormat);
  uint64_t skip = 0, alignedLeft = src.Left;
  if (srcBits < 8) {
    alignedLeft = (uint64_t(src.Left) * srcBits / 8 * 8) / srcBits;
    skip = src.Left - alignedLeft;
  }
  uint64_t alignedDstLeft = dst.Left;
  if (dstBits < 8) alignedDstLeft = (uint64_t(dst.Left) * dstBits / 8 * 8) / dstBits;
  const uint32_t srcPlaneCount = src.Planes ? KPixelFormatGetPlaneCount(src.PixelFormat) : 0;
  const uint32_t dstPlaneCount = dst.Planes ? KPixelFormatGetPlaneCount(dst.PixelFormat) : 0;
  const void* srcStarts[K_IMAGE_MAX_PLANES] = {};
  void* dstStarts[K_IMAGE_MAX_PLANES] = {};
  for (uint32_t c = 0; c < srcPlaneCount; ++c)
    srcStarts[c] = src.Planes[c] ? static_cast<const uint8_t*>(src.Planes[c]) + (srcBits * alignedLeft + 7) / 8 +
                                       uint64_t(src.Top) * src.Stride
                                 : nullptr;
  for (uint32_t c = 0; c < dstPlaneCount; ++c)
    dstStarts[c] = dst.Planes[c] ? static_cast<uint8_t*>(dst.Planes[c]) + uint64_t(dst.Top) * dst.Stride +
                                       (dstBits * alignedDstLeft + 7) / 8
                                 : nullptr;

  const uint64_t count = width + skip;
  const uint64_t dstBit = dstBits * dst.Left;
  const bool scratch = dstBit % 8 != 0 || skip != 0 || (dstBits * width) % 8 != 0;
  void* scratchRows[K_IMAGE_MAX_PLANES] = {};
  auto freeScratch = [&]() {
    for (void*& row : scratchRows) {
      KFree(row);
      row = nullptr;
    }
  };
  if (scratch) {
    const size_t bytes = size_t((dstBits * count + 7) / 8);
    for (uint32_t c = 0; c < dstPlaneCount; ++c) {
      KResult r = KAlloc(bytes, &scratchRows[c]);
      if (r < 0) {
        freeScratch();
        return r;
      }
    }
  }
  KPixelConverter* converter = nullptr;
  KResult r = KPixelConverterCreate(
      dst.PixelFormat, dst.MinValue, dst.MaxValue, dst.Palette, dst.PaletteLength,
      dst.Planes ? (scratch ? scratchRows : dstStarts) : nullptr, scratch ? 0 : int64_t(dst.Stride), src.PixelFormat,
      src.MinValue, src.MaxValue, src.Palette, src.PaletteLength, src.Planes ? srcStarts : nullptr,
      int64_t(src.Stride), uint32_t(count), bMatchPaletteColors, &converter);
  if (r < 0) {
    freeScratch();
    return r;
  }
  for (uint32_t y = 0; y < height && r >= 0; ++y) {
    r = KPixelConverterConvert(converter);
    if (r < 0 || !scratch) continue;
    for (uint32_t c = 0; c < dstPlaneCount; ++c) {
      uint8_t* row = static_cast<uint8_t*>(dst.Planes[c]) + (uint64_t(dst.Top) + y) * dst.Stride;
      CopyBits(row, dstBit, static_cast<const uint8_t*>(scratchRows[c]), dstBits * skip, dstBits * width);
    }
  }
  KPixelConverterFree(converter);
  freeScratch();
  return r < 0 ? r : K_OK;
}

}  // namespace Images
}  // namespace Kestrel

namespace {

void ClearOut(HKImage* phImage) {
  if (phImage) *phImage = nullptr;
}

bool RectInside(uint32_t left, uint32_t top, uint32_t width, uint32_t height, uint32_t w, uint32_t h) {
  return left <= w && width <= w - left && top <= h && height <= h - top;
}

// Creation of a new image from a rectangle of a plane set.
KResult CreateFromRectCore(const ImageSpec& spec, const PlaneSet& src, uint32_t width, uint32_t height,
                           HKImage* phImage) {
  ClearOut(phImage);
  if (src.Stride == 0) return Flat::Fail(K_E_ARGUMENT);
  if (!src.Planes) return Flat::Fail(K_E_ARGUMENT_NULL);
  if (width > spec.Width || height > spec.Height) return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE);
  if (!phImage) return Flat::Fail(K_E_ARGUMENT_NULL);
  HKImage hNew = nullptr;
  KBool given = K_FALSE;
  K_TRY(CreateCore(spec, nullptr, K_TRUE, SourceOf(src), &given, &hNew));
  KResult r = ConvertRect(PlanesOf(ImageOf(hNew)), src, width, height, given);
  if (r < 0) {
    KObjectFree(hNew);
    return r;
  }
  *phImage = hNew;
  return K_OK;
}

KResult FromImageRect(const ImageSpec& spec, HKImage hSrcImage, uint32_t left, uint32_t top, HKImage* phImage) {
  const KImage* src = ImageOf(hSrcImage);
  if (!RectInside(left, top, spec.Width, spec.Height, src->Width, src->Height)) {
    ClearOut(phImage);
    return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE);
  }
  return CreateFromRectCore(spec, PlanesOf(src, left, top), spec.Width, spec.Height, phImage);
}

ImageSpec SpecOf(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue, const void* pPalette,
                 uint32_t paletteLength, uint32_t width, uint32_t height, uint32_t stride, float horzResolution,
                 float vertResolution) {
  return ImageSpec{pixelFormat, pMinValue, pMaxValue, pPalette,       paletteLength,
                   width,       height,    stride,    horzResolution, vertResolution};
}

// The copying creations: checks, a new image with owned planes, and a copy of the pixels.
KResult CreateFromDataCore(const ImageSpec& spec, uint32_t srcStride, const void* const* arSrcPlanes, uint32_t left,
                           uint32_t top, HKImage* phImage) {
  ClearOut(phImage);
  K_CHECK_NOT_NULL(arSrcPlanes);
  K_CHECK_ARG(srcStride != 0, K_E_ARGUMENT, srcStride, nullptr);
  K_CHECK_NOT_NULL(phImage);
  const PlaneSet src = {spec.PixelFormat, spec.MinValue, spec.MaxValue,
                        spec.Palette,     spec.PaletteLength, srcStride,
                        const_cast<void* const*>(arSrcPlanes), left, top};
  HKImage hNew = nullptr;
  K_TRY(CreateCore(spec, nullptr, K_TRUE, SourceOf(src), nullptr, &hNew));
  KResult r = ConvertRect(PlanesOf(ImageOf(hNew)), src, spec.Width, spec.Height, K_TRUE);
  if (r < 0) {
    KObjectFree(hNew);
    return r;
  }
  *phImage = hNew;
  return K_OK;
}

KResult SingleDataPlane(KPixelFormat pixelFormat, const void* pSrcPixels) {
  K_CHECK_ARG(!KPixelFormatIsPlanar(pixelFormat) || KPixelFormatGetChannelCount(pixelFormat) <= 1, K_E_ARGUMENT,
              pixelFormat, nullptr);
  K_CHECK_NOT_NULL(pSrcPixels);
  return K_OK;
}

KResult ReplaceWithDefaults(KImage* image) {
  void* minValue = nullptr;
  void* maxValue = nullptr;
  K_TRY(KPixelFormatCreateMinValue(&minValue, nullptr, image->PixelFormat));
  KResult r = KPixelFormatCreateMaxValue(&maxValue, nullptr, image->PixelFormat);
  if (r < 0) {
    KFree(minValue);
    return r;
  }
  KFree(image->MinValue);
  KFree(image->MaxValue);
  image->MinValue = minValue;
  image->MaxValue = maxValue;
  return K_OK;
}

void ReversePalette(KImage* image) {
  const uint32_t size = KPixelFormatGetValueSize(image->PixelFormat);
  uint8_t* p = static_cast<uint8_t*>(image->Palette);
  for (uint32_t i = 0, n = image->PaletteLength; i < n / 2; ++i)
    std::swap_ranges(p + size_t(i) * size, p + size_t(i + 1) * size, p + size_t(n - 1 - i) * size);
}

// Whether the source's pixels can serve as the target format's, and in which palette order.
KResult Shareable(const KImage* src, KPixelFormat pixelFormat, const void* minValue, const void* maxValue,
                  bool* pShare, bool* pReverse) {
  *pShare = *pReverse = false;
  const KPixelFormat sf = src->PixelFormat;
  if (sf == pixelFormat) {
    bool a = false, b = false;
    K_TRY(ValuesEqual(src->MinValue, minValue, sf, true, &a));
    K_TRY(ValuesEqual(src->MaxValue, maxValue, sf, false, &b));
    if (a && b) {
      *pShare = true;
      return K_OK;
    }
  }
  if (!KPixelFormatIsIndexed(pixelFormat)) return K_OK;
  const uint32_t indexBits = 1u << (KPixelFormatGetPaletteCode(pixelFormat) - 1);
  if (KPixelFormatIsIndexed(sf)) {
    *pShare = (1u << (KPixelFormatGetPaletteCode(sf) - 1)) == indexBits;
    return K_OK;
  }
  if (KPixelFormatGetColorSpace(sf) != 1 || KPixelFormatGetAlphaKind(sf) != 0 || KPixelFormatGetSampleType(sf) != 0 ||
      (1u << KPixelFormatGetBitsPerChannelLog2(sf)) != indexBits)
    return K_OK;
  KBool minIsMin = K_FALSE, maxIsMax = K_FALSE;
  K_TRY(KPixelFormatIsDefaultMinValue(src->MinValue, sf, &minIsMin));
  K_TRY(KPixelFormatIsDefaultMaxValue(src->MaxValue, sf, &maxIsMax));
  if (minIsMin && maxIsMax) {
    *pShare = true;
    return K_OK;
  }
  KBool minIsMax = K_FALSE, maxIsMin = K_FALSE;
  K_TRY(KPixelFormatIsDefaultMaxValue(src->MinValue, sf, &minIsMax));
  K_TRY(KPixelFormatIsDefaultMinValue(src->MaxValue, sf, &maxIsMin));
  *pShare = *pReverse = minIsMax && maxIsMin;
  return K_OK;
}

// Whether any pixel plane of one image shares bytes with a plane of the other (the
// same image, or a view of it).
bool PixelsOverlap(const KImage* a, const KImage* b) {
  const uint32_t na = KPixelFormatGetPlaneCount(a->PixelFormat), nb = KPixelFormatGetPlaneCount(b->PixelFormat);
  for (uint32_t i = 0; i < na && i < K_IMAGE_MAX_PLANES; ++i)
    for (uint32_t j = 0; j < nb && j < K_IMAGE_MAX_PLANES; ++j) {
      const uintptr_t a0 = reinterpret_cast<uintptr_t>(a->Planes[i]), b0 = reinterpret_cast<uintptr_t>(b->Planes[j]);
      if (a0 == 0 || b0 == 0) continue;
      const uintptr_t a1 = a0 + uintptr_t(a->Stride) * a->Height, b1 = b0 + uintptr_t(b->Stride) * b->Height;
      if (a0 < b1 && b0 < a1) return true;
    }
  return false;
}

}  // namespace

extern "C" {

KResult KImageCopyRectToData(HKImage hImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                             KPixelFormat dstPixelFormat, const void* pDstMinValue,
                             const void* pDstMaxValue, const void* pDstPalette,
                             uint32_t dstPaletteLength, uint32_t dstStride, void* const* arDstPlanes,
                             uint32_t dstLeft, uint32_t dstTop, KBool bMatchPaletteColors) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    const KImage* image = ImageOf(hImage);
    if (!RectInside(left, top, width, height, image->Width, image->Height))
      return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE);
    const PlaneSet dst = {dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                          dstStride,      arDstPlanes,  dstLeft,      dstTop};
    return ConvertRect(dst, PlanesOf(image, left, top), width, height, bMatchPaletteColors);
  });
}

KResult KImageCopyToData(HKImage hImage, KPixelFormat dstPixelFormat, uint32_t dstStride,
                         void* const* arDstPlanes) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    const KImage* image = ImageOf(hImage);
    return KImageCopyRectToData(hImage, 0, 0, image->Width, image->Height, dstPixelFormat, nullptr, nullptr,
                                nullptr, 0, dstStride, arDstPlanes, 0, 0, K_TRUE);
  });
}

KResult KImageConvertData(KPixelFormat dstPixelFormat, uint32_t dstStride, void* const* arDstPlanes,
                          KPixelFormat srcPixelFormat, uint32_t srcStride, const void* const* arSrcPlanes,
                          uint32_t width, uint32_t height) {
  return Flat::Clear([&]() -> KResult {
    const PlaneSet dst = {dstPixelFormat, nullptr, nullptr, nullptr, 0, dstStride, arDstPlanes, 0, 0};
    const PlaneSet src = {srcPixelFormat, nullptr, nullptr, nullptr, 0,
                          srcStride,      const_cast<void* const*>(arSrcPlanes), 0, 0};
    return ConvertRect(dst, src, width, height, K_TRUE);
  });
}

KResult KImageCopyRect(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                       HKImage hDstImage, uint32_t dstLeft, uint32_t dstTop) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hSrcImage, KImageTypeOf());
    K_CHECK_HANDLE(hDstImage, KImageTypeOf());
    const KImage* src = ImageOf(hSrcImage);
    const KImage* dst = ImageOf(hDstImage);
    if (!RectInside(left, top, width, height, src->Width, src->Height) ||
        !RectInside(dstLeft, dstTop, width, height, dst->Width, dst->Height))
      return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE);
    const PlaneSet from = PlanesOf(src, left, top), to = PlanesOf(dst, dstLeft, dstTop);
    // Indices carry over unchanged between indexed images of one description.
    bool same = false;
    if (KPixelFormatIsIndexed(src->PixelFormat)) K_TRY(SameDescription(from, to, &same));
    const KBool match = same ? K_FALSE : K_TRUE;
    if (!PixelsOverlap(src, dst)) return ConvertRect(to, from, width, height, match);
    // Rows copied in place would overwrite source rows not read yet: stage the
    // rectangle in a copy of its own first.
    HKImage hStage = nullptr;
    K_TRY(CreateFromRectCore(SpecOf(src->PixelFormat, src->MinValue, src->MaxValue, src->Palette,
                                    src->PaletteLength, width, height, 0, src->HorzResolution,
                                    src->VertResolution),
                             from, width, height, &hStage));
    const KResult r = ConvertRect(to, PlanesOf(ImageOf(hStage)), width, height, match);
    KObjectFree(hStage);
    return r;
  });
}

KResult KImageCreateFromImageRectEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                    const void* pPalette, uint32_t paletteLength, uint32_t stride,
                                    float horzResolution, float vertResolution, HKImage hSrcImage,
                                    uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                                    HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hSrcImage, KImageTypeOf());
    return FromImageRect(SpecOf(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height, stride,
                                horzResolution, vertResolution),
                         hSrcImage, left, top, phImage);
  });
}

KResult KImageCreateFromImageRectWithResolution(KPixelFormat pixelFormat, uint32_t stride,
                                                float horzResolution, float vertResolution,
                                                HKImage hSrcImage, uint32_t left, uint32_t top,
                                                uint32_t width, uint32_t height, HKImage* phImage) {
  return KImageCreateFromImageRectEx(pixelFormat, nullptr, nullptr, nullptr, 0, stride, horzResolution,
                                     vertResolution, hSrcImage, left, top, width, height, phImage);
}

KResult KImageCreateFromImageRect(KPixelFormat pixelFormat, uint32_t stride, HKImage hSrcImage,
                                  uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                                  HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hSrcImage, KImageTypeOf());
    const KImage* src = ImageOf(hSrcImage);
    return FromImageRect(SpecOf(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride,
                                src->HorzResolution, src->VertResolution),
                         hSrcImage, left, top, phImage);
  });
}

KResult KImageCloneRect(HKImage hImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                        HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(phImage);
    const KImage* src = ImageOf(hImage);
    return FromImageRect(SpecOf(src->PixelFormat, src->MinValue, src->MaxValue, nullptr, 0, width, height, 0,
                                src->HorzResolution, src->VertResolution),
                         hImage, left, top, phImage);
  });
}

KResult KImageCreateFromImageEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                const void* pPalette, uint32_t paletteLength, uint32_t stride,
                                float horzResolution, float vertResolution, HKImage hSrcImage,
                                HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hSrcImage, KImageTypeOf());
    const KImage* src = ImageOf(hSrcImage);
    return FromImageRect(SpecOf(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, src->Width,
                                src->Height, stride, horzResolution, vertResolution),
                         hSrcImage, 0, 0, phImage);
  });
}

KResult KImageCreateFromImageWithResolution(KPixelFormat pixelFormat, uint32_t stride, float horzResolution,
                                            float vertResolution, HKImage hSrcImage, HKImage* phImage) {
  return KImageCreateFromImageEx(pixelFormat, nullptr, nullptr, nullptr, 0, stride, horzResolution,
                                 vertResolution, hSrcImage, phImage);
}

KResult KImageCreateFromImage(KPixelFormat pixelFormat, uint32_t stride, HKImage hSrcImage, HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hSrcImage, KImageTypeOf());
    const KImage* src = ImageOf(hSrcImage);
    return FromImageRect(SpecOf(pixelFormat, nullptr, nullptr, nullptr, 0, src->Width, src->Height, stride,
                                src->HorzResolution, src->VertResolution),
                         hSrcImage, 0, 0, phImage);
  });
}

KResult KImageClone(HKImage hImage, HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    const KImage* src = ImageOf(hImage);
    return FromImageRect(SpecOf(src->PixelFormat, src->MinValue, src->MaxValue, src->Palette, src->PaletteLength,
                                src->Width, src->Height, src->Stride, src->HorzResolution, src->VertResolution),
                         hImage, 0, 0, phImage);
  });
}

KResult KImageCreateFromConvertedData(KPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                      uint32_t stride, float horzResolution, float vertResolution,
                                      KPixelFormat srcPixelFormat, uint32_t srcStride,
                                      const void* const* arSrcPlanes, HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    const PlaneSet src = {srcPixelFormat, nullptr, nullptr, nullptr, 0,
                          srcStride,      const_cast<void* const*>(arSrcPlanes), 0, 0};
    return CreateFromRectCore(SpecOf(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride,
                                     horzResolution, vertResolution),
                              src, width, height, phImage);
  });
}

KResult KImageCreateFromDataEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                               const void* pPalette, uint32_t paletteLength, uint32_t width,
                               uint32_t height, uint32_t stride, float horzResolution,
                               float vertResolution, uint32_t srcStride, const void* const* arSrcPlanes,
                               HKImage* phImage) {
  return KImageCreateFromDataRectEx(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height,
                                    stride, horzResolution, vertResolution, srcStride, arSrcPlanes, 0, 0,
                                    phImage);
}

KResult KImageCreateFromDataRectEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                   const void* pPalette, uint32_t paletteLength, uint32_t width,
                                   uint32_t height, uint32_t stride, float horzResolution,
                                   float vertResolution, uint32_t srcStride,
                                   const void* const* arSrcPlanes, uint32_t left, uint32_t top,
                                   HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    return CreateFromDataCore(SpecOf(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height,
                                     stride, horzResolution, vertResolution),
                              srcStride, arSrcPlanes, left, top, phImage);
  });
}

KResult KImageCreateFromData(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                             float horzResolution, float vertResolution, uint32_t srcStride,
                             const void* pSrcPixels, HKImage* phImage) {
  return KImageCreateFromDataRect(pixelFormat, width, height, stride, horzResolution, vertResolution, srcStride,
                                  pSrcPixels, 0, 0, phImage);
}

KResult KImageCreateFromDataRect(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                                 float horzResolution, float vertResolution, uint32_t srcStride,
                                 const void* pSrcPixels, uint32_t left, uint32_t top, HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_TRY(SingleDataPlane(pixelFormat, pSrcPixels));
    const void* planes[1] = {pSrcPixels};
    return CreateFromDataCore(SpecOf(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride,
                                     horzResolution, vertResolution),
                              srcStride, planes, left, top, phImage);
  });
}

KResult KImageCreatePaletteForFormatEx(KPixelFormat pixelFormat, const void* pMinValue,
                                       const void* pMaxValue, KPixelFormat srcPixelFormat,
                                       const void* pSrcMinValue, const void* pSrcMaxValue,
                                       const void* pSrcPalette, uint32_t srcPaletteLength,
                                       void** ppPalette, uint32_t* pPaletteLength, KBool* pbPaletteGiven) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(ppPalette);
    K_CHECK_NOT_NULL(pPaletteLength);
    K_CHECK_NOT_NULL(pbPaletteGiven);
    return KPixelFormatCreatePalette(pixelFormat, pMinValue, pMaxValue, nullptr, 0, srcPixelFormat, pSrcMinValue,
                                     pSrcMaxValue, pSrcPalette, srcPaletteLength, ppPalette, pPaletteLength,
                                     pbPaletteGiven);
  });
}

KResult KImageCreatePaletteForFormat(HKImage hImage, KPixelFormat pixelFormat, const void* pMinValue,
                                     const void* pMaxValue, void** ppPalette, uint32_t* pPaletteLength,
                                     KBool* pbPaletteGiven) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    const KImage* src = ImageOf(hImage);
    return KImageCreatePaletteForFormatEx(pixelFormat, pMinValue, pMaxValue, src->PixelFormat, src->MinValue,
                                          src->MaxValue, src->Palette, src->PaletteLength, ppPalette,
                                          pPaletteLength, pbPaletteGiven);
  });
}

KResult KImageCreatePixelConverter(HKImage hImage, KPixelFormat dstPixelFormat, const void* pDstMinValue,
                                   const void* pDstMaxValue, const void* pDstPalette,
                                   uint32_t dstPaletteLength, void* const* arDstPlanes, int64_t dstStride,
                                   KBool bMatchPaletteColors, KPixelConverter** ppConverter) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    const KImage* src = ImageOf(hImage);
    return KPixelConverterCreate(dstPixelFormat, pDstMinValue, pDstMaxValue, pDstPalette, dstPaletteLength,
                                 arDstPlanes, dstStride, src->PixelFormat, src->MinValue, src->MaxValue,
                                 src->Palette, src->PaletteLength, src->Planes, int64_t(src->Stride), src->Width,
                                 bMatchPaletteColors, ppConverter);
  });
}

KResult KImageCreateReinterpreted(HKImage hSrcImage, KPixelFormat pixelFormat, const void* pMinValue,
                                  const void* pMaxValue, KBool bRequireShared, KBool bAllowShared,
                                  HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(hSrcImage);
    K_CHECK_NOT_NULL(phImage);
    if (!KObjectIsOfType(KImageTypeOf(), hSrcImage)) return Flat::FailType(L"hSrcImage");
    K_CHECK_ARG(KPixelFormatIsValid(pixelFormat), K_E_ARGUMENT, pixelFormat, nullptr);
    const KImage* src = ImageOf(hSrcImage);
    void* minValue = nullptr;
    void* maxValue = nullptr;
    void* palette = nullptr;
    struct Temporaries {
      void** blocks[3];
      ~Temporaries() {
        for (void** b : blocks) KFree(*b);
      }
    } temporaries{{&minValue, &maxValue, &palette}};
    K_TRY(KPixelFormatCreateMinValue(&minValue, pMinValue, pixelFormat));
    K_TRY(KPixelFormatCreateMaxValue(&maxValue, pMaxValue, pixelFormat));
    bool share = false, reverse = false;
    if (bRequireShared || bAllowShared) K_TRY(Shareable(src, pixelFormat, minValue, maxValue, &share, &reverse));
    K_CHECK_ARG(share || !bRequireShared, K_E_ARGUMENT, bRequireShared, nullptr);
    if (!share) {
      HKImage hNew = nullptr;
      K_TRY(KImageCreateFromImageEx(pixelFormat, minValue, maxValue, nullptr, 0, 0, src->HorzResolution,
                                    src->VertResolution, hSrcImage, &hNew));
      KResult r = ReplaceWithDefaults(ImageOf(hNew));
      if (r < 0) {
        KObjectFree(hNew);
        return r;
      }
      *phImage = hNew;
      return K_OK;
    }
    void* defaultMin = nullptr;
    void* defaultMax = nullptr;
    K_TRY(KPixelFormatCreateMinValue(&defaultMin, nullptr, pixelFormat));
    KResult r = KPixelFormatCreateMaxValue(&defaultMax, nullptr, pixelFormat);
    uint32_t paletteLength = 0;
    KBool given = K_FALSE;
    if (r >= 0)
      r = KPixelFormatCreatePalette(pixelFormat, defaultMin, defaultMax, nullptr, 0, src->PixelFormat, src->MinValue,
                                    src->MaxValue, src->Palette, src->PaletteLength, &palette, &paletteLength,
                                    &given);
    KFree(defaultMin);
    KFree(defaultMax);
    K_TRY(r);
    HKImage hView = nullptr;
    K_TRY(KImageCreateWrapperEx(pixelFormat, nullptr, nullptr, palette, paletteLength, src->Width, src->Height,
                                src->Stride, src->HorzResolution, src->VertResolution, src->Planes, K_FALSE,
                                &hView));
    if (reverse) ReversePalette(ImageOf(hView));
    *phImage = hView;
    return K_OK;
  });
}

KResult KImageCreateIndexedFromGrayscale(HKImage hSrcImage, const void* pMinValue, const void* pMaxValue,
                                         HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hSrcImage, KImageTypeOf());
    const KPixelFormat sf = ImageOf(hSrcImage)->PixelFormat;
    static const KPixelFormat kIndexed[4] = {kpfIndexed1, kpfIndexed2, kpfIndexed4, kpfIndexed8};
    K_CHECK_ARG(KPixelFormatGetColorSpace(sf) == 1 && KPixelFormatGetBitsPerChannelLog2(sf) <= 3, K_E_ARGUMENT, hSrcImage,
                nullptr);
    return KImageCreateReinterpreted(hSrcImage, kIndexed[KPixelFormatGetBitsPerChannelLog2(sf)], pMinValue, pMaxValue, K_TRUE, K_TRUE,
                                     phImage);
  });
}

}  // extern "C"
