// The image record, its four type records, the common constructor, the creation
// functions that allocate or wrap pixels, and the accessors.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ImageCore.h"
#include "KMemory.h"

using namespace Kestrel;
using namespace Kestrel::Images;

namespace {

const KType kImageType = {L"KImage", KObjectTypeOf, K_FALSE, sizeof(KImage), 0, KImageDispose, {}, nullptr, {}};
const KType kGrayscaleImageType = {L"KGrayscaleImage", KImageTypeOf, K_FALSE, sizeof(KImage), 0, KImageDispose,
                                   {}, nullptr, {}};
const KType kMonochromeImageType = {L"KMonochromeImage", KImageTypeOf, K_FALSE, sizeof(KImage), 0, KImageDispose,
                                    {}, nullptr, {}};
const KType kRgbImageType = {L"KRgbImage", KImageTypeOf, K_FALSE, sizeof(KImage), 0, KImageDispose, {}, nullptr, {}};

// The subtype follows the exact format value only.
const KType* TypeForFormat(KPixelFormat f) {
  switch (f) {
    case kpfGrayscale: return &kGrayscaleImageType;
    case kpfMonochrome: return &kMonochromeImageType;
    case kpfRgb: return &kRgbImageType;
    default: return &kImageType;
  }
}

// Resolutions are dots per inch: negative values (and NaN, which no comparison admits)
// are refused.
bool ValidResolution(float r) { return r >= 0.0f; }

}  // namespace

extern "C" {

const KType* KImageTypeOf(void) { return &kImageType; }
const KType* KGrayscaleImageTypeOf(void) { return &kGrayscaleImageType; }
const KType* KMonochromeImageTypeOf(void) { return &kMonochromeImageType; }
const KType* KRgbImageTypeOf(void) { return &kRgbImageType; }

void KImageDispose(HKObject hImage) {
  if (!hImage) return;
  KImage* image = ImageOf(hImage);
  KFree(image->MinValue);
  KFree(image->MaxValue);
  KFree(image->Palette);
  if (image->OwnsPixels) {
    uint32_t planes = KPixelFormatGetPlaneCount(image->PixelFormat);
    for (uint32_t c = 0; c < planes && c < K_IMAGE_MAX_PLANES; ++c) KFree(image->Planes[c]);
  }
  KObjectDefaultFree(hImage);
}

}  // extern "C"

