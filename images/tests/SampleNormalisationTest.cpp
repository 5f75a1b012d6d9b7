/*
 * Checks the conversion between stored samples and normalised rows of doubles, where 0 is the
 * range minimum and 1 the maximum. KPixelUnpackRow reads samples into gray, red, green, blue and
 * alpha rows, and KPixelPackRow writes one such row back as samples. Some tests chain the two and
 * compare bytes, while others feed one side alone to pin clamping, rounding, luma, alpha handling
 * and error codes. An empty byte vector for a minimum or maximum is passed as null, which selects
 * the default range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PixelTestSupport.h"

using namespace PixelTest;

namespace {

// The rows start at -9, which lies outside the normalised range, so an element that was never
// written can't pass for a result. n must be at least the pixel count given to the unpack call.
struct Rows {
  std::vector<double> gray, red, green, blue, alpha;
  explicit Rows(size_t n) : gray(n, -9), red(n, -9), green(n, -9), blue(n, -9), alpha(n, -9) {}
};

// Unpacks a single gray plane without alpha. The step of 1 counts samples, not bytes, since the
// same value serves 8-bit and 64-bit data. The final -1 asks for no alpha conversion.
KResult UnpackGray(const Bytes& samples, uint32_t type, uint32_t bits, const Bytes& min, const Bytes& max,
                   uint32_t count, Rows* rows) {
  const void* p[1] = {samples.data()};
  return KPixelUnpackRow(p, 1, kpcsGrayscale, 0, type, bits, OrNull(min), OrNull(max), count, rows->gray.data(),
                         rows->red.data(), rows->green.data(), rows->blue.data(), rows->alpha.data(), -1);
}

template <class T>
Bytes Samples(std::initializer_list<T> v) { return Of<T>(v); }

// Unpack then pack again of every supported sample kind, with the default range and with
// the range reversed: the normalised values are exact where the arithmetic is, and the
// round trip gives back the samples.
TEST(SampleNormalisation, EverySampleKindWithDefaultAndReversedRange) {
  const double u64span = 18446744073709551616.0;
  // Sub-byte pixels fill each byte from its high bits: 0xA0 is 1010 0000, so the first three 1-bit
  // pixels are 1, 0, 1, and 0x1B holds the 2-bit values 0, 1, 2, 3.
  struct Case {
    const char* name;
    uint32_t type, bits;
    Bytes samples, defMin, defMax;
    std::vector<double> expected;  // with the default range
    // False where the samples can't be recovered: a double has 53 significant bits, too few for
    // every 64-bit integer, and the f32 row holds 1.5 and -0.25, which unpacking clamps.
    bool roundTrips;
  } cases[] = {
      {"u1", 0, 1, {0xA0}, {0}, {1}, {1, 0, 1}, true},
      {"u2", 0, 2, {0x1B}, {0}, {3}, {0, 1 / 3.0, 2 / 3.0, 1}, true},
      {"u4", 0, 4, {0x0F, 0x80}, {0}, {15}, {0, 1, 8 / 15.0}, true},
      {"u8", 0, 8, {0, 128, 255}, {0}, {255}, {0, 128 / 255.0, 1}, true},
      {"u16", 0, 16, Samples<uint16_t>({0, 1000, 65535}), Samples<uint16_t>({0}), Samples<uint16_t>({65535}),
       {0, 1000 / 65535.0, 1}, true},
      {"u32", 0, 32, Samples<uint32_t>({0, 7, 4294967295u}), Samples<uint32_t>({0}), Samples<uint32_t>({4294967295u}),
       {0, 7 / 4294967295.0, 1}, true},
      {"u64", 0, 64, Samples<uint64_t>({0, 1ull << 63, ~0ull}), Samples<uint64_t>({0}), Samples<uint64_t>({~0ull}),
       {0, 0.5, 1}, false},
      {"s8", 1, 8, Samples<int8_t>({-128, 0, 127}), Samples<int8_t>({-128}), Samples<int8_t>({127}),
       {0, 128 / 255.0, 1}, true},
      {"s16", 1, 16, Samples<int16_t>({-32768, 0, 32767}), Samples<int16_t>({-32768}), Samples<int16_t>({32767}),
       {0, 32768 / 65535.0, 1}, true},
      {"s32", 1, 32, Samples<int32_t>({INT32_MIN, 0, INT32_MAX}), Samples<int32_t>({INT32_MIN}),
       Samples<int32_t>({INT32_MAX}), {0, 2147483648.0 / 4294967295.0, 1}, true},
      {"s64", 1, 64, Samples<int64_t>({INT64_MIN, 0, INT64_MAX}), Samples<int64_t>({INT64_MIN}),
       Samples<int64_t>({INT64_MAX}), {0, 0.5, 1}, false},
      {"f32", 2, 32, Samples<float>({0.0f, 0.25f, 1.0f, 1.5f, -0.25f}), Samples<float>({0}), Samples<float>({1}),
       {0, 0.25, 1, 1, 0}, false},
      {"f64", 2, 64, Samples<double>({0.0, 0.75, 1.0}), Samples<double>({0}), Samples<double>({1}), {0, 0.75, 1},
       true},
  };
  (void)u64span;
  for (const Case& c : cases) {
    // The pixel count comes from the expected list because the byte length is ambiguous for
    // sub-byte samples: one byte could hold three 1-bit pixels or eight.
    const uint32_t n = (uint32_t)c.expected.size();
    for (bool reversed : {false, true}) {
      // Swapping the ends must mirror the result. For u8, sample 128 gives 128 / 255 normally and
      // (128 - 255) / (0 - 255) = 127 / 255 reversed, which is one minus the first.
      const Bytes& min = reversed ? c.defMax : c.defMin;
      const Bytes& max = reversed ? c.defMin : c.defMax;
      Rows rows(n);
      ASSERT_EQ(UnpackGray(c.samples, c.type, c.bits, min, max, n, &rows), 0) << c.name;
      for (uint32_t i = 0; i < n; ++i) {
        const double want = reversed ? 1.0 - c.expected[i] : c.expected[i];
        // The comparison allows a few units in the last place because 1.0 - expected is itself
        // rounded.
        EXPECT_DOUBLE_EQ(rows.gray[i], want) << c.name << " reversed " << reversed << " pixel " << i;
        // Gray samples are repeated in the colour rows, and alpha is 1 because the source has
        // none.
        EXPECT_EQ(rows.red[i], rows.gray[i]);
        EXPECT_EQ(rows.blue[i], rows.gray[i]);
        EXPECT_EQ(rows.alpha[i], 1.0);
      }
      if (!c.roundTrips) continue;
      // The nonzero fill shows that packing also clears unused bits: the u1 case has three pixels,
      // yet the whole byte must equal 0xA0.
      Bytes packed(c.samples.size(), 0x5A);
      // Packing needs the same range that was used to unpack, in the same direction, or the
      // samples would come back mirrored.
      ASSERT_EQ(KPixelPackRow(packed.data(), 1, c.type, c.bits, OrNull(min), OrNull(max), 0, rows.gray.data(), n), 0);
      EXPECT_EQ(packed, c.samples) << c.name << " reversed " << reversed;
    }
  }
}

TEST(SampleNormalisation, OtherRangesClampAndEmptyRangesGiveZero) {
  Rows rows(3);
  // With 1000 to 2000, sample 500 gives -0.5 and clamps to 0, 1500 gives 0.5, and 3000 gives 2 and
  // clamps to 1.
  ASSERT_EQ(UnpackGray(Samples<uint16_t>({500, 1500, 3000}), 0, 16, Samples<uint16_t>({1000}), Samples<uint16_t>({2000}),
                       3, &rows),
            0);
  EXPECT_EQ(rows.gray, (std::vector<double>{0.0, 0.5, 1.0}));
  ASSERT_EQ(UnpackGray(Samples<uint16_t>({500, 1500, 3000}), 0, 16, Samples<uint16_t>({2000}), Samples<uint16_t>({1000}),
                       3, &rows),
            0);
  EXPECT_EQ(rows.gray, (std::vector<double>{1.0, 0.5, 0.0}));
  // Equal ends would mean dividing by zero, so every sample gives 0, even those above or below the
  // range.
  ASSERT_EQ(UnpackGray({0, 9, 255}, 0, 8, {9}, {9}, 3, &rows), 0);
  EXPECT_EQ(rows.gray, (std::vector<double>{0.0, 0.0, 0.0}));
  // Float samples use the given range too: (-1 + 2) / 4 = 0.25, while 3 gives 1.25 and clamps to
  // 1.
  ASSERT_EQ(UnpackGray(Samples<float>({-1.0f, 0.0f, 3.0f}), 2, 32, Samples<float>({-2.0f}), Samples<float>({2.0f}), 3,
                       &rows),
            0);
  EXPECT_EQ(rows.gray, (std::vector<double>{0.25, 0.5, 1.0}));
}

TEST(SampleNormalisation, PackingRules) {
  // The last two lie outside 0 to 1 on purpose, since packing must cope with rows that were not
  // clamped.
  const double half[1] = {0.5}, one[1] = {1.0}, over[1] = {1.75}, under[1] = {-0.5};
  // The integer results match adding one half to the scaled offset and truncating. From 10 to 20,
  // one half gives 5.5, cut to 5, so 15. From 20 to 10 it gives -5 + 0.5 = -4.5, cut to -4, so 16.
  // An empty range writes its minimum whatever the row holds. Integers saturate, while floats keep
  // 1.75.
  struct Case { const char* name; uint32_t type, bits; Bytes min, max; const double* row; Bytes expected; } cases[] = {
      {"signed 16 at one half is 0", 1, 16, {}, {}, half, Samples<int16_t>({0})},
      {"4-bit one", 0, 4, {}, {}, one, {0xF0}},
      {"4-bit half rounds up", 0, 4, {}, {}, half, {0x80}},
      {"other range", 0, 8, {10}, {20}, half, {15}},
      {"other reversed range truncates toward zero", 0, 8, {20}, {10}, half, {16}},
      {"empty range", 0, 16, Samples<uint16_t>({777}), Samples<uint16_t>({777}), half, Samples<uint16_t>({777})},
      {"empty 1-bit range", 0, 1, {1}, {1}, under, {0x80}},
      {"empty 4-bit range", 0, 4, {9}, {9}, one, {0x90}},
      {"empty signed range", 1, 32, Samples<int32_t>({-5}), Samples<int32_t>({-5}), half, Samples<int32_t>({-5})},
      {"empty float range", 2, 64, Samples<double>({0.25}), Samples<double>({0.25}), one, Samples<double>({0.25})},
      {"float other range", 2, 32, Samples<float>({2}), Samples<float>({4}), half, Samples<float>({3})},
      {"float reversed", 2, 64, Samples<double>({1}), Samples<double>({0}), one, Samples<double>({0})},
      {"u64 top saturates", 0, 64, {}, {}, one, Samples<uint64_t>({~0ull})},
      {"s64 top saturates", 1, 64, {}, {}, one, Samples<int64_t>({INT64_MAX})},
      {"u8 above one saturates", 0, 8, {}, {}, over, {255}},
      {"u8 below zero saturates", 0, 8, {}, {}, under, {0}},
      {"s8 above one saturates", 1, 8, {}, {}, over, Samples<int8_t>({127})},
      {"u2 above one saturates", 0, 2, {}, {}, over, {0xC0}},
      {"float keeps values outside", 2, 32, {}, {}, over, Samples<float>({1.75f})},
  };
  for (const Case& c : cases) {
    // One pixel is packed over a nonzero fill, so the low bits of a sub-byte result must be
    // cleared: a 4-bit 15 becomes 0xF0.
    Bytes out(c.expected.size(), 0x5A);
    ASSERT_EQ(KPixelPackRow(out.data(), 1, c.type, c.bits, OrNull(c.min), OrNull(c.max), 0, c.row, 1), 0) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(SampleNormalisation, LumaAndAlphaKinds) {
  // RGB rows, the gray row holds the luma.
  Rows rows(2);
  // One red pixel followed by one blue pixel, interleaved.
  const Bytes rgb = {255, 0, 0, 0, 0, 255};
  // Interleaved channels are passed as three pointers one byte apart into the same buffer, with a
  // step of 3 samples to the next pixel.
  const void* p[3] = {rgb.data(), rgb.data() + 1, rgb.data() + 2};
  ASSERT_EQ(KPixelUnpackRow(p, 3, kpcsRgb, 0, 0, 8, nullptr, nullptr, 2, rows.gray.data(), rows.red.data(),
                            rows.green.data(), rows.blue.data(), rows.alpha.data(), -1),
            0);
  // Written as a weighted sum over 1000 because EXPECT_EQ demands the exact same double, and
  // another order of operations could round differently.
  EXPECT_EQ(rows.gray[0], (1.0 * 299.0 + 0.0 * 587.0 + 0.0 * 114.0) / 1000.0);
  EXPECT_EQ(rows.gray[1], 0.114);

  // Kind 1 is straight alpha, 2 premultiplied and 0 none. Going from 1 to 0 or 2 multiplies the
  // colours by alpha, 1.0 * 0.5 = 0.5, and going from 2 to 1 divides, 0.5 / 0.5 = 1. The numbers
  // are exact in binary, so the results can be compared for equality.
  struct Case { uint32_t alphaKind; int32_t dstAlphaKind; std::vector<float> in, out; } cases[] = {
      {1, 0, {1.0f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.25f, 0.0f}},
      {1, 2, {1.0f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.25f, 0.0f}},
      {1, 1, {1.0f, 0.5f, 0.0f, 0.5f}, {1.0f, 0.5f, 0.0f}},
      {2, 1, {0.5f, 0.25f, 0.0f, 0.5f}, {1.0f, 0.5f, 0.0f}},
      {2, 1, {0.5f, 0.25f, 0.125f, 0.0f}, {0.5f, 0.25f, 0.125f}},  // alpha 0 keeps its colours
      {2, 0, {0.5f, 0.25f, 0.0f, 0.5f}, {0.5f, 0.25f, 0.0f}},
      {1, -1, {1.0f, 0.5f, 0.0f, 0.5f}, {1.0f, 0.5f, 0.0f}},
  };
  for (const Case& c : cases) {
    Bytes in(16);
    std::memcpy(in.data(), c.in.data(), 16);
    // The offsets are in bytes, so the four floats of the pixel start 4 bytes apart.
    const void* q[4] = {in.data(), in.data() + 4, in.data() + 8, in.data() + 12};
    Rows r(1);
    ASSERT_EQ(KPixelUnpackRow(q, 4, kpcsRgb, c.alphaKind, 2, 32, nullptr, nullptr, 1, r.gray.data(), r.red.data(),
                              r.green.data(), r.blue.data(), r.alpha.data(), c.dstAlphaKind),
              0);
    EXPECT_EQ(r.red[0], c.out[0]) << c.alphaKind << " " << c.dstAlphaKind;
    EXPECT_EQ(r.green[0], c.out[1]);
    EXPECT_EQ(r.blue[0], c.out[2]);
    // Alpha itself comes through unchanged, even when the destination kind has no alpha.
    EXPECT_EQ(r.alpha[0], c.in[3]);
  }
}

TEST(SampleNormalisation, Failures) {
  Rows rows(2);
  const Bytes s = {1, 2};
  const void* p[1] = {s.data()};
  // Only the arguments under test vary. Alpha is passed as a pointer so that one call can leave it
  // null.
  auto unpack = [&](uint32_t space, uint32_t type, uint32_t bits, double* alpha) {
    return KPixelUnpackRow(p, 1, space, 0, type, bits, nullptr, nullptr, 2, rows.gray.data(), rows.red.data(),
                           rows.green.data(), rows.blue.data(), alpha, -1);
  };
  EXPECT_EQ(unpack(kpcsGrayscale, 0, 8, nullptr), K_E_ARGUMENT_NULL);
  // The error is fetched straight after the failing call, because a later call can replace or
  // clear it.
  HKError e = KErrorGetLast();
  // The getters take no length, so the buffer must be large enough beforehand; the message needs
  // 17 characters with its terminator.
  wchar_t text[64];
  KErrorGetMessageW(e, text);
  EXPECT_STREQ(text, L"alphaRow is NULL");
  KErrorGetParamNameW(e, text);
  EXPECT_STREQ(text, L"alphaRow");
  // A missing colour space is reported as not supported, while the unknown space 2 on the next
  // line is not implemented.
  EXPECT_EQ(unpack(kpcsNone, 0, 8, rows.alpha.data()), K_E_NOT_SUPPORTED);
  EXPECT_EQ(unpack(2, 0, 8, rows.alpha.data()), K_E_NOT_IMPLEMENTED);
  EXPECT_EQ(unpack(kpcsGrayscale, 1, 4, rows.alpha.data()), K_E_NOT_IMPLEMENTED);
  EXPECT_EQ(unpack(kpcsGrayscale, 2, 16, rows.alpha.data()), K_E_NOT_IMPLEMENTED);
  // Sub-byte samples work with one channel only. p holds a single pointer, so this call must be
  // refused before the other channels are looked up.
  EXPECT_EQ(unpack(kpcsRgb, 0, 4, rows.alpha.data()), K_E_NOT_IMPLEMENTED);
  // Packing refuses 16-bit float just as unpacking does; the rows serve merely as valid memory
  // here.
  EXPECT_EQ(KPixelPackRow(rows.gray.data(), 1, 2, 16, nullptr, nullptr, 0, rows.red.data(), 1), K_E_NOT_IMPLEMENTED);
  // No pixels: nothing is read, even without rows.
  EXPECT_EQ(KPixelUnpackRow(nullptr, 1, kpcsGrayscale, 0, 0, 8, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                            nullptr, -1),
            0);
}

}  // namespace
