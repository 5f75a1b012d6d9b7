/*
 * Writes planar 8-bit images as lossless JPEG (SOF3) into a growing memory block, one scan for
 * each component. Encode checks the record, writes the leading segments, then makes two passes
 * over the components. The first turns samples into differences and builds a Huffman table from
 * their category counts; the second writes each table, scan header and coded data. The differences
 * stay in the caller's record between the passes, and the table built from them must be the one
 * that codes them.
 */
#include <stdlib.h>
#include <string.h>

#include "AttributeList.h"
#include "BufferIo.h"
#include "Huffman.h"
#include "JpeglCodec.h"
#include "JpegMarkers.h"

namespace Kestrel {
namespace Jpeg {

using namespace Codec;

namespace {

constexpr int kCategories = 16;  // difference categories 0..15 and 16; 16 is the reserved point too

// The Huffman table of one component, created and released inside one encoder call.
struct HuffmanTable {
  uint8_t TableId;
  // Indexed by category. Predict counts here and EncodeData reads the counts again to size its
  // output.
  int32_t Frequencies[17];
  int32_t CodeSizes[17];
  uint8_t Bits[32];
  uint8_t Values[17];
  int32_t CodeCount;
  // Indexed by category as well, so EncodeData finds a code without a search.
  HuffmanCode Codes[17];
};

// The output block; it grows, so no legitimate image is refused for its size.
struct Output {
  uint8_t* Block = nullptr;
  int32_t Capacity = 0;
  int32_t Length = 0;

