/** @file
    Image objects: the KImage record and its subtypes, creation, accessors, per-pixel and
    palette access, conversions and copies, flips and rotation. An image handle is
    released with KObjectFree; its values and palette always belong to it, its planes
    when it owns its pixels. Every function but the type getters and KImageDispose
    clears the calling thread's last error first. Images have no lock: several threads
    may read one image while nobody changes it; changes and the release are serialised
    by the caller.

    Common results: the image check gives K_E_ARGUMENT_NULL for a NULL handle and
    K_E_ARGUMENT for a handle of another type; the coordinate check
    K_E_ARGUMENT_OUT_OF_RANGE for an x or y outside the image. The creation failures:
    K_E_ARGUMENT for an invalid format or a stride below the minimum row length,
    K_E_ARGUMENT_OUT_OF_RANGE for a zero width or height or a negative resolution,
    K_E_ARGUMENT_NULL for a NULL phImage, K_E_OUT_OF_MEMORY, and the failures of the
    value and palette functions (KPixelFormat.h, KPalette.h). Each argument check names
    its argument as the parameter of the record (pixelFormat, width, height, stride,
    horzResolution, phImage, ...). */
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

/** The handle of an image (KImageCreate); released with KObjectFree. */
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

/** The type record of images, for KObjectIsOfType; the three below derive from it, so
    every KImage function accepts them. Never NULL. */
const KType* KImageTypeOf(void);
/** The type record of kpfGrayscale images, chosen at creation by that exact format. */
const KType* KGrayscaleImageTypeOf(void);
/** The type record of kpfMonochrome images, chosen at creation by that exact format. */
const KType* KMonochromeImageTypeOf(void);
/** The type record of kpfRgb images, chosen at creation by that exact format. */
const KType* KRgbImageTypeOf(void);

/** The free function of the four image types, which KObjectFree calls: releases the
    values, the palette and the owned planes. Programs release images with KObjectFree. */
void KImageDispose(HKObject hImage);

/* ---- Creation ---------------------------------------------------------------------- */

/** Creates an image of width x height pixels with its own planes, whose pixels are
    uninitialised and whose bits past each row's last pixel (up to the stride) are zero, the
    format's default minimum and maximum and, for an indexed format, the default palette;
    stride 0 gives the default row length. The new *phImage is the caller's: release it
    with KObjectFree; on failure it is NULL. Results: K_OK, the creation failures above. */
KResult KImageCreate(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                     float horzResolution, float vertResolution, HKImage* phImage);
/** KImageCreate with the minimum and maximum values (NULL: the defaults) and the palette
    given; a paletteLength without pPalette reserves that many entries for the caller to
    fill. All are copied. */
KResult KImageCreateEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                       const void* pPalette, uint32_t paletteLength, uint32_t width, uint32_t height,
                       uint32_t stride, float horzResolution, float vertResolution, HKImage* phImage);
/** Creates an image over the caller's planes without copying them; with bOwnsPixels the
    image frees them (with KFree) when released, otherwise they must outlive it. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, the creation
    failures above, K_E_ARGUMENT for stride 0, a NULL plane or an indexed format without
    palette, K_E_ARGUMENT_NULL for a NULL arPlanes. */
KResult KImageCreateWrapperEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                              const void* pPalette, uint32_t paletteLength, uint32_t width,
                              uint32_t height, uint32_t stride, float horzResolution,
                              float vertResolution, void* const* arPlanes, KBool bOwnsPixels,
                              HKImage* phImage);
/** KImageCreateWrapperEx over one plane, without palette or values; a planar format of
    several channels gives K_E_ARGUMENT. */
KResult KImageCreateWrapper(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                            float horzResolution, float vertResolution, void* pPixels,
                            KBool bOwnsPixels, HKImage* phImage);
/** KImageCreateWrapperEx over the rectangle of the caller's planes that starts at (left,
    top); the planes stay the caller's and must outlive the image. Also K_E_ARGUMENT when
    left does not start on a byte of a format below 8 bits a pixel. */
