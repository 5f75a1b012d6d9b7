/*
 * Checks how the library builds the palette of an indexed pixel format and how it finds the entry
 * nearest to a colour. The creation tests go through one helper, which calls the library, copies
 * the result into a plain value and frees the library's buffer, so they compare bytes and own
 * nothing. They cover default tables, palettes given by the caller, palettes taken from a source
 * format, and refused arguments. The search tests call the library directly, one of them on a
 * default table made by the same helper.
 */
#include <gtest/gtest.h>

#include "KPalette.h"
#include "PixelTestSupport.h"

using namespace PixelTest;

namespace {

// The outcome of one creation call, holding a copy of the entries. Given starts at -1, which is
// neither of the values 0 and 1 the tests expect, so a flag the library never set cannot pass for
// an answer.
struct Palette {
  KResult Result;
  Bytes Entries;
  uint32_t Length = 0;
  KBool Given = -1;
};

// A non-null pPalette takes the place of explicitPalette, for a caller that wants to hand over a
// raw pointer. With no palette and length 0 the library is asked for a default or derived table.
Palette Create(KPixelFormat f, const Bytes& explicitPalette, uint32_t length, KPixelFormat srcFormat = 0,
               const Bytes& srcPalette = {}, uint32_t srcLength = 0, const void* pPalette = nullptr) {
  Palette out;
  // The address of a local is a value the library would not return, so any store to p shows up in
  // the comparison below.
  void* p = (void*)&out;  // must stay unchanged on failure
  uint32_t n = 12345;
  out.Result = KPixelFormatCreatePalette(f, nullptr, nullptr, pPalette ? pPalette : OrNull(explicitPalette), length,
                                         srcFormat, nullptr, nullptr, OrNull(srcPalette), srcLength, &p, &n, &out.Given);
  // Returns before KFree, because p still holds the address of the local here and was never
  // allocated.
  if (out.Result < 0) {
    EXPECT_EQ(p, (void*)&out);
    return out;
  }
  out.Length = n;
  // The size in bytes depends on the format as well as on the count: 200 entries of three 8-bit
  // samples take 600 bytes. A null p is a legal success for a format without a palette and leaves
  // Entries empty.
  if (p) out.Entries.assign((uint8_t*)p, (uint8_t*)p + KPixelFormatGetPaletteSize(f, n));
  KFree(p);
  return out;
}

// Despite the name, any number of values is taken: the search tests also build a four-sample
// colour and a one-sample colour with it.
Bytes Rgb(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back((uint8_t)x);
  return b;
}

// The source format chooses the kind of table. A gray or monochrome source gives an even gray
// ramp, while source 0 or RGB gives the colour table; for 1-bit indices both are black and white.
TEST(Palette, DefaultTables) {
  // Four levels spread over 0 to 255 are 85 apart; sixteen levels are 17 apart.
  const Bytes gray4 = Rgb({0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255});
  const Bytes color4 = Rgb({0, 0, 0, 128, 128, 0, 0, 128, 128, 255, 255, 255});
  const Bytes bw = Rgb({0, 0, 0, 255, 255, 255});
  // head is only the start of the expected table, so a long table can be checked by its first few
  // entries.
  struct Case { KPixelFormat f, src; uint32_t length; Bytes head; } cases[] = {
      {kpfIndexed1, 0, 2, bw},
      {kpfIndexed1, kpfGrayscale, 2, bw},
      {kpfIndexed2, 0, 4, color4},
      {kpfIndexed2, kpfGrayscale, 4, gray4},
      {kpfIndexed2, kpfRgb, 4, color4},
      {kpfIndexed4, kpfGrayscale, 16, Rgb({0, 0, 0, 17, 17, 17, 34, 34, 34})},
      {kpfIndexed4, 0, 16, Rgb({0, 0, 0, 128, 0, 0, 0, 128, 0, 128, 128, 0, 0, 0, 128, 128, 0, 128, 0, 128, 128,
                                128, 128, 128, 192, 192, 192, 255, 0, 0})},
      {kpfIndexed8, 0, 256, Rgb({0, 0, 0, 128, 0, 0, 0, 128, 0, 128, 128, 0, 0, 0, 128, 128, 0, 128, 0, 128, 128,
                                 192, 192, 192, 192, 220, 192, 166, 202, 240, 64, 32, 0})},
      {kpfIndexed8, kpfMonochrome, 256, Rgb({0, 0, 0, 1, 1, 1, 2, 2, 2})},
  };
  for (const Case& c : cases) {
    Palette p = Create(c.f, {}, 0, c.src);
    // Must stop the test on failure, since the comparison below reads from Entries, which is then
    // empty.
    ASSERT_EQ(p.Result, 0) << std::hex << c.f << " " << c.src;
    EXPECT_EQ(p.Length, c.length);
    EXPECT_EQ(p.Given, 0);
    EXPECT_EQ(Bytes(p.Entries.begin(), p.Entries.begin() + c.head.size()), c.head) << std::hex << c.f << " " << c.src;
  }
  // The whole 256-entry colour table: its formula in the middle, its fixed ends.
  Palette p = Create(kpfIndexed8, {}, 0);
  // Red steps fastest, then green, then blue. Index 100 gives 32 * 4 = 128 for red, 32 * (12 % 8)
  // = 128 for green and 64 * 1 = 64 for blue. The first ten and last ten entries do not follow the
  // formula.
  for (uint32_t i = 10; i <= 245; ++i) {
    EXPECT_EQ(p.Entries[3 * i], 32 * (i % 8)) << i;
    EXPECT_EQ(p.Entries[3 * i + 1], 32 * ((i / 8) % 8)) << i;
    EXPECT_EQ(p.Entries[3 * i + 2], 64 * (i / 64)) << i;
  }
  // Comparing up to end() also proves the length: ten entries remain after index 245.
  EXPECT_EQ(Bytes(p.Entries.begin() + 3 * 246, p.Entries.end()),
            Rgb({255, 251, 240, 160, 160, 164, 128, 128, 128, 255, 0, 0, 0, 255, 0, 255, 255, 0, 0, 0, 255, 255, 0,
                 255, 0, 255, 255, 255, 255, 255}));
  // The gray ramp: level g and index g show the same colour.
  Palette g = Create(kpfIndexed8, {}, 0, kpfGrayscale);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(g.Entries[3 * i + 1], i);
}

TEST(Palette, ExplicitDerivedAndScaledPalettes) {
  // Explicit: copied and marked given; a length alone gives a zero-filled palette.
  Palette given = Create(kpfIndexed1, Rgb({1, 2, 3, 4, 5, 6}), 2);
  ASSERT_EQ(given.Result, 0);
  EXPECT_EQ(given.Given, 1);
  EXPECT_EQ(given.Entries, Rgb({1, 2, 3, 4, 5, 6}));
  // A length without data still counts as given, so Given is 1: 200 entries of 3 bytes, all zero.
  Palette zeroed = Create(kpfIndexed8, {}, 200);
  ASSERT_EQ(zeroed.Result, 0);
  EXPECT_EQ(zeroed.Given, 1);
  EXPECT_EQ(zeroed.Entries, Bytes(600, 0));
  // Derived from a source palette that fits; a source palette that does not fit gives the default.
  Palette fromTwo = Create(kpfIndexed4, {}, 0, kpfIndexed1, Rgb({9, 9, 9, 200, 100, 50}), 2);
  ASSERT_EQ(fromTwo.Result, 0);
  EXPECT_EQ(fromTwo.Given, 0);
  // The derived palette keeps the source's two entries and is not padded to the sixteen that 4-bit
  // indices can reach.
  EXPECT_EQ(fromTwo.Entries, Rgb({9, 9, 9, 200, 100, 50}));
  Palette tooBig = Create(kpfIndexed4, {}, 0, kpfIndexed8, Bytes(600, 7), 200);
  ASSERT_EQ(tooBig.Result, 0);
  EXPECT_EQ(tooBig.Length, 16u);
  // Bytes 27 to 29 are entry 9, red in the default table; a copy of the source would show 7s.
  EXPECT_EQ(Bytes(tooBig.Entries.begin() + 27, tooBig.Entries.begin() + 30), Rgb({255, 0, 0}));
  // 16-bit entries receive the default tables scaled.
  const KPixelFormat indexed4Rgb48 = 0x03403003u;
  Palette wide = Create(indexed4Rgb48, {}, 0);
  ASSERT_EQ(wide.Result, 0);
  std::vector<uint16_t> w = As<uint16_t>(wide.Entries);
  EXPECT_EQ(w.size(), 48u);
  // Scaling from 8 to 16 bits multiplies by 257, so 128 becomes 32896 and 255 becomes 65535.
  EXPECT_EQ(w[3], 32896);  // (128, 0, 0)
  EXPECT_EQ(w[45], 65535);
  // A format without a palette code has none.
  Palette none = Create(kpfRgb, {}, 0);
  ASSERT_EQ(none.Result, 0);
  EXPECT_EQ(none.Length, 0u);
  EXPECT_TRUE(none.Entries.empty());
}

TEST(Palette, CreationFailures) {
  const Bytes three = Bytes(9, 1);
  struct Case { const char* name; KPixelFormat f; Bytes palette; uint32_t length; KPixelFormat src; Bytes srcPalette;
                uint32_t srcLength; KResult code; } cases[] = {
      {"three entries for 1-bit indices", kpfIndexed1, three, 3, 0, {}, 0, K_E_ARGUMENT_OUT_OF_RANGE},
      {"a palette for a plain format", kpfRgb, three, 3, 0, {}, 0, K_E_ARGUMENT_OUT_OF_RANGE},
      {"indexed source without palette", kpfIndexed8, {}, 0, kpfIndexed4, {}, 0, K_E_ARGUMENT},
      {"source length without palette", kpfIndexed8, {}, 0, kpfRgb, {}, 4, K_E_ARGUMENT},
      {"source palette of length 0", kpfIndexed8, {}, 0, kpfIndexed4, three, 0, K_E_ARGUMENT_OUT_OF_RANGE},
      {"source palette above its range", kpfIndexed8, {}, 0, kpfIndexed1, three, 3, K_E_ARGUMENT_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    Palette p = Create(c.f, c.palette, c.length, c.src, c.srcPalette, c.srcLength);
    EXPECT_EQ(p.Result, c.code) << c.name;
    // The error record must agree with the returned code. It is read straight after Create, which
    // makes no further library call on failure.
    EXPECT_EQ(KErrorGetCode(KErrorGetLast()), c.code) << c.name;
  }
  uint8_t one[3] = {0};
  // Data with length 0 is refused, whereas a length without data is accepted and gives zeros.
  EXPECT_EQ(Create(kpfIndexed8, {}, 0, 0, {}, 0, one).Result, K_E_ARGUMENT_OUT_OF_RANGE);  // data, length 0
}

TEST(Palette, NearestEntry) {
  // The cases use this default table. (200, 200, 200) is 8 away per sample from entry 8, (192,
  // 192, 192), and much further from white.
  Palette c16 = Create(kpfIndexed4, {}, 0);
  struct Case { Bytes colour; uint32_t expected; } cases[] = {
      {Rgb({250, 10, 10}), 9}, {Rgb({128, 128, 128}), 7}, {Rgb({0, 0, 0}), 0}, {Rgb({255, 255, 255}), 15},
      {Rgb({200, 200, 200}), 8},
  };
  for (const Case& c : cases) {
    uint32_t index = 99;
    ASSERT_EQ(KPixelFormatFindNearestPaletteIndex(c.colour.data(), kpfIndexed4, c16.Entries.data(), 16, &index), 0);
    EXPECT_EQ(index, c.expected);
  }
  // Ties: the first of equal entries wins.
  const Bytes twins = Rgb({0, 0, 0, 50, 60, 70, 50, 60, 70});
  uint32_t index = 99;
  // The colour is one step of blue away from both entry 1 and entry 2.
  ASSERT_EQ(KPixelFormatFindNearestPaletteIndex(Rgb({50, 60, 71}).data(), kpfIndexed8, twins.data(), 3, &index), 0);
  EXPECT_EQ(index, 1u);
  // Equal distances to different entries: the lower index too.
  const Bytes around = Rgb({10, 0, 0, 0, 0, 0});
  // The red value 5 lies exactly between 10 and 0.
  ASSERT_EQ(KPixelFormatFindNearestPaletteIndex(Rgb({5, 0, 0}).data(), kpfIndexed8, around.data(), 2, &index), 0);
  EXPECT_EQ(index, 0u);
  // Alpha counts in the distance; 64-bit unsigned samples above 2^63 compare correctly.
  const KPixelFormat rgbaEntries = 0x04304103u;
  const Bytes withAlpha = Rgb({10, 10, 10, 0, 10, 10, 10, 255});
  // The two entries differ only in alpha, and 250 is 5 away from entry 1 but 250 away from entry
  // 0. Without alpha they would tie, and the lower index 0 would win.
  ASSERT_EQ(KPixelFormatFindNearestPaletteIndex(Rgb({10, 10, 10, 250}).data(), rgbaEntries, withAlpha.data(), 2, &index), 0);
  EXPECT_EQ(index, 1u);
  const KPixelFormat rgb64 = 0x00603003u;
  const Bytes big = Of<uint64_t>({0, 0, 0, ~0ull, ~0ull, ~0ull});
  const Bytes nearTop = Of<uint64_t>({~0ull - 5, ~0ull, ~0ull});
  ASSERT_EQ(KPixelFormatFindNearestPaletteIndex(nearTop.data(), rgb64, big.data(), 2, &index), 0);
  EXPECT_EQ(index, 1u);
  // Empty palette, unsupported colour spaces and sample kinds.
  index = 99;
  // An empty palette is not an error: the answer is index 0, and the 99 set above shows that the
  // call wrote it.
  EXPECT_EQ(KPixelFormatFindNearestPaletteIndex(Rgb({1, 2, 3}).data(), kpfIndexed8, nullptr, 0, &index), 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(KPixelFormatFindNearestPaletteIndex(Rgb({1}).data(), kpfGrayscale, twins.data(), 3, &index),
            K_E_NOT_IMPLEMENTED);
  EXPECT_EQ(KPixelFormatFindNearestPaletteIndex(Rgb({1, 2, 3}).data(), 0x00423003u, twins.data(), 1, &index),
            K_E_NOT_IMPLEMENTED);
}

}  // namespace
