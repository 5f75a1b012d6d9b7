/* Image objects: the KImage record and its subtypes, creation, accessors, per-pixel and
   palette access, conversions and copies, flips and rotation. */
#ifndef KIMAGE_H
#define KIMAGE_H

#include "KObject.h"
#include "KPixelFormat.h"

K_EXTERN_C_BEGIN

#define K_IMAGE_MAX_PLANES 16

/* The record behind every image handle (KImage, KGrayscaleImage, KMonochromeImage and
   KRgbImage share it). Format modules and the engine may read the fields directly;
   changing them is reserved to the image library. */
typedef struct KImage {
  KObjectHeader Header;
  KPixelFormat PixelFormat;
  void* MinValue;          /* one colour value, owned */
  void* MaxValue;          /* one colour value, owned */
  void* Palette;           /* PaletteLength colour values, owned; NULL without palette */
  uint32_t PaletteLength;
  uint32_t Width;
  uint32_t Height;
  uint32_t Stride;         /* bytes from one row to the next, in every plane */
  float HorzResolution;    /* dots per inch */
  float VertResolution;
  void* Planes[K_IMAGE_MAX_PLANES];
  KBool OwnsPixels;
} KImage;

typedef HKObject HKImage;

/* A row converter made by KImageCreatePixelConverter; declared here so that C callers
   and the converter's own header name one type. */
struct KPixelConverter;

/* The three channel bytes of one kpfRgb pixel, in the format's channel order. */
typedef struct KRgb {
  uint8_t Red;
  uint8_t Green;
  uint8_t Blue;
} KRgb;

const KType* KImageTypeOf(void);
const KType* KGrayscaleImageTypeOf(void);
const KType* KMonochromeImageTypeOf(void);
const KType* KRgbImageTypeOf(void);

/* The free function of the four image types (release images with KObjectFree). */
void KImageDispose(HKObject hImage);

/* ---- Creation ---------------------------------------------------------------------- */

KResult KImageCreate(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                     float horzResolution, float vertResolution, HKImage* phImage);
KResult KImageCreateEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                       const void* pPalette, uint32_t paletteLength, uint32_t width, uint32_t height,
                       uint32_t stride, float horzResolution, float vertResolution, HKImage* phImage);
KResult KImageCreateWrapperEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                              const void* pPalette, uint32_t paletteLength, uint32_t width,
                              uint32_t height, uint32_t stride, float horzResolution,
                              float vertResolution, void* const* arPlanes, KBool bOwnsPixels,
                              HKImage* phImage);
KResult KImageCreateWrapper(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                            float horzResolution, float vertResolution, void* pPixels,
                            KBool bOwnsPixels, HKImage* phImage);
KResult KImageCreateWrapperForRectEx(KPixelFormat pixelFormat, const void* pMinValue,
                                     const void* pMaxValue, const void* pPalette,
                                     uint32_t paletteLength, uint32_t width, uint32_t height,
                                     uint32_t stride, float horzResolution, float vertResolution,
                                     void* const* arPlanes, uint32_t left, uint32_t top,
                                     HKImage* phImage);
KResult KImageCreateWrapperForRect(KPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                   uint32_t stride, float horzResolution, float vertResolution,
                                   void* pPixels, uint32_t left, uint32_t top, HKImage* phImage);
KResult KImageCreateWrapperForImageRectEx(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width,
                                          uint32_t height, float horzResolution, float vertResolution,
                                          HKImage* phImage);
KResult KImageCreateWrapperForImageRect(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width,
                                        uint32_t height, HKImage* phImage);

/* ---- Accessors --------------------------------------------------------------------- */

KResult KImageGetPixelFormat(HKImage hImage, KPixelFormat* pValue);
KResult KImageGetWidth(HKImage hImage, uint32_t* pValue);
KResult KImageGetHeight(HKImage hImage, uint32_t* pValue);
KResult KImageGetStride(HKImage hImage, uint32_t* pValue);
KResult KImageGetHorzResolution(HKImage hImage, float* pValue);
KResult KImageGetVertResolution(HKImage hImage, float* pValue);
KResult KImageGetPaletteLength(HKImage hImage, uint32_t* pValue);
KResult KImageGetPalette(HKImage hImage, void** pValue);
KResult KImageGetPixels(HKImage hImage, void** pValue);
KResult KImageGetPlanes(HKImage hImage, void** arPlanes);
KResult KImageGetSize(HKImage hImage, size_t* pValue);
KResult KImageGetPlaneSize(HKImage hImage, size_t* pValue);
KResult KImageGetMinValue(HKImage hImage, void* pValue);
KResult KImageGetMaxValue(HKImage hImage, void* pValue);

