#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "Huffman.h"
#include "IHeadCompression.h"

using namespace Kestrel::IHead;

namespace {

// A small encoder for the compressed form, written from the file description:
// it makes the fixtures the decoder must read back exactly.
class Encoder {
 public:
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int width, int, int predictor) {
    std::vector<int> categories, differences;
    for (size_t k = 0; k < pixels.size(); k++) {
      int d = pixels[k] - Predict(pixels, k, width, predictor);
      differences.push_back(d);
      categories.push_back(IHeadDifferenceCategory(d));
    }
    int32_t freq[11] = {};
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
    for (int l = 0; l < 10; l++) out.push_back(bits[l]);
    for (int i = 0; i < count; i++) out.push_back(values[i]);
    out.push_back(static_cast<uint8_t>(predictor));
    for (size_t k = 0; k < categories.size(); k++) {
      int c = categories[k];
      Put(out, codes[c].Code, codes[c].Size);
      if (c) Put(out, IHeadDifferenceBits(differences[k], c), c);
    }
    if (bitPos_ != 7) out.push_back(static_cast<uint8_t>(byte_ << (bitPos_ + 1)));
    std::free(sizes);
    std::free(bits);
    std::free(values);
    std::free(table);
    std::free(codes);
    return out;
  }

 private:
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

std::vector<uint8_t> Picture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(x * 3 + y * 5 + rng() % 9);
  p[0] = 255;  // far from the first prediction of 128
  return p;
}

TEST(IHeadCompression, EveryPredictorDecodesExactly) {
  for (int predictor = 1; predictor <= 7; predictor++)
    for (auto size : {std::pair<int, int>{17, 9}, {1, 6}, {6, 1}, {1, 1}}) {
      std::vector<uint8_t> pixels = Picture(size.first, size.second, predictor);
      std::vector<uint8_t> block = Encoder().Encode(pixels, size.first, size.second, predictor);
      std::vector<uint8_t> out(pixels.size());
      ASSERT_EQ(IHeadDecompress(block.data(), block.size(), out.data(), size.first, size.second), 0)
          << "predictor " << predictor;
      EXPECT_EQ(out, pixels) << "predictor " << predictor << " " << size.first << "x" << size.second;
    }
}

TEST(IHeadCompression, PredictorOnlyMattersPastTheFirstRowAndColumn) {
  std::vector<uint8_t> row = Picture(12, 1, 4);
  std::vector<uint8_t> block = Encoder().Encode(row, 12, 1, 1);
  block[1 + 10 + block[0] - 10] = 0;  // predictor byte 0: never needed for one row
  std::vector<uint8_t> out(row.size());
  ASSERT_EQ(IHeadDecompress(block.data(), block.size(), out.data(), 12, 1), 0);
  EXPECT_EQ(out, row);
  std::vector<uint8_t> square = Picture(4, 4, 5);
  block = Encoder().Encode(square, 4, 4, 1);
  block[1 + 10 + block[0] - 10] = 9;
  out.assign(square.size(), 0);
  EXPECT_EQ(IHeadDecompress(block.data(), block.size(), out.data(), 4, 4), K_E_ARGUMENT);
}

TEST(IHeadCompression, RefusesTablesBeyondTheLimitsAndShortData) {
  std::vector<uint8_t> pixels = Picture(16, 16, 6);
  std::vector<uint8_t> good = Encoder().Encode(pixels, 16, 16, 4);
  std::vector<uint8_t> out(pixels.size());
  std::vector<uint8_t> tooMany = good;
  tooMany[0] = 21;  // eleven values
  EXPECT_EQ(IHeadDecompress(tooMany.data(), tooMany.size(), out.data(), 16, 16), K_E_FORMAT);
  std::vector<uint8_t> badCategory = good;
  badCategory[11] = 10;
  EXPECT_EQ(IHeadDecompress(badCategory.data(), badCategory.size(), out.data(), 16, 16), K_E_FORMAT);
  std::vector<uint8_t> cut(good.begin(), good.end() - 8);
  EXPECT_EQ(IHeadDecompress(cut.data(), cut.size(), out.data(), 16, 16), K_E_FORMAT);
  EXPECT_EQ(IHeadDecompress(good.data(), 5, out.data(), 16, 16), K_E_FORMAT);
}

TEST(IHeadCompression, DifferenceCodingCoversTheWholeRange) {
  for (int d = -511; d <= 511; d++) {
    int c = IHeadDifferenceCategory(d);
    ASSERT_LE(c, 9);
    uint32_t b = IHeadDifferenceBits(d, c);
    ASSERT_LT(b, 1u << c);
  }
  EXPECT_EQ(IHeadDifferenceCategory(0), 0);
  EXPECT_EQ(IHeadDifferenceCategory(-1), 1);
  EXPECT_EQ(IHeadDifferenceBits(-1, 1), 0u);
  EXPECT_EQ(IHeadDifferenceCategory(300), 9);
}

}  // namespace