KResult KImageCreateWrapperForRectEx(KPixelFormat pixelFormat, const void* pMinValue,
                                     const void* pMaxValue, const void* pPalette,
                                     uint32_t paletteLength, uint32_t width, uint32_t height,
                                     uint32_t stride, float horzResolution, float vertResolution,
                                     void* const* arPlanes, uint32_t left, uint32_t top,
                                     HKImage* phImage);
/** KImageCreateWrapperForRectEx over one plane, without palette or values. */
KResult KImageCreateWrapperForRect(KPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                   uint32_t stride, float horzResolution, float vertResolution,
                                   void* pPixels, uint32_t left, uint32_t top, HKImage* phImage);
/** Creates an image that shares the pixels of a rectangle of hSrcImage, which must stay
    alive and unreleased while the new image is used. The new *phImage is the caller's:
    release it with KObjectFree. Results: K_OK, the image check, K_E_ARGUMENT_OUT_OF_RANGE
    for a rectangle outside the source, the creation failures above. */
KResult KImageCreateWrapperForImageRectEx(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width,
                                          uint32_t height, float horzResolution, float vertResolution,
                                          HKImage* phImage);
/** KImageCreateWrapperForImageRectEx with the source's resolutions. */
KResult KImageCreateWrapperForImageRect(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width,
                                        uint32_t height, HKImage* phImage);

/* ---- Accessors --------------------------------------------------------------------- */

/** Sets *pValue to the image's pixel format. Results: K_OK, the image check,
    K_E_ARGUMENT_NULL. */
KResult KImageGetPixelFormat(HKImage hImage, KPixelFormat* pValue);
/** Sets *pValue to the width in pixels. Results: K_OK, the image check, K_E_ARGUMENT_NULL. */
KResult KImageGetWidth(HKImage hImage, uint32_t* pValue);
/** Sets *pValue to the height in pixels. Results: K_OK, the image check, K_E_ARGUMENT_NULL. */
KResult KImageGetHeight(HKImage hImage, uint32_t* pValue);
/** Sets *pValue to the bytes from one row to the next. Results: K_OK, the image check,
    K_E_ARGUMENT_NULL. */
KResult KImageGetStride(HKImage hImage, uint32_t* pValue);
/** Sets *pValue to the horizontal resolution in dots per inch. Results: K_OK, the image
    check, K_E_ARGUMENT_NULL. */
KResult KImageGetHorzResolution(HKImage hImage, float* pValue);
/** Sets *pValue to the vertical resolution in dots per inch. Results: K_OK, the image
    check, K_E_ARGUMENT_NULL. */
KResult KImageGetVertResolution(HKImage hImage, float* pValue);
/** Sets *pValue to the number of palette entries (0 without palette). Results: K_OK, the
    image check, K_E_ARGUMENT_NULL. */
KResult KImageGetPaletteLength(HKImage hImage, uint32_t* pValue);
/** Sets *pValue to the image's own palette (NULL without one), borrowed: valid while the
    image lives and its palette is not replaced. Results: K_OK, the image check,
    K_E_ARGUMENT_NULL. */
KResult KImageGetPalette(HKImage hImage, void** pValue);
/** Sets *pValue to the first plane's pixels, borrowed from the image. Results: K_OK, the
    image check, K_E_ARGUMENT_NULL, K_E_INVALID_OPERATION for a planar format of several
    channels (use KImageGetPlanes). */
KResult KImageGetPixels(HKImage hImage, void** pValue);
/** Copies the plane pointers (one per plane, borrowed from the image) into arPlanes,
    which holds K_IMAGE_MAX_PLANES. Results: K_OK, the image check, K_E_ARGUMENT_NULL. */
KResult KImageGetPlanes(HKImage hImage, void** arPlanes);
/** Sets *pValue to the bytes of all planes: planes x height x stride. Results: K_OK, the
    image check, K_E_ARGUMENT_NULL. */
KResult KImageGetSize(HKImage hImage, size_t* pValue);
/** Sets *pValue to the bytes of one plane: height x stride. Results: K_OK, the image
    check, K_E_ARGUMENT_NULL. */
KResult KImageGetPlaneSize(HKImage hImage, size_t* pValue);
/** Copies the minimum pixel value (KPixelFormatGetValueSize bytes) into the caller's
    pValue. Results: K_OK, the image check, K_E_ARGUMENT_NULL. */
