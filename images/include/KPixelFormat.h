/** @file
    Pixel format codes: the 32-bit description of every image, palette entry and
    pixel value, the validity rule, the sizes derived from a code, and the default
    minimum and maximum pixel values. Nothing here keeps state; every function may be
    called from any thread. The KResult functions clear the calling thread's last error
    first. */
#ifndef KPIXELFORMAT_H
#define KPIXELFORMAT_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

/* Bit fields, lowest first:
     0-7   colour space (0 none, 1 gray, 3 RGB)
     8-11  alpha kind (0 none, 1 straight, 2 premultiplied); non-zero: the last channel is alpha
     12-15 channel count, alpha included
     16-19 sample type (0 unsigned, 1 signed, 2 floating point)
     20-23 log2 of the bits per channel
     24-27 palette code n: 0 samples, n > 0 palette indices of 1 << (n - 1) bits
     28    planar (one plane per channel)
     29-31 reserved, ignored by the validity test */
typedef uint32_t KPixelFormat;

#define kpfMonochrome ((KPixelFormat)0x00001001u)
#define kpfGrayscale ((KPixelFormat)0x00301001u)
#define kpfRgb ((KPixelFormat)0x00303003u)
#define kpfRgba ((KPixelFormat)0x00304103u)
#define kpfRgb48 ((KPixelFormat)0x00403003u)
#define kpfRgba64 ((KPixelFormat)0x00404103u)
#define kpfIndexed1 ((KPixelFormat)0x01303003u)
#define kpfIndexed2 ((KPixelFormat)0x02303003u)
#define kpfIndexed4 ((KPixelFormat)0x03303003u)
#define kpfIndexed8 ((KPixelFormat)0x04303003u)
#define kpfPlanarRgb ((KPixelFormat)0x10303003u)

/* Field values. */
#define kpcsNone 0u
#define kpcsGrayscale 1u
#define kpcsRgb 3u

#define kpakNone 0u
#define kpakStraight 1u
#define kpakPremultiplied 2u

#define kpstUnsigned 0u
#define kpstSigned 1u
#define kpstFloat 2u

/* The largest channel count a code can hold; plane arrays are this long at most. */
#define K_PIXEL_FORMAT_MAX_CHANNELS 15

/* Field readers: pure, defined for any code, safe from any thread. */
/** The colour space field (kpcsNone, kpcsGrayscale, kpcsRgb). */
static inline uint32_t KPixelFormatGetColorSpace(KPixelFormat f) { return f & 0xFFu; }
/** The alpha kind field (kpakNone, kpakStraight, kpakPremultiplied). */
static inline uint32_t KPixelFormatGetAlphaKind(KPixelFormat f) { return (f >> 8) & 0xFu; }
/** The channel count, alpha included. */
static inline uint32_t KPixelFormatGetChannelCount(KPixelFormat f) { return (f >> 12) & 0xFu; }
/** The sample type field (kpstUnsigned, kpstSigned, kpstFloat). */
static inline uint32_t KPixelFormatGetSampleType(KPixelFormat f) { return (f >> 16) & 0xFu; }
/** The log2 of the bits per channel. */
static inline uint32_t KPixelFormatGetBitsPerChannelLog2(KPixelFormat f) { return (f >> 20) & 0xFu; }
/** The bits per channel, 1 << log2; 0 for a log2 field above 6, which no valid code has. */
static inline uint32_t KPixelFormatGetBitsPerChannel(KPixelFormat f) {
  uint32_t l = KPixelFormatGetBitsPerChannelLog2(f);
  return l <= 6u ? 1u << l : 0u;
}
/** The palette code n: 0 for samples, n > 0 for palette indices of 1 << (n - 1) bits. */
static inline uint32_t KPixelFormatGetPaletteCode(KPixelFormat f) { return (f >> 24) & 0xFu; }
/** True when the pixels are palette indices. */
static inline KBool KPixelFormatIsIndexed(KPixelFormat f) { return KPixelFormatGetPaletteCode(f) != 0u; }
/** Bits of one palette index: 1 << (n - 1) for palette code n, 0 without a palette code. */
static inline uint32_t KPixelFormatGetIndexBits(KPixelFormat f) {
  uint32_t n = KPixelFormatGetPaletteCode(f);
  return n != 0u ? 1u << (n - 1u) : 0u;
}
/** True when an image of the format has one plane per channel. */
static inline KBool KPixelFormatIsPlanar(KPixelFormat f) { return (f >> 28) & 1u; }
/** Planes of an image of the format: the channel count when planar, else 1. */
static inline uint32_t KPixelFormatGetPlaneCount(KPixelFormat f) {
  return KPixelFormatIsPlanar(f) ? KPixelFormatGetChannelCount(f) : 1u;
}
/** The format of one palette entry (and of a pixel value): palette code and planar bit
    cleared, reserved bits too. */
