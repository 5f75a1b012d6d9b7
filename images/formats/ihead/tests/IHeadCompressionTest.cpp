/*
 * Checks the decoder against blocks made by the test encoder: exact round trips for the seven
 * predictors, then blocks with single bytes changed or the end cut off, which must give the right
 * error code. The helpers for categories and additional bits are tested directly over their range.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "IHeadCompression.h"
#include "IHeadTestEncoder.h"

using namespace Kestrel::IHead;

namespace {

// A gradient with a little noise, repeatable for a given seed, so that the differences spread over
// several categories. Both sides must be at least 1, since p[0] is set.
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
  // With block[0] = 14 the index is 15: one length byte, ten counts and four values come before
  // the predictor.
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
  // Byte 11 is the first value, after the length byte and ten counts; categories end at 9.
  badCategory[11] = 10;
  EXPECT_EQ(IHeadDecompress(badCategory.data(), badCategory.size(), out.data(), 16, 16), K_E_FORMAT);
  // Each of the 256 pixels takes at least one bit, so the table stays whole and only the pixel
  // data runs out. Eight bytes are also more than the padding of the last byte could hide.
  std::vector<uint8_t> cut(good.begin(), good.end() - 8);
  EXPECT_EQ(IHeadDecompress(cut.data(), cut.size(), out.data(), 16, 16), K_E_FORMAT);
  // Five bytes cannot even hold the fixed part of the table.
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