/* ---- Per-pixel access -------------------------------------------------------------- */

KResult KGrayscaleImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, uint8_t value);
KResult KGrayscaleImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, uint8_t* pValue);
KResult KGrayscaleImageGetMinValue(HKImage hImage, uint8_t* pValue);
KResult KGrayscaleImageGetMaxValue(HKImage hImage, uint8_t* pValue);
/* A non-zero bValue stores the bit 0 (the format's dark end); the getter reports the
   value the setter was given (1 for a stored 0 bit), so a set pixel reads back. */
KResult KMonochromeImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, KBool bValue);
KResult KMonochromeImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, uint32_t* pValue);
KResult KMonochromeImageGetMinValue(HKImage hImage, KBool* pValue);
KResult KMonochromeImageGetMaxValue(HKImage hImage, KBool* pValue);
KResult KRgbImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, const KRgb* pValue);
KResult KRgbImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, KRgb* pValue);
KResult KRgbImageGetMinValue(HKImage hImage, KRgb* pValue);
KResult KRgbImageGetMaxValue(HKImage hImage, KRgb* pValue);
KResult KImageSetPixelIndex(HKImage hImage, uint32_t x, uint32_t y, uint32_t index);
KResult KImageGetPixelIndex(HKImage hImage, uint32_t x, uint32_t y, uint32_t* pIndex);
KResult KImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, const void* pValue);
KResult KImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, void* pValue);

/* ---- Palette access ---------------------------------------------------------------- */

KResult KImageCopyPalette(HKImage hImage, void* pPalette);
KResult KImageSetPalette(HKImage hImage, const void* pPalette, uint32_t paletteLength);
KResult KImageSetPaletteEntry(HKImage hImage, uint32_t index, const void* pValue);
KResult KImageGetPaletteEntry(HKImage hImage, uint32_t index, void* pValue);

/* ---- Conversion and copies --------------------------------------------------------- */

KResult KImageCopyRectToData(HKImage hImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                             KPixelFormat dstPixelFormat, const void* pDstMinValue,
                             const void* pDstMaxValue, const void* pDstPalette,
                             uint32_t dstPaletteLength, uint32_t dstStride, void* const* arDstPlanes,
                             uint32_t dstLeft, uint32_t dstTop, KBool bMatchPaletteColors);
KResult KImageCopyToData(HKImage hImage, KPixelFormat dstPixelFormat, uint32_t dstStride,
                         void* const* arDstPlanes);
KResult KImageConvertData(KPixelFormat dstPixelFormat, uint32_t dstStride, void* const* arDstPlanes,
                          KPixelFormat srcPixelFormat, uint32_t srcStride, const void* const* arSrcPlanes,
                          uint32_t width, uint32_t height);
KResult KImageCopyRect(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                       HKImage hDstImage, uint32_t dstLeft, uint32_t dstTop);

KResult KImageCreateFromImageRectEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                    const void* pPalette, uint32_t paletteLength, uint32_t stride,
                                    float horzResolution, float vertResolution, HKImage hSrcImage,
                                    uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                                    HKImage* phImage);
KResult KImageCreateFromImageRectWithResolution(KPixelFormat pixelFormat, uint32_t stride,
                                                float horzResolution, float vertResolution,
                                                HKImage hSrcImage, uint32_t left, uint32_t top,
                                                uint32_t width, uint32_t height, HKImage* phImage);
KResult KImageCreateFromImageRect(KPixelFormat pixelFormat, uint32_t stride, HKImage hSrcImage,
                                  uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                                  HKImage* phImage);
KResult KImageCloneRect(HKImage hImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                        HKImage* phImage);
KResult KImageCreateFromImageEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                const void* pPalette, uint32_t paletteLength, uint32_t stride,
                                float horzResolution, float vertResolution, HKImage hSrcImage,
                                HKImage* phImage);
