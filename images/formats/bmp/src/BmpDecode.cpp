// The BMP reader core.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BmpCodecs.h"
#include "BmpModule.h"
#include "frame/FormatIo.h"

namespace Kestrel {
namespace Bmp {

using Formats::Block;
using Formats::Fail;
using Formats::Owned;
using Formats::Reader;

namespace {

// Output bytes the run data may cover per compressed byte (see Decode).
constexpr uint64_t kRleMaxExpansion = 2048;

// Kinds outside these three use unsigned resolution fields and, for OS/2 2.x, another meaning of
// compression codes 3 and 4.
bool IsWindows(uint32_t kind) {
  return kind == K_BMP_HEADER_WIN3 || kind == K_BMP_HEADER_WIN4 || kind == K_BMP_HEADER_WIN5;
}

// 40 and 56 are absent because KindOfHeader gives those sizes to Windows 3.
bool IsOs2v2Size(uint32_t size) {
  static const uint32_t sizes[] = {16, 20, 24, 28, 32, 36, 42, 44, 46, 48, 52, 60, 64};
  for (uint32_t s : sizes)
    if (size == s) return true;
  return false;
}

// Header kind and the bytes between the fields read and the palette.
KResult KindOfHeader(uint32_t size, uint32_t* pKind, uint64_t* pExtra) {
  *pExtra = 0;
  // The header size is the only clue to the generation. Unlisted sizes count as a longer form of a
  // known header, with the surplus reported for skipping: 70 is read as OS/2 2.x with 6 extra
  // bytes, 128 as Windows 5 with 4.
  if (size == 12) *pKind = K_BMP_HEADER_OS2_1;
  else if (IsOs2v2Size(size)) *pKind = K_BMP_HEADER_OS2_2;
  else if (size >= 65 && size <= 123 && size != 108) *pKind = K_BMP_HEADER_OS2_2, *pExtra = size - 64;
  else if (size == 40 || size == 56) *pKind = K_BMP_HEADER_WIN3;
  else if (size == 108) *pKind = K_BMP_HEADER_WIN4;
  else if (size == 124) *pKind = K_BMP_HEADER_WIN5;
  else if (size > 124) *pKind = K_BMP_HEADER_WIN5, *pExtra = size - 124;
  else return Fail(K_E_FORMAT);
  return K_OK;
}

bool BitCountIn(uint32_t bits, std::initializer_list<uint32_t> accepted) {
  for (uint32_t a : accepted)
    if (bits == a) return true;
  return false;
}

// Compression kind from the field and the bit count (table of accepted counts).
KResult CompressionKind(uint32_t field, uint32_t headerKind, uint32_t bits, uint32_t* pKind) {
  // Codes 3 and 4 depend on the header family: Huffman and RLE24 for OS/2 2.x, bit fields and JPEG
  // for Windows. *pKind may be set even when the bit count is then refused.
  bool windows = IsWindows(headerKind);
  bool os2v2 = headerKind == K_BMP_HEADER_OS2_2;
  bool ok = false;
  switch (field) {
    case 0:
      *pKind = K_BMP_COMPRESSION_NONE;
      ok = BitCountIn(bits, {1, 4, 8}) || (bits == 24 && (windows || headerKind == K_BMP_HEADER_OS2_1)) ||
           (windows && (bits == 16 || bits == 32));
      break;
    case 1: *pKind = K_BMP_COMPRESSION_RLE8, ok = bits == 8; break;
    case 2: *pKind = K_BMP_COMPRESSION_RLE4, ok = bits == 4; break;
    case 3:
      if (os2v2) *pKind = K_BMP_COMPRESSION_HUFFMAN1D, ok = bits == 1;
      else *pKind = K_BMP_COMPRESSION_BITFIELDS, ok = windows && (bits == 16 || bits == 32);
      break;
    case 4:
      if (os2v2) *pKind = K_BMP_COMPRESSION_RLE24, ok = bits == 24;
      else *pKind = K_BMP_COMPRESSION_JPEG, ok = windows && BitCountIn(bits, {0, 1, 4, 8, 16, 24, 32});
      break;
    case 5: *pKind = K_BMP_COMPRESSION_PNG, ok = windows && BitCountIn(bits, {0, 1, 4, 8, 16, 24, 32}); break;
    default: break;
  }
  return ok ? K_OK : Fail(K_E_FORMAT);
}

// The two profile tags leave the switch by break and are accepted only with a version 5 header,
// the one with profile fields; the other known values return at once for either version.
KResult ColorSpaceCode(uint32_t value, uint32_t headerKind, uint32_t* pCode) {
  switch (value) {
    case 0x57696E20: *pCode = 2; return K_OK;  // "Win "
    case 0x73524742: *pCode = 1; return K_OK;  // "sRGB"
    case 0: *pCode = 0; return K_OK;           // calibrated
    case 0x4C494E4B: *pCode = 100; break;      // "LINK"
    case 0x4D424544: *pCode = 101; break;      // "MBED"
    default: return Fail(K_E_FORMAT);
  }
  return headerKind == K_BMP_HEADER_WIN5 ? K_OK : Fail(K_E_FORMAT);
}

// Reads the file header, the info header, the masks and the palette into info.
// *pDataStart receives the absolute position of the pixel data.
KResult ReadHeaders(Reader& r, int64_t start, BmpInfo& info, Block<uint8_t>& palette, int64_t* pDataStart) {
  // Two zero bytes select the header-less form, "BM" the file header; anything else is refused as
  // foreign.
  uint8_t magic[2];
  K_TRY(r.Bytes(magic, 2));
  uint64_t extra = 0;
  if (magic[0] == 0 && magic[1] == 0) {
    uint16_t w, h, stride;
    uint8_t planes, bits;
    K_TRY(r.U16(&w));
    K_TRY(r.U16(&h));
    K_TRY(r.U16(&stride));
    K_TRY(r.U8(&planes));
    K_TRY(r.U8(&bits));
    // The form is 10 bytes long: the two zeros, three 16-bit fields and two single bytes. Pixels
    // follow at once, with no palette between.
    info.HeaderKind = K_BMP_HEADER_NONE;
    info.Width = w;
    info.Height = h;
    info.RowStride = stride;
    info.Planes = planes;
    info.BitCount = bits;
    info.BottomUp = K_TRUE;
    *pDataStart = start + 10;
  } else if (magic[0] == 'B' && magic[1] == 'M') {
    uint16_t reserved1 = 0, reserved2 = 0;
    r.U32(&info.FileSize);
    r.U16(&reserved1);
    r.U16(&reserved2);
    r.U32(&info.DataOffset);
    info.Reserved1 = reserved1;
    info.Reserved2 = reserved2;
    K_TRY(r.U32(&info.HeaderSize));
    K_TRY(KindOfHeader(info.HeaderSize, &info.HeaderKind, &extra));
    *pDataStart = start + (int64_t)info.DataOffset;
    // The size decides below which fields exist. Those a short header lacks keep the zeros that
    // Decode put into info.
    const uint32_t hs = info.HeaderSize;
    const bool windows = IsWindows(info.HeaderKind);

    if (info.HeaderKind == K_BMP_HEADER_OS2_1) {
      int16_t w, h;
      K_TRY(r.I16(&w));
      K_TRY(r.I16(&h));
      // A negative width is refused, while a negative height means that the rows are stored
      // top-down.
      if (w < 0) return Fail(K_E_FORMAT);
      info.Width = (uint32_t)w;
      // Widened before negation, so -32768 becomes 32768 instead of overflowing 16 bits.
      info.Height = (uint32_t)(h < 0 ? -(int32_t)h : h);
      info.BottomUp = h >= 0;
    } else if (info.HeaderKind == K_BMP_HEADER_OS2_2) {
      K_TRY(r.U32(&info.Width));
      K_TRY(r.U32(&info.Height));
      info.BottomUp = K_TRUE;
    } else {
      int32_t w, h;
      K_TRY(r.I32(&w));
      K_TRY(r.I32(&h));
      if (w < 0) return Fail(K_E_FORMAT);
      info.Width = (uint32_t)w;
      // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart in 32
      // bits.
      info.Height = (uint32_t)(h < 0 ? -(int64_t)h : (int64_t)h);
      info.BottomUp = h >= 0;
    }
    uint16_t planes, bits;
    K_TRY(r.U16(&planes));
    K_TRY(r.U16(&bits));
    info.Planes = planes;
    info.BitCount = bits;

    uint32_t compression = 0;
    // Each test compares the size with the offset of the field's last byte. A 24-byte header
    // supplies compression and image size, ending at 19 and 23, but no resolution, which would end
    // at 27.
    if (hs > 19) K_TRY(r.U32(&compression));
    if (hs > 23) K_TRY(r.U32(&info.ImageSize));
    for (uint32_t* ppm : {&info.XPelsPerMeter, &info.YPelsPerMeter}) {
      if (hs <= (ppm == &info.XPelsPerMeter ? 27u : 31u)) continue;
      // Windows stores the resolution as signed; a negative value is taken as 0, meaning unknown,
      // rather than as a huge unsigned number.
      if (windows) {
        int32_t v;
        K_TRY(r.I32(&v));
        *ppm = v < 0 ? 0 : (uint32_t)v;
      } else {
        K_TRY(r.U32(ppm));
      }
    }
    if (hs > 35) K_TRY(r.U32(&info.ColorsUsed));
    if (hs > 39) K_TRY(r.U32(&info.ColorsImportant));
    if (info.HeaderKind == K_BMP_HEADER_OS2_2) {
      uint16_t units = 0, recording = 0, halftoning = 0, reserved = 0;
      uint32_t identifier = 0;
      if (hs > 41) K_TRY(r.U16(&units));
      if (hs > 43) K_TRY(r.U16(&reserved));
      if (hs > 45) K_TRY(r.U16(&recording));
      if (hs > 47) K_TRY(r.U16(&halftoning));
      if (hs > 51) K_TRY(r.U32(&info.HalftoneSize1));
      if (hs > 55) K_TRY(r.U32(&info.HalftoneSize2));
      if (hs > 59) K_TRY(r.U32(&info.ColorEncoding));
      // The identifier is not kept; it is read so that the stream stands at the end of the fields
      // when the palette is reached.
      if (hs > 63) K_TRY(r.U32(&identifier));
      // Only zero units, recording and colour encoding are accepted, so info.Units can stay at its
      // initial zero.
      if (units != 0 || recording != 0 || halftoning > 3 || info.ColorEncoding != 0) return Fail(K_E_FORMAT);
      info.Reserved = reserved;
      info.Halftoning = halftoning;
    }
    // An OS/2 1.x header has no compression field, so it arrives here with 0 and passes as
    // uncompressed.
    if (compression > 5) return Fail(K_E_FORMAT);
    if (planes != 1) return Fail(K_E_FORMAT);
    K_TRY(CompressionKind(compression, info.HeaderKind, info.BitCount, &info.Compression));

    bool v4 = info.HeaderKind == K_BMP_HEADER_WIN4 || info.HeaderKind == K_BMP_HEADER_WIN5;
    // With a 40-byte header the three colour masks follow the header itself; the alpha mask exists
    // only from 56 bytes on, and otherwise stays 0, meaning no alpha.
    if (info.Compression == K_BMP_COMPRESSION_BITFIELDS || v4) {
      K_TRY(r.U32(&info.RedMask));
      K_TRY(r.U32(&info.GreenMask));
      K_TRY(r.U32(&info.BlueMask));
      if (hs > 55) K_TRY(r.U32(&info.AlphaMask));
    }
    // Defaults for headers without these fields; 2 is also the code that ColorSpaceCode gives to
    // "Win ".
    info.ColorSpaceType = 2;
    info.Intent = 8;
    if (v4) {
      uint32_t type;
      K_TRY(r.U32(&type));
      K_TRY(ColorSpaceCode(type, info.HeaderKind, &info.ColorSpaceType));
      for (int32_t& e : info.Endpoints) K_TRY(r.I32(&e));
      K_TRY(r.U32(&info.GammaRed));
      K_TRY(r.U32(&info.GammaGreen));
      K_TRY(r.U32(&info.GammaBlue));
      if (info.HeaderKind == K_BMP_HEADER_WIN5) {
        // The profile's position and size are read only to get past them; the profile is not
        // loaded.
        uint32_t profileData, profileSize;
        K_TRY(r.U32(&info.Intent));
        if (info.Intent != 1 && info.Intent != 2 && info.Intent != 4 && info.Intent != 8) return Fail(K_E_FORMAT);
        K_TRY(r.U32(&profileData));
        K_TRY(r.U32(&profileSize));
        K_TRY(r.U32(&info.Reserved5));
      }
    }
    // Without bit fields the layout is fixed, five bits per colour or eight, and replaces any
    // masks a version 4 or 5 header carried. Alpha is 0, so the spare bits of a pixel are ignored.
    if ((info.BitCount == 16 || info.BitCount == 32) && info.Compression != K_BMP_COMPRESSION_BITFIELDS) {
      bool is16 = info.BitCount == 16;
      info.RedMask = is16 ? 0x7C00 : 0xFF0000;
      info.GreenMask = is16 ? 0x3E0 : 0xFF00;
      info.BlueMask = is16 ? 0x1F : 0xFF;
      info.AlphaMask = 0;
    }
  } else {
    return Fail(K_E_FORMAT);
  }
  if (info.HeaderKind == K_BMP_HEADER_NONE && info.Planes != 1) return Fail(K_E_FORMAT);
  if (info.HeaderKind == K_BMP_HEADER_NONE) {
    // The header-less form has no compression field: only plain rows.
    if (!BitCountIn(info.BitCount, {1, 4, 8})) return Fail(K_E_FORMAT);
  }

  // Row layout and the amount of pixel data, in 64 bits: the fields come from outside.
  uint64_t rowBits = (uint64_t)info.BitCount * info.Width;
  // This form brings its own stride, which need only hold the row: nine 1-bit pixels fit in 2
  // bytes but not in 1.
  if (info.HeaderKind == K_BMP_HEADER_NONE) {
    if ((uint64_t)info.RowStride * 8 < rowBits) return Fail(K_E_FORMAT);
  } else {
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which rounds up to four
    // 32-bit words, so 16 bytes.
    uint64_t stride = (rowBits + 31) / 32 * 4;
    if (stride > UINT32_MAX) return Fail(K_E_FORMAT);
    info.RowStride = (uint32_t)stride;
  }
  // For plain rows the size is computed and replaces whatever the header claimed.
  if (info.Compression == K_BMP_COMPRESSION_NONE || info.Compression == K_BMP_COMPRESSION_BITFIELDS) {
    uint64_t size = (uint64_t)info.RowStride * info.Height;
    if (size > UINT32_MAX) return Fail(K_E_FORMAT);
    info.ImageSize = (uint32_t)size;
  } else {
    // Compressed data has no computable size, so the header must give one. It is raised when the
    // file header leaves more room: a file size of 1000 with data at 100 turns 500 into 900.
    // StreamFeed later reads no more than this.
    if (info.ImageSize == 0) return Fail(K_E_FORMAT);
    if (info.FileSize != 0 && info.FileSize > info.DataOffset && info.FileSize - info.DataOffset > info.ImageSize)
      info.ImageSize = info.FileSize - info.DataOffset;
  }

  if (info.HeaderKind == K_BMP_HEADER_OS2_2 && (info.Reserved1 != 0 || info.Reserved2 != 0)) {
    // The two reserved words are a hotspot, counted from the bottom row.
    if (!(info.Reserved1 < info.Width && info.Reserved2 < info.Height)) return Fail(K_E_FORMAT);
    // The check above keeps this from wrapping below zero; with a height of 32, a stored 5 becomes
    // row 26 from the top.
    info.Reserved2 = info.Height - 1 - info.Reserved2;
  }

  if (info.BitCount < 16) {
    // Zero means a full palette for indexed images, 16 entries at 4 bits. For deeper images zero
    // stays zero and no palette is read.
    uint32_t full = 1u << info.BitCount;
    if (info.ColorsUsed == 0) info.ColorsUsed = full;
    else if (info.ColorsUsed > full) return Fail(K_E_FORMAT);
  } else if (info.ColorsUsed > 256) {
    return Fail(K_E_FORMAT);
  }
  // Tested after the default is filled in, so an 8-bit file with 0 used and 16 important colours
  // passes.
  if (info.ColorsImportant > info.ColorsUsed) return Fail(K_E_FORMAT);

  // Deeper images may carry a palette too; it is read for the caller's record although the pixels
  // do not use it. With at most 256 entries of 4 bytes, the size cannot overflow.
  if (info.HeaderKind != K_BMP_HEADER_NONE && info.ColorsUsed > 0) {
    uint32_t entry = info.HeaderKind == K_BMP_HEADER_OS2_1 ? 3 : 4;
    K_TRY(r.Skip(extra));
    info.PaletteSize = info.ColorsUsed * entry;
    K_TRY(palette.Allocate(info.PaletteSize));
    K_TRY(r.Bytes(palette.Get(), info.PaletteSize));
  }
  return K_OK;
}

// The masks matter only for 16 and 32 bits, where the widest channel decides the depth: 5-6-5 fits
// 8-bit samples, while 10-10-10 with 2 bits of alpha needs 16-bit ones.
KResult ChoosePixelFormat(const BmpInfo& info, const BmpChannelMask masks[4], KPixelFormat* pFormat) {
  switch (info.BitCount) {
    case 1: *pFormat = kpfIndexed1; return K_OK;
    case 4: *pFormat = kpfIndexed4; return K_OK;
    case 8: *pFormat = kpfIndexed8; return K_OK;
    case 24: *pFormat = kpfRgb; return K_OK;
    case 16:
    case 32: {
      unsigned rgb = std::max(masks[0].Width, std::max(masks[1].Width, masks[2].Width));
      unsigned alpha = masks[3].Width;
      // Alpha counts as well, so a 12-bit alpha beside 8-bit colours selects the 16-bit format.
      // Refusing channels wider than 16 bits also limits a ChannelTable to 65536 entries.
      if (rgb <= 8 && alpha <= 8) *pFormat = alpha ? kpfRgba : kpfRgb;
      else if (rgb <= 16 && alpha <= 16) *pFormat = alpha ? kpfRgba64 : kpfRgb48;
      else return Fail(K_E_NOT_SUPPORTED);
      return K_OK;
    }
    default:
      return Fail(K_E_ARGUMENT);
  }
}

// Per-channel lookup from the masked field value to the image's sample.
struct ChannelTable {
  BmpChannelMask Mask;
  std::vector<uint16_t> Values;
  void Build(const BmpChannelMask& m, bool eightBit) {
    Mask = m;
    // An absent channel gets a single zero entry, because its mask of 0 makes every lookup use
    // index 0.
    Values.assign(m.Width ? (size_t)1 << m.Width : 1, 0);
    for (uint32_t v = 0; m.Width && v < Values.size(); v++) {
      // The full range maps onto the full range: for a 5-bit channel, 31 gives 65535 and then 255,
      // while 16 gives 33824 and then 132.
      uint32_t full = BmpScaleChannel(v << m.Shift, m);
      Values[v] = (uint16_t)(eightBit ? full >> 8 : full);
    }
  }
  uint16_t operator()(uint32_t pixel) const { return Values[(pixel & Mask.Mask) >> Mask.Shift]; }
};

// B, G, R to R, G, B, in place when src is dst.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, uint32_t width) {
  // The copying loop below cannot serve here: it would overwrite the first byte of a pixel before
  // reading it for the third.
  if (src == dst) {
    for (uint32_t x = 0; x < width; x++) std::swap(dst[3 * x], dst[3 * x + 2]);
    return;
  }
  for (uint32_t x = 0; x < width; x++) {
    dst[3 * x] = src[3 * x + 2];
    dst[3 * x + 1] = src[3 * x + 1];
    dst[3 * x + 2] = src[3 * x];
  }
}

// Works for 8-bit and 16-bit samples alike. The pixel is put together byte by byte, so the result
// does not depend on the machine's byte order, and the samples come out in the order of the masks:
// red, green, blue, then alpha if present.
template <class Sample>
void ConvertFieldRow(const uint8_t* src, Sample* dst, uint32_t width, unsigned bytesPerPixel,
                     const ChannelTable* tables, unsigned channels) {
  for (uint32_t x = 0; x < width; x++) {
    uint32_t pixel = bytesPerPixel == 2 ? (uint32_t)src[0] | ((uint32_t)src[1] << 8)
                                        : (uint32_t)src[0] | ((uint32_t)src[1] << 8) | ((uint32_t)src[2] << 16) |
                                              ((uint32_t)src[3] << 24);
    src += bytesPerPixel;
    for (unsigned c = 0; c < channels; c++) *dst++ = (Sample)tables[c](pixel);
  }
}

// Needs the stream at the pixel data and a non-empty image, both arranged by Decode. Samples of 8
// bits or fewer and 24-bit rows are nearly copies; 16-bit and 32-bit pixels go through lookup
// tables built once for the whole image.
KResult ReadRows(Reader& r, const BmpInfo& info, const BmpChannelMask masks[4], KImage* image) {
  Block<uint8_t> row;
  K_TRY(row.Allocate(info.RowStride));
  // The row without its padding: 15 bytes for 5 pixels of 24 bits, against a stride of 16.
  const uint64_t dataBytes = ((uint64_t)info.BitCount * info.Width + 7) / 8;
  const unsigned channels = KPixelFormatGetChannelCount(image->PixelFormat);
  const bool eightBit = KPixelFormatGetBitsPerChannel(image->PixelFormat) == 8;
  ChannelTable tables[4];
  if (info.BitCount == 16 || info.BitCount == 32)
    for (unsigned c = 0; c < channels; c++) tables[c].Build(masks[c], eightBit);

  for (uint32_t i = 0; i < info.Height; i++) {
    // A bottom-up file starts with the image's last row.
    uint32_t y = info.BottomUp ? info.Height - 1 - i : i;
    uint8_t* dst = (uint8_t*)image->Planes[0] + (size_t)y * image->Stride;
    // The last row may end without its padding.
    const uint32_t count = i + 1 == info.Height ? (uint32_t)dataBytes : info.RowStride;
    if (info.BitCount <= 8 || info.BitCount == 24) {
      // Stored as the image holds them (24 bits up to the order of the channels): read
      // straight into the image row when it has room for the file row's padding.
      uint8_t* target = count <= image->Stride ? dst : row.Get();
      K_TRY(r.Bytes(target, count));
      // When the row was read in place, target equals dst and the swap happens there; otherwise
      // the swap or the copy moves only real pixel bytes, leaving the padding behind.
      if (info.BitCount == 24) SwapRedBlue(target, dst, info.Width);
      else if (target != dst) std::memcpy(dst, target, (size_t)dataBytes);
      continue;
    }
    K_TRY(r.Bytes(row.Get(), count));
    const uint8_t* src = row.Get();
    if (eightBit)
      ConvertFieldRow(src, dst, info.Width, info.BitCount / 8, tables, channels);
    else
      ConvertFieldRow(src, (uint16_t*)dst, info.Width, info.BitCount / 8, tables, channels);
  }
  return K_OK;
}

// Feeds at most `left` compressed bytes from the stream; a short stream just ends.
class StreamFeed : public BmpByteFeed {
 public:
  StreamFeed(HKStream hStream, uint64_t left) : stream_(hStream), left_(left) {}
  // Ends with a count of 0 either when the allowance is used up or when the stream gives nothing
  // more; the decoder treats both as the end of the data, not as a failure.
  KResult Fill(uint8_t* p, size_t capacity, size_t* pCount) override {
    uint32_t want = (uint32_t)std::min<uint64_t>(capacity, left_);
    uint32_t got = 0;
    *pCount = 0;
    if (want == 0) return K_OK;
    K_TRY(KStreamRead(stream_, p, want, &got));
    // Reduced by what arrived, not by what was asked for, so a short read does not use up the
    // allowance.
    left_ -= got;
    *pCount = got;
    return K_OK;
  }

