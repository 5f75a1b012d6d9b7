// From a directory's parameters to the image: layout checks, the supported set, the
// pixel format, and the strip or tile loop.
#include <algorithm>
#include <cstring>

#include "TiffCodecs.h"
#include "TiffDirectory.h"
#include "frame/FormatIo.h"

namespace Kestrel {
namespace Tiff {

using Formats::Block;
using Formats::Fail;
using Formats::Owned;

namespace {

// Rounds up without floating point: a width of 100 with tiles of 16 gives 115 / 16 = 7 tiles. The
// divisor must not be zero; the directory reader refuses a zero height, tile size or RowsPerStrip
// before this divides by a value taken from them.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Tile offsets decide at once. Without them, both tile dimensions together also select the tiled
// layout, even if the chunk offsets came from tag 273.
bool IsTiled(const TiffDirectory& d) { return d.TileOffsets || (d.TileWidthGiven && d.TileLengthGiven); }

// Sample type and bits a field type stands for (SMin/SMax and ColorMap entries).
bool TypeOfSamples(uint32_t fieldType, uint32_t* pSampleType, uint32_t* pBits) {
  switch (fieldType) {
    case K_TIFF_BYTE: *pSampleType = kpstUnsigned, *pBits = 8; return true;
    case K_TIFF_SHORT: *pSampleType = kpstUnsigned, *pBits = 16; return true;
    case K_TIFF_LONG: *pSampleType = kpstUnsigned, *pBits = 32; return true;
    case K_TIFF_SBYTE: *pSampleType = kpstSigned, *pBits = 8; return true;
    case K_TIFF_SSHORT: *pSampleType = kpstSigned, *pBits = 16; return true;
    case K_TIFF_SLONG: *pSampleType = kpstSigned, *pBits = 32; return true;
    case K_TIFF_FLOAT: *pSampleType = kpstFloat, *pBits = 32; return true;
    case K_TIFF_DOUBLE: *pSampleType = kpstFloat, *pBits = 64; return true;
    default: return false;
  }
}

// What CheckSupported works out for TiffDecodePixels. Bits is the depth stored in the file, which
// for a palette image is the index depth, while EntryType and EntryBits describe the colours in
// the ColorMap.
struct Plan {
  KPixelFormat Format = 0;
  uint32_t Bits = 0;
  uint32_t SampleType = 0;
  bool Palette = false;
  uint32_t EntryType = 0, EntryBits = 0;
};

// Accepts or refuses an image from its parameters alone, before pixel data is read, and fills the
// plan for the decoder. K_E_NOT_SUPPORTED marks a variant the decoder does not handle, K_E_FORMAT
// fields that contradict one another. The plan may be partly filled on failure.
KResult CheckSupported(uint32_t flags, const TiffInfo& i, Plan* plan) {
  if (i.Compression != 1 && i.Compression != 5 && i.Compression != 32773) return Fail(K_E_NOT_SUPPORTED);
  if (i.Orientation != 1) return Fail(K_E_NOT_SUPPORTED);
  if (i.FillOrder != 1 && i.FillOrder != 2) return Fail(K_E_NOT_SUPPORTED);
  if (i.PlanarConfiguration != 1 && i.PlanarConfiguration != 2) return Fail(K_E_NOT_SUPPORTED);

  const uint32_t spp = i.SamplesPerPixel;
  const uint32_t bits = i.Samples[0].Bits;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32 && bits != 64)
    return Fail(K_E_NOT_SUPPORTED);
  // Below 8 bits an image has one sample per pixel. The decoder relies on this when it turns pixel
  // positions into byte offsets.
  if (bits < 8 && spp > 1) return Fail(K_E_NOT_SUPPORTED);
  const uint32_t format = i.Samples[0].Format;
  // Unsigned samples may have any depth accepted above, signed ones need at least a whole byte,
  // and floats need 32 or 64 bits.
  bool formatOk = format == 1 || (format == 2 && bits >= 8) || (format == 3 && bits >= 32);
  if (!formatOk) return Fail(K_E_NOT_SUPPORTED);
  // One pixel format describes the whole image, so mixed depths such as 5, 6, 5 or mixed sample
  // formats cannot be expressed.
  for (uint32_t k = 1; k < spp; k++)
    if (i.Samples[k].Bits != bits || i.Samples[k].Format != format) return Fail(K_E_NOT_SUPPORTED);

