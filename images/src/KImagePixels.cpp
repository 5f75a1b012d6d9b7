// Per-pixel and palette access of the four image types.
#include "ImageCore.h"
#include "KMemory.h"

using namespace Kestrel;
using namespace Kestrel::Images;

namespace {

// Must pass before any row address is formed, since the row and bit helpers below do no bounds
// checks. The coordinates are unsigned, so one upper test each is enough: width 10 accepts x from
// 0 to 9, and a zero width or height rejects every pixel. When both are out of range, x is the one
// reported.
KResult CheckXY(const KImage* image, uint32_t x, uint32_t y) {
  if (x >= image->Width) return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, L"x is greater than or equal to image width", L"x");
  if (y >= image->Height) return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, nullptr, L"y");
  return K_OK;
}

// All planes share one Stride, so only the base pointer changes with the plane. y is widened to
// size_t before the multiply, which keeps the offset of a large image from wrapping at 32 bits on
// a 64-bit build.
uint8_t* RowOf(const KImage* image, uint32_t plane, uint32_t y) {
  return static_cast<uint8_t*>(image->Planes[plane]) + size_t(y) * image->Stride;
}

// Pixels of 1, 2 or 4 bits, most significant first.
uint32_t GetPacked(const uint8_t* row, uint32_t x, uint32_t bits) {
  // Widened first because x * bits can pass 32 bits. With x = 5 and bits = 2, bit is 10: byte 1,
  // shift 8 - 2 - 2 = 4, so the pixel is bits 5 and 4 of that byte. Because bits divides 8, a
  // pixel never straddles two bytes.
  const uint64_t bit = uint64_t(x) * bits;
  const uint32_t shift = 8 - bits - uint32_t(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1u);
}

// Read-modify-write of the byte that holds the pixel. Its neighbours share that byte, so two
// threads writing different pixels of one byte can lose one of the writes.
void SetPacked(uint8_t* row, uint32_t x, uint32_t bits, uint32_t value) {
  const uint64_t bit = uint64_t(x) * bits;
  const uint32_t shift = 8 - bits - uint32_t(bit % 8);
  // Covers just this pixel's bits: x = 5 and bits = 2 give 3 << 4 = 0x30. It clears the old pixel
  // and also cuts off a value too wide for the field, which would otherwise spill into the
  // neighbours.
  const uint32_t mask = ((1u << bits) - 1u) << shift;
  uint8_t& b = row[bit / 8];
  b = uint8_t((b & ~mask) | ((value << shift) & mask));
}

// Returns the stored index as it is. It can lie beyond the current palette, so a caller that uses
// it to look up an entry must compare it with PaletteLength first.
uint32_t ReadIndex(const KImage* image, uint32_t x, uint32_t y) {
  const uint32_t bits = BitsPerPixel(image->PixelFormat);
  const uint8_t* row = RowOf(image, 0, y);
  return bits == 8 ? row[x] : GetPacked(row, x, bits);
}

// Silently drops index bits that don't fit the pixel, so callers pass an index already bounded by
// the palette length or taken from the nearest-entry search.
void WriteIndex(const KImage* image, uint32_t x, uint32_t y, uint32_t index) {
  const uint32_t bits = BitsPerPixel(image->PixelFormat);
  uint8_t* row = RowOf(image, 0, y);
  if (bits == 8)
    row[x] = uint8_t(index);
  else
    SetPacked(row, x, bits, index);
}


}  // namespace

extern "C" {

KResult KGrayscaleImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, uint8_t value) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KGrayscaleImageTypeOf());
    const KImage* image = ImageOf(hImage);
    K_TRY(CheckXY(image, x, y));
    // One byte per pixel, so x is directly the byte offset and the full range 0 to 255 is stored
    // unchanged.
    RowOf(image, 0, y)[x] = value;
    return K_OK;
  });
}

KResult KGrayscaleImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, uint8_t* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KGrayscaleImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    K_TRY(CheckXY(image, x, y));
    *pValue = RowOf(image, 0, y)[x];
    return K_OK;
  });
}

// MinValue is untyped storage in the image; for this image type its first byte is the value. The
// typed handle check has to come before that cast.
KResult KGrayscaleImageGetMinValue(HKImage hImage, uint8_t* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KGrayscaleImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    *pValue = *static_cast<const uint8_t*>(ImageOf(hImage)->MinValue);
    return K_OK;
  });
}

KResult KGrayscaleImageGetMaxValue(HKImage hImage, uint8_t* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KGrayscaleImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    *pValue = *static_cast<const uint8_t*>(ImageOf(hImage)->MaxValue);
    return K_OK;
  });
}

KResult KMonochromeImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, KBool bValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KMonochromeImageTypeOf());
    const KImage* image = ImageOf(hImage);
    K_TRY(CheckXY(image, x, y));
    // The stored bit is the inverse of the argument: any non-zero bValue writes 0 and zero writes
    // 1. Code that reads the row bytes directly has to allow for this.
    SetPacked(RowOf(image, 0, y), x, 1, bValue ? 0u : 1u);
    return K_OK;
  });
}

