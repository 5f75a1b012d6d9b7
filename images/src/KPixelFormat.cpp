/*
 * Packs the description of a pixel into one 32-bit code, checks such codes and derives sizes from
 * them. Sizes of rows build on the bits per pixel, while sizes of values and palettes build on the
 * channels of one colour. The second half creates and compares the lowest and highest values of a
 * format, taking defaults from DefaultValueTable or, below 8 bits, computing them.
 * KPixelFormatMake checks only that each part can be encoded, so a code should pass
 * KPixelFormatIsValid before it is used.
 */
#include "KPixelFormat.h"

#include <cstring>
#include <limits>

#include "KFlat.h"
#include "KMemory.h"
#include "PixelDefaults.h"

KPixelFormat KPixelFormatMake(uint32_t colorSpace, uint32_t alphaKind, uint32_t channelCount, uint32_t sampleType,
                              uint32_t bitsPerChannel, uint32_t indexBits, KBool isPlanar) {
  // Only powers of two from 1 to 64 can be encoded: 8 bits give 3, while 24 matches nothing and
  // returns 0. That result is never a valid format, because its channel count is zero.
  uint32_t log2 = 0;
  while (log2 <= 6 && (1u << log2) != bitsPerChannel) ++log2;
  if (log2 > 6) return 0;
  // Zero means no palette, so the code is one more than the logarithm: 4 index bits give 2 + 1 =
  // 3. A width other than 1, 2, 4 or 8 returns 0.
  uint32_t paletteCode = 0;
  if (indexBits != 0) {
    while (paletteCode < 4 && (1u << paletteCode) != indexBits) ++paletteCode;
    if (paletteCode == 4) return 0;
    ++paletteCode;
  }
  // A larger value would spill into the neighbouring field. Within these limits the parts can
  // simply be joined: three channels add 0x3000 and 8 bits per channel add 0x300000.
  if (colorSpace > 0xFF || alphaKind > 0xF || channelCount > 0xF || sampleType > 0xF) return 0;
  return colorSpace | (alphaKind << 8) | (channelCount << 12) | (sampleType << 16) | (log2 << 20) |
         (paletteCode << 24) | ((isPlanar ? 1u : 0u) << 28);
}

KBool KPixelFormatIsValid(KPixelFormat f) {
  uint32_t c = KPixelFormatGetChannelCount(f);
  uint32_t log2 = KPixelFormatGetBitsPerChannelLog2(f);
  uint32_t n = KPixelFormatGetPaletteCode(f);
  uint32_t s = KPixelFormatGetSampleType(f);
  uint32_t a = KPixelFormatGetAlphaKind(f);
  uint32_t space = KPixelFormatGetColorSpace(f);
  if (c < 1) return K_FALSE;
  if (log2 > 6) return K_FALSE;  // above 64 bits per channel
  uint32_t b = 1u << log2;
  // Samples narrower than a byte are allowed only for a single channel, so that every channel of a
  // larger pixel starts on a byte.
  if (c != 1 && b < 8) return K_FALSE;
  // In an indexed format the channels describe a palette entry, which must be RGB with at least 8
  // bits per channel; the index has at most 8 bits.
  if (n != 0 && (b < 8 || space != kpcsRgb || n > 4)) return K_FALSE;
  if (KPixelFormatIsPlanar(f) && (n != 0 || c < 2)) return K_FALSE;
  switch (s) {
    case kpstUnsigned: break;
    case kpstSigned: if (b < 8) return K_FALSE; break;
    case kpstFloat: if (b < 32) return K_FALSE; break;
    default: return K_FALSE;
  }
  if (a > 2 || (a != 0 && c < 2)) return K_FALSE;
  // Colour channels without alpha: four channels with alpha leave 3, which fits RGB only.
  uint32_t k = c - (a != 0 ? 1u : 0u);
  switch (space) {
    case kpcsNone: return a == 0 ? K_TRUE : K_FALSE;
    case kpcsGrayscale: return k == 1 ? K_TRUE : K_FALSE;
    case kpcsRgb: return k == 3 ? K_TRUE : K_FALSE;
    default: return K_FALSE;
  }
}

int32_t KPixelFormatGetBitsPerPixel(KPixelFormat f) {
  // Counts what a pixel takes up in one plane. RGB with 8 bits per channel gives 24 interleaved
  // but 8 planar, and an indexed pixel counts only its index.
  if (KPixelFormatIsIndexed(f)) return (int32_t)KPixelFormatGetIndexBits(f);
  uint32_t log2 = KPixelFormatGetBitsPerChannelLog2(f) & 7u;  // keeps the shift defined for any code
  if (KPixelFormatIsPlanar(f)) return (int32_t)(1u << log2);
  return (int32_t)(KPixelFormatGetChannelCount(f) << log2);
}

// Bytes of one full colour with all its channels, even for planar and indexed formats: three
// 16-bit channels take 6 bytes, one 1-bit channel takes 1.
uint32_t KPixelFormatGetValueSize(KPixelFormat f) {
  uint32_t log2 = KPixelFormatGetBitsPerChannelLog2(f) & 7u;
  return ((KPixelFormatGetChannelCount(f) << log2) + 7u) >> 3;
}

