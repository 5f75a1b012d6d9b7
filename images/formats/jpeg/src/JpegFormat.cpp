// The JPEG module's cores, presets and registry entries. A stream is read marker by
// marker up to its frame header: a lossless Huffman frame (SOF3) is decoded here,
// every other frame by libjpeg, which is handed the bytes already read.
#include <stdlib.h>

#include <memory>
#include <vector>

#include "JpegLibjpeg.h"
#include "JpeglCodec.h"
#include "KFormatFamily.h"
#include "KJpeg.h"
#include "KString.h"

namespace Kestrel {
namespace Jpeg {

using Formats::Fail;

namespace {

constexpr int32_t kDefaultQuality = 75;

// ---- Reading ------------------------------------------------------------------------

// Reads up to count more bytes of the stream onto the end of bytes; how many came.
// Short reads are retried: only the end of the stream stops it early.
KResult ReadMore(HKStream hStream, std::vector<uint8_t>* bytes, size_t count, size_t* pRead) {
  size_t old = bytes->size(), have = 0;
  bytes->resize(old + count);
  while (have < count) {
    uint32_t got = 0;
    KResult r = KStreamRead(hStream, bytes->data() + old + have, (uint32_t)(count - have), &got);
    if (r < 0) {
      bytes->resize(old);
      return r;
    }
    if (got == 0) break;
    have += got;
  }
  bytes->resize(old + have);
  *pRead = have;
  return K_OK;
}

enum class Route { Libjpeg, Lossless, Refused };

// Reads the markers before the frame header into prefix and tells who decodes the
// frame. Anything unexpected (no SOI, a broken segment, the end of the data) goes to
// libjpeg, whose errors then describe the file.
KResult ReadPrefix(HKStream hStream, std::vector<uint8_t>* prefix, Route* pRoute) {
  *pRoute = Route::Libjpeg;
  size_t got = 0;
  K_TRY(ReadMore(hStream, prefix, 2, &got));
  if (prefix->size() < 2 || (*prefix)[0] != 0xFF || (*prefix)[1] != 0xD8) return K_OK;
  for (;;) {
    // One marker: 0xFF, optional fill bytes, the code.
    K_TRY(ReadMore(hStream, prefix, 1, &got));
    if (!got || prefix->back() != 0xFF) return K_OK;
    uint8_t m = 0xFF;
    while (m == 0xFF) {
      K_TRY(ReadMore(hStream, prefix, 1, &got));
      if (!got) return K_OK;
      m = prefix->back();
    }
    if (m == 0xC3) {
      *pRoute = Route::Lossless;
      return K_OK;
    }
    // Differential and arithmetic lossless frames: no decoder here or in libjpeg.
    if (m == 0xC7 || m == 0xCB || m == 0xCF) {
      *pRoute = Route::Refused;
      return K_OK;
    }
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return K_OK;
    if (m == 0x00 || m == 0xD8 || m == 0xD9 || m == 0xDA) return K_OK;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
    K_TRY(ReadMore(hStream, prefix, 2, &got));
    if (got < 2) return K_OK;
    size_t length = ((size_t)(*prefix)[prefix->size() - 2] << 8) | prefix->back();
    if (length < 2) return K_OK;
    K_TRY(ReadMore(hStream, prefix, length - 2, &got));
    if (got < length - 2) return K_OK;
  }
}

KResult ReadRest(HKStream hStream, std::vector<uint8_t>* bytes) {
  for (;;) {
    size_t got = 0;
    K_TRY(ReadMore(hStream, bytes, 65536, &got));
    if (!got) return K_OK;
  }
}

KResult LosslessResult(int r) {
  switch (r) {
    case kJpeglUnsupported: return Fail(K_E_NOT_SUPPORTED);
    case kJpeglTruncated: return Fail(K_E_END_OF_STREAM);
    case kJpeglDecodeNoMemory: return Fail(K_E_OUT_OF_MEMORY);
    default: return Fail(K_E_FAILED);
  }
}

// The resolution a lossless file records: JFIF density, else the NIST_COM PPI (the
// only place an RGB lossless file, which carries no JFIF segment, keeps it).
void LosslessResolution(const JpeglFrame& f, float* pHorz, float* pVert) {
  *pHorz = *pVert = 0;
  if (f.SawJfif) {
    if (f.JfifUnits == 1) {
      *pHorz = (float)f.JfifXDensity;
      *pVert = (float)f.JfifYDensity;
    } else if (f.JfifUnits == 2) {
      *pHorz = f.JfifXDensity * 2.54f;
      *pVert = f.JfifYDensity * 2.54f;
    }
  } else if (f.NistPpi > 0) {
    *pHorz = *pVert = (float)f.NistPpi;
  }
}

KResult DecodeLossless(HKStream hStream, std::vector<uint8_t>* bytes, JpegInfo* pInfo, KBool bInfoOnly,
                       HKImage* phImage) {
  if (bInfoOnly) {
    // The frame header follows its marker: length, precision, height, width.
    size_t got = 0, at = bytes->size();
    K_TRY(ReadMore(hStream, bytes, 7, &got));
    if (got < 7) return Fail(K_E_END_OF_STREAM);
    const uint8_t* h = bytes->data() + at;
    int32_t height = (h[3] << 8) | h[4], width = (h[5] << 8) | h[6];
    if (height == 0) return Fail(K_E_NOT_SUPPORTED);
    if (width == 0) return Fail(K_E_FAILED);
    if (pInfo) {
      pInfo->Width = width;
      pInfo->Height = height;
    }
    return K_OK;
  }
  K_TRY(ReadRest(hStream, bytes));
  JpeglSamples samples;
  int r = JpeglDecodeMemory(bytes->data(), bytes->size(), &samples);
  if (r != 0) return LosslessResult(r);
  std::vector<uint8_t>().swap(*bytes);
  const JpeglFrame& f = samples.Frame;
  JpeglColour colour = JpeglChooseColour(f);
  if (colour == JpeglColour::Unsupported) return Fail(K_E_NOT_SUPPORTED);
  float horz, vert;
  LosslessResolution(f, &horz, &vert);
  HKImage hImage = nullptr;
  // Samples of fewer than eight bits keep their values: the image records the file's
  // range (white is 2^P - 1), as images of other narrow ranges do.
  uint8_t maxValue[3] = {255, 255, 255};
  const bool narrow = f.Precision < 8 && (colour == JpeglColour::Gray || colour == JpeglColour::Rgb);
  if (narrow) maxValue[0] = maxValue[1] = maxValue[2] = (uint8_t)((1u << f.Precision) - 1);
  K_TRY(KImageCreateEx(colour == JpeglColour::Gray ? kpfGrayscale : kpfRgb, nullptr, narrow ? maxValue : nullptr,
                       nullptr, 0, (uint32_t)f.Width, (uint32_t)f.Height, 0, horz, vert, &hImage));
  const KImage* image = (const KImage*)hImage;
  r = JpeglWriteRows(samples, colour, (uint8_t*)image->Planes[0], image->Stride);
  if (r != 0) {
    KObjectFree(hImage);
    return LosslessResult(r);
  }
  if (pInfo) {
    pInfo->Width = f.Width;
    pInfo->Height = f.Height;
  }
  *phImage = hImage;
  return K_OK;
}

// How many pixels the rest of a seekable stream can code at most (0: unknown). A
// Huffman-coded block takes at least one bit per component in some scan, so 64 pixels
// a bit is generous; arithmetic coding can go far below a bit a block.
uint64_t MaxPixels(HKStream hStream, size_t prefixLength, uint8_t frameMarker) {
  KBool canSeek = K_FALSE;
  int64_t length = 0, position = 0;
  if (KStreamCanSeek(hStream, &canSeek) < 0 || !canSeek) return 0;
  if (KStreamGetLength(hStream, &length) < 0 || KStreamGetPosition(hStream, &position) < 0) return 0;
  uint64_t bytes = (uint64_t)(length > position ? length - position : 0) + prefixLength;
  bool arithmetic = frameMarker >= 0xC9 && frameMarker <= 0xCF;
  return bytes * (arithmetic ? 65536 : 512) + 65536;
}

KResult Decode(HKStream hStream, uint32_t /*flags*/, JpegInfo* pInfo, KBool bInfoOnly, HKImage* phImage) {
  if (!hStream || !phImage) return Fail(K_E_ARGUMENT_NULL);
  *phImage = nullptr;
  std::vector<uint8_t> bytes;
  Route route;
  K_TRY(ReadPrefix(hStream, &bytes, &route));
  switch (route) {
    case Route::Refused: return Fail(K_E_NOT_SUPPORTED);
    case Route::Lossless: return DecodeLossless(hStream, &bytes, pInfo, bInfoOnly, phImage);
    default: {
      uint64_t maxPixels = MaxPixels(hStream, bytes.size(), bytes.empty() ? 0 : bytes.back());
      return JpegLibDecode(hStream, bytes.data(), bytes.size(), maxPixels, pInfo, bInfoOnly, phImage);
    }
  }
}

// ---- Writing ------------------------------------------------------------------------

struct ImageDataFree {
  void operator()(JpeglImageData* p) const { JpeglImageDataFree(p, 0); }
};
struct ObjectFree {
  void operator()(void* h) const { KObjectFree((HKObject)h); }
};

// The resolution the lossless file records: the image's, where it is known.
int32_t LosslessPpi(float horz, float vert) {
  if (!(horz > 0 && vert > 0)) return -1;
  int32_t ppi = horz >= 65535.0f ? 65535 : (int32_t)horz;
  return ppi > 0 ? ppi : -1;
}

KResult EncodeLossless(HKImage hImage, KPixelFormat format, uint32_t width, uint32_t height, float horz, float vert,
                       HKStream hStream) {
  uint32_t space = KPixelFormatGetColorSpace(format);
  if (space != 1 && space != 3) return Fail(K_E_ARGUMENT);
  HKImage hConverted = nullptr;
  K_TRY(KImageCreateFromImage(space == 3 ? kpfPlanarRgb : kpfGrayscale, width, hImage, &hConverted));
  std::unique_ptr<void, ObjectFree> holdConverted(hConverted);
  void* planes[K_IMAGE_MAX_PLANES] = {nullptr};
  K_TRY(KImageGetPlanes(hConverted, planes));

  std::unique_ptr<JpeglImageData, ImageDataFree> data(static_cast<JpeglImageData*>(calloc(1, sizeof(JpeglImageData))));
  if (!data) return Fail(K_E_OUT_OF_MEMORY);
  const int components = space == 3 ? 3 : 1;
  data->Width = (int32_t)width;
  data->Height = (int32_t)height;
  data->PixelDepth = 8 * components;
  data->Ppi = LosslessPpi(horz, vert);
  data->ComponentCount = components;
  data->ComponentDepth = 8;
  for (int i = 0; i < components; ++i) {
    data->HorzSampling[i] = data->VertSampling[i] = 1;
    data->SampleWidth[i] = (int32_t)width;
    data->SampleHeight[i] = (int32_t)height;
    data->Predictor[i] = 4;
    data->Planes[i] = static_cast<uint8_t*>(planes[i]);
  }
  uint8_t* block = nullptr;
  int32_t length = 0;
  if (JpeglEncodeMemory(&block, &length, data.get(), nullptr) < 0)
    return Kestrel::Flat::Fail(K_E_FAILED, L"Failed to encode image");
  KResult r = KStreamWrite(hStream, block, (uint32_t)length);
  free(block);
  return r < 0 ? r : K_OK;
}

KResult Encode(HKImage hImage, const JpegOptions* pOptions, HKStream hStream) {
  if (!hImage || !pOptions || !hStream) return Fail(K_E_ARGUMENT_NULL);
  KPixelFormat format;
  uint32_t width, height;
  float horz, vert;
  K_TRY(KImageGetPixelFormat(hImage, &format));
  K_TRY(KImageGetWidth(hImage, &width));
  K_TRY(KImageGetHeight(hImage, &height));
  K_TRY(KImageGetHorzResolution(hImage, &horz));
  K_TRY(KImageGetVertResolution(hImage, &vert));
  if (pOptions->Lossless) return EncodeLossless(hImage, format, width, height, horz, vert, hStream);
  return JpegLibEncode(hImage, pOptions->Quality, hStream);
}

KResult Preset(HKImage hImage, JpegOptions* pOptions, KBool lossless) {
  if (!hImage || !pOptions) return Fail(K_E_ARGUMENT_NULL);
  pOptions->Lossless = lossless;
  pOptions->Quality = kDefaultQuality;
  return K_OK;
}

KResult CanWrite(HKImage hImage, const JpegOptions* pOptions, KBool* pbResult) {
  if (!hImage || !pOptions || !pbResult) return Fail(K_E_ARGUMENT_NULL);
  KPixelFormat format;
  uint32_t width, height;
  K_TRY(KImageGetPixelFormat(hImage, &format));
  K_TRY(KImageGetWidth(hImage, &width));
  K_TRY(KImageGetHeight(hImage, &height));
  if (KPixelFormatGetColorSpace(format) == 0) return Fail(K_E_NOT_SUPPORTED);
  if ((uint32_t)(pOptions->Quality - 1) > 99u) return Fail(K_E_ARGUMENT);
  *pbResult = K_TRUE;
  return K_OK;
}

struct JpegModule : Formats::ModuleBase<JpegModule, JpegInfo, JpegOptions> {
  static constexpr uint32_t kFormatIndex = K_IMAGE_FORMAT_JPEG;
  static KResult Decode(HKStream hStream, uint32_t flags, JpegInfo* pInfo, KBool bInfoOnly, HKImage* phImage) {
    return Jpeg::Decode(hStream, flags, pInfo, bInfoOnly, phImage);
  }
  static KResult Encode(HKImage hImage, const JpegOptions* pOptions, HKStream hStream) {
    return Jpeg::Encode(hImage, pOptions, hStream);
  }
  // Saves without options write lossless JPEG.
  static KResult DefaultOptions(HKImage hImage, JpegOptions* pOptions) { return Preset(hImage, pOptions, K_TRUE); }
  static KResult CanWrite(HKImage hImage, const JpegOptions* pOptions, KBool* pbResult) {
    return Jpeg::CanWrite(hImage, pOptions, pbResult);
  }
  // The registry's writes: ".jpl" in any letter case is lossless, everything else baseline.
  static KResult EntryOptions(HKImage hImage, const KChar* szExtension, JpegOptions* pOptions) {
    KBool lossless = K_FALSE;
    if (szExtension) {
      int32_t order = 1;
      K_TRY(KStringCompareW(szExtension, L".jpl", kscCurrentCultureIgnoreCase, &order));
      lossless = order == 0;
    }
    return Preset(hImage, pOptions, lossless);
  }
};

}  // namespace
}  // namespace Jpeg
}  // namespace Kestrel

