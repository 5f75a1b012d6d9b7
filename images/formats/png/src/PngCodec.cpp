// The PNG module over libpng: stream glue, reader and writer cores, the family.
//
// libpng reports errors by longjmp back to the jump point of the call in progress.
// The functions that set a jump point (ReadPng, WritePng) therefore keep every
// resource in a plain job record, hold no object with a destructor, and release
// whatever the record holds after the jump.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "KPng.h"
#include "PngMemory.h"
#include "frame/FormatIo.h"
#include "frame/PaletteIndices.h"

namespace Kestrel {
namespace Png {

using Formats::Fail;

namespace {

// The most a deflate stream can expand (about 1032:1); rows that the file's remaining
// bytes could never produce are refused before their image is allocated.
constexpr uint64_t kDeflateMaxExpansion = 1032;

// Nothing is printed: an error only jumps back, a warning is dropped.
void SilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void SilentWarning(png_structp, png_const_charp) {}

void PngStreamRead(png_structp png, png_bytep data, png_size_t length) {
  HKStream hStream = (HKStream)png_get_io_ptr(png);
  while (length > 0) {
    uint32_t want = length > 0x40000000u ? 0x40000000u : (uint32_t)length;
    uint32_t got = 0;
    if (KStreamRead(hStream, data, want, &got) < 0 || got != want) png_error(png, "KStream read failed");
    data += got;
    length -= got;
  }
}

void PngStreamWrite(png_structp png, png_bytep data, png_size_t length) {
  HKStream hStream = (HKStream)png_get_io_ptr(png);
  while (length > 0) {
    uint32_t chunk = length > 0x40000000u ? 0x40000000u : (uint32_t)length;
    if (KStreamWrite(hStream, data, chunk) < 0) png_error(png, "KStream write failed");
    data += chunk;
    length -= chunk;
  }
}

void PngStreamFlush(png_structp png) {
  if (KStreamFlush((HKStream)png_get_io_ptr(png)) < 0) png_error(png, "KStream flush failed");
}

void SwapSamples16(uint8_t* row, size_t samples) {
  for (size_t i = 0; i < samples; i++) {
    uint8_t t = row[2 * i];
    row[2 * i] = row[2 * i + 1];
    row[2 * i + 1] = t;
  }
}

struct ReadJob {
  HKStream Stream;
  KBool InfoOnly;
  uint64_t Remaining;  // bytes left in the stream, UINT64_MAX when unknown
  png_structp Png;
  png_infop Info;
  HKImage Image;
  png_bytep* Rows;
  uint32_t Width, Height;
  KResult Result;  // set by the body before it returns normally
};

void ReadPng(ReadJob* job) {
  if (setjmp(png_jmpbuf(job->Png))) {
    job->Result = Fail(K_E_FAILED);
    return;
  }
  png_set_read_fn(job->Png, job->Stream, PngStreamRead);
  png_read_info(job->Png, job->Info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  if (!png_get_IHDR(job->Png, job->Info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr)) {
    job->Result = Fail(K_E_FAILED);
    return;
  }
  job->Width = width;
  job->Height = height;
  if (job->InfoOnly) {
    job->Result = K_OK;
    return;
  }

  const uint64_t rowBytes = png_get_rowbytes(job->Png, job->Info);
  if (job->Remaining != UINT64_MAX && (rowBytes + 1) * height > (job->Remaining + 1) * kDeflateMaxExpansion) {
    job->Result = Fail(K_E_FORMAT);
    return;
  }

  const float xDpi = Formats::DpiFromPixelsPerMeter((float)png_get_x_pixels_per_meter(job->Png, job->Info));
  const float yDpi = Formats::DpiFromPixelsPerMeter((float)png_get_y_pixels_per_meter(job->Png, job->Info));
  const uint32_t space = (colorType & PNG_COLOR_MASK_COLOR) ? kpcsRgb : kpcsGrayscale;
  const uint32_t alpha = (colorType & PNG_COLOR_MASK_ALPHA) ? kpakStraight : kpakNone;
  KResult r;
  if (colorType & PNG_COLOR_MASK_PALETTE) {
    const uint32_t code = depth == 1 ? 1 : depth == 2 ? 2 : depth == 4 ? 3 : 4;
    const KPixelFormat format = space | 0x303000u | (alpha << 8) | code << 24;
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(job->Png, job->Info, &palette, &count);
    r = KImageCreateEx(format, nullptr, nullptr, palette, (uint32_t)count, width, height, 0, xDpi, yDpi, &job->Image);
  } else {
    const uint32_t channels = png_get_channels(job->Png, job->Info);
    const uint32_t log2 = depth == 1 ? 0 : depth == 2 ? 1 : depth == 4 ? 2 : depth == 8 ? 3 : 4;
    const KPixelFormat format = space | (alpha << 8) | (channels << 12) | (log2 << 20);
    r = KImageCreate(format, width, height, 0, xDpi, yDpi, &job->Image);
  }
  if (r < 0) {
    job->Result = r;
    return;
  }
  KImage* image = (KImage*)job->Image;
  if (rowBytes > image->Stride) {
    job->Result = Fail(K_E_FORMAT);
    return;
  }
  void* rows = nullptr;
  if ((r = KAlloc(sizeof(png_bytep) * (size_t)height, &rows)) < 0) {
    job->Result = r;
    return;
  }
  job->Rows = (png_bytep*)rows;
  for (uint32_t y = 0; y < height; y++) job->Rows[y] = (png_bytep)image->Planes[0] + (size_t)y * image->Stride;
  png_read_image(job->Png, job->Rows);
  if (depth == 16 && !(colorType & PNG_COLOR_MASK_PALETTE)) {
    // The file is big-endian; the image holds its samples in host order.
    const size_t samples = (size_t)width * png_get_channels(job->Png, job->Info);
    for (uint32_t y = 0; y < height; y++) SwapSamples16(job->Rows[y], samples);
  }
  job->Result = K_OK;
}

struct WriteJob {
  HKStream Stream;
  const PngOptions* Options;
  HKImage Image;  // the image written: the caller's or the converted copy
  png_structp Png;
  png_infop Info;
  png_bytep* Rows;
  KResult Result;
};

// PNG's palette must hold every index the pixels use: libpng refuses to write a pixel
// beyond it, and readers refuse or blacken one. An image whose indices lie beyond its
// palette (BMP files hold such pixels, and they load) keeps its indices: its palette is
// written with black entries up to the highest index, the colour every conversion of
// such a pixel gives, so the picture reads back as the other formats' saves show it.
void SetPalette(const WriteJob* job, int depth) {
  const KImage* image = (const KImage*)job->Image;
  const uint32_t used = image->PaletteLength < (1u << depth) ? Formats::IndicesUsed(image) : 0;
  if (used <= image->PaletteLength) {
    png_set_PLTE(job->Png, job->Info, (png_const_colorp)image->Palette, (int)image->PaletteLength);
    return;
  }
  png_color palette[256] = {};  // libpng copies it
  if (image->PaletteLength) std::memcpy(palette, image->Palette, 3 * (size_t)image->PaletteLength);
  png_set_PLTE(job->Png, job->Info, palette, (int)used);
}

void WritePng(WriteJob* job) {
  if (setjmp(png_jmpbuf(job->Png))) {
    job->Result = Fail(K_E_FAILED);
    return;
  }
  const KImage* image = (const KImage*)job->Image;
  const KPixelFormat f = image->PixelFormat;
  const bool indexed = KPixelFormatIsIndexed(f);
  int colorType = 0;
  if (indexed) colorType |= PNG_COLOR_MASK_PALETTE;
  if (KPixelFormatGetColorSpace(f) == kpcsRgb) colorType |= PNG_COLOR_MASK_COLOR;
  if (KPixelFormatGetAlphaKind(f) == kpakStraight) colorType |= PNG_COLOR_MASK_ALPHA;
  const int depth = indexed ? (int)KPixelFormatGetIndexBits(f) : (int)KPixelFormatGetBitsPerChannel(f);

  png_set_write_fn(job->Png, job->Stream, PngStreamWrite, PngStreamFlush);
  png_set_IHDR(job->Png, job->Info, image->Width, image->Height, depth, colorType,
               job->Options->Interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (indexed) SetPalette(job, depth);
  png_set_compression_level(job->Png, job->Options->CompressionLevel);
  if (image->HorzResolution > 0 && image->VertResolution > 0) {
    png_set_pHYs(job->Png, job->Info, Formats::PixelsPerMeterFromDpi(image->HorzResolution, 4294967296.0f),
                 Formats::PixelsPerMeterFromDpi(image->VertResolution, 4294967296.0f), PNG_RESOLUTION_METER);
  }
  png_write_info(job->Png, job->Info);

  void* rows = nullptr;
  KResult r = KAlloc(sizeof(png_bytep) * (size_t)(image->Height ? image->Height : 1), &rows);
  if (r < 0) {
    job->Result = r;
    return;
  }
  job->Rows = (png_bytep*)rows;
  for (uint32_t y = 0; y < image->Height; y++)
    job->Rows[y] = (png_bytep)image->Planes[0] + (size_t)y * image->Stride;
  if (depth == 16) {
    // Only ever done on the private copy: every 16-bit image is written from one.
    const size_t samples = (size_t)image->Width * KPixelFormatGetChannelCount(f);
    for (uint32_t y = 0; y < image->Height; y++) SwapSamples16(job->Rows[y], samples);
  }
  png_write_image(job->Png, job->Rows);
  png_write_end(job->Png, job->Info);
  job->Result = K_OK;
}

// The format PNG writes for an image of format f, and whether that needs a copy.
KResult WrittenFormat(HKImage hImage, KPixelFormat* pFormat, bool* pCopy) {
  const KImage* image = (const KImage*)hImage;
  const KPixelFormat f = image->PixelFormat;
  uint32_t space = KPixelFormatGetColorSpace(f);
  uint32_t alpha = KPixelFormatGetAlphaKind(f);
  uint32_t channels = KPixelFormatGetChannelCount(f);
  uint32_t type = KPixelFormatGetSampleType(f);
  uint32_t bits = KPixelFormatGetBitsPerChannel(f);
  uint32_t indexBits = KPixelFormatGetIndexBits(f);
  bool copy = false;
  if (alpha == kpakPremultiplied) alpha = kpakStraight, copy = true;
  if (KPixelFormatIsPlanar(f)) copy = true;
  if (type == kpstFloat) type = kpstUnsigned, copy = true;
  if (bits > 8) copy = true;
  if (bits > 16) bits = 16;
  if (indexBits && bits > 8) {
    // Palette entries wider than PNG's: write the colours themselves.
    indexBits = 0, bits = 8;
  }
  KBool isDefault = K_TRUE;
  K_TRY(KPixelFormatIsDefaultMinValue(image->MinValue, f, &isDefault));
  if (!isDefault) copy = true;
  K_TRY(KPixelFormatIsDefaultMaxValue(image->MaxValue, f, &isDefault));
  if (!isDefault) copy = true;
  *pFormat = copy ? KPixelFormatMake(space, alpha, channels, type, bits, indexBits, K_FALSE) : f;
  if (*pFormat == 0) return Fail(K_E_NOT_SUPPORTED);
  *pCopy = copy;
  return K_OK;
}

}  // namespace

struct PngModule : Formats::ModuleBase<PngModule, PngInfo, PngOptions> {
  static constexpr uint32_t kFormatIndex = K_IMAGE_FORMAT_PNG;

  static KResult Decode(HKStream hStream, uint32_t /*flags*/, PngInfo* pInfo, KBool bInfoOnly, HKImage* phImage) {
    if (!hStream || !phImage) return Fail(K_E_ARGUMENT_NULL);
    uint64_t remaining = UINT64_MAX;
    if (Formats::StreamRemaining(hStream, &remaining) < 0) {
      remaining = UINT64_MAX;
      KErrorClear();
    }
    ReadJob job{hStream, bInfoOnly, remaining, nullptr, nullptr, nullptr, nullptr, 0, 0, K_OK};
    job.Png = PngCreateBoundedReader(SilentError, SilentWarning);
    if (job.Png) job.Info = png_create_info_struct(job.Png);
    if (!job.Png || !job.Info) {
      png_destroy_read_struct(job.Png ? &job.Png : nullptr, nullptr, nullptr);
      return Fail(K_E_FAILED);
    }
    ReadPng(&job);
    png_destroy_read_struct(&job.Png, &job.Info, nullptr);
    KFree(job.Rows);
    if (job.Result < 0) {
      KObjectFree(job.Image);
      return job.Result;
    }
    if (pInfo) {
      pInfo->Width = (int32_t)job.Width;
      pInfo->Height = (int32_t)job.Height;
    }
    *phImage = job.Image;
    return K_OK;
  }

  static KResult Encode(HKImage hImage, const PngOptions* pOptions, HKStream hStream) {
    if (!hImage || !pOptions || !hStream) return Fail(K_E_ARGUMENT_NULL);
    if (!KObjectIsOfType(KImageTypeOf(), hImage)) return Fail(K_E_ARGUMENT);
    KPixelFormat written = 0;
    bool copy = false;
    K_TRY(WrittenFormat(hImage, &written, &copy));
    Formats::Owned<HKImage> converted;
    if (copy) K_TRY(KImageCreateFromImage(written, 0, hImage, converted.Out()));
    WriteJob job{hStream, pOptions, copy ? converted.Get() : hImage, nullptr, nullptr, nullptr, K_OK};
    job.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (job.Png) job.Info = png_create_info_struct(job.Png);
    if (!job.Png || !job.Info) {
      png_destroy_write_struct(job.Png ? &job.Png : nullptr, nullptr);
      return Fail(K_E_FAILED);
    }
    WritePng(&job);
    png_destroy_write_struct(&job.Png, &job.Info);
    KFree(job.Rows);
    return job.Result;
  }

  static KResult DefaultOptions(HKImage hImage, PngOptions* pOptions) {
    if (!hImage || !pOptions) return Fail(K_E_ARGUMENT_NULL);
    pOptions->Interlace = K_FALSE;
    pOptions->CompressionLevel = 6;
    return K_OK;
  }

  static KResult CanWrite(HKImage hImage, const PngOptions* pOptions, KBool* pbResult) {
    if (!hImage || !pOptions || !pbResult) return Fail(K_E_ARGUMENT_NULL);
    KPixelFormat f = 0;
    uint32_t width = 0, height = 0;
    K_TRY(KImageGetPixelFormat(hImage, &f));
    K_TRY(KImageGetWidth(hImage, &width));
    K_TRY(KImageGetHeight(hImage, &height));
    if (KPixelFormatGetColorSpace(f) == kpcsNone) return Fail(K_E_NOT_SUPPORTED);
    *pbResult = K_TRUE;
    return K_OK;
  }
};

}  // namespace Png
}  // namespace Kestrel

using Kestrel::Png::PngModule;

extern "C" {

KResult PngDecodeImage(HKStream hStream, uint32_t flags, PngInfo* pInfo, KBool bInfoOnly, HKImage* phImage) {
  return K_FORMAT_FRAME_(PngModule::Decode(hStream, flags, pInfo, bInfoOnly, phImage));
}

K_FORMAT_DEFINE_LOAD_MEMBERS(Png, PngModule)
K_FORMAT_DEFINE_SAVE_MEMBERS(Png, PngModule)
K_FORMAT_DEFINE_VALUE_MEMBERS(Png, PngModule, WithCompressionLevel, int32_t, CompressionLevel)

}  // extern "C"
