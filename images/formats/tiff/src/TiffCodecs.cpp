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

// Code width once newEntry is in the table. TIFF 6 widens one entry early; the
// older writers widen when the table actually needs the extra bit.
unsigned WidthAfter(unsigned newEntry, bool oldStyle) {
  const unsigned late = oldStyle ? 1 : 0;
  if (newEntry <= 509 + late) return 9;
  if (newEntry <= 1021 + late) return 10;
  if (newEntry <= 2045 + late) return 11;
  return 12;
}

// Codes of the older writers start with a clear code packed least significant bit
// first: a zero byte, then a byte with its low bit set. A TIFF 6 stream starts
// with the clear code's high bits (0x80). The same test libtiff makes.
bool IsOldStyle(const uint8_t* pSrc, size_t srcLength) {
  return srcLength >= 2 && pSrc[0] == 0 && (pSrc[1] & 1) != 0;
}

// Copies a string that starts `to - from` bytes back in the output. With at least 8
// bytes between the two and room behind the string, whole words are copied: bytes
// past the string's end land where the following output will overwrite them.
inline void CopyString(const uint8_t* from, uint8_t* to, size_t length, size_t room) {
  if ((size_t)(to - from) >= 8 && room >= length + 8) {
    for (size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
  } else {
    for (size_t i = 0; i < length; i++) to[i] = from[i];
  }
}

}  // namespace

// Every string of the table is a run of bytes already written to pDst: an entry made
// from the previous string and one more byte starts where the previous string was
// written. So an entry is kept as {length, offset of an occurrence in the output} and
// a code's string is copied from there, never rebuilt along a prefix chain. Entries
// 0 to 255 are the single bytes themselves.
size_t TiffLzwDecode(const uint8_t* pSrc, size_t srcLength, uint8_t* pDst, size_t dstLength) {
  uint16_t lengths[kTableSize];
  uint32_t offsets[kTableSize];

  const bool oldStyle = IsOldStyle(pSrc, srcLength);
  size_t in = 0, out = 0;
  uint64_t bits = 0;  // pending input bits: most significant first, or least for the old style
  unsigned bitCount = 0;
  unsigned width = 9;
  unsigned nextFree = kFirstFreeCode;
  int previous = -1;
  size_t previousOffset = 0, previousLength = 0;

  while (out < dstLength) {
    if (bitCount < width) {
      // Refill whole bytes while they fit in the 64-bit buffer.
      while (bitCount <= 56 && in < srcLength) {
        if (oldStyle) bits |= (uint64_t)pSrc[in++] << bitCount;
        else bits = (bits << 8) | pSrc[in++];
        bitCount += 8;
      }
      if (bitCount < width) break;  // end of input
    }
    unsigned code;
    if (oldStyle) {
      code = (unsigned)bits & ((1u << width) - 1);
      bits >>= width;
    } else {
      code = (unsigned)(bits >> (bitCount - width)) & ((1u << width) - 1);
    }
    bitCount -= width;

    if (code == kEndCode) break;
    if (code == kClearCode) {
      width = 9;
      nextFree = kFirstFreeCode;
      previous = -1;
      continue;
    }
    size_t length;
    if (code < 256) {
      pDst[out] = (uint8_t)code;
      length = 1;
    } else if (code < nextFree) {
      length = lengths[code];
      if (length > dstLength - out) break;
      CopyString(pDst + offsets[code], pDst + out, length, dstLength - out);
    } else if (code == nextFree && nextFree < kTableSize) {
      if (previous < 0) break;
      // The previous string and its own first byte: a forward copy that reads the
      // byte it has just written for the last one.
      length = previousLength + 1;
      if (length > dstLength - out) break;
      CopyString(pDst + previousOffset, pDst + out, length, dstLength - out);
    } else {
      break;
    }
    if (previous >= 0 && nextFree < kTableSize) {
      lengths[nextFree] = (uint16_t)(previousLength + 1);
      offsets[nextFree] = (uint32_t)previousOffset;
      width = WidthAfter(nextFree, oldStyle);
      nextFree++;
    }
    previous = (int)code;
    previousOffset = out;
    previousLength = length;
    out += length;
  }
  return out;
}

size_t TiffPackBitsDecode(const uint8_t* pSrc, size_t srcLength, uint8_t* pDst, size_t dstLength) {
  size_t in = 0, out = 0;
  while (in < srcLength) {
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

namespace {
template <class T, T (*Swap)(T)>
void SwapAll(uint8_t* pData, size_t count) {
  for (size_t i = 0; i < count; i++) {
    T v;
    std::memcpy(&v, pData + sizeof(T) * i, sizeof(T));
    v = Swap(v);
    std::memcpy(pData + sizeof(T) * i, &v, sizeof(T));
  }
}
uint16_t Swap16(uint16_t v) { return __builtin_bswap16(v); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t Swap64(uint64_t v) { return __builtin_bswap64(v); }
}  // namespace

void TiffSwapSamples(uint8_t* pData, size_t count, unsigned bytesPerSample) {
  switch (bytesPerSample) {
    case 2: SwapAll<uint16_t, Swap16>(pData, count); break;
    case 4: SwapAll<uint32_t, Swap32>(pData, count); break;
    case 8: SwapAll<uint64_t, Swap64>(pData, count); break;
    default: break;
  }
}

namespace {
template <class T>
void AccumulateRow(uint8_t* pRow, size_t pixels, unsigned samples) {
  size_t count = pixels * samples;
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

void TiffUndoFloatPredictor(uint8_t* pRow, uint8_t* pDst, size_t pixels, size_t copied, unsigned samplesPerPixel,
                            unsigned bytesPerValue) {
  size_t values = pixels * samplesPerPixel;
  size_t total = values * bytesPerValue;
  for (size_t i = samplesPerPixel; i < total; i++) pRow[i] = (uint8_t)(pRow[i] + pRow[i - samplesPerPixel]);
  // Byte plane k holds byte k (most significant first) of every value.
  size_t copiedValues = copied * samplesPerPixel;
  for (size_t v = 0; v < copiedValues; v++)
    for (unsigned k = 0; k < bytesPerValue; k++)
      pDst[v * bytesPerValue + (bytesPerValue - 1 - k)] = pRow[k * values + v];
}

}  // namespace Tiff
}  // namespace Kestrel