namespace Kestrel {
namespace Images {

uint64_t MaxImageBytes() {
  static const uint64_t limit = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t cap = uint64_t(1) << 40;
    if (pages <= 0 || pageSize <= 0) return cap;
    return std::min(cap, uint64_t(pages) * uint64_t(pageSize));
  }();
  return limit;
}

namespace {

// Pixel writes touch only the pixels' own bits, so what lies past a row's last pixel
// (the unused bits of its last byte, the stride's padding) would keep the heap's old
// bytes, and writers that copy whole rows would put them into files.
void ClearRowEnds(const KImage* image, uint32_t planeCount) {
  const uint64_t usedBytes = uint64_t(KPixelFormatGetBitsPerPixel(image->PixelFormat)) * image->Width / 8;
  const size_t tail = size_t(image->Stride - usedBytes);
  if (tail == 0) return;
  for (uint32_t c = 0; c < planeCount; ++c) {
    uint8_t* row = static_cast<uint8_t*>(image->Planes[c]) + usedBytes;
    for (uint32_t y = 0; y < image->Height; ++y, row += image->Stride) memset(row, 0, tail);
  }
}

}  // namespace

KResult CreateCore(const ImageSpec& spec, void* const* arPlanes, KBool bOwnsPixels, const PaletteSource& source,
                   KBool* pbPaletteGiven, HKImage* phImage) {
  if (phImage) *phImage = nullptr;
  if (!KPixelFormatIsValid(spec.PixelFormat)) return Flat::Fail(K_E_ARGUMENT, nullptr, L"pixelFormat");
  if (spec.Width == 0) return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, nullptr, L"width");
  if (spec.Height == 0) return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, nullptr, L"height");
  if (!ValidResolution(spec.HorzResolution)) return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, nullptr, L"horzResolution");
  if (!ValidResolution(spec.VertResolution)) return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, nullptr, L"vertResolution");
  K_CHECK_NOT_NULL(phImage);

  // Sizes in 64 bits, refused before anything is allocated: a width whose row does not
  // fit the 32-bit stride, or a pixel block no allocation could honestly provide.
  uint64_t stride = spec.Stride;
  if (stride != 0) {
    if (stride < KPixelFormatGetMinStride(spec.PixelFormat, spec.Width))
      return Flat::Fail(K_E_ARGUMENT, nullptr, L"stride");
  } else {
    stride = KPixelFormatGetDefaultStride(spec.PixelFormat, spec.Width);
    if (stride > UINT32_MAX) return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, nullptr, L"width");
  }
  const uint32_t planeCount = KPixelFormatGetPlaneCount(spec.PixelFormat);
  const uint64_t planeBytes = stride * spec.Height;
  if (planeBytes > MaxImageBytes() / planeCount) return Flat::Fail(K_E_OUT_OF_MEMORY);

  HKObject object = nullptr;
  K_TRY(KObjectCreate(TypeForFormat(spec.PixelFormat), &object));
  KImage* image = ImageOf(object);
  auto fail = [&](KResult r) {
    KObjectFree(object);
    return r;
  };
  KResult r = KPixelFormatCreateMinValue(&image->MinValue, spec.MinValue, spec.PixelFormat);
  if (r < 0) return fail(r);
  r = KPixelFormatCreateMaxValue(&image->MaxValue, spec.MaxValue, spec.PixelFormat);
  if (r < 0) return fail(r);
  KBool given = K_FALSE;
  r = KPixelFormatCreatePalette(spec.PixelFormat, image->MinValue, image->MaxValue, spec.Palette,
                                spec.PaletteLength, source.PixelFormat, source.MinValue, source.MaxValue,
                                source.Palette, source.PaletteLength, &image->Palette, &image->PaletteLength,
                                &given);
  if (r < 0) return fail(r);
  // PixelFormat first: the dispose of a half-built image needs the plane count.
  image->PixelFormat = spec.PixelFormat;
  if (arPlanes) {
    for (uint32_t c = 0; c < planeCount; ++c)
      if (!arPlanes[c]) return fail(Flat::Fail(K_E_ARGUMENT, nullptr, L"arPlanes"));
    for (uint32_t c = 0; c < planeCount; ++c) image->Planes[c] = arPlanes[c];
    image->OwnsPixels = bOwnsPixels ? K_TRUE : K_FALSE;
  } else {
    image->OwnsPixels = K_TRUE;
    for (uint32_t c = 0; c < planeCount; ++c) {
      r = KAlloc(static_cast<size_t>(planeBytes), &image->Planes[c]);
      if (r < 0) return fail(r);
    }
  }
  image->Width = spec.Width;
  image->Height = spec.Height;
  image->Stride = static_cast<uint32_t>(stride);
  image->HorzResolution = spec.HorzResolution;
  image->VertResolution = spec.VertResolution;
  if (!arPlanes) ClearRowEnds(image, planeCount);
  if (pbPaletteGiven) *pbPaletteGiven = given;
  *phImage = object;
  return K_OK;
}

}  // namespace Images
}  // namespace Kestrel

namespace {

const PaletteSource kNoSource = {0, nullptr, nullptr, nullptr, 0};

void ClearOut(HKImage* phImage) {
  if (phImage) *phImage = nullptr;
}

}  // namespace

