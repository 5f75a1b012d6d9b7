#include <stdlib.h>
#include <string.h>

#include <memory>

#include "AttributeList.h"
#include "BufferIo.h"
#include "Huffman.h"
#include "JpeglCodec.h"
#include "JpegMarkers.h"

namespace Kestrel {
namespace Jpeg {

using namespace Codec;

namespace {

#define TRY(expr)                  \
  do {                             \
    int try_r_ = (expr);           \
    if (try_r_ < 0) return try_r_; \
  } while (0)

// Bits looked up at once; longer codes (or code plus extra bits) take the slow path.
constexpr int kLookBits = 11;

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

// One DC table of the file, ready for decoding.
struct DecodeTable {
  bool Defined = false;
  uint8_t Values[256] = {0};
  int32_t MaxCode[18] = {0};
  int32_t MinCode[17] = {0};
  int32_t ValPtr[17] = {0};
  // Fast entries: Total > 0: the whole difference; else CodeLength > 0: the symbol.
  struct Entry {
    int32_t Difference;
    uint8_t Total;
    uint8_t CodeLength;
    uint8_t Symbol;
  } Fast[1 << kLookBits];
};

inline int32_t Extend(uint32_t v, int s) {
  return v < (1u << (s - 1)) ? (int32_t)v - (int32_t)((1u << s) - 1) : (int32_t)v;
}

int BuildTable(DecodeTable* table, const uint8_t* bits, const uint8_t* values) {
  if (!HuffmanCountsAreValid(bits)) return kJpeglCorrupt;
  HuffmanCode* list = nullptr;
  int count = 0;
  if (HuffmanBuildSizes(&list, &count, bits, 255) < 0) return kJpeglDecodeNoMemory;
  std::unique_ptr<HuffmanCode, FreeDeleter> hold(list);
  HuffmanBuildCodes(list);
  HuffmanBuildDecodeTables(list, table->MaxCode, table->MinCode, table->ValPtr, bits);
  table->MaxCode[17] = INT32_MAX;  // stops the slow search
  memcpy(table->Values, values, (size_t)count);
  memset(table->Fast, 0, sizeof table->Fast);
  for (int k = 0; k < count; ++k) {
    int length = list[k].Size;
    uint8_t symbol = values[k];
    if (length > kLookBits) continue;
    // Every short code gets its entries, even one whose category (above 16) has no
    // meaning in lossless coding: the decoder then refuses it by its symbol. Left
    // out, its bits would reach the search for long codes, which cannot place them.
    uint32_t prefix = list[k].Code << (kLookBits - length);
    int spare = kLookBits - length;
    int extra = symbol >= 16 ? 0 : symbol;
    for (uint32_t fill = 0; fill < (1u << spare); ++fill) {
      DecodeTable::Entry& e = table->Fast[prefix | fill];
      e.CodeLength = (uint8_t)length;
      e.Symbol = symbol;
      if (symbol <= 16 && extra <= spare) {
        e.Total = (uint8_t)(length + extra);
        if (symbol == 0) e.Difference = 0;
        else if (symbol == 16) e.Difference = 32768;
        else e.Difference = Extend(fill >> (spare - extra), extra);
      }
    }
  }
  table->Defined = true;
  return 0;
}

// Entropy-coded data: bytes with 0xFF stuffing, up to the next marker. Past the
// marker (or the end of the data) zero bits are fed and counted, so a decode that
// used them can tell that the data ran out.
struct BitReader {
  const uint8_t* P;
  const uint8_t* End;
  uint64_t Acc = 0;  // left-aligned
  int Count = 0;
  int64_t Padded = 0;
  bool AtMarker = false;

