/** @file
    The pixel conversion engine: rows of one pixel format (with its value range and
    palette) into rows of another, and the normalisation of samples to and from doubles
    that its general path is built on. Every function but KPixelConverterFree clears the
    calling thread's last error first. A converter is used by one thread at a time; the
    tables behind it are read-only. */
#ifndef KPIXELCONVERTER_H
#define KPIXELCONVERTER_H

#include "KPixelFormat.h"

K_EXTERN_C_BEGIN

/* A fixed row function: one pointer per destination channel and the distance in samples
   between pixels of a channel, the destination palette, the same for the source, and the
   number of pixels. The result is not used. */
typedef KResult (*KPixelRowConvertProc)(void* const* arDstSamples, int32_t dstStep, const void* pDstPalette,
                                        uint32_t dstPaletteLength, const void* const* arSrcSamples,
                                        int32_t srcStep, const void* pSrcPalette, uint32_t srcPaletteLength,
                                        uint32_t count);

#define K_PIXEL_CONVERTER_MAX_PLANES 16

/* The converter record (named pData in the engine's messages). Created zero-filled by
   KPixelConverterCreate; everything marked owned is released by KPixelConverterFree. */
typedef struct KPixelConverter {
  uint32_t DstColorSpace;
  uint32_t DstAlphaKind;
  uint32_t DstChannelCount;
  uint32_t DstSampleType;
  uint32_t DstBitsPerChannel;
  uint32_t DstIndexBits;
  KBool DstIsPlanar;
  KBool DstHasPalette;
  uint32_t DstPlaneCount;
  uint32_t DstRowSize;             /* bytes of one row in one plane */
  uint32_t DstSampleSize;
  void* DstMinValue;               /* owned */
  void* DstMaxValue;               /* owned */
  const void* DstPalette;          /* borrowed */
  double* DstPaletteGray;          /* owned, only when DstPaletteExpanded */
  double* DstPaletteRed;
  double* DstPaletteGreen;
  double* DstPaletteBlue;
  double* DstPaletteAlpha;
  uint32_t DstPaletteLength;
  void* DstPlanes[K_PIXEL_CONVERTER_MAX_PLANES];
  int64_t DstStride;               /* 0 keeps the pointers in place; negative walks upwards */

  uint32_t SrcColorSpace;
  uint32_t SrcAlphaKind;
  uint32_t SrcChannelCount;
  uint32_t SrcSampleType;
  uint32_t SrcBitsPerChannel;
  uint32_t SrcIndexBits;
  KBool SrcIsPlanar;
  KBool SrcHasPalette;
  uint32_t SrcPlaneCount;
  uint32_t SrcRowSize;
  uint32_t SrcSampleSize;
  void* SrcMinValue;
  void* SrcMaxValue;
  const void* SrcPalette;
  double* SrcPaletteGray;
  double* SrcPaletteRed;
  double* SrcPaletteGreen;
  double* SrcPaletteBlue;
  double* SrcPaletteAlpha;
  uint32_t SrcPaletteLength;
  const void* SrcPlanes[K_PIXEL_CONVERTER_MAX_PLANES];
  int64_t SrcStride;

  uint32_t* IndexRow;              /* owned, when either side has a palette */
  double* GrayRow;                 /* owned: the normalised row of the general path */
  double* RedRow;
  double* GreenRow;
  double* BlueRow;
  double* AlphaRow;
  uint32_t Count;
  KBool IsDirectCopy;
  KPixelRowConvertProc RowProc;
  KBool SrcPaletteExpanded;
  KBool DstPaletteExpanded;

  /* Whether each range is its format's default (decided once at creation). */
  KBool DstIsDefaultMinValue;
  KBool DstIsDefaultMaxValue;
  KBool SrcIsDefaultMinValue;
  KBool SrcIsDefaultMaxValue;
  KPixelFormat DstPixelFormat;
  KPixelFormat SrcPixelFormat;
} KPixelConverter;

