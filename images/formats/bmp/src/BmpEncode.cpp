// The BMP writer core, its option preset and writability check.
#include <cstring>

#include "BmpModule.h"
#include "KPalette.h"
#include "KPixelConverter.h"
#include "frame/FormatIo.h"
#include "frame/PaletteIndices.h"

namespace Kestrel {
namespace Bmp {

using Formats::Block;
using Formats::Fail;
using Formats::Writer;

namespace {

// One output layout: bits per pixel, the format rows are converted to, whether a
// 108-byte header is needed, the masks (none when all zero) and the channel packing.
struct Layout {
  uint32_t Bits;
  KPixelFormat Format;
  bool Version4;
  uint32_t Masks[4];
  unsigned Shift[4];  // red, green, blue, alpha
  unsigned Width[4];
};

bool LayoutOf(uint32_t code, Layout* p) {
  static const Layout layouts[] = {
      /* 1 */ {1, kpfIndexed1, false, {}, {}, {}},
      /* 2 */ {4, kpfIndexed4, false, {}, {}, {}},
      /* 3 */ {8, kpfIndexed8, false, {}, {}, {}},
      /* 7 */ {16, kpfRgb, false, {}, {10, 5, 0, 0}, {5, 5, 5, 0}},
      /* 8 */ {16, kpfRgb, false, {0x7C00, 0x3E0, 0x1F, 0}, {10, 5, 0, 0}, {5, 5, 5, 0}},
      /* 9 */ {16, kpfRgb, false, {0xF800, 0x7E0, 0x1F, 0}, {11, 5, 0, 0}, {5, 6, 5, 0}},
      /* 10 */ {16, kpfRgba, true, {0x7C00, 0x3E0, 0x1F, 0x8000}, {10, 5, 0, 15}, {5, 5, 5, 1}},
      /* 11 */ {24, kpfRgb, false, {}, {}, {}},
      /* 12 */ {32, kpfRgb, false, {}, {16, 8, 0, 0}, {8, 8, 8, 0}},
      /* 13 */ {32, kpfRgb, false, {0xFF0000, 0xFF00, 0xFF, 0}, {16, 8, 0, 0}, {8, 8, 8, 0}},
      /* 14 */ {32, kpfRgba, true, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {16, 8, 0, 24}, {8, 8, 8, 8}},
  };
  int index;
  if (code >= 1 && code <= 3) index = (int)code - 1;
  else if (code >= 7 && code <= 14) index = (int)code - 4;
  else return false;
  *p = layouts[index];
  return true;
}

bool HasMasks(const Layout& l) { return l.Masks[0] != 0; }

// Packs one converted 8-bit RGB(A) pixel. The alpha channel is written as the
// image holds it: both sides store straight opacity.
uint32_t Pack(const Layout& l, const uint8_t* px, unsigned channels) {
  uint32_t v = 0;
  for (unsigned c = 0; c < 4; c++) {
    if (l.Width[c] == 0 || c >= channels) continue;
    v |= (uint32_t)(px[c] >> (8 - l.Width[c])) << l.Shift[c];
  }
  return v;
}

// The palettes of a file of a palette image whose pixels use indices beyond its palette
// (BMP files hold such pixels, and they load). A file's palette must cover every index
// it holds: readers refuse one beyond it, warn, or show entry 0's colour or gray, each
// its own way. Such pixels keep their indices, and the file black entries for them, the
// colour every conversion of such a pixel gives (the PNG save writes the same): the
// file's palette grows to the highest index used. So does the one the converter reads
// when it widens the indices (a 2-bit image is written 4-bit), as it would otherwise
// turn an index beyond it into 0; at the image's own width it copies them unchanged.
struct GrownPalettes {
  const void* Source;  // the image's palette, or its grown copy
  uint32_t SourceLength;
  Block<uint8_t> GrownSource;
};

KResult GrowPalettes(const KImage* image, const Layout& layout, Block<KRgb>* filePalette, uint32_t* fileLength,
                     GrownPalettes* source) {
  source->Source = image->Palette;
  source->SourceLength = image->PaletteLength;
  const uint32_t bits = KPixelFormatGetIndexBits(image->PixelFormat);
  if (!KPixelFormatIsIndexed(layout.Format) || !KPixelFormatIsIndexed(image->PixelFormat) ||
      image->PaletteLength >= (1u << bits))
    return K_OK;
  const uint32_t used = Formats::IndicesUsed(image);
  if (used <= image->PaletteLength || used <= *fileLength) return K_OK;
  Block<KRgb> grown;
  K_TRY(grown.Allocate(used, true));  // zero: black
  std::memcpy(grown.Get(), filePalette->Get(), sizeof(KRgb) * (size_t)*fileLength);
  *filePalette->Out() = grown.Release();
  *fileLength = used;
  if (bits >= layout.Bits) return K_OK;
  const size_t had = (size_t)KPixelFormatGetPaletteSize(image->PixelFormat, image->PaletteLength);
  K_TRY(source->GrownSource.Allocate(KPixelFormatGetPaletteSize(image->PixelFormat, used), true));
  std::memcpy(source->GrownSource.Get(), image->Palette, had);
  source->Source = source->GrownSource.Get();
  source->SourceLength = used;
  return K_OK;
}

}  // namespace

KResult BmpModule::DefaultOptions(HKImage hImage, BmpOptions* pOptions) {
  if (!hImage || !pOptions) return Fail(K_E_ARGUMENT_NULL);
  KPixelFormat f = 0;
  K_TRY(KImageGetPixelFormat(hImage, &f));
  uint32_t space = KPixelFormatGetColorSpace(f);
  if (space == kpcsNone) return Fail(K_E_NOT_SUPPORTED);
  bool alpha = KPixelFormatGetAlphaKind(f) != kpakNone;
  bool indexed = KPixelFormatIsIndexed(f);
  uint32_t code;
  if (space == kpcsRgb && !indexed) {
    code = alpha ? K_BMP_WRITE_32_ALPHA : K_BMP_WRITE_24;
  } else if (alpha) {
    code = K_BMP_WRITE_32_ALPHA;
  } else {
    uint32_t bits = indexed                    ? KPixelFormatGetIndexBits(f)
                    : KPixelFormatIsPlanar(f) ? KPixelFormatGetBitsPerChannel(f)
                                              : KPixelFormatGetChannelCount(f) * KPixelFormatGetBitsPerChannel(f);
    code = bits == 1 ? K_BMP_WRITE_1 : (bits == 2 || bits == 4) ? K_BMP_WRITE_4 : K_BMP_WRITE_8;
  }
  pOptions->BitCount = code;
  pOptions->BottomUp = K_TRUE;
  return K_OK;
}

KResult BmpModule::CanWrite(HKImage hImage, const BmpOptions* pOptions, KBool* pbResult) {
  if (!hImage || !pOptions || !pbResult) return Fail(K_E_ARGUMENT_NULL);
  KPixelFormat f = 0;
  K_TRY(KImageGetPixelFormat(hImage, &f));
  if (KPixelFormatGetColorSpace(f) == kpcsNone) return Fail(K_E_NOT_SUPPORTED);
  bool indexed = KPixelFormatIsIndexed(f);
  bool gray = !indexed && KPixelFormatGetColorSpace(f) == kpcsGrayscale;
  uint32_t indexBits = KPixelFormatGetIndexBits(f);
  bool result;
  switch (pOptions->BitCount) {
    case K_BMP_WRITE_1: result = (indexed && indexBits == 1) || gray; break;
    case K_BMP_WRITE_4: result = (indexed && indexBits <= 4) || gray; break;
    case K_BMP_WRITE_8: result = indexed || gray; break;
    default:
      if (pOptions->BitCount < 7 || pOptions->BitCount > 14) return Fail(K_E_ARGUMENT);
      result = true;
      break;
  }
  if ((uint32_t)pOptions->BottomUp > 1) return Fail(K_E_ARGUMENT);
  *pbResult = result ? K_TRUE : K_FALSE;
  return K_OK;
}

KResult BmpModule::Encode(HKImage hImage, const BmpOptions* pOptions, HKStream hStream) {
  if (!hImage || !pOptions || !hStream) return Fail(K_E_ARGUMENT_NULL);
  if (!KObjectIsOfType(KImageTypeOf(), hImage)) return Fail(K_E_ARGUMENT);
  Writer w;
  K_TRY(w.Open(hStream));
  Layout layout;
  if (!LayoutOf(pOptions->BitCount, &layout)) return Fail(K_E_NOT_IMPLEMENTED);
  const KImage* image = (const KImage*)hImage;
  const uint32_t width = image->Width, height = image->Height;
  const bool bottomUp = pOptions->BottomUp != 0;

  // Sizes in 64 bits: a file above 4 GiB cannot state its own size.
  const uint64_t rowStride = ((uint64_t)layout.Bits * width + 31) / 32 * 4;
  const uint64_t rowBytes = ((uint64_t)layout.Bits * width + 7) / 8;

  void* rawPalette = nullptr;
  uint32_t paletteLength = 0;
  if (KPixelFormatIsIndexed(layout.Format)) {
    KBool given = K_FALSE;
    K_TRY(KPixelFormatCreatePalette(layout.Format, nullptr, nullptr, nullptr, 0, image->PixelFormat, image->MinValue,
                                    image->MaxValue, image->Palette, image->PaletteLength, &rawPalette,
                                    &paletteLength, &given));
  }
  Block<KRgb> palette;
  *palette.Out() = (KRgb*)rawPalette;  // released with the block on every path
  GrownPalettes source;
  K_TRY(GrowPalettes(image, layout, &palette, &paletteLength, &source));

  const uint64_t headerSize = layout.Version4 ? 108 : 40;
  const uint64_t dataOffset = 14 + headerSize + (!layout.Version4 && HasMasks(layout) ? 12 : 0) + 4ull * paletteLength;
  const uint64_t fileSize = dataOffset + rowStride * height;
  if (fileSize > UINT32_MAX || rowStride > UINT32_MAX) return Fail(K_E_OVERFLOW);

  // The converter walks the source rows upwards for a bottom-up file.
  const uint32_t planeCount = KPixelFormatGetPlaneCount(image->PixelFormat);
  const void* planes[K_PIXEL_CONVERTER_MAX_PLANES] = {};
  int64_t srcStride = image->Stride;
  for (uint32_t p = 0; p < planeCount && p < K_PIXEL_CONVERTER_MAX_PLANES; p++)
    planes[p] = bottomUp ? (const uint8_t*)image->Planes[p] + (size_t)image->Stride * (height - 1) : image->Planes[p];
  if (bottomUp) srcStride = -srcStride;

  const uint32_t converted = (uint32_t)(((uint64_t)KPixelFormatGetBitsPerPixel(layout.Format) * width + 7) / 8);
  Block<uint8_t> convertedRow, fileRow;
  K_TRY(convertedRow.Allocate(converted ? converted : 1));
  K_TRY(fileRow.Allocate(rowStride ? rowStride : 1, true));
  void* dstPlanes[1] = {convertedRow.Get()};
  KPixelConverter* converter = nullptr;
  K_TRY(KPixelConverterCreate(layout.Format, nullptr, nullptr, palette.Get(), paletteLength, dstPlanes, 0,
                              image->PixelFormat, image->MinValue, image->MaxValue, source.Source,
                              source.SourceLength, planes, srcStride, width, K_FALSE, &converter));
  struct ConverterOwner {
    KPixelConverter* p;
    ~ConverterOwner() { KPixelConverterFree(p); }
  } converterOwner{converter};

  const uint32_t ppmX = Formats::PixelsPerMeterFromDpi(image->HorzResolution, 2147483648.0f);
  const uint32_t ppmY = Formats::PixelsPerMeterFromDpi(image->VertResolution, 2147483648.0f);

  K_TRY(w.U8('B'));
  K_TRY(w.U8('M'));
  K_TRY(w.U32((uint32_t)fileSize));
  K_TRY(w.U16(0));
  K_TRY(w.U16(0));
  K_TRY(w.U32((uint32_t)dataOffset));
  K_TRY(w.U32((uint32_t)headerSize));
  K_TRY(w.I32((int32_t)width));
  K_TRY(w.I32(bottomUp ? (int32_t)height : -(int32_t)height));
  K_TRY(w.U16(1));
  K_TRY(w.U16((uint16_t)layout.Bits));
  K_TRY(w.U32(HasMasks(layout) ? 3 : 0));
  K_TRY(w.U32(0));
  K_TRY(w.I32((int32_t)ppmX));
  K_TRY(w.I32((int32_t)ppmY));
  K_TRY(w.U32(paletteLength));
  K_TRY(w.U32(0));
  if (HasMasks(layout))
    for (int c = 0; c < 3; c++) K_TRY(w.U32(layout.Masks[c]));
  if (layout.Version4) {
    K_TRY(w.U32(layout.Masks[3]));
    K_TRY(w.U32(0x57696E20));  // "Win "
    for (int i = 0; i < 12; i++) K_TRY(w.U32(0));
  }
  for (uint32_t i = 0; i < paletteLength; i++) {
    const KRgb& e = palette[i];
    const uint8_t entry[4] = {e.Blue, e.Green, e.Red, 0};
    K_TRY(w.Bytes(entry, 4));
  }

  const unsigned channels = KPixelFormatGetChannelCount(layout.Format);
  for (uint32_t y = 0; y < height; y++) {
    K_TRY(KPixelConverterConvert(converter));
    const uint8_t* src = convertedRow.Get();
    uint8_t* dst = fileRow.Get();
    switch (layout.Bits) {
      case 1:
      case 4:
      case 8:
        std::memcpy(dst, src, (size_t)rowBytes);
        break;
      case 24:
        for (uint32_t x = 0; x < width; x++, src += 3, dst += 3) {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
        }
        break;
      default: {
        const unsigned bytes = layout.Bits / 8;
        for (uint32_t x = 0; x < width; x++, src += channels) {
          uint32_t v = Pack(layout, src, channels);
          for (unsigned b = 0; b < bytes; b++) *dst++ = (uint8_t)(v >> (8 * b));
        }
        break;
      }
    }
    K_TRY(w.Bytes(fileRow.Get(), (uint32_t)rowStride));
  }
  return K_OK;
}

}  // namespace Bmp
}  // namespace Kestrel