using Kestrel::Jpeg::JpegModule;

KResult JpegDecodeImage(HKStream hStream, uint32_t flags, JpegInfo* pInfo, KBool bInfoOnly, HKImage* phImage) {
  return K_FORMAT_FRAME_(JpegModule::Decode(hStream, flags, pInfo, bInfoOnly, phImage));
}

KResult JpegGetLosslessOptions(HKImage hImage, JpegOptions* pOptions) {
  return K_FORMAT_FRAME_(Kestrel::Jpeg::Preset(hImage, pOptions, K_TRUE));
}

KResult JpegGetLossyOptions(HKImage hImage, JpegOptions* pOptions) {
  return K_FORMAT_FRAME_(Kestrel::Jpeg::Preset(hImage, pOptions, K_FALSE));
}

K_FORMAT_DEFINE_LOAD_MEMBERS(Jpeg, JpegModule)
K_FORMAT_DEFINE_SAVE_MEMBERS(Jpeg, JpegModule)
K_FORMAT_DEFINE_PRESET_MEMBERS(Jpeg, JpegModule)

// The quality members start from the lossy preset.
#define JPEG_LOSSY_(call)                                                                             \
  K_FORMAT_PRESET_SAVE_(JpegModule, hImage,                                                           \
                        [&](JpegOptions& o) {                                                         \
                          o.Lossless = K_FALSE;                                                       \
                          o.Quality = quality;                                                        \
                        },                                                                            \
                        call)

KResult JpegSaveImageToStreamWithQuality(HKImage hImage, int32_t quality, HKStream hStream) {
  return JPEG_LOSSY_(K_FORMAT_FAMILY_(JpegModule)::SaveToStreamEx(hImage, pOptions, hStream));
}
KResult JpegSaveImageToMemoryWithQuality(HKImage hImage, int32_t quality, void** ppBuffer, uint32_t* pBufferLength) {
  return JPEG_LOSSY_(K_FORMAT_FAMILY_(JpegModule)::SaveToMemoryEx(hImage, pOptions, ppBuffer, pBufferLength));
}
KResult JpegSaveImageToFileWithQualityW(HKImage hImage, int32_t quality, const KChar* szFileName) {
  return JPEG_LOSSY_(K_FORMAT_FAMILY_(JpegModule)::SaveToFileEx(hImage, pOptions, szFileName));
}
KResult JpegSaveImageToFileWithQualityA(HKImage hImage, int32_t quality, const char* szFileName) {
  return JPEG_LOSSY_(K_FORMAT_FAMILY_(JpegModule)::SaveToFileEx(hImage, pOptions, szFileName));
}
