/*
 * Checks the TIFF byte codecs alone, without a file around them: LZW, PackBits, the two
 * predictors, sample swapping and bit reversal. LZW input comes from LzwEncode for whole streams
 * and from CodeWriter where a stream must be malformed or must leave out the Clear code. The
 * decoders return the number of bytes written, which is compared with the expected length, and
 * output buffers start as 0xEE so that a write past that length shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "LzwTestEncoder.h"
#include "TiffCodecs.h"

using namespace Kestrel::Tiff;
using FormatTest::CodeWriter;
using FormatTest::LzwEncode;

namespace {

// room is the capacity offered to the decoder, and the whole buffer is returned, including the
// bytes after *written that should still be 0xEE.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& src, size_t room, size_t* written = nullptr) {
  std::vector<uint8_t> out(room, 0xEE);
  size_t n = TiffLzwDecode(src.data(), src.size(), out.data(), out.size());
  if (written) *written = n;
  return out;
}

TEST(TiffLzw, RoundTripsThroughTableResets) {
  std::mt19937 rng(7);
  struct Case { const char* name; std::vector<uint8_t> data; } cases[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"repetitive", std::vector<uint8_t>(100000, 9)},
      {"random", {}},
      {"gradient", {}},
  };
  cases[3].data.resize(50000);
  for (auto& b : cases[3].data) b = (uint8_t)rng();
  for (int i = 0; i < 70000; i++) cases[4].data.push_back((uint8_t)((i / 3) ^ (i >> 8)));
  // The decoder gets no hint which packing a stream uses, so it has to tell the two apart from the
  // bytes alone.
  for (bool oldStyle : {false, true})
    for (auto& c : cases) {
      std::vector<uint8_t> encoded = LzwEncode(c.data, oldStyle);
      size_t n = 0;
      std::vector<uint8_t> out = Decode(encoded, c.data.size(), &n);
      EXPECT_EQ(n, c.data.size()) << c.name << (oldStyle ? " old style" : "");
      EXPECT_TRUE(out == c.data) << c.name << (oldStyle ? " old style" : "");
    }
}

TEST(TiffLzw, MalformedStreamsEndEarlyWithoutOverrun) {
  // First code is the next free code: nothing to repeat yet.
  CodeWriter first;
  first.Put(256, 9);
  first.Put(258, 9);
  // Starts at 1 so that the expected 0 must come from the decoder.
  size_t n = 1;
  Decode(first.Finish(), 16, &n);
  EXPECT_EQ(n, 0u);

  // A code above the next free code stops after what was decoded before it.
  CodeWriter above;
  above.Put(65, 9);
  above.Put(66, 9);
  // After 65 and 66 the table holds one new entry, 258, so the next free code is 259 and 300 has
  // no meaning. The 67 behind it must not be decoded either.
  above.Put(300, 9);
  above.Put(67, 9);
  std::vector<uint8_t> out = Decode(above.Finish(), 8, &n);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(out[0], 65);
  EXPECT_EQ(out[1], 66);
  EXPECT_EQ(out[2], 0xEE);

  // A string that does not fit is not written at all.
  std::vector<uint8_t> data(40, 5);
  std::vector<uint8_t> encoded = LzwEncode(data);
  // The first codes stand for one, two and three fives. The first two fill the room of 3, and the
  // third string has no space left.
  out = Decode(encoded, 3, &n);
  EXPECT_LE(n, 3u);
  for (size_t i = 0; i < n; i++) EXPECT_EQ(out[i], 5);
}

TEST(TiffLzw, TableStaysBoundedWithoutClearCodes) {
  // Keeps adding entries far past code 4095 without a Clear code: the table is
  // full, decoding continues with 12-bit codes and nothing is written out of room.
  CodeWriter w;
  unsigned nextFree = 258, width = 9;
  std::vector<uint8_t> expected;
  for (int i = 0; i < 9000; i++) {
    unsigned code = (unsigned)(i % 200);
    w.Put(code, width);
    expected.push_back((uint8_t)code);
    // Mirrors the decoder's table: the first code adds no entry, each later one adds one until
    // 4095 is taken. The width grows after entries 510, 1022 and 2046; entry 510 arrives with i =
    // 253, so the code for i = 254 is the first with 10 bits.
    if (i > 0 && nextFree < 4096) {
      nextFree++;
      if (nextFree - 1 >= 510 && width == 9) width = 10;
      if (nextFree - 1 >= 1022 && width == 10) width = 11;
      if (nextFree - 1 >= 2046 && width == 11) width = 12;
    }
  }
  std::vector<uint8_t> src = w.Finish();
  size_t n = 0;
  std::vector<uint8_t> out = Decode(src, expected.size() + 100, &n);
  ASSERT_EQ(n, expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
}

TEST(TiffPackBits, RunsLiteralsAndTruncation) {
  // A header n from 0 to 127 copies n + 1 bytes, and a negative one repeats the next byte 1 - n
  // times: 0xFE is -2 and gives three 7s, 0x81 is -127 and gives 128. A packet that lacks input or
  // room adds nothing, not even the part that would fit.
  struct Case {
    const char* name;
    std::vector<uint8_t> src;
    size_t room;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"literal and run", {2, 1, 2, 3, 0xFE, 7}, 16, {1, 2, 3, 7, 7, 7}},
      {"-128 is a no-op", {0x80, 0, 9}, 16, {9}},
      {"run of 128", {0x81, 4}, 200, std::vector<uint8_t>(128, 4)},
      {"literal cut by input end", {0, 5, 3, 9}, 16, {5}},
      {"literal larger than room", {3, 1, 2, 3, 4}, 3, {}},
      {"run larger than room", {0, 1, 0xFD, 6}, 3, {1}},
      {"run without its byte", {0, 8, 0xFD}, 16, {8}},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> out(c.room, 0xEE);
    size_t n = TiffPackBitsDecode(c.src.data(), c.src.size(), out.data(), out.size());
    ASSERT_EQ(n, c.expected.size()) << c.name;
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), out.begin())) << c.name;
    for (size_t i = n; i < out.size(); i++) EXPECT_EQ(out[i], 0xEE) << c.name;
  }
}

TEST(TiffRowFilters, HorizontalPredictorAccumulatesPerSampleAndWraps) {
  uint8_t rgb[] = {10, 20, 30, 1, 1, 1};
  TiffUndoHorizontalPredictor(rgb, 2, 3, 8);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{10, 20, 30, 11, 21, 31}));

  // Sums wrap at the sample's width: 65535 + 2 is 1 in 16 bits, and 1 + 3 is 4.
  uint16_t gray16[] = {65535, 2, 3};
  TiffUndoHorizontalPredictor(reinterpret_cast<uint8_t*>(gray16), 3, 1, 16);
  EXPECT_EQ(gray16[1], 1);
  EXPECT_EQ(gray16[2], 4);

  uint64_t two64[] = {1, 0xFFFFFFFFFFFFFFFFull, 5, 6};
  TiffUndoHorizontalPredictor(reinterpret_cast<uint8_t*>(two64), 2, 2, 64);
  EXPECT_EQ(two64[2], 6u);
  EXPECT_EQ(two64[3], 5u);
}

TEST(TiffRowFilters, FloatPredictorRestoresValues) {
  // Builds a row the way a writer does: byte planes (most significant first),
  // then byte differencing with a stride of the samples per pixel.
  const unsigned samples = 2;
  std::vector<float> values = {1.5f, -2.25f, 3.0e7f, 0.0f, -1.0e-3f, 42.0f};
  size_t count = values.size();
  std::vector<uint8_t> planes(count * 4);
  for (size_t v = 0; v < count; v++) {
    uint32_t bitsOf;
    std::memcpy(&bitsOf, &values[v], 4);
    // Plane k collects byte k of each value, counted from the most significant, so with six values
    // the top bytes fill planes[0..5].
    for (unsigned k = 0; k < 4; k++) planes[k * count + v] = (uint8_t)(bitsOf >> (8 * (3 - k)));
  }
  // Runs from the end so that each subtraction still sees the original byte to its left; going
  // forward would difference bytes already changed.
  for (size_t i = planes.size() - 1; i >= samples; i--) planes[i] = (uint8_t)(planes[i] - planes[i - samples]);
  std::vector<uint8_t> stored = planes;
  std::vector<float> out(count);
  TiffUndoFloatPredictor(planes.data(), reinterpret_cast<uint8_t*>(out.data()), count / samples, count / samples,
                         samples, 4);
  EXPECT_EQ(out, values);

  // A tile clipped at the image's edge: the byte planes still span the stored width.
  std::vector<float> firstTwo(4, 0.0f);
  // Three stored pixels, two wanted. Planes are still 6 bytes apart; taking 4 from the clipped
  // width would mix bytes of different planes.
  TiffUndoFloatPredictor(stored.data(), reinterpret_cast<uint8_t*>(firstTwo.data()), count / samples, 2, samples, 4);
  EXPECT_EQ(firstTwo, std::vector<float>(values.begin(), values.begin() + 4));
}

TEST(TiffRowFilters, SwapAndReverse) {
  uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  TiffSwapSamples(data, 2, 4);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
  // Works on the result of the first swap, so the input here is 4 3 2 1 8 7 6 5, reversed as one
  // 8-byte sample.
  TiffSwapSamples(data, 1, 8);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
  uint8_t bitsIn[] = {0x01, 0x80, 0xF0, 0x35};
  TiffReverseBits(bitsIn, 4);
  EXPECT_EQ(std::vector<uint8_t>(bitsIn, bitsIn + 4), (std::vector<uint8_t>{0x80, 0x01, 0x0F, 0xAC}));
}

}  // namespace