extern "C" {

KResult KImageCreate(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                     float horzResolution, float vertResolution, HKImage* phImage) {
  return KImageCreateEx(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride, horzResolution,
                        vertResolution, phImage);
}

KResult KImageCreateEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                       const void* pPalette, uint32_t paletteLength, uint32_t width, uint32_t height,
                       uint32_t stride, float horzResolution, float vertResolution, HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    ImageSpec spec = {pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength,
                      width,       height,    stride,    horzResolution, vertResolution};
    return CreateCore(spec, nullptr, K_TRUE, kNoSource, nullptr, phImage);
  });
}

KResult KImageCreateWrapperEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                              const void* pPalette, uint32_t paletteLength, uint32_t width,
                              uint32_t height, uint32_t stride, float horzResolution,
                              float vertResolution, void* const* arPlanes, KBool bOwnsPixels,
                              HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    if (stride == 0) return Flat::Fail(K_E_ARGUMENT, nullptr, L"stride");
    K_CHECK_NOT_NULL(arPlanes);
    if (KPixelFormatIsIndexed(pixelFormat) && !pPalette) return Flat::Fail(K_E_ARGUMENT, nullptr, L"pPalette");
    ImageSpec spec = {pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength,
                      width,       height,    stride,    horzResolution, vertResolution};
    return CreateCore(spec, arPlanes, bOwnsPixels, kNoSource, nullptr, phImage);
  });
}

KResult KImageCreateWrapper(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                            float horzResolution, float vertResolution, void* pPixels,
                            KBool bOwnsPixels, HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    if (KPixelFormatIsPlanar(pixelFormat) && KPixelFormatGetChannelCount(pixelFormat) > 1)
      return Flat::Fail(K_E_ARGUMENT, nullptr, L"pixelFormat");
    K_CHECK_NOT_NULL(pPixels);
    void* planes[1] = {pPixels};
    return KImageCreateWrapperEx(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride,
                                 horzResolution, vertResolution, planes, bOwnsPixels, phImage);
  });
}

KResult KImageCreateWrapperForRectEx(KPixelFormat pixelFormat, const void* pMinValue,
                                     const void* pMaxValue, const void* pPalette,
                                     uint32_t paletteLength, uint32_t width, uint32_t height,
                                     uint32_t stride, float horzResolution, float vertResolution,
                                     void* const* arPlanes, uint32_t left, uint32_t top,
                                     HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(arPlanes);
    // The plane count comes from the format, so an invalid one must not steer the reads below.
    if (!KPixelFormatIsValid(pixelFormat)) return Flat::Fail(K_E_ARGUMENT, nullptr, L"pixelFormat");
    const uint64_t bits = BitsPerPixel(pixelFormat);
    if (bits < 8 && (uint64_t(left) * bits) % 8 != 0) return Flat::Fail(K_E_ARGUMENT, nullptr, L"left");
    void* planes[K_IMAGE_MAX_PLANES] = {};
    const uint64_t offset = (bits * left + 7) / 8 + uint64_t(top) * stride;
    for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(pixelFormat); ++c) {
      if (!arPlanes[c]) return Flat::Fail(K_E_ARGUMENT, nullptr, L"arPlanes");
      planes[c] = static_cast<uint8_t*>(arPlanes[c]) + offset;
    }
    return KImageCreateWrapperEx(pixelFormat, pMinValue, pMaxValue, pPalette, paletteLength, width, height,
                                 stride, horzResolution, vertResolution, planes, K_FALSE, phImage);
  });
}

KResult KImageCreateWrapperForRect(KPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                   uint32_t stride, float horzResolution, float vertResolution,
                                   void* pPixels, uint32_t left, uint32_t top, HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    if (KPixelFormatIsPlanar(pixelFormat) && KPixelFormatGetChannelCount(pixelFormat) > 1)
      return Flat::Fail(K_E_ARGUMENT, nullptr, L"pixelFormat");
    K_CHECK_NOT_NULL(pPixels);
    void* planes[1] = {pPixels};
    return KImageCreateWrapperForRectEx(pixelFormat, nullptr, nullptr, nullptr, 0, width, height, stride,
                                        horzResolution, vertResolution, planes, left, top, phImage);
  });
}

