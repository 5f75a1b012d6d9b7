// Test support: an encoder for the compressed IHead form.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Huffman.h"
#include "IHeadCompression.h"

namespace {

using namespace Kestrel::Codec;
using namespace Kestrel::IHead;

// A small encoder for the compressed form, written from the file description:
// it makes the fixtures the decoder must read back exactly.
class Encoder {
 public:
  // Works in two passes, because the code table depends on how often each category occurs in the
  // whole picture. Use a new Encoder for each call: the bit position is not reset at the end.
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int width, int, int predictor) {
    std::vector<int> categories, differences;
    for (size_t k = 0; k < pixels.size(); k++) {
      int d = pixels[k] - Predict(pixels, k, width, predictor);
      differences.push_back(d);
      categories.push_back(IHeadDifferenceCategory(d));
    }
    int32_t freq[11] = {};
    // Predictions lie between -255 and 510, so differences stay within -510 to 510 and the
    // category never exceeds 9, leaving entry 10 free.
    for (int c : categories) freq[c]++;
    freq[10] = 1;  // reserved code point: no code of all 1 bits
    int32_t* sizes = nullptr;
    uint8_t* bits = nullptr;
    uint8_t* values = nullptr;
    HuffmanCode* table = nullptr;
    HuffmanCode* codes = nullptr;
    int adjust = 0, count = 0;
    EXPECT_EQ(HuffmanFindCodeSizes(&sizes, freq, 10), 0);
    EXPECT_EQ(HuffmanCountBits(&bits, &adjust, sizes, 10), 0);
    EXPECT_EQ(adjust, 0);
    EXPECT_EQ(HuffmanSortValues(&values, sizes, 10), 0);
    EXPECT_EQ(HuffmanBuildSizes(&table, &count, bits, 10), 0);
    HuffmanBuildCodes(table);
    EXPECT_EQ(HuffmanOrderCodes(&codes, table, count, values, 10), 0);

    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(10 + count));
    // A Huffman code over at most eleven symbols is at most ten bits long, so ten counts describe
    // it fully.
    for (int l = 0; l < 10; l++) out.push_back(bits[l]);
    for (int i = 0; i < count; i++) out.push_back(values[i]);
    out.push_back(static_cast<uint8_t>(predictor));
    for (size_t k = 0; k < categories.size(); k++) {
      int c = categories[k];
      Put(out, codes[c].Code, codes[c].Size);
      if (c) Put(out, IHeadDifferenceBits(differences[k], c), c);
    }
    // Position 7 means that no bits are waiting. After the three bits 101 the position is 4, and
    // the shift by 5 gives 10100000.
    if (bitPos_ != 7) out.push_back(static_cast<uint8_t>(byte_ << (bitPos_ + 1)));
    std::free(sizes);
    std::free(bits);
    std::free(values);
    std::free(table);
    std::free(codes);
    return out;
  }

 private:
  // Reads the original pixels, which match what the decoder has rebuilt at that point because the
  // code is lossless. The cases must stay the same as in IHeadDecompress.
  static int Predict(const std::vector<uint8_t>& p, size_t k, int w, int predictor) {
    if (k == 0) return 128;
    if (k < static_cast<size_t>(w)) return p[k - 1];
    if (k % w == 0) return p[k - w];
    int ra = p[k - 1], rb = p[k - w], rc = p[k - w - 1];
    switch (predictor) {
      case 1: return ra;
      case 2: return rb;
      case 3: return rc;
      case 4: return ra + rb - rc;
      case 5: return ra + (rb >> 1) - (rc >> 1);
      case 6: return rb + (ra >> 1) - (rc >> 1);
      default: return (ra + rb) >> 1;
    }
  }
  // Sends the lowest size bits of code, highest first, the order in which BitReader takes them. A
  // byte reaches out only once it is full, so Encode has to flush the rest.
  void Put(std::vector<uint8_t>& out, uint32_t code, int size) {
    for (int i = size - 1; i >= 0; i--) {
      byte_ = static_cast<uint8_t>((byte_ << 1) | ((code >> i) & 1));
      if (--bitPos_ < 0) {
        out.push_back(byte_);
        byte_ = 0;
        bitPos_ = 7;
      }
    }
  }
  uint8_t byte_ = 0;
  int bitPos_ = 7;
};

}  // namespace