  void Fill() {
    while (Count <= 56) {
      uint32_t byte = 0;
      if (!AtMarker && P < End) {
        byte = *P;
        if (byte == 0xFF) {
          if (End - P >= 2 && P[1] == 0x00) {
            P += 2;
          } else {
            AtMarker = true;  // a marker, or a lone 0xFF at the end
            byte = 0;
            Padded += 8;
          }
        } else {
          ++P;
        }
      } else {
        Padded += 8;
      }
      Acc |= (uint64_t)byte << (56 - Count);
      Count += 8;
    }
  }
  uint32_t Peek(int n) const { return (uint32_t)(Acc >> (64 - n)); }
  void Skip(int n) {
    Acc <<= n;
    Count -= n;
  }
  uint32_t Get(int n) {
    if (n == 0) return 0;
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // True when more bits were consumed than the data held.
  bool Overran() const { return Padded > Count; }
  // Drops the bits of the current byte and everything buffered: restart markers sit
  // on byte boundaries.
  void Reset(const uint8_t* p) {
    P = p;
    Acc = 0;
    Count = 0;
    Padded = 0;
    AtMarker = false;
  }
  // A position at or before the first byte not wholly consumed, never before the
  // data this reader was given: stuffing makes it early, and entropy-coded data holds
  // no marker, so a marker search may start there.
  const uint8_t* BytePosition() const {
    int64_t real = Count - (Padded < Count ? Padded : Count);
    return P - (real + 7) / 8;
  }
};

inline bool Decode(BitReader& in, const DecodeTable& table, int32_t* pDifference) {
  if (in.Count < 32) in.Fill();
  const DecodeTable::Entry& e = table.Fast[in.Peek(kLookBits)];
  if (e.Total) {
    in.Skip(e.Total);
    *pDifference = e.Difference;
    return true;
  }
  int symbol, length;
  if (e.CodeLength) {
    symbol = e.Symbol;
    length = e.CodeLength;
  } else {
    length = kLookBits + 1;
    while (length <= 16 && (int32_t)in.Peek(length) > table.MaxCode[length]) ++length;
    if (length > 16) return false;
    int32_t code = (int32_t)in.Peek(length);
    // Below the first code of its length: bits that no code of the table spells.
    if (code < table.MinCode[length]) return false;
    symbol = table.Values[table.ValPtr[length] + code - table.MinCode[length]];
  }
  if (symbol > 16) return false;
  in.Skip(length);
  if (symbol == 0) *pDifference = 0;
  else if (symbol == 16) *pDifference = 32768;
  else *pDifference = Extend(in.Get(symbol), symbol);
  return true;
}

// One row of a single-component scan. above is null on the first line of the image
// or of a restart interval, which is predicted from the left only.
template <int kPredictor>
bool DecodeRow(BitReader& in, const DecodeTable& table, uint16_t* row, const uint16_t* above, size_t width,
               int32_t initial, uint32_t mask) {
  int32_t d;
  if (!Decode(in, table, &d)) return false;
  row[0] = (uint16_t)((uint32_t)((above ? above[0] : initial) + d) & mask);
  if (!above) {
    for (size_t x = 1; x < width; ++x) {
      if (!Decode(in, table, &d)) return false;
      row[x] = (uint16_t)((uint32_t)(row[x - 1] + d) & mask);
    }
    return true;
  }
  for (size_t x = 1; x < width; ++x) {
    if (!Decode(in, table, &d)) return false;
    const int32_t px = JpeglPredict(kPredictor, row[x - 1], above[x], above[x - 1]);
    row[x] = (uint16_t)((uint32_t)(px + d) & mask);
  }
  return true;
}

using RowDecoder = bool (*)(BitReader&, const DecodeTable&, uint16_t*, const uint16_t*, size_t, int32_t, uint32_t);
constexpr RowDecoder kRowDecoders[8] = {nullptr,           DecodeRow<1>, DecodeRow<2>, DecodeRow<3>,
                                        DecodeRow<4>,      DecodeRow<5>, DecodeRow<6>, DecodeRow<7>};

// Finds the next marker at or after p: 0xFF followed by neither 0x00 nor 0xFF.
const uint8_t* NextMarker(const uint8_t* p, const uint8_t* end) {
  while (end - p >= 2) {
    if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF) return p;
    ++p;
  }
  return end;
}

struct Decoder {
  const uint8_t* Data = nullptr;
  const uint8_t* End = nullptr;
  JpeglSamples* Out = nullptr;
  DecodeTable* Tables[4] = {nullptr, nullptr, nullptr, nullptr};
  std::unique_ptr<DecodeTable> Storage[4];
  int RestartInterval = 0;
  bool HaveFrame = false;
  bool Done[4] = {false, false, false, false};
  int HMax = 1, VMax = 1;
  size_t PlaneHeight[4] = {0};