KResult KImageGetMinValue(HKImage hImage, void* pValue);
/** Copies the maximum pixel value into the caller's pValue, as KImageGetMinValue. */
KResult KImageGetMaxValue(HKImage hImage, void* pValue);

/* ---- Per-pixel access -------------------------------------------------------------- */

/** Stores value at (x, y) of a kpfGrayscale image. Results: K_OK, the image check (any
    other type: K_E_ARGUMENT), the coordinate check above. */
KResult KGrayscaleImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, uint8_t value);
/** Sets *pValue to the value at (x, y) of a kpfGrayscale image. Results: K_OK, the image
    check, the coordinate check above, K_E_ARGUMENT_NULL. */
KResult KGrayscaleImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, uint8_t* pValue);
/** Sets *pValue to the minimum value of a kpfGrayscale image. Results: K_OK, the image
    check, K_E_ARGUMENT_NULL. */
KResult KGrayscaleImageGetMinValue(HKImage hImage, uint8_t* pValue);
/** Sets *pValue to the maximum value of a kpfGrayscale image. Results: K_OK, the image
    check, K_E_ARGUMENT_NULL. */
KResult KGrayscaleImageGetMaxValue(HKImage hImage, uint8_t* pValue);
/** Sets the pixel at (x, y) of a kpfMonochrome image: a non-zero bValue stores the bit 0
    (the format's dark end). Results: K_OK, the image check, the coordinate check above. */
KResult KMonochromeImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, KBool bValue);
/** Sets *pValue to the value the setter was given for (x, y) (1 for a stored 0 bit), so a
    set pixel reads back. Results: K_OK, the image check, the coordinate check above,
    K_E_ARGUMENT_NULL. */
KResult KMonochromeImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, uint32_t* pValue);
/** Sets *pValue to whether the minimum value of a kpfMonochrome image is non-zero.
    Results: K_OK, the image check, K_E_ARGUMENT_NULL. */
KResult KMonochromeImageGetMinValue(HKImage hImage, KBool* pValue);
/** Sets *pValue to whether the maximum value of a kpfMonochrome image is non-zero.
    Results: K_OK, the image check, K_E_ARGUMENT_NULL. */
KResult KMonochromeImageGetMaxValue(HKImage hImage, KBool* pValue);
/** Stores *pValue at (x, y) of a kpfRgb image. Results: K_OK, the image check, the
    coordinate check above, K_E_ARGUMENT_NULL. */
KResult KRgbImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, const KRgb* pValue);
/** Sets *pValue to the colour at (x, y) of a kpfRgb image. Results: K_OK, the image
    check, the coordinate check above, K_E_ARGUMENT_NULL. */
KResult KRgbImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, KRgb* pValue);
/** Sets *pValue to the minimum colour of a kpfRgb image. Results: K_OK, the image check,
    K_E_ARGUMENT_NULL. */
KResult KRgbImageGetMinValue(HKImage hImage, KRgb* pValue);
/** Sets *pValue to the maximum colour of a kpfRgb image. Results: K_OK, the image check,
    K_E_ARGUMENT_NULL. */
KResult KRgbImageGetMaxValue(HKImage hImage, KRgb* pValue);
/** Stores the palette index at (x, y) of an indexed image. Results: K_OK, the image
    check, K_E_INVALID_OPERATION for an image without palette, the coordinate check
    above, K_E_ARGUMENT_OUT_OF_RANGE for an index not below the palette length. */
KResult KImageSetPixelIndex(HKImage hImage, uint32_t x, uint32_t y, uint32_t index);
/** Sets *pIndex to the palette index at (x, y) of an indexed image. Results: K_OK, the
    image check, K_E_INVALID_OPERATION for an image without palette, K_E_ARGUMENT_NULL,
    the coordinate check above. */
KResult KImageGetPixelIndex(HKImage hImage, uint32_t x, uint32_t y, uint32_t* pIndex);
/** Stores the pixel value *pValue (one value of the format's entry format) at (x, y), of
    any format; for an indexed image the nearest palette entry's index is stored.
    Results: K_OK, the image check, the coordinate check above, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for a sub-byte sample out of range. */
