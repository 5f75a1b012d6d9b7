/*
 * Checks the Huffman table construction from symbol frequencies to codes, and the decode tables
 * derived from code length counts. Build runs the steps in their required order: code sizes,
 * counts per length, the limit to 16 bits where needed, sorted values, then canonical codes by
 * position and by symbol. ExpectPrefixFree tests the result as a property, while the smaller cases
 * compare codes worked out by hand.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Huffman.h"

namespace {

using namespace Kestrel::Codec;

// The whole construction for one frequency table, as the coders run it.
struct Built {
  std::vector<int32_t> sizes;  // before the length limit
  std::vector<uint8_t> bits;   // 16 counts
  std::vector<uint8_t> values;
  // Holds the codes in canonical order, in step with values; bySymbol holds the same codes indexed
  // by symbol, with Size 0 for a symbol that does not occur.
  std::vector<HuffmanCode> byCode;
  std::vector<HuffmanCode> bySymbol;
  bool adjusted = false;
};

Built Build(std::vector<int32_t> freq, int maxSymbol) {
  Built b;
  freq.resize(maxSymbol + 1);
  // Adds the reserved point as an extra symbol of the lowest non-zero frequency. It takes part in
  // the tree, which keeps the all-ones code free, but gets no code in the finished table. The
  // resize above makes room for it.
  freq[maxSymbol] = 1;
  int32_t* sizes = nullptr;
  uint8_t* bits = nullptr;
  uint8_t* values = nullptr;
  HuffmanCode* table = nullptr;
  HuffmanCode* codes = nullptr;
  int adjust = 0, count = 0;
  EXPECT_EQ(HuffmanFindCodeSizes(&sizes, freq.data(), maxSymbol), 0);
  EXPECT_EQ(HuffmanCountBits(&bits, &adjust, sizes, maxSymbol), 0);
  b.adjusted = adjust != 0;
  if (adjust) {
    EXPECT_EQ(HuffmanAdjustBits(bits), 0);
  }
  EXPECT_EQ(HuffmanSortValues(&values, sizes, maxSymbol), 0);
  EXPECT_EQ(HuffmanBuildSizes(&table, &count, bits, maxSymbol), 0);
  HuffmanBuildCodes(table);
  EXPECT_EQ(HuffmanOrderCodes(&codes, table, count, values, maxSymbol), 0);
  b.sizes.assign(sizes, sizes + maxSymbol + 1);
  b.bits.assign(bits, bits + 16);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(bits[i], 0) << "length " << i + 1;
  b.values.assign(values, values + count);
  b.byCode.assign(table, table + count);
  b.bySymbol.assign(codes, codes + maxSymbol + 1);
  free(sizes);
  free(bits);
  free(values);
  free(table);
  free(codes);
  return b;
}

// Every occurring symbol has exactly one code, none is a prefix of another and no
// code is all 1-bits.
void ExpectPrefixFree(const Built& b, const std::vector<int32_t>& freq) {
  for (size_t s = 0; s < freq.size(); ++s) EXPECT_EQ(b.bySymbol[s].Size != 0, freq[s] != 0) << "symbol " << s;
  for (const HuffmanCode& c : b.byCode) {
    EXPECT_LE(c.Size, 16);
    EXPECT_NE(c.Code, (1u << c.Size) - 1) << "all ones";
    for (const HuffmanCode& d : b.byCode) {
      // Skips the code itself and shorter ones, which get their turn as c. For equal sizes the
      // shift is 0, so duplicates are caught as well; for 10 and 110 the test compares 11 with 10.
      if (&c == &d || d.Size < c.Size) continue;
      EXPECT_NE(d.Code >> (d.Size - c.Size), c.Code) << "prefix";
    }
  }
}

TEST(Huffman, EqualFrequenciesMergeTheLargerSymbolFirst) {
  // Categories 1 and 2 tie; the larger one is merged first, so it gets the longer code.
  std::vector<int32_t> freq = {10, 3, 3, 0};
  // The reserved point (1) merges with symbol 2 (3) to 4, then with symbol 1 to 7, then with
  // symbol 0. The sizes are 1, 2 and 3, and the codes 0, 10 and 110.
  Built b = Build(freq, 16);
  EXPECT_EQ(b.sizes[0], 1);
  EXPECT_GE(b.sizes[2], b.sizes[1]);
  EXPECT_EQ(b.values, (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(b.bySymbol[0].Code, 0u);
  EXPECT_EQ(b.bySymbol[1].Size, 2);
  EXPECT_EQ(b.bySymbol[1].Code, 2u);
  EXPECT_EQ(b.bySymbol[2].Size, 3);
  EXPECT_EQ(b.bySymbol[2].Code, 6u);  // 111 stays free for the reserved point
  ExpectPrefixFree(b, std::vector<int32_t>(freq.begin(), freq.end()));
}

TEST(Huffman, SingleSymbolStillGetsAOneBitCode) {
  std::vector<int32_t> freq(16, 0);
  freq[0] = 1000;
  Built b = Build(freq, 16);
  ASSERT_EQ(b.byCode.size(), 1u);
  EXPECT_EQ(b.bySymbol[0].Size, 1);
  EXPECT_EQ(b.bySymbol[0].Code, 0u);
}

TEST(Huffman, LongCodesOver256SymbolsAreLimitedTo16Bits) {
  // Doubling frequencies make a degenerate tree far deeper than 16.
  std::vector<int32_t> freq(256, 0);
  for (int s = 0; s < 25; ++s) freq[s] = 1 << s;
  Built b = Build(freq, 256);
  EXPECT_TRUE(b.adjusted);
  EXPECT_GT(*std::max_element(b.sizes.begin(), b.sizes.end()), 16);
  EXPECT_TRUE(HuffmanCountsAreValid(b.bits.data()));
  ExpectPrefixFree(b, freq);

  std::mt19937 rng(7);
  std::vector<int32_t> random(256);
  for (int32_t& f : random) f = (int32_t)(rng() % 1000) * (rng() % 3 != 0);
  Built r = Build(random, 256);
  ExpectPrefixFree(r, random);
}

TEST(Huffman, DecodeTablesFollowTheCanonicalCode) {
  const uint8_t bits[16] = {0, 2, 1};  // codes 00, 01, 100
  HuffmanCode* table = nullptr;
  int count = 0;
  ASSERT_EQ(HuffmanBuildSizes(&table, &count, bits, 16), 0);
  ASSERT_EQ(count, 3);
  HuffmanBuildCodes(table);
  EXPECT_EQ(table[0].Code, 0u);
  EXPECT_EQ(table[1].Code, 1u);
  EXPECT_EQ(table[2].Code, 4u);
  EXPECT_EQ(table[3].Size, 0);
  // Indexed by code length, so 17 slots cover lengths 1 to 16. A maxCode of -1 marks a length
  // without codes, and valPtr gives the position of the first value of that length.
  int32_t maxCode[17], minCode[17], valPtr[17];
  HuffmanBuildDecodeTables(table, maxCode, minCode, valPtr, bits);
  EXPECT_EQ(maxCode[1], -1);
  EXPECT_EQ(minCode[2], 0);
  EXPECT_EQ(maxCode[2], 1);
  EXPECT_EQ(valPtr[2], 0);
  EXPECT_EQ(minCode[3], 4);
  EXPECT_EQ(maxCode[3], 4);
  EXPECT_EQ(valPtr[3], 2);
  for (int l = 4; l <= 16; ++l) EXPECT_EQ(maxCode[l], -1) << l;
  free(table);
}

TEST(Huffman, OrderCodesRefusesSymbolsOutsideTheAlphabet) {
  const uint8_t bits[16] = {0, 2};
  // With 16 as the largest symbol, 3 is accepted and 17 is out of range, which refuses the whole
  // table.
  const uint8_t values[] = {3, 17};
  HuffmanCode* table = nullptr;
  HuffmanCode* codes = nullptr;
  int count = 0;
  ASSERT_EQ(HuffmanBuildSizes(&table, &count, bits, 16), 0);
  HuffmanBuildCodes(table);
  EXPECT_EQ(HuffmanOrderCodes(&codes, table, count, values, 16), -2);
  EXPECT_EQ(codes, nullptr);
  free(table);

  const uint8_t overfull[16] = {3};  // three one-bit codes cannot exist
  EXPECT_FALSE(HuffmanCountsAreValid(overfull));
  // Fills the code space exactly: 1/2 + 1/4 + 2/8 = 1, which is still valid.
  const uint8_t full[16] = {1, 1, 2};
  EXPECT_TRUE(HuffmanCountsAreValid(full));
}

}  // namespace