  int ReadFrame(const uint8_t** cursor) {
    JpeglFrame& f = Out->Frame;
    const uint8_t* p = *cursor;
    uint16_t length, y, x;
    uint8_t precision, nf;
    TRY(BufferGetUInt16(&length, &p, End));
    TRY(BufferGetByte(&precision, &p, End));
    TRY(BufferGetUInt16(&y, &p, End));
    TRY(BufferGetUInt16(&x, &p, End));
    TRY(BufferGetByte(&nf, &p, End));
    if (nf < 1 || nf > 4 || length != 8 + 3 * nf) return nf > 4 ? kJpeglUnsupported : kJpeglCorrupt;
    if (precision < 2 || precision > 16 || x == 0) return kJpeglCorrupt;
    if (y == 0) return kJpeglUnsupported;  // height given later by a DNL marker
    f.Precision = precision;
    f.Width = x;
    f.Height = y;
    f.ComponentCount = nf;
    for (int i = 0; i < nf; ++i) {
      uint8_t tq;
      TRY(BufferGetByte(&f.Ids[i], &p, End));
      TRY(BufferGetByte(&f.Sampling[i], &p, End));
      TRY(BufferGetByte(&tq, &p, End));
      int h = f.Sampling[i] >> 4, v = f.Sampling[i] & 15;
      if (h < 1 || h > 4 || v < 1 || v > 4) return kJpeglCorrupt;
      for (int j = 0; j < i; ++j)
        if (f.Ids[j] == f.Ids[i]) return kJpeglCorrupt;
    }
    // Components of different resolutions would need resampling: only equal factors
    // (full resolution in every component) are decoded.
    for (int i = 1; i < nf; ++i)
      if (f.Sampling[i] != f.Sampling[0]) return kJpeglUnsupported;
    HMax = f.Sampling[0] >> 4;
    VMax = f.Sampling[0] & 15;
    // Interleaved scans code whole MCUs, so the planes are padded to them.
    size_t width = ((size_t)x + HMax - 1) / HMax * HMax;
    size_t height = ((size_t)y + VMax - 1) / VMax * VMax;
    // Every sample takes at least one bit of coded data: a frame that claims more
    // samples than the data can hold is refused before anything is allocated.
    uint64_t samples = (uint64_t)width * height * nf;
    if (samples > 8 * (uint64_t)(End - Data)) return kJpeglTruncated;
    for (int i = 0; i < nf; ++i) {
      Out->Stride[i] = width;
      PlaneHeight[i] = height;
      try {
        Out->Planes[i].assign(width * height, 0);
      } catch (...) {
        return kJpeglDecodeNoMemory;
      }
    }
    HaveFrame = true;
    *cursor = p;
    return 0;
  }

  int ReadTables(const uint8_t** cursor) {
    int left = 0;
    bool first = true;
    do {
      uint8_t id = 0;
      uint8_t* bits = nullptr;
      uint8_t* values = nullptr;
      // Files often carry AC tables (class 1) beside the lossless ones: read every
      // table with room for 256 symbols, keep the DC ones.
      int r = HuffmanTableRead(&id, &bits, &values, 255, cursor, End, first, &left);
      if (r < 0) return r == kBufferNoData ? kJpeglTruncated : kJpeglCorrupt;
      std::unique_ptr<uint8_t, FreeDeleter> holdBits(bits), holdValues(values);
      first = false;
      int tableClass = id >> 4, slot = id & 15;
      if (tableClass > 1 || slot > 3) return kJpeglCorrupt;
      if (tableClass == 1) continue;
      if (!Storage[slot]) {
        try {
          Storage[slot].reset(new DecodeTable);
        } catch (...) {
          return kJpeglDecodeNoMemory;
        }
      }
      TRY(BuildTable(Storage[slot].get(), bits, values));
      Tables[slot] = Storage[slot].get();
    } while (left > 0);
    return 0;
  }