KResult KImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, const void* pValue);
/** Copies the pixel value at (x, y) (for an indexed image its palette entry) into the
    caller's pValue. Results: K_OK, the image check, the coordinate check above,
    K_E_ARGUMENT_NULL. */
KResult KImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, void* pValue);

/* ---- Palette access ---------------------------------------------------------------- */

/** Copies the whole palette into the caller's pPalette (KPixelFormatGetPaletteSize bytes).
    Results: K_OK, the image check, K_E_ARGUMENT_NULL, K_E_INVALID_OPERATION for an image
    without palette. */
KResult KImageCopyPalette(HKImage hImage, void* pPalette);
/** Replaces the palette with a copy of paletteLength entries at pPalette. Results: K_OK,
    the image check, K_E_ARGUMENT_NULL, K_E_INVALID_OPERATION for an image without
    palette, K_E_ARGUMENT_OUT_OF_RANGE for a length of 0 or beyond the index range,
    K_E_OUT_OF_MEMORY. */
KResult KImageSetPalette(HKImage hImage, const void* pPalette, uint32_t paletteLength);
/** Copies the value *pValue into palette entry index. Results: K_OK, the image check,
    K_E_ARGUMENT_NULL, K_E_INVALID_OPERATION for an image without palette,
    K_E_ARGUMENT_OUT_OF_RANGE for an index not below the palette length. */
KResult KImageSetPaletteEntry(HKImage hImage, uint32_t index, const void* pValue);
/** Copies palette entry index into the caller's pValue; results as for
    KImageSetPaletteEntry. */
KResult KImageGetPaletteEntry(HKImage hImage, uint32_t index, void* pValue);

/* ---- Conversion and copies --------------------------------------------------------- */

/** Converts a rectangle of the image into the caller's planes (of dstPixelFormat, with
    its range and palette) at (dstLeft, dstTop). Results: K_OK, the image check,
    K_E_ARGUMENT_OUT_OF_RANGE for a rectangle outside the image, the pixel converter's
    failures (KPixelConverterCreate). */
KResult KImageCopyRectToData(HKImage hImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                             KPixelFormat dstPixelFormat, const void* pDstMinValue,
                             const void* pDstMaxValue, const void* pDstPalette,
                             uint32_t dstPaletteLength, uint32_t dstStride, void* const* arDstPlanes,
                             uint32_t dstLeft, uint32_t dstTop, KBool bMatchPaletteColors);
/** Converts the whole image into the caller's planes of dstPixelFormat (default range,
    no palette). Results as for KImageCopyRectToData. */
KResult KImageCopyToData(HKImage hImage, KPixelFormat dstPixelFormat, uint32_t dstStride,
                         void* const* arDstPlanes);
/** Converts width x height pixels between two sets of the caller's planes (default
    ranges, no palettes). Results: K_OK, the pixel converter's failures. */
KResult KImageConvertData(KPixelFormat dstPixelFormat, uint32_t dstStride, void* const* arDstPlanes,
                          KPixelFormat srcPixelFormat, uint32_t srcStride, const void* const* arSrcPlanes,
                          uint32_t width, uint32_t height);
/** Converts a rectangle of hSrcImage into hDstImage at (dstLeft, dstTop), in the
    destination's format. Results: K_OK, the image checks, K_E_ARGUMENT_OUT_OF_RANGE for
    a rectangle outside either image, the pixel converter's failures. */
KResult KImageCopyRect(HKImage hSrcImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                       HKImage hDstImage, uint32_t dstLeft, uint32_t dstTop);

/** Creates a new image of pixelFormat (with the values and palette given; NULL: the
    defaults, or a palette derived from the source's) holding a converted copy of a
    rectangle of hSrcImage. The new *phImage is the caller's: release it with KObjectFree.
    Results: K_OK, the image check, K_E_ARGUMENT_OUT_OF_RANGE for a rectangle outside the
    source, the creation failures above, the pixel converter's failures. */
KResult KImageCreateFromImageRectEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                    const void* pPalette, uint32_t paletteLength, uint32_t stride,
                                    float horzResolution, float vertResolution, HKImage hSrcImage,
                                    uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                                    HKImage* phImage);