KResult KImageCreateFromImageWithResolution(KPixelFormat pixelFormat, uint32_t stride, float horzResolution,
                                            float vertResolution, HKImage hSrcImage, HKImage* phImage);
KResult KImageCreateFromImage(KPixelFormat pixelFormat, uint32_t stride, HKImage hSrcImage,
                              HKImage* phImage);
KResult KImageClone(HKImage hImage, HKImage* phImage);
KResult KImageCreateFromConvertedData(KPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                      uint32_t stride, float horzResolution, float vertResolution,
                                      KPixelFormat srcPixelFormat, uint32_t srcStride,
                                      const void* const* arSrcPlanes, HKImage* phImage);

/* Creation from copied pixel data. KImageCreateFromData is the frame constructor of the
   video library and the camera drivers. */
KResult KImageCreateFromDataEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                               const void* pPalette, uint32_t paletteLength, uint32_t width,
                               uint32_t height, uint32_t stride, float horzResolution,
                               float vertResolution, uint32_t srcStride, const void* const* arSrcPlanes,
                               HKImage* phImage);
KResult KImageCreateFromDataRectEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                   const void* pPalette, uint32_t paletteLength, uint32_t width,
                                   uint32_t height, uint32_t stride, float horzResolution,
                                   float vertResolution, uint32_t srcStride,
                                   const void* const* arSrcPlanes, uint32_t left, uint32_t top,
                                   HKImage* phImage);
KResult KImageCreateFromData(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                             float horzResolution, float vertResolution, uint32_t srcStride,
                             const void* pSrcPixels, HKImage* phImage);
KResult KImageCreateFromDataRect(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                                 float horzResolution, float vertResolution, uint32_t srcStride,
                                 const void* pSrcPixels, uint32_t left, uint32_t top, HKImage* phImage);

/* The frame constructor as the video library and the drivers receive it. */
typedef KResult (*KImageCreateFromDataProc)(KPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                            uint32_t stride, float horzResolution, float vertResolution,
                                            uint32_t srcStride, const void* pSrcPixels,
                                            HKImage* phImage);

KResult KImageCreatePaletteForFormatEx(KPixelFormat pixelFormat, const void* pMinValue,
                                       const void* pMaxValue, KPixelFormat srcPixelFormat,
                                       const void* pSrcMinValue, const void* pSrcMaxValue,
                                       const void* pSrcPalette, uint32_t srcPaletteLength,
                                       void** ppPalette, uint32_t* pPaletteLength, KBool* pbPaletteGiven);
KResult KImageCreatePaletteForFormat(HKImage hImage, KPixelFormat pixelFormat, const void* pMinValue,
                                     const void* pMaxValue, void** ppPalette, uint32_t* pPaletteLength,
                                     KBool* pbPaletteGiven);

/* A converter from the image's rows into the caller's planes; convert once per row with
   KPixelConverterConvert and release with KPixelConverterFree. */
KResult KImageCreatePixelConverter(HKImage hImage, KPixelFormat dstPixelFormat, const void* pDstMinValue,
                                   const void* pDstMaxValue, const void* pDstPalette,
                                   uint32_t dstPaletteLength, void* const* arDstPlanes, int64_t dstStride,
                                   KBool bMatchPaletteColors, struct KPixelConverter** ppConverter);

/* Views of an image's pixels under another format; the source must outlive the view. */
KResult KImageCreateReinterpreted(HKImage hSrcImage, KPixelFormat pixelFormat, const void* pMinValue,
                                  const void* pMaxValue, KBool bRequireShared, KBool bAllowShared,
                                  HKImage* phImage);
KResult KImageCreateIndexedFromGrayscale(HKImage hSrcImage, const void* pMinValue, const void* pMaxValue,
                                         HKImage* phImage);

/* ---- Flips and rotation ------------------------------------------------------------ */

#define K_IMAGE_ROTATE_FLIP_HORIZONTALLY 4
#define K_IMAGE_ROTATE_FLIP_VERTICALLY 8

KResult KImageFlipHorizontally(HKImage hImage);
KResult KImageFlipVertically(HKImage hImage);
KResult KImageFlipBoth(HKImage hImage);
/* (flags mod 4) quarter turns clockwise, then the flips of bits 2 and 3. */
KResult KImageRotate(HKImage hImage, uint32_t flags, HKImage* phImage);

K_EXTERN_C_END

#endif /* KIMAGE_H */