  uint32_t alpha = kpakNone;
  // One extra sample is accepted, as the last channel and declared as alpha: kind 1 is
  // premultiplied, kind 2 straight. Kind 0 (unspecified) and the initial -1 are refused.
  if (i.ExtraSamples != 0) {
    int32_t kind = i.Samples[spp - 1].ExtraKind;
    if (i.ExtraSamples != 1 || spp < 2 || (kind != 1 && kind != 2)) return Fail(K_E_NOT_SUPPORTED);
    alpha = kind == 1 ? kpakPremultiplied : kpakStraight;
  }
  const uint32_t colors = spp - i.ExtraSamples;
  const uint32_t sampleType = format == 1 ? kpstUnsigned : format == 2 ? kpstSigned : kpstFloat;
  uint32_t space;
  switch (i.Photometric) {
    // RGB with four samples and no ExtraSamples field is read as having premultiplied alpha. With
    // the field present, spp 4 minus 1 extra leaves 3 colours, and the alpha kind found above
    // stands. Grayscale with two samples follows the same rule.
    case 2:
      if (colors == 3) space = kpcsRgb;
      else if (spp == 4 && i.ExtraSamples == 0) space = kpcsRgb, alpha = kpakPremultiplied;
      else return Fail(K_E_FORMAT);
      break;
    case 0:
    case 1:
      if (colors == 1) space = kpcsGrayscale;
      else if (spp == 2 && i.ExtraSamples == 0) space = kpcsGrayscale, alpha = kpakPremultiplied;
      else return Fail(K_E_FORMAT);
      break;
    case 3: {
      if (spp != 1 || i.ExtraSamples != 0 || format != 1) return Fail(K_E_FORMAT);
      if (!i.ColorMap.Data) return Fail(K_E_FORMAT);
      // 3 x 2^bits entries: beyond 16-bit indices that table is not a real palette.
      if (bits > 16) return Fail(K_E_FORMAT);
      // The depth limit above has to come before this shift. An 8-bit image needs 3 << 8 = 768
      // values, and BuildPalette relies on exactly that count when it indexes the table.
      if ((uint64_t)i.ColorMap.Count != 3ull << bits) return Fail(K_E_FORMAT);
      if (!TypeOfSamples(i.ColorMap.Type, &plan->EntryType, &plan->EntryBits)) return Fail(K_E_NOT_SUPPORTED);
      plan->Palette = true;
      space = kpcsRgb;
      break;
    }
    default:
      // Other colour models pass when the caller asks for raw channels, and then without a colour
      // space or alpha.
      if (!(flags & K_TIFF_FLAG_RAW_CHANNELS) || alpha != kpakNone) return Fail(K_E_NOT_SUPPORTED);
      space = kpcsNone;
      break;
  }

  if (i.Predictor != 1) {
    // Predictor 2 adds whole integer samples, so it needs at least 8 bits and no floats; predictor
    // 3 is defined for floats.
    bool ok = (i.Predictor == 2 && bits >= 8 && format != 3) || (i.Predictor == 3 && format == 3);
    if (!ok) return Fail(K_E_NOT_SUPPORTED);
  }

  const TiffFieldValue* given[2] = {&i.SMinSampleValue, &i.SMaxSampleValue};
  // When both limits are present they must agree in type and count. A field of unknown type has
  // null Data and counts as absent.
  if (given[0]->Data && given[1]->Data &&
      (given[0]->Type != given[1]->Type || given[0]->Count != given[1]->Count))
    return Fail(K_E_FORMAT);
  for (const TiffFieldValue* v : given) {
    if (!v->Data) continue;
    uint32_t type = 0, typeBits = 0;
    if (v->Count != spp) return Fail(K_E_FORMAT);
    // Limits are passed on as raw sample values, so their type must match the samples exactly.
    // Depths under 8 bits use BYTE: a 1-bit image needs one BYTE value, a 16-bit unsigned RGB
    // image three SHORT values.
    if (!TypeOfSamples(v->Type, &type, &typeBits) || type != sampleType ||
        typeBits != std::max<uint32_t>(bits, 8) || (bits < 8 && type != kpstUnsigned))
      return Fail(K_E_FORMAT);
  }