/** KImageCreateFromImageRectEx without values or palette given. */
KResult KImageCreateFromImageRectWithResolution(KPixelFormat pixelFormat, uint32_t stride,
                                                float horzResolution, float vertResolution,
                                                HKImage hSrcImage, uint32_t left, uint32_t top,
                                                uint32_t width, uint32_t height, HKImage* phImage);
/** KImageCreateFromImageRectWithResolution with the source's resolutions. */
KResult KImageCreateFromImageRect(KPixelFormat pixelFormat, uint32_t stride, HKImage hSrcImage,
                                  uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                                  HKImage* phImage);
/** Copies a rectangle of the image into a new image of the same format, values and
    resolutions (default stride). The new *phImage is the caller's: release it with
    KObjectFree. Results as for KImageCreateFromImageRectEx. */
KResult KImageCloneRect(HKImage hImage, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                        HKImage* phImage);
/** KImageCreateFromImageRectEx over the whole source. */
KResult KImageCreateFromImageEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                const void* pPalette, uint32_t paletteLength, uint32_t stride,
                                float horzResolution, float vertResolution, HKImage hSrcImage,
                                HKImage* phImage);
/** KImageCreateFromImageEx without values or palette given. */
KResult KImageCreateFromImageWithResolution(KPixelFormat pixelFormat, uint32_t stride, float horzResolution,
                                            float vertResolution, HKImage hSrcImage, HKImage* phImage);
/** KImageCreateFromImageWithResolution with the source's resolutions. */
KResult KImageCreateFromImage(KPixelFormat pixelFormat, uint32_t stride, HKImage hSrcImage,
                              HKImage* phImage);
/** Copies the image into a new one of the same format, values, palette, stride and
    resolutions. The new *phImage is the caller's: release it with KObjectFree. Results
    as for KImageCreateFromImageEx. */
KResult KImageClone(HKImage hImage, HKImage* phImage);
/** Creates a new image of pixelFormat from the caller's planes of srcPixelFormat,
    converted (default ranges, no palettes). The new *phImage is the caller's: release it
    with KObjectFree. Results: K_OK, the creation failures above, the pixel converter's
    failures. */
KResult KImageCreateFromConvertedData(KPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                      uint32_t stride, float horzResolution, float vertResolution,
                                      KPixelFormat srcPixelFormat, uint32_t srcStride,
                                      const void* const* arSrcPlanes, HKImage* phImage);

/** Creates a new image (as KImageCreateEx) and copies the pixels of the caller's planes
    (srcStride bytes a row) into it; the planes stay the caller's. The new *phImage is the
    caller's: release it with KObjectFree. Results: K_OK, the creation failures above,
    K_E_ARGUMENT_NULL. */
KResult KImageCreateFromDataEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                               const void* pPalette, uint32_t paletteLength, uint32_t width,
                               uint32_t height, uint32_t stride, float horzResolution,
                               float vertResolution, uint32_t srcStride, const void* const* arSrcPlanes,
                               HKImage* phImage);
/** KImageCreateFromDataEx copying the rectangle that starts at (left, top) of the
    caller's planes. */
KResult KImageCreateFromDataRectEx(KPixelFormat pixelFormat, const void* pMinValue, const void* pMaxValue,
                                   const void* pPalette, uint32_t paletteLength, uint32_t width,
                                   uint32_t height, uint32_t stride, float horzResolution,
                                   float vertResolution, uint32_t srcStride,
                                   const void* const* arSrcPlanes, uint32_t left, uint32_t top,
                                   HKImage* phImage);
/** KImageCreateFromDataEx from one plane, without values or palette: the frame
    constructor of the video library and the camera drivers. A planar format of several
    channels gives K_E_ARGUMENT. */
KResult KImageCreateFromData(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                             float horzResolution, float vertResolution, uint32_t srcStride,
                             const void* pSrcPixels, HKImage* phImage);
/** KImageCreateFromData copying the rectangle that starts at (left, top) of the plane. */
KResult KImageCreateFromDataRect(KPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t stride,
                                 float horzResolution, float vertResolution, uint32_t srcStride,
                                 const void* pSrcPixels, uint32_t left, uint32_t top, HKImage* phImage);