  int ReadScan(const uint8_t** cursor) {
    if (!HaveFrame) return kJpeglCorrupt;
    const JpeglFrame& f = Out->Frame;
    const uint8_t* p = *cursor;
    uint16_t length;
    uint8_t ns, ss, se, ahl;
    TRY(BufferGetUInt16(&length, &p, End));
    TRY(BufferGetByte(&ns, &p, End));
    if (ns < 1 || ns > f.ComponentCount || length != 6 + 2 * ns) return kJpeglCorrupt;
    int comps[4];
    const DecodeTable* tables[4];
    for (int k = 0; k < ns; ++k) {
      uint8_t cs, td;
      TRY(BufferGetByte(&cs, &p, End));
      TRY(BufferGetByte(&td, &p, End));
      int index = -1;
      for (int i = 0; i < f.ComponentCount; ++i)
        if (f.Ids[i] == cs) index = i;
      if (index < 0 || Done[index] || (td >> 4) > 3) return kJpeglCorrupt;
      for (int j = 0; j < k; ++j)
        if (comps[j] == index) return kJpeglCorrupt;
      comps[k] = index;
      tables[k] = Tables[td >> 4];
      if (!tables[k]) return kJpeglCorrupt;
    }
    TRY(BufferGetByte(&ss, &p, End));
    TRY(BufferGetByte(&se, &p, End));
    TRY(BufferGetByte(&ahl, &p, End));
    int pt = ahl & 15;
    if (ss < 1 || ss > 7 || (ahl >> 4) != 0 || pt >= f.Precision) return kJpeglCorrupt;
    for (int k = 0; k < ns; ++k) Out->Frame.PointTransform[comps[k]] = pt;

    // In a scan of one component an MCU is one sample; in an interleaved scan each
    // component gives H x V samples.
    const bool interleaved = ns > 1;
    const int bh = interleaved ? HMax : 1, bv = interleaved ? VMax : 1;
    const size_t mcuColumns = interleaved ? Out->Stride[0] / HMax : (size_t)f.Width;
    const size_t mcuRows = interleaved ? PlaneHeight[0] / VMax : (size_t)f.Height;
    size_t rowsPerInterval = mcuRows;
    if (RestartInterval > 0) {
      // Intervals of whole MCU rows keep the prediction rules of T.81 H.1.2 simple.
      if (RestartInterval % mcuColumns != 0) return kJpeglUnsupported;
      rowsPerInterval = RestartInterval / mcuColumns;
    }

    BitReader in{p, End};
    int expectedRestart = 0;
    const int32_t initial = 1 << (f.Precision - pt - 1);
    // Conforming data never leaves P bits; some encoders compute differences modulo 2^P
    // and rely on the decoder to wrap there.
    const uint32_t mask = (1u << f.Precision) - 1;
    for (size_t mcuRow = 0; mcuRow < mcuRows; ++mcuRow) {
      // Data that ran out shows after a row; do not decode zeros for the rest.
      if (in.Overran()) return kJpeglTruncated;
      const bool restartRow = mcuRow % rowsPerInterval == 0;
      if (restartRow && mcuRow > 0) {
        const uint8_t* m = NextMarker(in.BytePosition(), End);
        if (End - m < 2) return kJpeglTruncated;
        if (m[1] != 0xD0 + expectedRestart) return kJpeglCorrupt;
        expectedRestart = (expectedRestart + 1) & 7;
        in.Reset(m + 2);
      }
      if (!interleaved) {
        // One sample an MCU: whole rows at a time, the predictor chosen once.
        const int c = comps[0];
        uint16_t* row = Out->Planes[c].data() + mcuRow * Out->Stride[c];
        const uint16_t* above = restartRow ? nullptr : row - Out->Stride[c];
        if (!kRowDecoders[ss](in, *tables[0], row, above, mcuColumns, initial, mask))
          return in.Overran() ? kJpeglTruncated : kJpeglCorrupt;
        continue;
      }
      for (size_t mcu = 0; mcu < mcuColumns; ++mcu) {
        for (int k = 0; k < ns; ++k) {
          const int c = comps[k];
          uint16_t* plane = Out->Planes[c].data();
          const size_t stride = Out->Stride[c];
          for (int by = 0; by < bv; ++by) {
            const size_t y = mcuRow * bv + by;
            // The first line of the image and of every restart interval has no line above.
            const bool firstLine = restartRow && by == 0;
            uint16_t* row = plane + y * stride;
            for (int bx = 0; bx < bh; ++bx) {
              const size_t x = mcu * bh + bx;
              int32_t px;
              if (firstLine) {
                px = x == 0 ? initial : row[x - 1];
              } else if (x == 0) {
                px = row[(ptrdiff_t)x - (ptrdiff_t)stride];
              } else {
                const uint16_t* above = row - stride;
                px = JpeglPredict(ss, row[x - 1], above[x], above[x - 1]);
              }
              int32_t d;
              if (!Decode(in, *tables[k], &d)) return in.Overran() ? kJpeglTruncated : kJpeglCorrupt;
              row[x] = (uint16_t)((uint32_t)(px + d) & mask);
            }
          }
        }
      }
    }
    if (in.Overran()) return kJpeglTruncated;
    for (int k = 0; k < ns; ++k) Done[comps[k]] = true;
    *cursor = NextMarker(in.BytePosition(), End);
    return 0;
  }