  // Makes room for more bytes after Length without changing Length. Block may move, so a pointer
  // into it must be taken after the call. With Capacity 1024 and Length 1000, asking for 100 needs
  // 1100 and grows the block to 1536. If realloc fails, the old block stays valid and owned.
  int Reserve(int64_t more) {
    if (more < 0 || more > INT32_MAX - (int64_t)Length) return kJpeglTooLarge;
    int64_t needed = Length + more;
    if (needed <= Capacity) return 0;
    int64_t grown = (int64_t)Capacity * 3 / 2;
    int64_t capacity = grown > needed ? grown : needed;
    // needed was already shown to fit in an int32_t, so this cut still leaves enough room.
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    uint8_t* block = static_cast<uint8_t*>(realloc(Block, (size_t)capacity));
    if (!block) return kJpeglNoMemory;
    Block = block;
    Capacity = (int32_t)capacity;
    return 0;
  }
};

// Returns at once on a negative result, so memory held in a local pointer must be freed before it
// is used.
#define TRY(expr)                  \
  do {                             \
    int try_r_ = (expr);           \
    if (try_r_ < 0) return try_r_; \
  } while (0)

// The number of bits in the magnitude: 0 gives 0, -5 gives 3, 255 gives 8. Zero is handled apart
// because __builtin_clz(0) is undefined.
inline int Category(int32_t difference) {
  uint32_t magnitude = (uint32_t)(difference < 0 ? -difference : difference);
  return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

// Differences and category counts of one component. The first row of every restart interval is predicted like the image's first row.
int Predict(JpeglImageData* data, int i, int32_t* frequencies, int restartRows) {
  const int32_t w = data->SampleWidth[i];
  const int32_t h = data->SampleHeight[i];
  const int pt = data->PointTransform[i];
  const int predictor = data->Predictor[i];
  if (w > 1 && h > 1 && (predictor < 1 || predictor > 7)) return kJpeglBadPredictor;
  uint8_t* plane = data->Planes[i];
  int16_t* out = data->Differences[i];
  const size_t count = (size_t)w * (size_t)h;
  // The shift is done in place: the caller's plane keeps the reduced samples, and encoding it
  // again with the same point transform would shift them twice.
  if (pt) {
    for (size_t k = 0; k < count; ++k) plane[k] = (uint8_t)(plane[k] >> pt);
  }
  auto emit = [&](size_t k, int32_t px) {
    int16_t d = (int16_t)(uint16_t)((int32_t)plane[k] - px);
    out[k] = d;
    frequencies[Category(d)]++;
  };
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = plane + (size_t)y * w;
    size_t base = (size_t)y * w;
    if (y == 0 || (restartRows > 0 && y % restartRows == 0)) {
      // Nothing precedes this sample, so it is predicted from mid-range, as the decoder does: 128
      // for 8 bits without a point transform, 32 with a transform of 2.
      emit(base, 1 << (data->ComponentDepth - pt - 1));
      for (int32_t x = 1; x < w; ++x) emit(base + x, row[x - 1]);
      continue;
    }
    const uint8_t* above = row - w;
    // The first column has no left neighbour and takes the sample above, whatever predictor was
    // chosen.
    emit(base, above[0]);
    for (int32_t x = 1; x < w; ++x) {
      emit(base + x, JpeglPredict(predictor, row[x - 1], above[x], above[x - 1]));
    }
  }
  return 0;
}

// Goes from category counts to code sizes, counts by length, sorted symbols and finally codes
// ordered by category. It works on a copy of the counts, since EncodeData needs the originals. All
// pointers start null, so the frees at the end suit a failure at any step, and the table is filled
// only on success.
int BuildTable(HuffmanTable* table) {
  int32_t freq[kCategories + 1];
  memcpy(freq, table->Frequencies, sizeof freq);
  int32_t* sizes = nullptr;
  uint8_t* bits = nullptr;
  uint8_t* values = nullptr;
  HuffmanCode* list = nullptr;
  HuffmanCode* codes = nullptr;
  int adjust = 0, count = 0, r;
  if ((r = HuffmanFindCodeSizes(&sizes, freq, kCategories)) < 0 ||
      (r = HuffmanCountBits(&bits, &adjust, sizes, kCategories)) < 0 || (adjust && (r = HuffmanAdjustBits(bits)) < 0) ||
      (r = HuffmanSortValues(&values, sizes, kCategories)) < 0 ||
      (r = HuffmanBuildSizes(&list, &count, bits, kCategories)) < 0) {
    r = kJpeglNoMemory;
  } else {
    HuffmanBuildCodes(list);
    if (HuffmanOrderCodes(&codes, list, count, values, kCategories) < 0) r = kJpeglNoMemory;
  }
  if (r >= 0) {
    memcpy(table->CodeSizes, sizes, sizeof table->CodeSizes);
    memcpy(table->Bits, bits, sizeof table->Bits);
    memcpy(table->Values, values, sizeof table->Values);
    table->CodeCount = count;
    memcpy(table->Codes, codes, sizeof table->Codes);
  }
  free(sizes);
  free(bits);
  free(values);
  free(list);
  free(codes);
  return r;
}

// Entropy-coded data of one component. The bit strings of every difference are
// computed once (a sample's code and its extra bits together never exceed 32 bits)
// and bytes leave a 64-bit accumulator with 0xFF stuffing.
int EncodeData(Output* out, const HuffmanTable& table, const int16_t* differences, int32_t w, int32_t h,
               int restartRows) {
  // Total size of the coded bits: a category 3 difference with a 4-bit code costs 7 bits.
  int64_t bits = 0;
  for (int c = 0; c <= kCategories; ++c) bits += (int64_t)table.Frequencies[c] * (table.Codes[c].Size + c);
  // Rounded up, so 10 rows in intervals of 4 make 3 intervals.
  int64_t intervals = restartRows > 0 ? (h + restartRows - 1) / restartRows : 1;
  // Every byte may need a stuffing byte; each interval ends with a padded byte and a marker.
  TRY(out->Reserve((bits / 8 + 1) * 2 + intervals * 4));

  // Codes by difference for the whole 8-bit range of differences.
  uint32_t cacheBits[1023];
  uint8_t cacheSize[1023];
  for (int d = -511; d <= 511; ++d) {
    int s = Category(d);
    const HuffmanCode& code = table.Codes[s];
    // Negative differences are sent as the low s bits of d - 1. For -5, s is 3 and the bits of -6
    // give 010, which the decoder's Extend turns back into 2 - 7 = -5.
    int32_t v = d < 0 ? d - 1 : d;
    cacheSize[d + 511] = (uint8_t)(code.Size + s);
    cacheBits[d + 511] = (code.Code << s) | ((uint32_t)v & ((1u << s) - 1));
  }

  // Taken after Reserve, which may move the block. The writes through p are not checked one by one
  // and rely on that reservation.
  uint8_t* p = out->Block + out->Length;
  uint64_t acc = 0;  // pending bits, right-aligned
  int pending = 0;
  auto flushBytes = [&]() {
    while (pending >= 8) {
      // Bits already written stay in acc above the pending ones; the cast drops them.
      uint8_t byte = (uint8_t)(acc >> (pending - 8));
      pending -= 8;
      *p++ = byte;
      if (byte == 0xFF) *p++ = 0x00;
    }
  };
  auto finishInterval = [&]() {
    flushBytes();
    // With 3 bits pending, 5 one-bits are added. A padded byte that becomes 0xFF is still stuffed
    // by flushBytes.
    if (pending > 0) {  // pad the last byte with 1-bits
      int fill = 8 - pending;
      acc = (acc << fill) | ((1u << fill) - 1);
      pending = 8;
      flushBytes();
    }
    acc = 0;
  };

  const size_t count = (size_t)w * (size_t)h;
  const size_t rowsPerInterval = restartRows > 0 ? (size_t)restartRows : (size_t)h;
  size_t k = 0;
  for (int interval = 0; k < count; ++interval) {
    if (interval > 0) {
      // Restart markers stand between intervals, with none after the last. Their numbers run from
      // 0 to 7 and start over, in the order ReadScan expects.
      finishInterval();
      *p++ = 0xFF;
      *p++ = (uint8_t)(0xD0 + ((interval - 1) & 7));
    }
    size_t stop = k + rowsPerInterval * (size_t)w;
    if (stop > count) stop = count;
    for (; k < stop; ++k) {
      int index = differences[k] + 511;
      if (index < 0 || index > 1022) return kJpeglBadRecord;  // not an 8-bit difference
      acc = (acc << cacheSize[index]) | cacheBits[index];
      pending += cacheSize[index];
      // At most 31 bits remain pending before the next sample, and its 32 at most still fit in the
      // 64-bit accumulator.
      if (pending >= 32) flushBytes();
    }
  }
  finishInterval();
  out->Length = (int32_t)(p - out->Block);
  return 0;
}

// A comment that starts with NIST_COM is parsed and extended with the image's attributes, giving
// one segment. Other text goes unchanged into a second segment after the attributes. A null
// comment writes the attributes alone.
int WriteComments(Output* out, const JpeglImageData* data, const char* szComment) {
  AttributeList* list = nullptr;
  const char* own = nullptr;
  if (szComment && strncmp(szComment, "NIST_COM", 8) == 0) {
    if (AttributeListParse(&list, szComment) < 0) return kJpeglBadRecord;
  } else {
    own = szComment;
  }
  int r = NistComAddJpeglAttributes(&list, data->Width, data->Height, data->PixelDepth, data->Ppi, 0,
                                    data->ComponentCount, data->HorzSampling, data->VertSampling,
                                    data->Interleaved, data->Predictor[0]);
  if (r < 0) return kJpeglNoMemory;
  char* text = nullptr;
  if (AttributeListFormat(&text, list) < 0) r = kJpeglNoMemory;
  AttributeListFree(list);
  if (r < 0) return r;
  size_t length = strlen(text);
  r = out->Reserve(4 + (int64_t)length);
  if (r >= 0 && CommentWrite(kMarkerCom, text, (int32_t)length, out->Block, out->Capacity, &out->Length) < 0)
    r = kJpeglBadRecord;
  free(text);
  if (r < 0 || !own) return r;
  length = strlen(own);
  TRY(out->Reserve(4 + (int64_t)length));
  if (CommentWrite(kMarkerCom, own, (int32_t)length, out->Block, out->Capacity, &out->Length) < 0)
    return kJpeglBadRecord;
  return 0;
}

int CheckRecord(const JpeglImageData* data) {
  if (data->Interleaved != 0 || data->ComponentDepth != 8) return kJpeglBadRecord;
  if (data->ComponentCount < 1 || data->ComponentCount > 4) return kJpeglBadRecord;
  // The frame header holds 16-bit sizes.
  if (data->Width < 1 || data->Width > 65535 || data->Height < 1 || data->Height > 65535) return kJpeglBadRecord;
  // Sizes of at least 1 keep the later sample counts and allocations above zero, and sampling
  // factors up to 4 fit the four bits each has in the frame header.
  for (int i = 0; i < data->ComponentCount; ++i) {
    if (!data->Planes[i] || data->SampleWidth[i] < 1 || data->SampleHeight[i] < 1) return kJpeglBadRecord;
    if (data->SampleWidth[i] > 65535 || data->SampleHeight[i] > 65535) return kJpeglBadRecord;
    if (data->PointTransform[i] > 7) return kJpeglBadRecord;  // nothing left of an 8-bit sample beyond 7
    if (data->HorzSampling[i] < 1 || data->HorzSampling[i] > 4 || data->VertSampling[i] < 1 ||
        data->VertSampling[i] > 4)
      return kJpeglBadRecord;
  }
  return 0;
}

int Encode(Output* out, JpeglImageData* data, const char* szComment, int restartRows) {
  TRY(CheckRecord(data));
  const int n = data->ComponentCount;
  TRY(out->Reserve(1024));
  TRY(MarkerWrite(kMarkerSoi, out->Block, out->Capacity, &out->Length));
  if (n == 1) {
    JfifHeader* jfif = nullptr;
    // JFIF densities are 16-bit fields.
    int ppi = data->Ppi > 65535 ? 65535 : data->Ppi;
    if (JfifHeaderCreate(&jfif, 1, ppi, ppi) < 0) return kJpeglNoMemory;
    int r = JfifHeaderWrite(jfif, out->Block, out->Capacity, &out->Length);
    free(jfif);
    TRY(r);
  } else if (n == 3) {
    // JFIF would declare YCbCr; these components are R, G and B as they stand.
    TRY(AdobeMarkerWrite(0, out->Block, out->Capacity, &out->Length));
  }
  TRY(WriteComments(out, data, szComment));

  JpeglFrameHeader frame = {};
  frame.P = (uint8_t)data->ComponentDepth;
  frame.Y = (uint16_t)data->Height;
  frame.X = (uint16_t)data->Width;
  frame.Nf = (uint8_t)n;
  for (int i = 0; i < n; ++i) {
    frame.C[i] = (uint8_t)i;
    frame.HV[i] = (uint8_t)((data->HorzSampling[i] << 4) | data->VertSampling[i]);
  }
  // Four components take 22 bytes with the marker and a restart interval segment takes 6, so this
  // covers both.
  TRY(out->Reserve(64));
  TRY(JpeglFrameHeaderWrite(&frame, out->Block, out->Capacity, &out->Length));
  if (restartRows > 0) {
    // Every scan is one component, so an interval of whole rows is rows x width MCUs;
    // all components share the interval, which needs equal widths.
    int64_t mcus = (int64_t)restartRows * data->SampleWidth[0];
    for (int i = 1; i < n; ++i)
      if (data->SampleWidth[i] != data->SampleWidth[0]) return kJpeglBadRecord;
    // The interval field has 16 bits: at a width of 1000, 65 rows fit and 66 do not.
    if (mcus > 65535) return kJpeglBadRecord;
    const uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, (uint8_t)(mcus >> 8), (uint8_t)mcus};
    TRY(BufferPutBytes(dri, 6, out->Block, out->Capacity, &out->Length));
  }