KResult KImageCreateWrapperForImageRectEx(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width,
                                          uint32_t height, float horzResolution, float vertResolution,
                                          HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hSrcImage, KImageTypeOf());
    const KImage* src = ImageOf(hSrcImage);
    if (!(left <= src->Width && width <= src->Width - left && top <= src->Height && height <= src->Height - top))
      return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE);
    return KImageCreateWrapperForRectEx(src->PixelFormat, src->MinValue, src->MaxValue, src->Palette,
                                        src->PaletteLength, width, height, src->Stride, horzResolution,
                                        vertResolution, src->Planes, left, top, phImage);
  });
}

KResult KImageCreateWrapperForImageRect(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width,
                                        uint32_t height, HKImage* phImage) {
  ClearOut(phImage);
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hSrcImage, KImageTypeOf());
    const KImage* src = ImageOf(hSrcImage);
    return KImageCreateWrapperForImageRectEx(hSrcImage, left, top, width, height, src->HorzResolution,
                                             src->VertResolution, phImage);
  });
}

// ---- Accessors ----------------------------------------------------------------------

#define K_IMAGE_FIELD_GETTER(function, type, expr)          \
  KResult function(HKImage hImage, type* pValue) {          \
    return Flat::Clear([&]() -> KResult {                   \
      K_CHECK_HANDLE(hImage, KImageTypeOf());               \
      K_CHECK_NOT_NULL(pValue);                             \
      const KImage* image = ImageOf(hImage);                \
      *pValue = (expr);                                     \
      return K_OK;                                          \
    });                                                     \
  }

K_IMAGE_FIELD_GETTER(KImageGetPixelFormat, KPixelFormat, image->PixelFormat)
K_IMAGE_FIELD_GETTER(KImageGetWidth, uint32_t, image->Width)
K_IMAGE_FIELD_GETTER(KImageGetHeight, uint32_t, image->Height)
K_IMAGE_FIELD_GETTER(KImageGetStride, uint32_t, image->Stride)
K_IMAGE_FIELD_GETTER(KImageGetHorzResolution, float, image->HorzResolution)
K_IMAGE_FIELD_GETTER(KImageGetVertResolution, float, image->VertResolution)
K_IMAGE_FIELD_GETTER(KImageGetPaletteLength, uint32_t, image->PaletteLength)
K_IMAGE_FIELD_GETTER(KImageGetPalette, void*, image->Palette)
K_IMAGE_FIELD_GETTER(KImageGetSize, size_t,
                     size_t(KPixelFormatGetPlaneCount(image->PixelFormat)) * image->Height * size_t(image->Stride))
K_IMAGE_FIELD_GETTER(KImageGetPlaneSize, size_t, size_t(image->Height) * image->Stride)

#undef K_IMAGE_FIELD_GETTER

KResult KImageGetPixels(HKImage hImage, void** pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    if (KPixelFormatGetPlaneCount(image->PixelFormat) > 1) return Flat::Fail(K_E_INVALID_OPERATION);
    *pValue = image->Planes[0];
    return K_OK;
  });
}

KResult KImageGetPlanes(HKImage hImage, void** arPlanes) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(arPlanes);
    const KImage* image = ImageOf(hImage);
    for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(image->PixelFormat); ++c) arPlanes[c] = image->Planes[c];
    return K_OK;
  });
}

KResult KImageGetMinValue(HKImage hImage, void* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    memcpy(pValue, image->MinValue, KPixelFormatGetValueSize(image->PixelFormat));
    return K_OK;
  });
}

KResult KImageGetMaxValue(HKImage hImage, void* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    memcpy(pValue, image->MaxValue, KPixelFormatGetValueSize(image->PixelFormat));
    return K_OK;
  });
}

}  // extern "C"