uint64_t KPixelFormatGetPaletteSize(KPixelFormat f, uint64_t length) {
  // Entries follow each other without padding: 256 entries of 24 bits take 768 bytes.
  uint64_t entryBits = KPixelFormatGetChannelCount(f) << (KPixelFormatGetBitsPerChannelLog2(f) & 7u);
  return (entryBits * length + 7u) >> 3;
}

uint64_t KPixelFormatGetMinStride(KPixelFormat f, uint64_t width) {
  // Rounds up to whole bytes, so ten 1-bit pixels need 2.
  return ((uint64_t)KPixelFormatGetBitsPerPixel(f) * width + 7u) >> 3;
}

uint64_t KPixelFormatGetDefaultStride(KPixelFormat f, uint64_t width) {
  // Rounds up to a multiple of four bytes: five pixels of 24 bits fill 120 bits, which gives 16
  // bytes.
  return (((uint64_t)KPixelFormatGetBitsPerPixel(f) * width + 31u) >> 5) << 2;
}

namespace {

using Kestrel::Flat::Fail;

// Builds a value of the format into a new block; shared by the minimum and maximum.
KResult CreateValue(void** ppValue, const void* pValue, KPixelFormat f, bool maximum) {
  K_CHECK_NOT_NULL(ppValue);
  uint32_t b = KPixelFormatGetBitsPerChannel(f);
  uint32_t s = KPixelFormatGetSampleType(f);
  const void* table = Kestrel::Images::DefaultValueTable(s, b, maximum);
  // Samples below 8 bits have no table, so their single value is built in one byte instead.
  bool subByte = s == kpstUnsigned && b != 0 && b < 8;
  if (!table && !subByte) return Fail(K_E_NOT_IMPLEMENTED);
  uint32_t c = KPixelFormatGetChannelCount(f);
  if (c == 0 || (subByte && c != 1)) return Fail(K_E_ARGUMENT);
  uint32_t size = KPixelFormatGetValueSize(f);
  uint8_t subByteValue = 0;
  if (subByte) {
    if (pValue) {
      subByteValue = *(const uint8_t*)pValue;
      // With 4 bits, 15 is the largest value accepted; the default maximum below is the same 15.
      K_CHECK_ARG(subByteValue < (1u << b), K_E_ARGUMENT, pValue, nullptr);
    } else {
      subByteValue = maximum ? (uint8_t)((1u << b) - 1u) : 0;
    }
  }
  void* block = nullptr;
  // The output is set only after this succeeds. The new block then belongs to the caller, who
  // releases it with KFree.
  K_TRY(KAlloc(size, &block));
  if (subByte)
    *(uint8_t*)block = subByteValue;
  else
    std::memcpy(block, pValue ? pValue : table, size);
  *ppValue = block;
  return K_OK;
}

KResult IsDefaultValue(const void* pValue, KPixelFormat f, KBool* pResult, bool maximum) {
  K_CHECK_NOT_NULL(pResult);
  // Null stands for the default throughout, so it counts as equal without building anything.
  if (!pValue) {
    *pResult = K_TRUE;
    return K_OK;
  }
  void* def = nullptr;
  // Builds the default just as a caller would get it and compares bytes, so a floating-point
  // minimum of -0.0 does not count as the default 0.0.
  K_TRY(CreateValue(&def, nullptr, f, maximum));
  *pResult = std::memcmp(def, pValue, KPixelFormatGetValueSize(f)) == 0 ? K_TRUE : K_FALSE;
  KFree(def);
  return K_OK;
}

}  // namespace

KResult KPixelFormatCreateMinValue(void** ppValue, const void* pValue, KPixelFormat pixelFormat) {
  return Kestrel::Flat::Clear([&]() -> KResult { return CreateValue(ppValue, pValue, pixelFormat, false); });
}

KResult KPixelFormatCreateMaxValue(void** ppValue, const void* pValue, KPixelFormat pixelFormat) {
  return Kestrel::Flat::Clear([&]() -> KResult { return CreateValue(ppValue, pValue, pixelFormat, true); });
}

KResult KPixelFormatIsDefaultMinValue(const void* pValue, KPixelFormat pixelFormat, KBool* pResult) {
  return Kestrel::Flat::Clear([&]() -> KResult { return IsDefaultValue(pValue, pixelFormat, pResult, false); });
}

KResult KPixelFormatIsDefaultMaxValue(const void* pValue, KPixelFormat pixelFormat, KBool* pResult) {
  return Kestrel::Flat::Clear([&]() -> KResult { return IsDefaultValue(pValue, pixelFormat, pResult, true); });
}

KResult KPixelFormatAreValuesEqual(const void* pValue1, const void* pValue2, KPixelFormat pixelFormat,
                                   KBool* pResult) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue1);
    K_CHECK_NOT_NULL(pValue2);
    K_CHECK_NOT_NULL(pResult);
    *pResult = std::memcmp(pValue1, pValue2, KPixelFormatGetValueSize(pixelFormat)) == 0 ? K_TRUE : K_FALSE;
    return K_OK;
  });
}
