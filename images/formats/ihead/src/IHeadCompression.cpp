/*
 * Decodes a block made of a Huffman table, a predictor byte and a bit stream with one code per
 * pixel. ParseTable moves the cursor past the table and BitReader carries on from there. For each
 * pixel, DecodeCategory yields a bit count, Bits reads that many more bits, Difference makes them
 * a signed value, and this is added to a prediction from pixels already written. The output buffer
 * is thus also the decoder's state, so pixels must be produced in row order.
 */
#include "IHeadCompression.h"

#include <cstdlib>
#include <cstring>

#include "Huffman.h"

namespace Kestrel {
namespace IHead {

using Codec::HuffmanCountsAreValid;
using Codec::HuffmanDecodeTablesFromCounts;

namespace {

const int kMaxCodeLength = 10;
const int kMaxValues = 10;
const int kMaxCategory = 9;

// Bits most significant first, no stuffing; reading past the block is an error.
struct BitReader {
  const uint8_t* cursor;
  const uint8_t* end;
  uint8_t byte = 0;
  int bitsLeft = 0;

  bool Bit(int* bit) {
    if (bitsLeft == 0) {
      if (cursor >= end) return false;
      byte = *cursor++;
      bitsLeft = 8;
    }
    bitsLeft--;
    *bit = (byte >> bitsLeft) & 1;
    return true;
  }

  bool Bits(int count, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < count; i++) {
      int bit;
      if (!Bit(&bit)) return false;
      v = (v << 1) | static_cast<uint32_t>(bit);
    }
    *value = v;
    return true;
  }
};

struct Table {
  uint8_t counts[16] = {};
  uint8_t values[kMaxValues] = {};
  int valueCount = 0;
  int32_t maxCode[17], minCode[17], valPtr[17];
};

KResult ParseTable(const uint8_t*& cursor, const uint8_t* end, Table& t, int* predictor) {
  if (end - cursor < 1 + kMaxCodeLength + 1) return K_E_FORMAT;
  int l = *cursor++;
  int codes = 0;
  for (int i = 0; i < kMaxCodeLength; i++) {
    t.counts[i] = *cursor++;
    codes += t.counts[i];
  }
  // The first byte counts the ten length counts together with the values, so 14 announces 4
  // values. Values left without a code are accepted, but codes without a value are not.
  t.valueCount = l > kMaxCodeLength ? l - kMaxCodeLength : 0;
  if (t.valueCount > kMaxValues || codes > kMaxValues || codes > t.valueCount) return K_E_FORMAT;
  if (!HuffmanCountsAreValid(t.counts)) return K_E_FORMAT;
  if (end - cursor < t.valueCount + 1) return K_E_FORMAT;
  for (int i = 0; i < t.valueCount; i++) {
    t.values[i] = *cursor++;
    if (t.values[i] > kMaxCategory) return K_E_FORMAT;
  }
  *predictor = *cursor++;
  if (HuffmanDecodeTablesFromCounts(t.counts, kMaxValues, t.maxCode, t.minCode, t.valPtr) < 0)
    return K_E_OUT_OF_MEMORY;
  return K_OK;
}

// Lengthens the code bit by bit until it is no larger than the largest code of its length. With
// the codes 0 and 10, the bits 1, 0 give 1 > maxCode[1] = 0, then 2 <= maxCode[2] = 2, and the
// value is at valPtr[2] + 2 - 2.
bool DecodeCategory(BitReader& bits, const Table& t, int* category) {
  int bit;
  if (!bits.Bit(&bit)) return false;
  int32_t code = bit;
  int length = 1;
  while (code > t.maxCode[length]) {
    // The table describes no code longer than ten bits, so a longer prefix is bad data.
    if (length == kMaxCodeLength) return false;
    if (!bits.Bit(&bit)) return false;
    code = code * 2 + bit;
    length++;
  }
  int32_t index = t.valPtr[length] + code - t.minCode[length];
  if (index < 0 || index >= t.valueCount) return false;
  *category = t.values[index];
  return true;
}

// In category 3 the bits 4 to 7 stand for themselves and 0 to 3 for -7 to -4: 2 becomes 2 - 8 + 1
// = -5.
int Difference(int category, uint32_t bits) {
  if (category == 0) return 0;
  // Additional bits with a leading 0 stand for a negative difference (as in T.81 F.12).
  if (bits < (1u << (category - 1))) return static_cast<int>(bits) - (1 << category) + 1;
  return static_cast<int>(bits);
}

}  // namespace

int IHeadDifferenceCategory(int difference) {
  int magnitude = difference < 0 ? -difference : difference;
  int category = 0;
  while (magnitude) {
    category++;
    magnitude >>= 1;
  }
  return category;
}

uint32_t IHeadDifferenceBits(int difference, int category) {
  if (difference >= 0) return static_cast<uint32_t>(difference);
  // The inverse of Difference: -5 in category 3 gives -6 & 7 = 2.
  return static_cast<uint32_t>(difference - 1) & ((1u << category) - 1);
}

// The caller provides width * height bytes at pixels; a failure midway leaves the pixels decoded
// so far in them.
KResult IHeadDecompress(const uint8_t* block, size_t length, uint8_t* pixels, int width, int height) {
  const uint8_t* cursor = block;
  const uint8_t* end = block + length;
  Table table;
  int predictor = 0;
  KResult r = ParseTable(cursor, end, table, &predictor);
  if (r < 0) return r;
  BitReader bits{cursor, end};
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t k = 0; k < count; k++) {
    int category;
    if (!DecodeCategory(bits, table, &category)) return K_E_FORMAT;
    uint32_t extra = 0;
    if (category && !bits.Bits(category, &extra)) return K_E_FORMAT;
    int difference = Difference(category, extra);
    size_t x = k % width;
    int prediction;
    if (k == 0) {
      prediction = 128;
    } else if (k < static_cast<size_t>(width)) {
      prediction = pixels[k - 1];
    } else if (x == 0) {
      prediction = pixels[k - width];
    } else {
      int ra = pixels[k - 1], rb = pixels[k - width], rc = pixels[k - width - 1];
      switch (predictor) {
        case 1: prediction = ra; break;
        case 2: prediction = rb; break;
        case 3: prediction = rc; break;
        case 4: prediction = ra + rb - rc; break;
        case 5: prediction = ra + (rb >> 1) - (rc >> 1); break;
        case 6: prediction = rb + (ra >> 1) - (rc >> 1); break;
        case 7: prediction = (ra + rb) >> 1; break;
        default: return K_E_ARGUMENT;
      }
    }
    // The sum wraps modulo 256, so 250 + 10 is stored as 4, and later predictions read the wrapped
    // byte.
    pixels[k] = static_cast<uint8_t>((prediction + difference) & 0xFF);
  }
  return K_OK;
}

}  // namespace IHead
}  // namespace Kestrel