static inline KPixelFormat KPixelFormatGetEntryFormat(KPixelFormat f) { return f & 0x00FFFFFFu; }
/** Number of entries a palette of the format can have: 1 << index bits, 0 without a palette code. */
static inline uint32_t KPixelFormatGetPaletteRange(KPixelFormat f) {
  uint32_t i = KPixelFormatGetIndexBits(f);
  return i != 0u ? 1u << i : 0u;
}

/** Builds a code from its fields. bitsPerChannel must be 1, 2, 4, 8, 16, 32 or 64 and
   indexBits 0, 1, 2, 4 or 8; any other value (or a field that does not fit) gives 0,
   which is not a valid code. The result still needs KPixelFormatIsValid. */
KPixelFormat KPixelFormatMake(uint32_t colorSpace, uint32_t alphaKind, uint32_t channelCount, uint32_t sampleType,
                              uint32_t bitsPerChannel, uint32_t indexBits, KBool isPlanar);

/** True when the code is valid (known field values that fit together); never fails. */
KBool KPixelFormatIsValid(KPixelFormat pixelFormat);
/** Bits of one pixel: the index size for indexed formats, one channel for planar formats,
   all channels otherwise. The caller validates first. */
int32_t KPixelFormatGetBitsPerPixel(KPixelFormat pixelFormat);
/** Bytes of one pixel value, ((channels << log2) + 7) >> 3: all channels interleaved, also for
   planar formats; for indexed formats one palette entry. */
uint32_t KPixelFormatGetValueSize(KPixelFormat pixelFormat);
/** Bytes of a palette of length entries of the format's entry format, in 64 bits. */
uint64_t KPixelFormatGetPaletteSize(KPixelFormat pixelFormat, uint64_t length);
/** Minimum stride of a row of width pixels, (bits per pixel x width + 7) >> 3, computed
    in 64 bits so that outside widths cannot wrap. The caller validates first. */
uint64_t KPixelFormatGetMinStride(KPixelFormat pixelFormat, uint64_t width);
/** Default stride of a row of width pixels: the minimum stride padded to a multiple of 4
    bytes, in 64 bits. The caller validates first. */
uint64_t KPixelFormatGetDefaultStride(KPixelFormat pixelFormat, uint64_t width);

/** Makes the minimum pixel value of the format: a copy of *pValue, or the format's
    default when pValue is NULL. For 1-, 2- and 4-bit formats the value is one byte below
    1 << bits. The new *ppValue is the caller's: release it with KFree. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_ARGUMENT for a sub-byte value out of range or a format with
    several sub-byte channels, K_E_NOT_IMPLEMENTED for a sample kind without a default,
    K_E_OUT_OF_MEMORY. */
KResult KPixelFormatCreateMinValue(void** ppValue, const void* pValue, KPixelFormat pixelFormat);
/** KPixelFormatCreateMinValue for the maximum pixel value. */
KResult KPixelFormatCreateMaxValue(void** ppValue, const void* pValue, KPixelFormat pixelFormat);
/** Sets *pResult non-zero when pValue is NULL or equals the format's default minimum
    byte for byte. Results: K_OK, K_E_ARGUMENT_NULL, K_E_NOT_IMPLEMENTED for a sample kind
    without a default. */
KResult KPixelFormatIsDefaultMinValue(const void* pValue, KPixelFormat pixelFormat, KBool* pResult);
/** KPixelFormatIsDefaultMinValue for the default maximum. */
KResult KPixelFormatIsDefaultMaxValue(const void* pValue, KPixelFormat pixelFormat, KBool* pResult);
/** Sets *pResult non-zero when the two values are equal byte for byte over the format's
    value size. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KPixelFormatAreValuesEqual(const void* pValue1, const void* pValue2, KPixelFormat pixelFormat,
                                   KBool* pResult);

K_EXTERN_C_END

#endif /* KPIXELFORMAT_H */