KResult KMonochromeImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, uint32_t* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KMonochromeImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    K_TRY(CheckXY(image, x, y));
    // The setter stores the inverse of its value; undo that here so a value reads back.
    *pValue = GetPacked(RowOf(image, 0, y), x, 1) ? 0u : 1u;
    return K_OK;
  });
}

// Any non-zero first byte of MinValue reads as true. The inversion used for pixels is not applied
// to the range values.
KResult KMonochromeImageGetMinValue(HKImage hImage, KBool* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KMonochromeImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    *pValue = *static_cast<const uint8_t*>(ImageOf(hImage)->MinValue) != 0;
    return K_OK;
  });
}

KResult KMonochromeImageGetMaxValue(HKImage hImage, KBool* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KMonochromeImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    *pValue = *static_cast<const uint8_t*>(ImageOf(hImage)->MaxValue) != 0;
    return K_OK;
  });
}

KResult KRgbImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, const KRgb* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KRgbImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    K_TRY(CheckXY(image, x, y));
    // Three bytes per pixel in the order KRgb holds them. x is widened before the multiply, as x *
    // 3 in 32 bits would wrap for very large x.
    memcpy(RowOf(image, 0, y) + size_t(x) * 3, pValue, 3);
    return K_OK;
  });
}

KResult KRgbImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, KRgb* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KRgbImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    K_TRY(CheckXY(image, x, y));
    memcpy(pValue, RowOf(image, 0, y) + size_t(x) * 3, 3);
    return K_OK;
  });
}

// Copies exactly three bytes, the same layout as a pixel, so the result can be compared with pixel
// values channel by channel.
KResult KRgbImageGetMinValue(HKImage hImage, KRgb* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KRgbImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    memcpy(pValue, ImageOf(hImage)->MinValue, 3);
    return K_OK;
  });
}

KResult KRgbImageGetMaxValue(HKImage hImage, KRgb* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KRgbImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    memcpy(pValue, ImageOf(hImage)->MaxValue, 3);
    return K_OK;
  });
}

// Works only on images that have a palette; others get K_E_INVALID_OPERATION, even when the
// coordinates are also wrong.
KResult KImageSetPixelIndex(HKImage hImage, uint32_t x, uint32_t y, uint32_t index) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    const KImage* image = ImageOf(hImage);
    K_CHECK(image->Palette, K_E_INVALID_OPERATION, nullptr);
    K_TRY(CheckXY(image, x, y));
    // The limit is the palette's actual length, not what the pixel could hold: with 10 entries in
    // a 4-bit image, index 12 would fit but is refused.
    K_CHECK(index < image->PaletteLength, K_E_ARGUMENT_OUT_OF_RANGE, nullptr);
    WriteIndex(image, x, y, index);
    return K_OK;
  });
}

// Reports the raw index without checking it against PaletteLength. After KImageSetPalette installs
// a shorter palette, it can name an entry that no longer exists.
KResult KImageGetPixelIndex(HKImage hImage, uint32_t x, uint32_t y, uint32_t* pIndex) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    const KImage* image = ImageOf(hImage);
    K_CHECK(image->Palette, K_E_INVALID_OPERATION, nullptr);
    if (!pIndex) return Flat::FailNull(L"pValue");
    K_TRY(CheckXY(image, x, y));
    *pIndex = ReadIndex(image, x, y);
    return K_OK;
  });
}

// Takes a value in the image's own pixel format and stores it in one of four ways: as a palette
// index, one sample per plane, whole bytes, or packed bits. KImageGetPixel takes the same branches
// in the same order, so a change to one layout must be made in both.
KResult KImageSetPixel(HKImage hImage, uint32_t x, uint32_t y, const void* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    K_TRY(CheckXY(image, x, y));
    const KPixelFormat f = image->PixelFormat;
    const uint8_t* value = static_cast<const uint8_t*>(pValue);
    if (image->Palette) {
      uint32_t index = 0;
      // The colour is replaced by its closest palette entry, so reading the pixel back gives that
      // entry and not necessarily pValue. A format the search doesn't support returns its error
      // here, before the pixel is touched.
      K_TRY(KPixelFormatFindNearestPaletteIndex(pValue, f, image->Palette, image->PaletteLength, &index));
      WriteIndex(image, x, y, index);
    } else if (KPixelFormatIsPlanar(f)) {
      // Bits per channel rounded up to bytes: a log2 of 3 gives (8 + 7) / 8 = 1, a log2 of 4 gives
      // (16 + 7) / 8 = 2. In pValue the samples lie side by side, with channel c at c *
      // sampleBytes.
      const uint32_t sampleBytes = ((1u << KPixelFormatGetBitsPerChannelLog2(f)) + 7) / 8;
      for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(f); ++c)
        memcpy(RowOf(image, c, y) + size_t(x) * sampleBytes, value + c * sampleBytes, sampleBytes);
    } else if (KPixelFormatGetBitsPerChannelLog2(f) >= 3) {
      const uint32_t size = KPixelFormatGetValueSize(f);
      memcpy(RowOf(image, 0, y) + size_t(x) * size, value, size);
    } else {
      const uint32_t bits = 1u << KPixelFormatGetBitsPerChannelLog2(f);
      // Without this test SetPacked would cut the value down: at 4 bits, 16 would be stored as 0.
      // Values 0 to 15 pass, and only the first byte of pValue is read.
      K_CHECK(value[0] < (1u << bits), K_E_ARGUMENT, nullptr);
      SetPacked(RowOf(image, 0, y), x, bits, value[0]);
    }
    return K_OK;
  });
}