  HuffmanTable tables[4] = {};
  for (int i = 0; i < n; ++i) {
    size_t count = (size_t)data->SampleWidth[i] * (size_t)data->SampleHeight[i];
    // The record may hold differences from an earlier call. The new array belongs to the record,
    // also after a failure, until JpeglImageDataFree.
    free(data->Differences[i]);
    data->Differences[i] = static_cast<int16_t*>(malloc(count * sizeof(int16_t)));
    if (!data->Differences[i]) return kJpeglNoMemory;
    tables[i].TableId = (uint8_t)i;
    tables[i].Frequencies[kCategories] = 1;
    TRY(Predict(data, i, tables[i].Frequencies, restartRows));
    TRY(BuildTable(&tables[i]));
  }
  for (int i = 0; i < n; ++i) {
    // Marker, length, table id and 16 counts, up to 17 symbols, then room for the 10-byte scan
    // header. EncodeData reserves its own space.
    TRY(out->Reserve(2 + 19 + 17 + 16));
    TRY(HuffmanTableWrite(kMarkerDht, tables[i].TableId, tables[i].Bits, tables[i].Values, out->Block,
                          out->Capacity, &out->Length));
    JpeglScanHeader scan = {};
    scan.Ns = 1;
    scan.Cs[0] = (uint8_t)i;
    // The DC table number sits in the high four bits, so component 2 gives 0x20.
    scan.Tda[0] = (uint8_t)(i << 4);
    scan.Ss = data->Predictor[i];
    scan.Ahl = data->PointTransform[i];
    TRY(JpeglScanHeaderWrite(&scan, out->Block, out->Capacity, &out->Length));
    TRY(EncodeData(out, tables[i], data->Differences[i], data->SampleWidth[i], data->SampleHeight[i], restartRows));
  }
  TRY(out->Reserve(2));
  return MarkerWrite(kMarkerEoi, out->Block, out->Capacity, &out->Length);
}

}  // namespace

// On success the caller owns *ppOut and releases it with free; on failure it is null and the
// length 0. A restartRows of zero or less writes no restart markers. pData is changed in either
// case once encoding reaches the samples.
int JpeglEncodeMemoryEx(uint8_t** ppOut, int32_t* pOutLength, JpeglImageData* pData, const char* szComment,
                        int restartRows) {
  *ppOut = nullptr;
  *pOutLength = 0;
  Output out;
  int r = Encode(&out, pData, szComment, restartRows);
  if (r < 0) {
    free(out.Block);
    return r;
  }
  *ppOut = out.Block;
  *pOutLength = out.Length;
  return 0;
}

int JpeglEncodeMemory(uint8_t** ppOut, int32_t* pOutLength, JpeglImageData* pData, const char* szComment) {
  return JpeglEncodeMemoryEx(ppOut, pOutLength, pData, szComment, 0);
}

// Frees the record itself too, so it must come from malloc, as must the planes when freePlanes is
// set. All four slots are visited, so unused ones must be null.
void JpeglImageDataFree(JpeglImageData* pData, int freePlanes) {
  if (!pData) return;
  for (int i = 0; i < 4; ++i) {
    free(pData->Differences[i]);
    if (freePlanes) free(pData->Planes[i]);
  }
  free(pData);
}

}  // namespace Jpeg
}  // namespace Kestrel