 private:
  HKStream stream_;
  uint64_t left_;
};

}  // namespace

// Cheap checks come first: headers, masks, pixel format, compression, then the amount of data
// present, and only after those is an image allocated. The outputs are written at the very end, so
// a failed decode leaves *pInfo and *phImage as they were. phImage is required even when only the
// headers are wanted.
KResult BmpModule::Decode(HKStream hStream, uint32_t /*flags*/, BmpInfo* pInfo, KBool bInfoOnly, HKImage* phImage) {
  if (!hStream || !phImage) return Fail(K_E_ARGUMENT_NULL);
  int64_t start = 0;
  // The image may begin in the middle of a stream, and the offset in its header counts from here,
  // not from the stream's beginning.
  K_TRY(KStreamGetPosition(hStream, &start));
  Reader r;
  K_TRY(r.Open(hStream, kboLittleEndian));

  BmpInfo info;
  // ReadHeaders depends on this: it writes only the fields a header contains.
  std::memset(&info, 0, sizeof info);
  Block<uint8_t> palette;
  int64_t dataStart = 0;
  K_TRY(ReadHeaders(r, start, info, palette, &dataStart));

  // Leaving here skips the mask, format and data checks, so headers can be reported for a file
  // whose pixels would be refused.
  if (bInfoOnly) {
    if (pInfo) {
      *pInfo = info;
      // Ownership of the buffer passes to the caller's record; without a record it stays with the
      // local block.
      pInfo->Palette = palette.Release();
    }
    *phImage = nullptr;
    return K_OK;
  }

  BmpChannelMask masks[4] = {};
  if (info.BitCount == 16 || info.BitCount == 32) {
    const uint32_t given[4] = {info.RedMask, info.GreenMask, info.BlueMask, info.AlphaMask};
    // The analysis only answers; the refusal is recorded here, for the caller to read.
    if (BmpAnalyseMasks(given, info.BitCount, masks) < 0) return Fail(K_E_FORMAT);
  }
  KPixelFormat format = 0;
  K_TRY(ChoosePixelFormat(info, masks, &format));

  const bool empty = info.Width == 0 || info.Height == 0;
  const bool plain = info.Compression == K_BMP_COMPRESSION_NONE || info.Compression == K_BMP_COMPRESSION_BITFIELDS;
  const bool runs = info.Compression == K_BMP_COMPRESSION_RLE8 || info.Compression == K_BMP_COMPRESSION_RLE4 ||
                    info.Compression == K_BMP_COMPRESSION_RLE24;
  // Compressions this reader does not decode are refused before an image of the
  // announced size is allocated for them.
  if (!empty && !plain && !runs) return Fail(K_E_NOT_IMPLEMENTED);
  if (!empty) {
    // The pixel data must be there before an image is made for it.
    int64_t length = 0;
    K_TRY(KStreamGetLength(hStream, &length));
    // A data offset at or beyond the end of the stream counts as no data, instead of giving a
    // negative difference.
    uint64_t available = length > dataStart ? (uint64_t)(length - dataStart) : 0;
    if (dataStart < start) return Fail(K_E_END_OF_STREAM);
    if (plain) {
      // The last row needs no padding: two rows of 5 pixels at 24 bits need 16 + 15 = 31 bytes.
      uint64_t needed = (uint64_t)info.RowStride * (info.Height - 1) + ((uint64_t)info.BitCount * info.Width + 7) / 8;
      if (needed > available) return Fail(K_E_END_OF_STREAM);
    } else {
      // A run covers at most 255 pixels per two bytes; only long position jumps could
      // cover more, and an image that needs more than this bound from its run data is
      // refused rather than allocated from a few bytes.
      uint64_t compressed = std::min<uint64_t>(available, info.ImageSize);
      // With 100 compressed bytes the limit is 101 * 2048 = 206848, so a 1000 by 1000 image at 8
      // bits is refused. Both products fit easily in 64 bits.
      if ((uint64_t)info.RowStride * info.Height > (compressed + 1) * kRleMaxExpansion) return Fail(K_E_FORMAT);
    }
  }

  // The image palette holds R, G, B entries; the file stores B, G, R (and a pad byte).
  std::vector<KRgb> colors;
  // A header-less file has no palette, so colors stays empty and the image is created without one.
  if (KPixelFormatIsIndexed(format) && info.HeaderKind != K_BMP_HEADER_NONE) {
    uint32_t entry = info.HeaderKind == K_BMP_HEADER_OS2_1 ? 3 : 4;
    colors.resize(info.ColorsUsed);
    for (uint32_t i = 0; i < info.ColorsUsed; i++) {
      const uint8_t* e = palette.Get() + (size_t)i * entry;
      colors[i] = KRgb{e[2], e[1], e[0]};
    }
  }

  Owned<HKImage> image;
  // An image without pixels cannot keep its zero size here, so a zero width or height yields an
  // image of 1 by 1; the information record still reports the sizes from the file.
  K_TRY(KImageCreateEx(format, nullptr, nullptr, colors.empty() ? nullptr : colors.data(), (uint32_t)colors.size(),
                       empty ? 1 : info.Width, empty ? 1 : info.Height, 0,
                       Formats::DpiFromPixelsPerMeter((float)info.XPelsPerMeter),
                       Formats::DpiFromPixelsPerMeter((float)info.YPelsPerMeter), image.Out()));
  KImage* img = (KImage*)image.Get();

  if (empty) {
    std::memset(img->Planes[0], 0, img->Stride);
  } else {
    // The headers and palette need not end where the pixels begin, so the position is set from the
    // header's offset.
    K_TRY(KStreamSeek(hStream, dataStart, ksoBegin));
    switch (info.Compression) {
      case K_BMP_COMPRESSION_NONE:
      case K_BMP_COMPRESSION_BITFIELDS:
        K_TRY(ReadRows(r, info, masks, img));
        break;
      case K_BMP_COMPRESSION_RLE8:
      case K_BMP_COMPRESSION_RLE4:
      case K_BMP_COMPRESSION_RLE24: {
        // Required by the run decoder, which leaves skipped pixels untouched and merges 4-bit
        // pixels into what is already there.
        std::memset(img->Planes[0], 0, (size_t)img->Stride * img->Height);
        BmpRleKind kind = info.Compression == K_BMP_COMPRESSION_RLE8   ? BmpRleKind::Rle8
                          : info.Compression == K_BMP_COMPRESSION_RLE4 ? BmpRleKind::Rle4
                                                                       : BmpRleKind::Rle24;
        StreamFeed feed(hStream, info.ImageSize);
        // The last member counts the positions of a padded row: 5 pixels at 4 bits have a stride
        // of 4 bytes, so 8 positions. The kinds handled here have 4, 8 or 24 bits, so the division
        // is never by zero.
        BmpRleTarget target{(uint8_t*)img->Planes[0], img->Stride, info.Width, info.Height, info.BottomUp != 0,
                            (uint64_t)info.RowStride * 8 / info.BitCount};
        KResult rr = BmpDecodeRle(kind, feed, target);
        if (rr < 0) return rr;
        break;
      }
      default:
        return Fail(K_E_NOT_IMPLEMENTED);
    }
  }

  // Reached only after the pixels are complete; the palette and the image change owner together.
  if (pInfo) {
    *pInfo = info;
    pInfo->Palette = palette.Release();
  }
  *phImage = image.Release();
  return K_OK;
}

}  // namespace Bmp
}  // namespace Kestrel