/** The frame constructor as the video library and the drivers receive it. */
typedef KResult (*KImageCreateFromDataProc)(KPixelFormat pixelFormat, uint32_t width, uint32_t height,
                                            uint32_t stride, float horzResolution, float vertResolution,
                                            uint32_t srcStride, const void* pSrcPixels,
                                            HKImage* phImage);

/** Makes the palette an image of pixelFormat would receive when made from a source
    described by the src arguments (KPixelFormatCreatePalette without a given palette).
    The new *ppPalette is the caller's: release it with KFree. Results: K_OK,
    K_E_ARGUMENT_NULL, the failures of KPixelFormatCreatePalette. */
KResult KImageCreatePaletteForFormatEx(KPixelFormat pixelFormat, const void* pMinValue,
                                       const void* pMaxValue, KPixelFormat srcPixelFormat,
                                       const void* pSrcMinValue, const void* pSrcMaxValue,
                                       const void* pSrcPalette, uint32_t srcPaletteLength,
                                       void** ppPalette, uint32_t* pPaletteLength, KBool* pbPaletteGiven);
/** KImageCreatePaletteForFormatEx with the image as the source; also the image check. */
KResult KImageCreatePaletteForFormat(HKImage hImage, KPixelFormat pixelFormat, const void* pMinValue,
                                     const void* pMaxValue, void** ppPalette, uint32_t* pPaletteLength,
                                     KBool* pbPaletteGiven);

/** Creates a converter from the image's rows into the caller's planes; convert once per
    row with KPixelConverterConvert. The new *ppConverter is the caller's: release it with
    KPixelConverterFree, before the image. Results: K_OK, the image check, the failures
    of KPixelConverterCreate. */
KResult KImageCreatePixelConverter(HKImage hImage, KPixelFormat dstPixelFormat, const void* pDstMinValue,
                                   const void* pDstMaxValue, const void* pDstPalette,
                                   uint32_t dstPaletteLength, void* const* arDstPlanes, int64_t dstStride,
                                   KBool bMatchPaletteColors, struct KPixelConverter** ppConverter);

/** Creates an image of pixelFormat over the source's pixels: shared when bRequireShared
    or bAllowShared is set and the layouts allow it (the source must then outlive the new
    image), otherwise a converted copy, which bRequireShared refuses. The new *phImage is
    the caller's: release it with KObjectFree. Results: K_OK, the image check,
    K_E_ARGUMENT for an invalid format or a refused copy, the creation failures above. */
KResult KImageCreateReinterpreted(HKImage hSrcImage, KPixelFormat pixelFormat, const void* pMinValue,
                                  const void* pMaxValue, KBool bRequireShared, KBool bAllowShared,
                                  HKImage* phImage);
/** KImageCreateReinterpreted of a gray image of 1, 2, 4 or 8 bits as the indexed format of
    the same width; any other source gives K_E_ARGUMENT. */
KResult KImageCreateIndexedFromGrayscale(HKImage hSrcImage, const void* pMinValue, const void* pMaxValue,
                                         HKImage* phImage);

/* ---- Flips and rotation ------------------------------------------------------------ */

#define K_IMAGE_ROTATE_FLIP_HORIZONTALLY 4
#define K_IMAGE_ROTATE_FLIP_VERTICALLY 8

/** Mirrors the image's pixels left to right, in place. Results: K_OK, the image check. */
KResult KImageFlipHorizontally(HKImage hImage);
/** Mirrors the image's rows top to bottom, in place. Results: K_OK, the image check. */
KResult KImageFlipVertically(HKImage hImage);
/** Both flips (a half turn), in place. Results: K_OK, the image check. */
KResult KImageFlipBoth(HKImage hImage);
/** Creates a new image turned (flags mod 4) quarter turns clockwise, then flipped by the
    K_IMAGE_ROTATE_FLIP_* bits. The new *phImage is the caller's: release it with
    KObjectFree. Results: K_OK, the image check, K_E_ARGUMENT for flags beyond the four
    bits, K_E_ARGUMENT_NULL, the creation failures above. */
KResult KImageRotate(HKImage hImage, uint32_t flags, HKImage* phImage);

K_EXTERN_C_END

#endif /* KIMAGE_H */
