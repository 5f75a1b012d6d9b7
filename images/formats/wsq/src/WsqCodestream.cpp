/*
 * Turns 8-bit gray pixels into a complete WSQ file in memory and back. Encoding normalizes the
 * pixels, applies the wavelet transform, quantizes the subbands to 16-bit indices and writes them
 * as three Huffman-coded blocks. Decoding walks the markers with one advancing cursor, keeps the
 * tables in a WsqContext, fills one index array from the blocks, and only then dequantizes and
 * inverts the transform. Symbol counting and block coding must pick the same symbols, since a code
 * exists only for what was counted. Failures travel as negative codes through WSQ_TRY, while guard
 * objects release the context and the large blocks.
 */
#include "WsqCodestream.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AttributeList.h"
#include "BufferIo.h"
#include "Huffman.h"
#include "JpegMarkers.h"
#include "KMemory.h"
#include "WsqQuantize.h"
#include "WsqTransform.h"

namespace Kestrel {
namespace Wsq {

using namespace Codec;

namespace {

const int kAlphabet = 256;  // byte symbols; symbol 256 is the reserved code point
const float kBinCenter = 0.44f;

// Codec-internal failures; the format module turns them into its own results.
const int kFailMarker = -100;
const int kFailTable = -101;
const int kFailData = -102;
const int kFailSize = -103;
const int kFailMemory = -104;
const int kFailEncode = -105;

// ---------------------------------------------------------------- scaled numbers

struct Output {
  // Bytes are appended at length, with capacity as the limit. The block is borrowed:
  // WsqEncodeMemory owns it.
  uint8_t* block;
  int32_t capacity;
  int32_t length;
};

int PutByte(Output& o, uint8_t v) { return BufferPutByte(v, o.block, o.capacity, &o.length); }
int PutU16(Output& o, uint16_t v) { return BufferPutUInt16(v, o.block, o.capacity, &o.length); }
int PutU32(Output& o, uint32_t v) { return BufferPutUInt32(v, o.block, o.capacity, &o.length); }

// Evaluates expr once and returns a negative result unchanged from the enclosing function. Because
// it leaves at once, malloc'd memory that no guard holds must be freed before it is used, as
// WsqEncodeMemory does with t.codes.
#define WSQ_TRY(expr)               \
  do {                              \
    int wsq_r_ = (expr);            \
    if (wsq_r_ < 0) return wsq_r_;  \
  } while (0)

// Appends 3 bytes, a decimal exponent and a 16-bit mantissa: 0.44 goes out as 5 and 44000.
// WsqScaleValue caps a value that is too large at 65535, so 70000 is refused here instead of being
// stored as another number.
int PutScaled16(Output& o, float value) {
  uint8_t e;
  uint32_t m;
  WsqScaleValue(value, false, &e, &m);
  if (m >= 65535) return kFailEncode;
  WSQ_TRY(PutByte(o, e));
  return PutU16(o, static_cast<uint16_t>(m));
}

// ---------------------------------------------------------------- segment writers

int WriteFrameHeader(Output& o, int width, int height, float shift, float scale) {
  WSQ_TRY(PutU16(o, kMarkerSof));
  // 17 counts the length field itself (2), black and white (2), height and width (4), two scaled
  // numbers of 3 bytes each, encoder (1) and software (2).
  WSQ_TRY(PutU16(o, 17));
  WSQ_TRY(PutByte(o, 0));    // black
  WSQ_TRY(PutByte(o, 255));  // white
  WSQ_TRY(PutU16(o, static_cast<uint16_t>(height)));
  WSQ_TRY(PutU16(o, static_cast<uint16_t>(width)));
  WSQ_TRY(PutScaled16(o, shift));
  WSQ_TRY(PutScaled16(o, scale));
  WSQ_TRY(PutByte(o, 0));  // encoder
  return PutU16(o, 0);     // software
}

// Writes 6 bytes per coefficient. The sign gets its own byte because WsqScaleValue multiplies
// upward until it reaches a positive limit, which a negative number never does.
int PutFilterHalf(Output& o, const float* half, int count) {
  for (int i = 0; i < count; i++) {
    float v = half[i];
    uint8_t e;
    uint32_t m;
    WsqScaleValue(std::fabs(v), true, &e, &m);
    if (m >= 4294967295u) return kFailEncode;
    WSQ_TRY(PutByte(o, v < 0 ? 1 : 0));
    WSQ_TRY(PutByte(o, e));
    WSQ_TRY(PutU32(o, m));
  }
  return 0;
}

int WriteTransformTable(Output& o, const WsqContext& c) {
  WSQ_TRY(PutU16(o, kMarkerDtt));
  // 58 = 2 for the length, 2 for the filter lengths and 9 coefficients of 6 bytes.
  WSQ_TRY(PutU16(o, 58));
  WSQ_TRY(PutByte(o, 9));
  WSQ_TRY(PutByte(o, 7));
  // Only the half from the centre tap on is stored: index 4 of the 9 low-pass taps leaves 5
  // values, index 3 of the 7 high-pass taps leaves 4. ReadTransformTable derives the same counts
  // from the lengths 9 and 7.
  WSQ_TRY(PutFilterHalf(o, c.analysisLow + 4, 5));
  return PutFilterHalf(o, c.analysisHigh + 3, 4);
}

int WriteQuantizationTable(Output& o, const QuantValues& q) {
  WSQ_TRY(PutU16(o, kMarkerDqt));
  // 389 = 2 for the length, 3 for the bin centre and 64 pairs of 6 bytes, so it holds only while
  // kSubbands is 64.
  WSQ_TRY(PutU16(o, 389));
  WSQ_TRY(PutByte(o, 2));
  WSQ_TRY(PutU16(o, 44));  // bin centre 0.44
  for (int k = 0; k < kSubbands; k++) {
    if (k >= kCodedSubbands || q.q[k] == 0.0f) {
      // A subband that is not coded still fills its 6 bytes with zeros, because the reader finds
      // subbands by position.
      WSQ_TRY(PutU32(o, 0));
      WSQ_TRY(PutU16(o, 0));
      continue;
    }
    WSQ_TRY(PutScaled16(o, q.q[k]));
    WSQ_TRY(PutScaled16(o, q.z[k]));
  }
  return 0;
}

int WriteBlockHeader(Output& o, uint8_t table) {
  WSQ_TRY(PutU16(o, kMarkerSob));
  WSQ_TRY(PutU16(o, 3));
  return PutByte(o, table);
}

// Puts the image attributes in a NIST_COM comment, where FindPpi looks for the resolution. A
// caller's comment that itself begins with NIST_COM is parsed first and extended, giving one
// segment; other text follows as a second comment segment.
int WriteNistcom(Output& o, int width, int height, int depth, int ppi, float bitRate, const char* comment) {
  AttributeList* list = nullptr;
  bool merged = comment && std::strncmp(comment, "NIST_COM", 8) == 0;
  if (merged && AttributeListParse(&list, comment) < 0) return kFailEncode;
  if (NistComAddWsqAttributes(&list, width, height, depth, ppi, 1, bitRate) < 0) {
    AttributeListFree(list);
    return kFailEncode;
  }
  char* text = nullptr;
  int r = AttributeListFormat(&text, list);
  AttributeListFree(list);
  if (r < 0) return kFailEncode;
  r = CommentWrite(kMarkerCom, text, static_cast<int32_t>(std::strlen(text)), o.block, o.capacity, &o.length);
  std::free(text);
  if (r < 0) return r;
  if (comment && !merged)
    return CommentWrite(kMarkerCom, comment, static_cast<int32_t>(std::strlen(comment)), o.block, o.capacity,
                        &o.length);
  return 0;
}

// ---------------------------------------------------------------- Huffman tables

struct EncoderTable {
  // bits and values go into the file, codes serves the block coder. Whoever calls
  // BuildEncoderTable frees codes.
  uint8_t bits[16];
  uint8_t values[kAlphabet + 1];
  HuffmanCode* codes;  // by symbol, malloc'd
};

// Derives the code in steps: a size per symbol, the number of codes per size, the symbols sorted
// by size, then the code values, which HuffmanOrderCodes rearranges so that a symbol indexes its
// code directly. counts has kAlphabet + 1 entries, the reserved one already set.
int BuildEncoderTable(EncoderTable& t, int32_t* counts) {
  std::memset(&t, 0, sizeof(t));
  int32_t* sizes = nullptr;
  uint8_t* bits = nullptr;
  uint8_t* values = nullptr;
  HuffmanCode* table = nullptr;
  int codeCount = 0, adjust = 0;
  int r = HuffmanFindCodeSizes(&sizes, counts, kAlphabet);
  if (r >= 0) r = HuffmanCountBits(&bits, &adjust, sizes, kAlphabet);
  // Has to happen before the size table is built from bits, so that the codes agree with the
  // counts stored in the file.
  if (r >= 0 && adjust) r = HuffmanAdjustBits(bits);
  if (r >= 0) r = HuffmanSortValues(&values, sizes, kAlphabet);
  if (r >= 0) r = HuffmanBuildSizes(&table, &codeCount, bits, kAlphabet);
  if (r >= 0) {
    HuffmanBuildCodes(table);
    r = HuffmanOrderCodes(&t.codes, table, codeCount, values, kAlphabet);
  }
  if (r >= 0) {
    std::memcpy(t.bits, bits, 16);
    std::memcpy(t.values, values, kAlphabet + 1);
  }
  std::free(sizes);
  std::free(bits);
  std::free(values);
  std::free(table);
  return r < 0 ? kFailEncode : 0;
}

// A code made only of 1 bits could be mistaken for padding before a marker.
bool CodesAreUsable(const HuffmanCode* codes, int count) {
  for (int i = 0; i < count; i++) {
    // Size 0 marks a symbol without a code. For size 3 the refused code is 7, binary 111.
    uint32_t size = codes[i].Size;
    if (size && codes[i].Code == ((1u << size) - 1)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- symbol coding

struct BitSink {
  // Filling starts at bit 7, the highest of the byte; count ends as the number of bytes written,
  // which WsqCompressBlock returns.
  uint8_t* out;
  int bitPos = 7;
  uint8_t byte = 0;
  int count = 0;
  void Put(uint32_t code, int size) { BufferPutBits(&out, code, size, &bitPos, &byte, &count); }
};

void PutSymbol(BitSink& sink, const HuffmanCode* codes, int symbol) { sink.Put(codes[symbol].Code, codes[symbol].Size); }

// Codes a run of zeros: up to maxRun the symbol is the length itself, up to 255 it is 105 with 8
// extra bits, beyond that 106 with 16, so 300 becomes 106 and 300. Callers split runs at 65535,
// the largest length 16 bits can hold.
void EmitRun(BitSink& sink, const HuffmanCode* codes, int32_t run, int maxRun) {
  if (run <= 0) return;
  if (run <= maxRun) {
    PutSymbol(sink, codes, run);
  } else if (run <= 255) {
    PutSymbol(sink, codes, 105);
    sink.Put(static_cast<uint32_t>(run), 8);
  } else {
    PutSymbol(sink, codes, 106);
    sink.Put(static_cast<uint32_t>(run), 16);
  }
}

// Small values map to value + 180, so -73 becomes symbol 107. Beyond the direct range the symbol
// gives sign and width and the magnitude follows: 200 is 101 plus 8 bits, -300 is 104 plus 16
// bits. The value is never 0 here, as zeros go into runs.
void EmitCoefficient(BitSink& sink, const HuffmanCode* codes, int value, int maxCoefficient) {
  if (value <= maxCoefficient && value >= -(maxCoefficient - 1)) {
    PutSymbol(sink, codes, value + 180);
    return;
  }
  int magnitude = value < 0 ? -value : value;
  if (magnitude <= 255) {
    PutSymbol(sink, codes, value > 0 ? 101 : 102);
    sink.Put(static_cast<uint32_t>(magnitude), 8);
  } else {
    PutSymbol(sink, codes, value > 0 ? 103 : 104);
    sink.Put(static_cast<uint32_t>(magnitude), 16);
  }
}

// ---------------------------------------------------------------- reading

struct Input {
  const uint8_t* cursor;
  const uint8_t* end;
};

int GetByte(Input& in, uint8_t* v) { return BufferGetByte(v, &in.cursor, in.end); }
int GetU16(Input& in, uint16_t* v) { return BufferGetUInt16(v, &in.cursor, in.end); }
int GetU32(Input& in, uint32_t* v) { return BufferGetUInt32(v, &in.cursor, in.end); }

bool IsTableMarker(uint16_t m) { return m == kMarkerDtt || m == kMarkerDqt || m == kMarkerDht || m == kMarkerCom; }

int ReadMarker(Input& in, uint16_t* marker) {
  WSQ_TRY(GetU16(in, marker));
  if ((*marker & 0xFF00) != 0xFF00) return kFailMarker;
  return 0;
}

int ReadScaled16(Input& in, float* value) {
  uint8_t e;
  uint16_t m;
  WSQ_TRY(GetByte(in, &e));
  WSQ_TRY(GetU16(in, &m));
  *value = WsqUnscaleValue(e, m);
  return 0;
}

// The segment's length field; `in` is narrowed to the segment's body.
int OpenSegment(Input& in, Input& body) {
  uint16_t length;
  WSQ_TRY(GetU16(in, &length));
  // The length counts its own two bytes, so less than 2 is impossible, and the body must lie
  // within the data.
  if (length < 2 || static_cast<size_t>(in.end - in.cursor) < static_cast<size_t>(length - 2)) return kFailData;
  body.cursor = in.cursor;
  body.end = in.cursor + (length - 2);
  // Passing the whole body at once lets a reader leave bytes unread without disturbing the next
  // marker.
  in.cursor = body.end;
  return 0;
}

int ReadTransformTable(Input& in, WsqContext& c) {
  Input body;
  WSQ_TRY(OpenSegment(in, body));
  uint8_t lowLength, highLength;
  WSQ_TRY(GetByte(body, &lowLength));
  WSQ_TRY(GetByte(body, &highLength));
  if (lowLength == 0 || highLength == 0) return kFailTable;
  // A length byte is at most 255, which gives (255 + 1) / 2 = 128 stored coefficients, so the
  // arrays always suffice.
  float lowHalf[128], highHalf[128];
  int lowCount = (lowLength + 1) / 2, highCount = (highLength + 1) / 2;
  for (int i = 0; i < lowCount + highCount; i++) {
    uint8_t sign, e;
    uint32_t m;
    WSQ_TRY(GetByte(body, &sign));
    WSQ_TRY(GetByte(body, &e));
    WSQ_TRY(GetU32(body, &m));
    float v = WsqUnscaleValue(e, m);
    if (sign) v = -v;
    if (i < lowCount) lowHalf[i] = v;
    else highHalf[i - lowCount] = v;
  }
  return WsqSetSynthesisFilters(c.transform, lowHalf, lowLength, highHalf, highLength) < 0 ? kFailTable : 0;
}

int ReadQuantizationTable(Input& in, WsqContext& c) {
  Input body;
  WSQ_TRY(OpenSegment(in, body));
  QuantTable& t = c.quantTable;
  WSQ_TRY(ReadScaled16(body, &t.binCenter));
  for (int k = 0; k < kSubbands; k++) {
    WSQ_TRY(ReadScaled16(body, &t.q[k]));
    WSQ_TRY(ReadScaled16(body, &t.z[k]));
  }
  // Set only once the whole segment has been read.
  t.defined = true;
  return 0;
}

int ReadHuffmanTables(Input& in, WsqContext& c) {
  bool seen[kHuffmanTables] = {};
  int bytesLeft = 0;
  bool first = true;
  do {
    uint8_t id;
    uint8_t* bits = nullptr;
    uint8_t* values = nullptr;
    // Reads from `in` directly, not through OpenSegment: the first call also takes the segment's
    // length, and bytesLeft then tells how much remains for further tables.
    int r = HuffmanTableRead(&id, &bits, &values, kAlphabet, &in.cursor, in.end, first ? 1 : 0, &bytesLeft);
    if (r < 0) return kFailTable;
    // The first table of a segment may replace a table; the others must be new.
    bool ok = id < kHuffmanTables && !seen[id] && (first || !c.huffman[id].defined) &&
              HuffmanCountsAreValid(bits) && bytesLeft >= 0;
    if (ok) {
      HuffmanTable& t = c.huffman[id];
      std::memcpy(t.counts, bits, 16);
      std::memcpy(t.values, values, sizeof(t.values));
      t.defined = true;
      seen[id] = true;
    }
    std::free(bits);
    std::free(values);
    if (!ok) return kFailTable;
    first = false;
  } while (bytesLeft > 0);
  return 0;
}

int ReadFrameHeader(Input& in, FrameHeader& f) {
  Input body;
  WSQ_TRY(OpenSegment(in, body));
  WSQ_TRY(GetByte(body, &f.black));
  WSQ_TRY(GetByte(body, &f.white));
  WSQ_TRY(GetU16(body, &f.height));
  WSQ_TRY(GetU16(body, &f.width));
  WSQ_TRY(ReadScaled16(body, &f.shift));
  WSQ_TRY(ReadScaled16(body, &f.scale));
  WSQ_TRY(GetByte(body, &f.encoder));
  return GetU16(body, &f.software);
}

int SkipSegment(Input& in) {
  Input body;
  return OpenSegment(in, body);
}

int ReadTableSegment(Input& in, uint16_t marker, WsqContext& c) {
  switch (marker) {
    case kMarkerDtt: return ReadTransformTable(in, c);
    case kMarkerDqt: return ReadQuantizationTable(in, c);
    case kMarkerDht: return ReadHuffmanTables(in, c);
    case kMarkerCom: return SkipSegment(in);
    default: return kFailMarker;
  }
}

// The "PPI" attribute of the first NIST_COM comment before the first block, or -1.
int FindPpi(const uint8_t* data, int32_t length) {
  // A separate walk from the start, because the decoder skips comments without looking inside. It
  // stops at the first block, since entropy-coded data has no length to skip by.
  Input in{data, data + length};
  uint16_t marker;
  if (ReadMarker(in, &marker) < 0 || marker != kMarkerSoi) return -1;
  while (ReadMarker(in, &marker) >= 0 && marker != kMarkerSob && marker != kMarkerEoi) {
    if (marker != kMarkerCom) {
      if (SkipSegment(in) < 0) return -1;
      continue;
    }
    char* text = nullptr;
    if (CommentRead(&text, &in.cursor, in.end) < 0) return -1;
    if (std::strncmp(text, "NIST_COM", 8) != 0) {
      std::free(text);
      continue;
    }
    AttributeList* list = nullptr;
    int ppi = -1;
    if (AttributeListParse(&list, text) >= 0) {
      char* value = nullptr;
      if (AttributeListGet(&value, "PPI", list) >= 0 && value) ppi = std::atoi(value);
      std::free(value);
    }
    AttributeListFree(list);
    std::free(text);
    // Later NIST_COM comments are not consulted, even when this one has no PPI attribute; the
    // result is then -1.
    return ppi;
  }
  return -1;
}

// Bit reader of the entropy-coded data. A marker met while reading a single bit
// ends the block; inside a multi-bit field it is a failure.
struct BitReader {
  Input* in;
  uint8_t byte = 0;
  int bitsLeft = 0;
  uint16_t marker = 0;  // set when a marker was met

  int NextByte() {
    uint8_t b;
    WSQ_TRY(GetByte(*in, &b));
    // A data byte 0xFF is stored as FF 00, and the zero is dropped here; FF before another value
    // is a marker. The cursor is then already past the marker, so the caller goes on with what
    // follows it.
    if (b == 0xFF) {
      uint8_t next;
      WSQ_TRY(GetByte(*in, &next));
      if (next != 0x00) {
        marker = static_cast<uint16_t>(0xFF00 | next);
        return 1;
      }
    }
    byte = b;
    bitsLeft = 8;
    return 0;
  }

  // 0 with *bit, 1 when a marker ends the data, negative on failure.
  int Bit(int* bit) {
    if (bitsLeft == 0) {
      int r = NextByte();
      if (r != 0) return r;
    }
    bitsLeft--;
    *bit = (byte >> bitsLeft) & 1;
    return 0;
  }

  int Bits(int count, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < count; i++) {
      int bit;
      int r = Bit(&bit);
      if (r != 0) return kFailData;  // a marker inside a field
      v = (v << 1) | static_cast<uint32_t>(bit);
    }
    *value = v;
    return 0;
  }
};

struct DecodeTable {
  // Looked up by code length, 1 to 16. values points into the context's table and is not owned.
  int32_t maxCode[17], minCode[17], valPtr[17];
  const uint8_t* values;
};

int PrepareDecodeTable(const HuffmanTable& t, DecodeTable& d) {
  if (HuffmanDecodeTablesFromCounts(t.counts, kAlphabet, d.maxCode, d.minCode, d.valPtr) < 0) return kFailMemory;
  d.values = t.values;
  return 0;
}

// 0 with *symbol (-1 for an unmatched code), 1 when a marker ends the block.
int DecodeSymbol(BitReader& bits, const DecodeTable& d, int* symbol) {
  int bit;
  int r = bits.Bit(&bit);
  if (r != 0) return r;
  // Codes of one length are consecutive, so a code not above maxCode[length] is complete;
  // otherwise another bit is added. With minCode[3] = 4 and valPtr[3] = 2, the code 101 has index
  // 2 + 5 - 4 = 3.
  int32_t code = bit;
  int length = 1;
  while (code > d.maxCode[length]) {
    if (length == 16) {
      *symbol = -1;  // dropped; decoding goes on with the next bits
      return 0;
    }
    r = bits.Bit(&bit);
    // Padding at the end of a block is read as the start of a code; when the marker arrives, the
    // partial code is thrown away. This works only because the encoder refuses codes made of 1
    // bits alone.
    if (r != 0) return r;
    code = (code << 1) | bit;
    length++;
  }
  int32_t index = d.valPtr[length] + code - d.minCode[length];
  if (index < 0 || index > kAlphabet) return kFailData;
  *symbol = d.values[index];
  return 0;
}

int ChooseTable(WsqContext& c, uint8_t id, DecodeTable& d) {
  // A missing or out-of-range table falls back to table 0, so this fails only when table 0 is
  // missing too.
  if (id >= kHuffmanTables || !c.huffman[id].defined) id = 0;
  if (!c.huffman[0].defined && !c.huffman[id].defined) return kFailTable;
  return PrepareDecodeTable(c.huffman[id], d);
}

// Fills indices across block borders: next runs on from block to block, and block sizes are not
// checked. pending says that marker holds a marker still to be handled. Decoding ends when the
// array is full or at an end marker after a block; positions not reached keep their old content.
int HuffmanDecode(Input& in, WsqContext& c, int16_t* indices, int64_t total) {
  uint16_t marker;
  WSQ_TRY(ReadMarker(in, &marker));
  if (marker != kMarkerSob && !IsTableMarker(marker)) return kFailMarker;
  bool pending = true;
  int blocks = 0;
  int64_t next = 0;
  DecodeTable table{};
  BitReader bits{&in};
  while (true) {
    if (pending) {
      // Tested before the table loop only, so an end marker that follows a table segment is
      // refused there.
      if (marker == kMarkerEoi) return 0;
      while (marker != kMarkerSob) {
        if (!IsTableMarker(marker)) return kFailMarker;
        WSQ_TRY(ReadTableSegment(in, marker, c));
        WSQ_TRY(ReadMarker(in, &marker));
      }
      Input body;
      WSQ_TRY(OpenSegment(in, body));
      uint8_t id;
      WSQ_TRY(GetByte(body, &id));
      // Chosen anew for each block, after the segments in front of it were read, so a replaced
      // table takes effect.
      WSQ_TRY(ChooseTable(c, id, table));
      // Each block starts on a byte border: leftover bits and the old marker are discarded.
      bits = BitReader{&in};
      pending = false;
      blocks++;
    }
    int symbol;
    int r = DecodeSymbol(bits, table, &symbol);
    if (r < 0) return r;
    if (r == 1) {
      marker = bits.marker;
      // Comments behind the third block are consumed here so that an end marker after them reaches
      // the test at the top; in the table loop it would be a failure.
      if (blocks >= 3) {
        while (marker == kMarkerCom) {
          WSQ_TRY(SkipSegment(in));
          WSQ_TRY(ReadMarker(in, &marker));
        }
      }
      pending = true;
      continue;
    }
    if (symbol < 0) continue;
    // A run is at least 1 long, so symbol 0 has no meaning; the direct values end at symbol 254,
    // which is 74.
    if (symbol == 0 || symbol == 255) return kFailData;
    uint32_t extra = 0;
    if (symbol <= kMaxDirectRun) {
      next += symbol;
    } else if (symbol == 105 || symbol == 106) {
      WSQ_TRY(bits.Bits(symbol == 105 ? 8 : 16, &extra));
      next += extra;
    } else {
      int value;
      if (symbol >= 107) {
        value = symbol - 180;
      } else {
        WSQ_TRY(bits.Bits(symbol <= 102 ? 8 : 16, &extra));
        value = (symbol == 101 || symbol == 103) ? static_cast<int>(extra) : -static_cast<int>(extra);
      }
      // A 16-bit magnitude can exceed int16_t: 40000 is stored as 32767, -40000 as -32768.
      if (next < total) indices[next] = static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
      next++;
    }
    if (next >= total) return 0;  // the array is full: what follows is dropped
  }
}

// Largest picture a file of `length` bytes may announce: a coded file cannot
// describe more than 1024 pixels per byte beyond a few megapixels, and this
// bound keeps a forged header from claiming gigabytes.
bool SizeFitsData(int width, int height, int32_t length) {
  // A 1000-byte file comes to 1,024,000 pixels and is raised to 4,194,304; a 10,000-byte file may
  // announce 10,240,000. The product needs 64 bits, as 65535 * 65535 does not fit an int.
  int64_t pixels = static_cast<int64_t>(width) * height;
  int64_t allowed = static_cast<int64_t>(length) * 1024;
  if (allowed < (int64_t(1) << 22)) allowed = int64_t(1) << 22;
  return pixels <= allowed;
}

struct ContextGuard {
  WsqContext* c;
  ~ContextGuard() { WsqContextFree(c); }
};

struct BlockGuard {
  // Owned until the end of the scope. Storing nullptr gives the block away, or records that it was
  // freed early, so that it is not freed twice.
  void* p = nullptr;
  ~BlockGuard() { KFree(p); }
};

}  // namespace

// Looks for the largest exponent whose mantissa stays below the limit, which keeps the most
// digits. With a 16-bit mantissa 0.44 is multiplied up to 440000 at e = 6, then stepped back to
// exponent 5 and mantissa 44000. The value must not be negative.
void WsqScaleValue(float value, bool wide, uint8_t* pExponent, uint32_t* pMantissa) {
  if (value == 0.0f) {
    *pExponent = 0;
    *pMantissa = 0;
    return;
  }
  const float limit = wide ? 4294967295.0f : 65535.0f;
  float t = value;
  int e = 0;
  while (t < limit && e < 255) {
    e++;
    t *= 10.0f;
  }
  e--;
  const double mantissaLimit = wide ? 4294967295.0 : 65535.0;
  double rounded;
  if (e < 0) {
    // Too large for any exponent: the mantissa is the value itself, which the
    // writers refuse, rather than a tenth of it read back as the value.
    e = 0;
    rounded = std::floor(static_cast<double>(t) + 0.5);
  } else {
    rounded = std::floor(static_cast<double>(t) / 10.0 + 0.5);
    // A mantissa just below the limit can round up onto it (6.55346 gives 65535
    // at exponent 4); one digit less keeps such an ordinary value writable.
    if (rounded >= mantissaLimit && e > 0) {
      // t still carries the factor of the loop's last step, hence 100 for two steps back. The
      // example ends as 6553 at exponent 3, that is 6.553.
      e--;
      rounded = std::floor(static_cast<double>(t) / 100.0 + 0.5);
    }
  }
  *pExponent = static_cast<uint8_t>(e);
  *pMantissa = rounded >= mantissaLimit ? static_cast<uint32_t>(mantissaLimit) : static_cast<uint32_t>(rounded);
}

// Undoes WsqScaleValue by repeated division: 44000 with exponent 5 gives 0.44 again. An exponent
// as large as 255 just drives the result to zero.
float WsqUnscaleValue(uint8_t exponent, uint32_t mantissa) {
  float v = static_cast<float>(mantissa);
  for (int i = 0; i < exponent; i++) v /= 10.0f;
  return v;
}

// Counts the symbols WsqCompressBlock emits for the same indices, without their extra bits. Both
// need the same limits and the same split of long runs, or a symbol without a code could come up.
void WsqCountSymbols(int32_t* counts, const int16_t* indices, int32_t count, int maxCoefficient, int maxRun) {
  std::memset(counts, 0, sizeof(int32_t) * (kAlphabet + 1));
  int32_t run = 0;
  auto flushRun = [&]() {
    if (run == 0) return;
    if (run <= maxRun) counts[run]++;
    else if (run <= 255) counts[105]++;
    else counts[106]++;
    run = 0;
  };
  for (int32_t i = 0; i < count; i++) {
    int v = indices[i];
    if (v == 0) {
      // 70000 zeros count as two runs, 65535 and 4465, because the extra field has 16 bits.
      if (++run == 65535) flushRun();
      continue;
    }
    flushRun();
    if (v <= maxCoefficient && v >= -(maxCoefficient - 1)) counts[v + 180]++;
    else if (v > 0) counts[v <= 255 ? 101 : 103]++;
    else counts[-v <= 255 ? 102 : 104]++;
  }
  flushRun();
}

// 32 bits are 4 bytes, or 8 with a stuffed zero after each, so 1000 indices give 8016. The result
// is 64-bit because eight times a large count passes the int32_t range.
int64_t WsqBlockCapacity(int32_t count) {
  // Worst case per index: a 16-bit code and 16 bits of magnitude, every byte stuffed.
  return static_cast<int64_t>(count) * 8 + 16;
}

// Codes one block into out and returns its length in bytes. No limit is passed on, so out must
// have WsqBlockCapacity(count) bytes. codesBlock is a HuffmanCode array indexed by symbol, built
// from counts that include this block.
int32_t WsqCompressBlock(uint8_t* out, const int16_t* indices, int32_t count, int maxCoefficient, int maxRun,
                         const void* codesBlock) {
  const HuffmanCode* codes = static_cast<const HuffmanCode*>(codesBlock);
  BitSink sink;
  sink.out = out;
  int32_t run = 0;
  for (int32_t i = 0; i < count; i++) {
    int v = indices[i];
    if (v == 0) {
      if (++run == 65535) {
        EmitRun(sink, codes, run, maxRun);
        run = 0;
      }
      continue;
    }
    EmitRun(sink, codes, run, maxRun);
    run = 0;
    EmitCoefficient(sink, codes, v, maxCoefficient);
  }
  EmitRun(sink, codes, run, maxRun);
  // Writes the last partial byte, so that the next marker begins on a byte border.
  BufferFlushBits(&sink.out, &sink.bitPos, &sink.byte, &sink.count);
  return sink.count;
}

// On success the new *ppOut is the caller's, to be released with KFree; on failure neither output
// is set. Failures are negative.
KResult WsqEncodeMemory(uint8_t** ppOut, int32_t* pLength, float bitRate, const uint8_t* pPixels, int width,
                        int height, int depth, int ppi, const char* szComment) {
  // Written as !(bitRate > 0.0f) so that a NaN is refused too.
  if (!ppOut || !pLength || !pPixels || width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      depth != 8 || !(bitRate > 0.0f))
    return kFailEncode;
  ContextGuard guard{WsqContextCreate()};
  WsqContext* c = guard.c;
  if (!c) return kFailMemory;
  size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Coefficient counts and block sizes are 32-bit quantities in the codestream.
  if (pixels > static_cast<size_t>(INT32_MAX)) return kFailSize;
  WsqBuildTrees(c->wavelet, kTreeNodes, c->subbands, kSubbands, width, height);
  if (!WsqSubbandsFitImage(c->subbands, kSubbands, width, height)) return kFailSize;
  BlockGuard floats;
  if (KAlloc(pixels * sizeof(float), &floats.p) < 0) return kFailMemory;
  float* image = static_cast<float*>(floats.p);
  WsqNormalizeImage(image, &c->frame.shift, &c->frame.scale, pPixels, pixels);
  WSQ_TRY(WsqForwardTransform(image, width, height, c->wavelet, kTreeNodes, c->analysisHigh, 7, c->analysisLow, 9));
  c->quant.bitRate = bitRate;
  // Quantization works from these variances and the bit rate, so both must be in c->quant before
  // it runs.
  WsqMeasureVariances(c->quant, c->subbands, kSubbands, image, width, height);
  BlockGuard indexBlock;
  int16_t* indices = nullptr;
  int32_t count = 0;
  if (WsqQuantizeSubbands(&indices, &count, c->quant, c->subbands, kSubbands, image, width, height) < 0)
    return kFailMemory;
  indexBlock.p = indices;
  KFree(floats.p);
  floats.p = nullptr;
  int32_t b1, b2, b3;
  WsqBlockSizes(&b1, &b2, &b3, c->quant, c->wavelet, kTreeNodes, c->subbands, kSubbands);
  // The three blocks are cut out of indices by these sizes; with a larger sum the last one would
  // run past the array.
  if (b1 + b2 + b3 != count) return kFailEncode;

  // Sized for the worst case, so that small or noisy pictures and high bit rates
  // encode; the fixed part covers markers, tables and the attribute comment.
  int64_t capacity = 8192 + (szComment ? static_cast<int64_t>(std::strlen(szComment)) + 8 : 0) +
                     WsqBlockCapacity(b1) + WsqBlockCapacity(b2) + WsqBlockCapacity(b3);
  // Output keeps its capacity and length in int32_t. A picture with 10000 indices and no comment
  // needs 8192 + 80000 + 3 * 16 = 88240 bytes.
  if (capacity > 0x7fffffff) return kFailSize;
  BlockGuard outBlock, scratchBlock;
  if (KAlloc(static_cast<size_t>(capacity), &outBlock.p) < 0) return kFailMemory;
  // One scratch block serves all three in turn, hence the largest capacity.
  int64_t scratchSize = WsqBlockCapacity(b1 > b2 ? (b1 > b3 ? b1 : b3) : (b2 > b3 ? b2 : b3));
  if (KAlloc(static_cast<size_t>(scratchSize), &scratchBlock.p) < 0) return kFailMemory;
  Output o{static_cast<uint8_t*>(outBlock.p), static_cast<int32_t>(capacity), 0};
  uint8_t* scratch = static_cast<uint8_t*>(scratchBlock.p);

  WSQ_TRY(PutU16(o, kMarkerSoi));
  WSQ_TRY(WriteNistcom(o, width, height, depth, ppi, bitRate, szComment));
  WSQ_TRY(WriteTransformTable(o, *c));
  WSQ_TRY(WriteQuantizationTable(o, c->quant));
  WSQ_TRY(WriteFrameHeader(o, width, height, c->frame.shift, c->frame.scale));

  const int16_t* block[3] = {indices, indices + b1, indices + b1 + b2};
  const int32_t size[3] = {b1, b2, b3};
  // Table 0 serves the first block alone, table 1 the second and third. Each table is written
  // ahead of its blocks, because the reader looks it up when a block starts.
  for (int table = 0; table < 2; table++) {
    int32_t counts[kAlphabet + 1], more[kAlphabet + 1];
    WsqCountSymbols(counts, block[table], size[table], kMaxDirectCoefficient, kMaxDirectRun);
    if (table == 1) {
      WsqCountSymbols(more, block[2], size[2], kMaxDirectCoefficient, kMaxDirectRun);
      // The shared code must cover the symbols of both blocks, or the third could need one that
      // has no code.
      for (int s = 0; s < kAlphabet; s++) counts[s] += more[s];
    }
    // Set last, because counting clears this entry. The reserved symbol gets a code that no data
    // uses, so the pattern of all 1 bits need not fall to a real symbol; CodesAreUsable then
    // checks the real ones.
    counts[kAlphabet] = 1;  // the reserved code point
    EncoderTable t;
    WSQ_TRY(BuildEncoderTable(t, counts));
    bool usable = CodesAreUsable(t.codes, kAlphabet);
    int r = usable ? HuffmanTableWrite(kMarkerDht, static_cast<uint8_t>(table), t.bits, t.values, o.block,
                                       o.capacity, &o.length)
                   : kFailEncode;
    for (int b = table; r >= 0 && b < (table == 0 ? 1 : 3); b++) {
      int32_t coded = WsqCompressBlock(scratch, block[b], size[b], kMaxDirectCoefficient, kMaxDirectRun, t.codes);
      r = WriteBlockHeader(o, static_cast<uint8_t>(table));
      if (r >= 0) r = BufferPutBytes(scratch, coded, o.block, o.capacity, &o.length);
    }
    // r is held back until here so that t.codes is freed on failure too.
    std::free(t.codes);
    WSQ_TRY(r);
  }
  WSQ_TRY(PutU16(o, kMarkerEoi));
  *ppOut = o.block;
  *pLength = o.length;
  // The buffer now belongs to the caller; without this the guard would free it on return.
  outBlock.p = nullptr;
  return 0;
}

// The new *ppPixels holds width * height gray bytes and is the caller's, to be released with
// KFree. Outputs are set only on success, and those other than ppPixels may be NULL.
KResult WsqDecodeMemory(uint8_t** ppPixels, int* pWidth, int* pHeight, int* pDepth, int* pPpi, int* pLossy,
                        const uint8_t* pData, int32_t length) {
  if (!ppPixels || !pData || length <= 0) return kFailData;
  ContextGuard guard{WsqContextCreate()};
  WsqContext* c = guard.c;
  if (!c) return kFailMemory;
  // Only tables this file defines may be used; ReadHuffmanTables and ChooseTable go by this flag.
  for (HuffmanTable& t : c->huffman) t.defined = false;
  Input in{pData, pData + length};
  uint16_t marker;
  WSQ_TRY(ReadMarker(in, &marker));
  if (marker != kMarkerSoi) return kFailMarker;
  WSQ_TRY(ReadMarker(in, &marker));
  while (marker != kMarkerSof) {
    if (!IsTableMarker(marker)) return kFailMarker;
    WSQ_TRY(ReadTableSegment(in, marker, *c));
    WSQ_TRY(ReadMarker(in, &marker));
  }
  WSQ_TRY(ReadFrameHeader(in, c->frame));
  int width = c->frame.width, height = c->frame.height;
  // Comes before any allocation sized by the header.
  if (width == 0 || height == 0 || !SizeFitsData(width, height, length)) return kFailSize;
  int ppi = FindPpi(pData, length);

  size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels > static_cast<size_t>(INT32_MAX)) return kFailSize;
  WsqBuildTrees(c->wavelet, kTreeNodes, c->subbands, kSubbands, width, height);
  if (!WsqSubbandsFitImage(c->subbands, kSubbands, width, height)) return kFailSize;
  BlockGuard indexBlock;
  // Must start zeroed: HuffmanDecode steps over runs without writing, and a file that ends early
  // leaves the tail untouched.
  if (KCAlloc(pixels * sizeof(int16_t), &indexBlock.p) < 0) return kFailMemory;
  int16_t* indices = static_cast<int16_t*>(indexBlock.p);
  WSQ_TRY(HuffmanDecode(in, *c, indices, static_cast<int64_t>(pixels)));

  float* image = nullptr;
  // Waits until all blocks are decoded, since quantization and transform tables may still arrive
  // between them; the last definition applies to the whole picture.
  if (WsqDequantize(&image, c->quantTable, c->subbands, kSubbands, indices, static_cast<int32_t>(pixels), width,
                    height) < 0)
    return kFailTable;
  BlockGuard floats;
  floats.p = image;
  KFree(indexBlock.p);
  indexBlock.p = nullptr;
  if (WsqInverseTransform(image, width, height, c->wavelet, kTreeNodes, c->transform) < 0) return kFailTable;
  BlockGuard out;
  if (KAlloc(pixels, &out.p) < 0) return kFailMemory;
  WsqDenormalizeImage(static_cast<uint8_t*>(out.p), image, width, height, c->frame.shift, c->frame.scale);
  *ppPixels = static_cast<uint8_t*>(out.p);
  out.p = nullptr;
  if (pWidth) *pWidth = width;
  if (pHeight) *pHeight = height;
  if (pDepth) *pDepth = 8;
  if (pPpi) *pPpi = ppi;
  if (pLossy) *pLossy = 1;
  return 0;
}

}  // namespace Wsq
}  // namespace Kestrel