KResult KImageGetPixel(HKImage hImage, uint32_t x, uint32_t y, void* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    K_TRY(CheckXY(image, x, y));
    const KPixelFormat f = image->PixelFormat;
    uint8_t* value = static_cast<uint8_t*>(pValue);
    const uint32_t size = KPixelFormatGetValueSize(f);
    if (image->Palette) {
      uint32_t index = ReadIndex(image, x, y);
      // The pixel data may hold an index past the end of the palette, for example after a shorter
      // one was set. Such a pixel reads as entry 0 instead of memory behind the block.
      if (index >= image->PaletteLength) index = 0;
      memcpy(value, static_cast<const uint8_t*>(image->Palette) + size_t(index) * size, size);
    } else if (KPixelFormatIsPlanar(f)) {
      const uint32_t sampleBytes = ((1u << KPixelFormatGetBitsPerChannelLog2(f)) + 7) / 8;
      for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(f); ++c)
        memcpy(value + c * sampleBytes, RowOf(image, c, y) + size_t(x) * sampleBytes, sampleBytes);
    } else if (KPixelFormatGetBitsPerChannelLog2(f) >= 3) {
      memcpy(value, RowOf(image, 0, y) + size_t(x) * size, size);
    } else {
      // The packed sample fills just the first byte of pValue, unscaled: a 4-bit pixel gives 0 to
      // 15.
      value[0] = uint8_t(GetPacked(RowOf(image, 0, y), x, 1u << KPixelFormatGetBitsPerChannelLog2(f)));
    }
    return K_OK;
  });
}

// No buffer size is passed, so pPalette must have room for all PaletteLength entries in the
// image's pixel format.
KResult KImageCopyPalette(HKImage hImage, void* pPalette) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    const KImage* image = ImageOf(hImage);
    if (!pPalette && image->PaletteLength != 0) return Flat::FailNull(L"pPalette");
    K_CHECK(image->Palette, K_E_INVALID_OPERATION, nullptr);
    memcpy(pPalette, image->Palette, KPixelFormatGetPaletteSize(image->PixelFormat, image->PaletteLength));
    return K_OK;
  });
}

// Replaces the whole palette with a private copy. Pixel indices are not remapped, so existing
// pixels take on the new entries' colours, and pointers to the old palette become invalid.
KResult KImageSetPalette(HKImage hImage, const void* pPalette, uint32_t paletteLength) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    KImage* image = ImageOf(hImage);
    K_CHECK_NOT_NULL(pPalette);
    K_CHECK(image->Palette, K_E_INVALID_OPERATION, nullptr);
    // With 4 index bits this is 16, so lengths 1 to 16 are accepted.
    const uint64_t entries = uint64_t(1) << KPixelFormatGetIndexBits(image->PixelFormat);
    K_CHECK_ARG(paletteLength != 0 && paletteLength <= entries, K_E_ARGUMENT_OUT_OF_RANGE, paletteLength, nullptr);
    const size_t bytes = KPixelFormatGetPaletteSize(image->PixelFormat, paletteLength);
    void* block = nullptr;
    // The new block is allocated and filled before the old one is freed. If allocation fails the
    // image keeps its palette, and pPalette may even point into the current palette.
    K_TRY(KAlloc(bytes, &block));
    memcpy(block, pPalette, bytes);
    KFree(image->Palette);
    image->Palette = block;
    image->PaletteLength = paletteLength;
    return K_OK;
  });
}

// Changes the entry in place, so every pixel that stores this index changes colour without its
// data being written.
KResult KImageSetPaletteEntry(HKImage hImage, uint32_t index, const void* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    K_CHECK(image->Palette, K_E_INVALID_OPERATION, nullptr);
    K_CHECK(index < image->PaletteLength, K_E_ARGUMENT_OUT_OF_RANGE, nullptr);
    const uint32_t size = KPixelFormatGetValueSize(image->PixelFormat);
    memcpy(static_cast<uint8_t*>(image->Palette) + size_t(index) * size, pValue, size);
    return K_OK;
  });
}

// Returns the entry in the same layout KImageGetPixel uses for a pixel of this image, so both
// results can be compared directly.
KResult KImageGetPaletteEntry(HKImage hImage, uint32_t index, void* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KImage* image = ImageOf(hImage);
    K_CHECK(image->Palette, K_E_INVALID_OPERATION, nullptr);
    K_CHECK(index < image->PaletteLength, K_E_ARGUMENT_OUT_OF_RANGE, nullptr);
    const uint32_t size = KPixelFormatGetValueSize(image->PixelFormat);
    memcpy(pValue, static_cast<const uint8_t*>(image->Palette) + size_t(index) * size, size);
    return K_OK;
  });
}

}  // extern "C"