  void ReadApp(uint8_t marker, const uint8_t* segment, const uint8_t* segmentEnd) {
    JpeglFrame& f = Out->Frame;
    size_t n = (size_t)(segmentEnd - segment);
    if (marker == 0xE0 && n >= 12 && memcmp(segment, "JFIF\0", 5) == 0) {
      f.SawJfif = true;
      f.JfifUnits = segment[7];
      f.JfifXDensity = (segment[8] << 8) | segment[9];
      f.JfifYDensity = (segment[10] << 8) | segment[11];
    } else if (marker == 0xEE && n >= 12 && memcmp(segment, "Adobe", 5) == 0) {
      f.SawAdobe = true;
      f.AdobeTransform = segment[11];
    }
  }

  void ReadComment(const char* text) {
    if (strncmp(text, "NIST_COM", 8) != 0) return;
    AttributeList* list = nullptr;
    if (AttributeListParse(&list, text) < 0) return;  // a comment never fails a load
    char* ppi = nullptr;
    if (AttributeListFind(&ppi, "PPI", list) == 1 && ppi) {
      char* stop = nullptr;
      long value = strtol(ppi, &stop, 10);
      if (stop != ppi && value > 0 && value <= 65535) Out->Frame.NistPpi = (int)value;
    }
    free(ppi);
    AttributeListFree(list);
  }

  int Run() {
    const uint8_t* p = Data;
    if (End - p < 2 || p[0] != 0xFF || p[1] != 0xD8) return kJpeglCorrupt;
    p += 2;
    for (;;) {
      if (p >= End) break;  // no EOI: accepted when every component is complete
      if (*p != 0xFF) return kJpeglCorrupt;
      while (p < End && *p == 0xFF) ++p;  // fill bytes
      if (p >= End) break;
      uint8_t m = *p++;
      if (m == 0xD9) break;
      if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // stand-alone markers
      if (m == 0xC3) {
        if (HaveFrame) return kJpeglCorrupt;
        Out->Frame.SofMarker = 0xFFC3;
        int r = ReadFrame(&p);
        if (r < 0) return r == kBufferNoData ? kJpeglTruncated : r;
        continue;
      }
      if ((m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        if (HaveFrame) return kJpeglCorrupt;
        Out->Frame.SofMarker = (uint16_t)(0xFF00 | m);
        // Differential and arithmetic lossless frames are refused; DCT frames are
        // someone else's.
        if (m == 0xC7 || m == 0xCB || m == 0xCF) return kJpeglUnsupported;
        return kJpeglNotSof3;
      }
      if (m == 0xCC || m == 0xDC || m == 0xDE || m == 0xDF) return kJpeglUnsupported;  // DAC, DNL, DHP, EXP
      int r = 0;
      if (m == 0xC4) {
        r = ReadTables(&p);
      } else if (m == 0xDA) {
        r = ReadScan(&p);
      } else if (m == 0xDD) {
        uint16_t length, interval;
        if ((r = BufferGetUInt16(&length, &p, End)) >= 0 && (r = BufferGetUInt16(&interval, &p, End)) >= 0) {
          if (length != 4) return kJpeglCorrupt;
          RestartInterval = interval;
        }
      } else if (m == 0xFE) {
        char* text = nullptr;
        if ((r = CommentRead(&text, &p, End)) >= 0) ReadComment(text);
        free(text);
      } else {
        const uint8_t* start = p;
        if ((r = MarkerSegmentSkip((uint16_t)(0xFF00 | m), &p, End)) >= 0 && m >= 0xE0 && m <= 0xEF)
          ReadApp(m, start + 2, p);
      }
      if (r == kBufferNoData || r == kBufferNoDataByte) return kJpeglTruncated;
      if (r < 0) return r == kJpeglTruncated || r == kJpeglUnsupported || r == kJpeglDecodeNoMemory ? r
                                                                                                  : kJpeglCorrupt;
    }
    if (!HaveFrame) return kJpeglTruncated;
    for (int i = 0; i < Out->Frame.ComponentCount; ++i)
      if (!Done[i]) return kJpeglTruncated;
    return 0;
  }
};

}  // namespace

int JpeglDecodeMemory(const uint8_t* data, size_t length, JpeglSamples* pSamples) {
  *pSamples = JpeglSamples();
  Decoder decoder;
  decoder.Data = data;
  decoder.End = data + length;
  decoder.Out = pSamples;
  int r = decoder.Run();
  if (r != 0) {
    for (auto& plane : pSamples->Planes) std::vector<uint16_t>().swap(plane);
  }
  return r;
}

}  // namespace Jpeg
}  // namespace Kestrel