/** Creates a converter for rows of count pixels. Minimum and maximum pointers may be NULL
   (the formats' defaults); palettes matter only for indexed formats; arDstPlanes and
   arSrcPlanes hold one row pointer per plane; strides are signed byte counts, 0 or at
   least the row size in either direction. bMatchPaletteColors: map colours to the nearest
   destination palette entry instead of carrying indices and gray levels over. The new
   *ppConverter is the caller's: release it with KPixelConverterFree. Results: K_OK,
   K_E_ARGUMENT_NULL, K_E_ARGUMENT for an invalid format, a NULL plane pointer or a
   stride shorter than the row, K_E_ARGUMENT_OUT_OF_RANGE for a palette length outside
   the index range, K_E_NOT_SUPPORTED or K_E_NOT_IMPLEMENTED for formats the engine
   cannot convert between, K_E_OUT_OF_MEMORY. */
KResult KPixelConverterCreate(KPixelFormat dstPixelFormat, const void* pDstMinValue, const void* pDstMaxValue,
                              const void* pDstPalette, uint32_t dstPaletteLength, void* const* arDstPlanes,
                              int64_t dstStride, KPixelFormat srcPixelFormat, const void* pSrcMinValue,
                              const void* pSrcMaxValue, const void* pSrcPalette, uint32_t srcPaletteLength,
                              const void* const* arSrcPlanes, int64_t srcStride, uint32_t count,
                              KBool bMatchPaletteColors, KPixelConverter** ppConverter);
/** Converts one row, then moves every plane pointer of both sides on by its stride.
    A failed call leaves the pointers in place. Results: K_OK, K_E_ARGUMENT_NULL, the
    conversion's failures. */
KResult KPixelConverterConvert(KPixelConverter* pConverter);
/** Releases the converter and everything it owns; NULL is ignored. */
void KPixelConverterFree(KPixelConverter* pConverter);
/** Converts one row in one call: KPixelConverterCreate with both strides 0,
    KPixelConverterConvert and KPixelConverterFree. Results as for those. */
KResult KPixelConvert(KPixelFormat dstPixelFormat, const void* pDstMinValue, const void* pDstMaxValue,
                      const void* pDstPalette, uint32_t dstPaletteLength, void* const* arDstPlanes,
                      KPixelFormat srcPixelFormat, const void* pSrcMinValue, const void* pSrcMaxValue,
                      const void* pSrcPalette, uint32_t srcPaletteLength, const void* const* arSrcPlanes,
                      uint32_t count, KBool bMatchPaletteColors);

/** Reads count pixels of a gray or RGB format into five rows of doubles normalised to
   [0, 1] between the channel's minimum and maximum. arSamples: one pointer per channel;
   step: samples from one pixel to the next within a channel. Gray rows of RGB sources hold
   the luma (299 R + 587 G + 114 B) / 1000. dstAlphaKind: the alpha kind the rows will be
   packed into (colours premultiplied or divided to suit it), or -1 for no alpha change.
   The rows are the caller's, count doubles each. Results: K_OK, K_E_ARGUMENT_NULL,
   K_E_NOT_SUPPORTED or K_E_NOT_IMPLEMENTED for a colour space or sample kind it does
   not read. */
KResult KPixelUnpackRow(const void* const* arSamples, int32_t step, uint32_t colorSpace, uint32_t alphaKind,
                        uint32_t sampleType, uint32_t bitsPerChannel, const void* pMinValue, const void* pMaxValue,
                        uint32_t count, double* grayRow, double* redRow, double* greenRow, double* blueRow,
                        double* alphaRow, int32_t dstAlphaKind);
/** The inverse of KPixelUnpackRow for one channel: writes count samples of channel
    number channel (its range is that element of the minimum and maximum values) from
    row. Integer results outside the sample type saturate. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_ARGUMENT for a channel number the format cannot have,
    K_E_NOT_IMPLEMENTED for a sample kind it does not write. */
KResult KPixelPackRow(void* pSamples, int32_t step, uint32_t sampleType, uint32_t bitsPerChannel,
                      const void* pMinValue, const void* pMaxValue, uint32_t channel, const double* row,
                      uint32_t count);

K_EXTERN_C_END

#endif /* KPIXELCONVERTER_H */