  plan->Bits = bits;
  plan->SampleType = sampleType;
  // A palette format describes the three-channel table entries, with the index depth passed
  // separately. Otherwise the samples themselves are the channels, and the planar flag is set when
  // there is more than one plane to separate.
  if (plan->Palette)
    plan->Format = KPixelFormatMake(kpcsRgb, kpakNone, 3, plan->EntryType, plan->EntryBits, bits, K_FALSE);
  else
    plan->Format = KPixelFormatMake(space, alpha, spp, sampleType, bits, 0,
                                    i.PlanarConfiguration == 2 && spp > 1 ? K_TRUE : K_FALSE);
  if (plan->Format == 0) return Fail(K_E_NOT_SUPPORTED);
  return K_OK;
}

// Gives dots per inch: unit 2 is already per inch, unit 3 is per centimetre, so 100/1 becomes 254.
// A zero denominator or another unit gives 0.
float Resolution(uint32_t unit, uint32_t numerator, uint32_t denominator) {
  if (denominator == 0) return 0.0f;
  if (unit == 2) return (float)((double)numerator / denominator);
  if (unit == 3) return (float)((double)numerator * 2.54 / denominator);
  return 0.0f;
}

// Interleaves the ColorMap's three thirds (all reds, all greens, all blues) into entries.
KResult BuildPalette(const TiffInfo& i, uint32_t bits, Block<uint8_t>& palette, uint32_t* pLength) {
  const uint32_t n = 1u << bits;
  const uint32_t size = TiffTypeSize(i.ColorMap.Type);
  K_TRY(palette.Allocate((uint64_t)n * 3 * size));
  const uint8_t* src = (const uint8_t*)i.ColorMap.Data;
  for (uint32_t e = 0; e < n; e++)
    for (uint32_t c = 0; c < 3; c++)
      std::memcpy(palette.Get() + ((size_t)e * 3 + c) * size, src + ((size_t)c * n + e) * size, size);
  *pLength = n;
  return K_OK;
}

// How many output bytes a chunk's stored bytes can produce at most.
uint64_t MostOutput(uint32_t compression, uint64_t storedBytes) {
  switch (compression) {
    case 5: return storedBytes * kLzwMaxExpansion;
    case 32773: return storedBytes * kPackBitsMaxExpansion;
    default: return storedBytes;
  }
}

}  // namespace

// Settles whether the chunks are strips or tiles and checks their number against the image size.
// It must succeed before TiffDecodePixels, which takes Layout, TilesAcross and TilesDown from here
// and does not check the chunk count again.
KResult TiffCheckLayout(TiffDirectory& d) {
  TiffInfo& i = d.Info;
  if (!d.WidthGiven || !d.HeightGiven || !d.PhotometricGiven || !i.Chunks) return Fail(K_E_FORMAT);
  const uint64_t planes = i.PlanarConfiguration == 2 ? i.SamplesPerPixel : 1;
  // Uncompressed chunks have a size that follows from the geometry, so their byte counts may be
  // missing. The length of compressed data cannot be derived.
  if (!d.ByteCountsGiven && i.Compression != 1) return Fail(K_E_FORMAT);
  if (IsTiled(d)) {
    if (i.TileWidth == 0 || i.TileLength == 0) return Fail(K_E_FORMAT);
    uint64_t across = CeilDiv(i.Width, i.TileWidth), down = CeilDiv(i.Height, i.TileLength);
    if ((uint64_t)i.ChunkCount != across * down * planes) return Fail(K_E_FORMAT);
    i.TilesAcross = (uint32_t)across;
    i.TilesDown = (uint32_t)down;
    i.RowsPerStrip = 0;
    i.Layout = 2;
  } else {
    // The initial RowsPerStrip of 0xFFFFFFFF lands in the first branch and means one strip. Height
    // 100 with 30 rows per strip gives 4 strips, or 12 chunks when three planes are stored
    // separately.
    uint64_t strips = i.RowsPerStrip >= i.Height ? 1 : CeilDiv(i.Height, i.RowsPerStrip);
    if ((uint64_t)i.ChunkCount != strips * planes) return Fail(K_E_FORMAT);
    i.TileWidth = i.TileLength = i.TilesAcross = i.TilesDown = 0;
    i.Layout = 1;
  }
  return K_OK;
}

// Checks the whole chunk table first, then creates the image and decodes chunk by chunk into it.
// The output handle is set at the very end, so a failure leaves it untouched.
KResult TiffDecodePixels(TiffFileState* s, uint32_t flags, TiffDirectory& d, HKImage* phImage) {
  const TiffInfo& i = d.Info;
  Plan plan;
  K_TRY(CheckSupported(flags, i, &plan));

  const bool tiled = i.Layout == 2;
  const uint32_t spp = i.SamplesPerPixel;
  const bool planar = i.PlanarConfiguration == 2;
  // Separate planes hold one sample per pixel each and interleaved data is a single plane with spp
  // samples. The arithmetic below then serves both cases.
  const uint32_t planes = planar ? spp : 1;
  const uint32_t samplesInPlane = planar ? 1 : spp;
  const uint32_t bits = plan.Bits;
  const uint64_t chunkWidth = tiled ? i.TileWidth : i.Width;
  const uint64_t chunkRows = tiled ? i.TileLength : std::min<uint64_t>(i.RowsPerStrip, i.Height);
  const uint64_t across = tiled ? i.TilesAcross : 1;
  const uint64_t down = tiled ? i.TilesDown : CeilDiv(i.Height, chunkRows);
  // Rows start on byte boundaries: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The stored row
  // spans the full tile width, the image row just the image.
  const uint64_t storedRowBytes = (chunkWidth * samplesInPlane * bits + 7) / 8;
  const uint64_t imageRowBytes = ((uint64_t)i.Width * samplesInPlane * bits + 7) / 8;

  // Every chunk must lie inside the file, and together they must be able to produce
  // the image, before the image or a chunk buffer is allocated.
  int64_t length = 0;
  HKStream hStream = nullptr;
  K_TRY(KBinaryReaderGetStream(s->Reader, &hStream));
  K_TRY(KStreamGetLength(hStream, &length));
  // Chunk offsets count from Base, so the space they may address is what follows Base in the
  // stream.
  uint64_t available = length > s->Base ? (uint64_t)(length - s->Base) : 0;
  // Overlapping chunks cannot produce more than the file's own bytes can.
  const uint64_t ceiling = MostOutput(i.Compression, available);
  uint64_t producible = 0, largestStored = 0, largestChunk = 0;
  for (uint32_t k = 0; k < i.ChunkCount; k++) {
    // The remainder drops the plane, the division the column. With 4 strips of 30 rows per plane,
    // chunk 7 is strip 3 of the second plane and starts at row 90; in an image 100 rows high it
    // holds 10 rows.
    uint64_t row0 = (k % (across * down)) / across * chunkRows;
    uint64_t rows = tiled ? chunkRows : std::min<uint64_t>(chunkRows, i.Height - row0);
    uint64_t chunkBytes = 0;
    // Tile sizes come from the file: their product may not even fit in 64 bits.
    if (__builtin_mul_overflow(rows, storedRowBytes, &chunkBytes) || chunkBytes > UINT32_MAX)
      return Fail(K_E_FORMAT);
    uint64_t stored = i.Chunks[k].ByteCount;
    if (i.Compression == 1) {
      // A zero count means the file gave none, since the directory reader refuses explicit zeros.
      if (stored == 0) stored = chunkBytes;
      else if (stored != chunkBytes) return Fail(K_E_FORMAT);
    }
    if (i.Chunks[k].Offset > available || stored > available - i.Chunks[k].Offset) return Fail(K_E_END_OF_STREAM);
    // A chunk larger than its data could ever fill is not a chunk of this file.
    if (chunkBytes > MostOutput(i.Compression, stored)) return Fail(K_E_FORMAT);
    producible = std::min(producible + MostOutput(i.Compression, stored), ceiling);
    largestStored = std::max(largestStored, stored);
    largestChunk = std::max(largestChunk, chunkBytes);
  }
  // Dividing the available output instead of multiplying the image size keeps the test from
  // overflowing.
  if (imageRowBytes > producible / i.Height / planes) return Fail(K_E_FORMAT);

  // Values of the image's range; WhiteIsZero turns the range round.
  Block<uint8_t> minValue, maxValue;
  // For palette images these limits concern the indices, whereas the format describes the table's
  // colours, so they are not passed on.
  const void* givenMin = plan.Palette ? nullptr : i.SMinSampleValue.Data;
  const void* givenMax = plan.Palette ? nullptr : i.SMaxSampleValue.Data;
  K_TRY(KPixelFormatCreateMinValue((void**)minValue.Out(), givenMin, plan.Format));
  K_TRY(KPixelFormatCreateMaxValue((void**)maxValue.Out(), givenMax, plan.Format));
  const void* imageMin = minValue.Get();
  const void* imageMax = maxValue.Get();
  if (i.Photometric == 0) std::swap(imageMin, imageMax);

  Block<uint8_t> palette;
  uint32_t paletteLength = 0;
  if (plan.Palette) K_TRY(BuildPalette(i, bits, palette, &paletteLength));

  Owned<HKImage> image;
  K_TRY(KImageCreateEx(plan.Format, imageMin, imageMax, palette.Get(), paletteLength, i.Width, i.Height, 0,
                       Resolution(i.ResolutionUnit, i.XResolutionNumerator, i.XResolutionDenominator),
                       Resolution(i.ResolutionUnit, i.YResolutionNumerator, i.YResolutionDenominator),
                       image.Out()));
  KImage* img = (KImage*)image.Get();

  Block<uint8_t> chunk, compressed;
  // Both buffers are sized once for the largest chunk and reused. The minimum of 1 avoids an empty
  // allocation.
  K_TRY(chunk.Allocate(largestChunk ? largestChunk : 1));
  if (i.Compression != 1) K_TRY(compressed.Allocate(largestStored ? largestStored : 1));

  const bool bigEndian = s->ByteOrder == 1;
  const unsigned sampleBytes = bits / 8;
  const uint64_t bitsPerPixelInPlane = (uint64_t)samplesInPlane * bits;
  // Chunks are stored plane by plane, then top to bottom, then left to right. The index follows
  // that order, as the table check above did.
  uint32_t index = 0;
  for (uint32_t p = 0; p < planes; p++) {
    for (uint64_t cy = 0; cy < down; cy++) {
      for (uint64_t cx = 0; cx < across; cx++, index++) {
        const uint64_t y0 = cy * chunkRows, x0 = cx * chunkWidth;
        // Tiles are stored in full even where they cross the image's edge, while the last strip is
        // cut short. At width 100, the second 64-pixel tile starts at 64 and contributes 36
        // pixels.
        const uint64_t rows = tiled ? chunkRows : std::min<uint64_t>(chunkRows, i.Height - y0);
        const uint64_t copiedRows = std::min<uint64_t>(rows, i.Height - y0);
        const uint64_t copiedPixels = std::min<uint64_t>(chunkWidth, i.Width - x0);
        const uint64_t chunkBytes = rows * storedRowBytes;
        const TiffChunk& c = i.Chunks[index];

        K_TRY(KBinaryReaderSetPosition(s->Reader, s->Base + (int64_t)c.Offset));
        if (i.Compression == 1) {
          K_TRY(KBinaryReaderRead(s->Reader, chunk.Get(), (uint32_t)chunkBytes));
          if (i.FillOrder == 2) TiffReverseBits(chunk.Get(), (size_t)chunkBytes);
        } else {
          K_TRY(KBinaryReaderRead(s->Reader, compressed.Get(), c.ByteCount));
          // The bit order applies to the stored bytes, so it is reversed before decoding; the
          // decoders expect their codes in normal order.
          if (i.FillOrder == 2) TiffReverseBits(compressed.Get(), c.ByteCount);
          size_t written = i.Compression == 5
                               ? TiffLzwDecode(compressed.Get(), c.ByteCount, chunk.Get(), (size_t)chunkBytes)
                               : TiffPackBitsDecode(compressed.Get(), c.ByteCount, chunk.Get(), (size_t)chunkBytes);
          // Bytes the data leaves unwritten read as zero.
          std::memset(chunk.Get() + written, 0, (size_t)chunkBytes - written);
        }

        const uint64_t copiedBytes = (copiedPixels * bitsPerPixelInPlane + 7) / 8;
        // This division is exact: depths below 8 have one sample per pixel and tile widths are
        // multiples of 16, so a 1-bit tile at x = 16 starts at byte 2.
        const uint64_t byteOffset = x0 * bitsPerPixelInPlane / 8;
        for (uint64_t r = 0; r < copiedRows; r++) {
          uint8_t* row = chunk.Get() + r * storedRowBytes;
          uint8_t* dst = (uint8_t*)img->Planes[p] + (size_t)(y0 + r) * img->Stride + byteOffset;
          const size_t samples = (size_t)(copiedPixels * samplesInPlane);
          // Predictor 3 rows are split into byte planes, so swapping samples first would scramble
          // them. The call also writes the result to the image, hence the skip past the copy
          // below.
          if (i.Predictor == 3) {
            TiffUndoFloatPredictor(row, dst, (size_t)chunkWidth, (size_t)copiedPixels, samplesInPlane, sampleBytes);
            continue;
          }
          // Swapping comes before undoing the differences, because the additions carry between the
          // bytes of a sample. Both steps may stop at the image's edge, as a pixel depends on
          // those to its left.
          if (bigEndian && bits >= 16) TiffSwapSamples(row, samples, sampleBytes);
          if (i.Predictor == 2) TiffUndoHorizontalPredictor(row, (size_t)copiedPixels, samplesInPlane, bits);
          std::memcpy(dst, row, (size_t)copiedBytes);
        }
      }
    }
  }
  *phImage = image.Release();
  return K_OK;
}

}  // namespace Tiff
}  // namespace Kestrel
