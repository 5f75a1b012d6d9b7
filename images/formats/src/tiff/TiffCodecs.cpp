/*
 * Turns TIFF strip or tile data back into plain samples. The LZW and PackBits decoders expand into
 * a caller's buffer and return the bytes written, which may be fewer than asked when input ends
 * early or is malformed. The other routines undo bit order, byte order and prediction on data
 * already expanded. Integer prediction adds whole samples, so wide ones must be in host byte order
 * first.
 */
#include "TiffCodecs.h"

#include <cstring>

#include "KCore.h"

namespace Kestrel {
namespace Tiff {

namespace {

constexpr unsigned kClearCode = 256;
constexpr unsigned kEndCode = 257;
constexpr unsigned kFirstFreeCode = 258;
// Codes are at most 12 bits wide, so the table can never need more entries;
// a stream that runs past the last one keeps decoding with the table full.
constexpr unsigned kTableSize = 4096;

// A string is stored as its last byte plus the code of the string before it, so following Prefix
// yields the bytes backwards.
struct LzwEntry {
  uint16_t Length;
  uint8_t Last;
  uint16_t Prefix;
};

// The width grows one entry early: adding 510 already selects 10 bits, although 511 still fits in
// 9.
unsigned WidthAfter(unsigned newEntry) {
  if (newEntry <= 509) return 9;
  if (newEntry <= 1021) return 10;
  if (newEntry <= 2045) return 11;
  return 12;
}

}  // namespace

size_t TiffLzwDecode(const uint8_t* pSrc, size_t srcLength, uint8_t* pDst, size_t dstLength) {
  LzwEntry table[kTableSize];
  for (unsigned i = 0; i < 256; i++) table[i] = LzwEntry{1, (uint8_t)i, 0};

  size_t in = 0, out = 0;
  uint64_t bits = 0;  // pending input bits, most significant first
  unsigned bitCount = 0;
  unsigned width = 9;
  unsigned nextFree = kFirstFreeCode;
  int previous = -1;

  // Writes the string of code at out, last byte first along the prefix chain.
  auto emit = [&](unsigned code) -> bool {
    unsigned length = table[code].Length;
    // A string that does not fit is not written in part; decoding ends at the previous string.
    if (length > dstLength - out) return false;
    uint8_t* p = pDst + out + length;
    unsigned c = code;
    for (unsigned i = 0; i < length; i++) {
      *--p = table[c].Last;
      c = table[c].Prefix;
    }
    out += length;
    return true;
  };
  auto firstByte = [&](unsigned code) -> uint8_t {
    while (table[code].Length > 1) code = table[code].Prefix;
    return table[code].Last;
  };
  auto addEntry = [&](uint8_t last) {
    // With the table full, the width stays at 12 until a clear code.
    if (nextFree >= kTableSize) return;
    table[nextFree] = LzwEntry{(uint16_t)(table[previous].Length + 1), last, (uint16_t)previous};
    width = WidthAfter(nextFree);
    nextFree++;
  };

  while (out < dstLength) {
    while (bitCount < width && in < srcLength) {
      bits = (bits << 8) | pSrc[in++];
      bitCount += 8;
    }
    if (bitCount < width) break;  // end of input
    // Consumed bits stay above bitCount in the accumulator, and the mask removes them.
    unsigned code = (unsigned)(bits >> (bitCount - width)) & ((1u << width) - 1);
    bitCount -= width;

    if (code == kEndCode) break;
    if (code == kClearCode) {
      width = 9;
      nextFree = kFirstFreeCode;
      // The first code after a clear has no predecessor, so it adds no entry.
      previous = -1;
      continue;
    }
    if (code < nextFree) {
      if (!emit(code)) break;
      // The new entry is the previous string plus the first byte of the one just written, which
      // starts Length bytes before out.
      if (previous >= 0) addEntry(pDst[out - table[code].Length]);
    } else if (code == nextFree && nextFree < kTableSize) {
      // This code names the entry about to be made: the previous string followed by its own first
      // byte. It must be added before it can be written.
      if (previous < 0) break;
      addEntry(firstByte((unsigned)previous));
      if (!emit(code)) break;
    } else {
      break;
    }
    previous = (int)code;
  }
  return out;
}

size_t TiffPackBitsDecode(const uint8_t* pSrc, size_t srcLength, uint8_t* pDst, size_t dstLength) {
  size_t in = 0, out = 0;
  while (in < srcLength) {
    // The signed control byte picks the run: 2 copies three literal bytes, -2 (0xFE) repeats the
    // next byte three times, and -128 does nothing.
    int n = (int8_t)pSrc[in++];
    if (n == -128) continue;
    if (n >= 0) {
      size_t count = (size_t)n + 1;
      if (count > srcLength - in || count > dstLength - out) break;
      std::memcpy(pDst + out, pSrc + in, count);
      in += count;
      out += count;
    } else {
      size_t count = (size_t)(1 - n);
      if (in >= srcLength || count > dstLength - out) break;
      std::memset(pDst + out, pSrc[in++], count);
      out += count;
    }
  }
  return out;
}

void TiffReverseBits(uint8_t* pData, size_t length) {
  const uint8_t* table = KCoreGetBitReverseTable();
  for (size_t i = 0; i < length; i++) pData[i] = table[pData[i]];
}

// Copying through memcpy lets samples sit at unaligned addresses. Sizes other than 2, 4 and 8
// leave the data unchanged.
void TiffSwapSamples(uint8_t* pData, size_t count, unsigned bytesPerSample) {
  switch (bytesPerSample) {
    case 2:
      for (size_t i = 0; i < count; i++) {
        uint16_t v;
        std::memcpy(&v, pData + 2 * i, 2);
        v = __builtin_bswap16(v);
        std::memcpy(pData + 2 * i, &v, 2);
      }
      break;
    case 4:
      for (size_t i = 0; i < count; i++) {
        uint32_t v;
        std::memcpy(&v, pData + 4 * i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(pData + 4 * i, &v, 4);
      }
      break;
    case 8:
      for (size_t i = 0; i < count; i++) {
        uint64_t v;
        std::memcpy(&v, pData + 8 * i, 8);
        v = __builtin_bswap64(v);
        std::memcpy(pData + 8 * i, &v, 8);
      }
      break;
    default:
      break;
  }
}

namespace {
template <class T>
void AccumulateRow(uint8_t* pRow, size_t pixels, unsigned samples) {
  size_t count = pixels * samples;
  // Going left to right makes each predecessor already restored: with one 8-bit sample per pixel,
  // 10, 5, 250 becomes 10, 15, 9. The first pixel is stored as is.
  for (size_t i = samples; i < count; i++) {
    T previous, current;
    std::memcpy(&previous, pRow + (i - samples) * sizeof(T), sizeof(T));
    std::memcpy(&current, pRow + i * sizeof(T), sizeof(T));
    current = (T)(current + previous);  // wraps in the sample's width
    std::memcpy(pRow + i * sizeof(T), &current, sizeof(T));
  }
}
}  // namespace

void TiffUndoHorizontalPredictor(uint8_t* pRow, size_t pixels, unsigned samplesPerPixel, unsigned bits) {
  switch (bits) {
    case 8: AccumulateRow<uint8_t>(pRow, pixels, samplesPerPixel); break;
    case 16: AccumulateRow<uint16_t>(pRow, pixels, samplesPerPixel); break;
    case 32: AccumulateRow<uint32_t>(pRow, pixels, samplesPerPixel); break;
    case 64: AccumulateRow<uint64_t>(pRow, pixels, samplesPerPixel); break;
    default: break;
  }
}

// Changes pRow in place, then gathers each value's bytes into pDst, which must not overlap it.
// Only the first copied pixels are written, so copied must not exceed pixels.
void TiffUndoFloatPredictor(uint8_t* pRow, uint8_t* pDst, size_t pixels, size_t copied, unsigned samplesPerPixel,
                            unsigned bytesPerValue) {
  size_t values = pixels * samplesPerPixel;
  size_t total = values * bytesPerValue;
  // The sum runs over bytes and across plane boundaries, so the whole row is restored even when
  // fewer pixels are copied.
  for (size_t i = samplesPerPixel; i < total; i++) pRow[i] = (uint8_t)(pRow[i] + pRow[i - samplesPerPixel]);
  // Byte plane k holds byte k (most significant first) of every value.
  size_t copiedValues = copied * samplesPerPixel;
  // Output is least significant byte first. With 6 values of 4 bytes, value 1 takes pRow bytes 1,
  // 7, 13 and 19 into pDst bytes 7, 6, 5 and 4.
  for (size_t v = 0; v < copiedValues; v++)
    for (unsigned k = 0; k < bytesPerValue; k++)
      pDst[v * bytesPerValue + (bytesPerValue - 1 - k)] = pRow[k * values + v];
}

}  // namespace Tiff
}  // namespace Kestrel
