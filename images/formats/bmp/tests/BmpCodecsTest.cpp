/*
 * Checks mask analysis, channel scaling and run-length decoding against small hand-worked inputs.
 * In the decoding tests a VectorFeed supplies the compressed bytes, and a Canvas owns the zeroed
 * pixel buffer that BmpDecodeRle fills through the target it is given. Expected values are raw
 * buffer bytes, so most comparisons cover row padding as well as pixels.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BmpCodecs.h"

using namespace Kestrel::Bmp;

namespace {

TEST(BmpMasks, ValidationTable) {
  struct Case {
    const char* name;
    // Red, green, blue, alpha. A zero alpha mask is accepted and gives width 0, while a zero red
    // or blue mask is a format error.
    uint32_t masks[4];
    unsigned bits;
    KResult expected;
    unsigned widths[4];
  } cases[] = {
      {"5-6-5", {0xF800, 0x7E0, 0x1F, 0}, 16, K_OK, {5, 6, 5, 0}},
      {"1-5-5-5", {0x7C00, 0x3E0, 0x1F, 0x8000}, 16, K_OK, {5, 5, 5, 1}},
      {"10-10-10", {0x3FF00000, 0xFFC00, 0x3FF, 0}, 32, K_OK, {10, 10, 10, 0}},
      {"8-8-8-8", {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 32, K_OK, {8, 8, 8, 8}},
      {"overlap", {0x7C00, 0x3C00, 0x1F, 0}, 16, K_E_FORMAT, {}},
      {"alpha overlaps", {0xFF0000, 0xFF00, 0xFF, 0x1FF}, 32, K_E_FORMAT, {}},
      {"not contiguous", {0xF0F0, 0x0F00, 0x000F, 0}, 16, K_E_FORMAT, {}},
      {"zero red", {0, 0xFF00, 0xFF, 0}, 32, K_E_FORMAT, {}},
      {"zero blue", {0xF800, 0x7E0, 0, 0}, 16, K_E_FORMAT, {}},
      {"above 16 bits", {0xF80000, 0x7E0, 0x1F, 0}, 16, K_E_FORMAT, {}},
  };
  for (const Case& c : cases) {
    BmpChannelMask channels[4] = {};
    ASSERT_EQ(BmpAnalyseMasks(c.masks, c.bits, channels), c.expected) << c.name;
    // Rejected masks have no widths to compare, which is why their rows leave that list empty.
    if (c.expected != K_OK) continue;
    for (int i = 0; i < 4; i++) EXPECT_EQ(channels[i].Width, c.widths[i]) << c.name << " channel " << i;
  }
}

TEST(BmpMasks, ChannelsScaleToFullRange) {
  uint32_t masks[4] = {0xF800, 0x7E0, 0x1F, 0};
  BmpChannelMask c[4];
  ASSERT_EQ(BmpAnalyseMasks(masks, 16, c), K_OK);
  EXPECT_EQ(BmpScaleChannel(0x001F, c[2]) >> 8, 255u);  // blue 31 is full scale
  EXPECT_EQ(BmpScaleChannel(0xF800, c[0]), 65535u);
  // 0x0020 is the lowest green bit, so the value is 1 of 63 and scales to 65535 / 63 = 1040 in
  // integer division.
  EXPECT_EQ(BmpScaleChannel(0x0020, c[1]), 65535u / 63);
  EXPECT_EQ(BmpScaleChannel(0xFFFF, c[3]), 0u);  // absent alpha
}

struct VectorFeed : BmpByteFeed {
  std::vector<uint8_t> data;
  size_t pos = 0;
  KResult failAt = 0;  // a negative code returned once the data is used up
  KResult Fill(uint8_t* p, size_t capacity, size_t* pCount) override {
    size_t n = std::min(capacity, data.size() - pos);
    // With failAt left at 0, running out of data is reported as K_OK with a count of 0, which is
    // how the decoder sees the end of input.
    if (n == 0 && failAt < 0) return failAt;
    std::copy(data.begin() + pos, data.begin() + pos + n, p);
    pos += n;
    *pCount = n;
    return K_OK;
  }
};

struct Canvas {
  uint32_t width, height;
  size_t stride;
  std::vector<uint8_t> pixels;
  Canvas(uint32_t w, uint32_t h, size_t s) : width(w), height(h), stride(s), pixels(s * h, 0) {}
  // The target points into this canvas's pixels, so the canvas must outlive the decode. positions
  // is the row length the decoder counts in and may exceed width.
  BmpRleTarget Target(bool bottomUp, uint64_t positions) {
    return BmpRleTarget{pixels.data(), stride, width, height, bottomUp, positions};
  }
  uint8_t At(uint32_t x, uint32_t y) const { return pixels[y * stride + x]; }
};

TEST(BmpRle, Rle8EscapesTable) {
  // 4 x 3 image, rows padded to 4 positions, bottom-up: file row 0 is image row 2.
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    // Index is y * 4 + x. In the delta case the move of 1 right and 1 up from file row 0 lands on
    // image row 1, x 1, so the 4 is at index 5.
    std::vector<uint8_t> image;  // rows top to bottom
  } cases[] = {
      {"runs and end of line", {3, 7, 0, 0, 2, 9, 0, 0, 0, 1}, {0, 0, 0, 0, 9, 9, 0, 0, 7, 7, 7, 0}},
      {"full row then end of line does not skip", {4, 5, 0, 0, 4, 6, 0, 1}, {0, 0, 0, 0, 6, 6, 6, 6, 5, 5, 5, 5}},
      {"literal with padding", {0, 3, 1, 2, 3, 0, 1, 8, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 8}},
      {"delta moves right and up", {0, 2, 1, 1, 1, 4, 0, 1}, {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0}},
      {"run wraps into the next row", {6, 3}, {0, 0, 0, 0, 3, 3, 0, 0, 3, 3, 3, 3}},
      {"delta beyond the height is clamped", {1, 1, 0, 2, 0, 200, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"data ends without end of bitmap", {2, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
  };
  for (auto& c : cases) {
    Canvas canvas(4, 3, 4);
    VectorFeed feed;
    feed.data = c.data;
    // Every case expects K_OK, including the one whose data stops in the middle of a pair.
    EXPECT_EQ(BmpDecodeRle(BmpRleKind::Rle8, feed, canvas.Target(true, 4)), K_OK) << c.name;
    EXPECT_EQ(canvas.pixels, c.image) << c.name;
  }
}

TEST(BmpRle, PositionsBeyondTheWidthAreCountedNotStored) {
  // Width 3 on rows of 8 positions: a run of 10 fills 3 pixels of row 0, skips
  // the padding positions and continues on row 1.
  Canvas canvas(3, 2, 4);
  VectorFeed feed;
  feed.data = {10, 5};
  EXPECT_EQ(BmpDecodeRle(BmpRleKind::Rle8, feed, canvas.Target(false, 8)), K_OK);
  // Of the 10 positions, 0 to 2 are stored, 3 to 7 are only counted, and the last 2 start row 1.
  // Byte 3 is stride padding and stays 0.
  EXPECT_EQ(canvas.pixels, (std::vector<uint8_t>{5, 5, 5, 0, 5, 5, 0, 0}));
}

TEST(BmpRle, Rle4AndRle24) {
  Canvas four(6, 1, 4);
  VectorFeed feed4;
  feed4.data = {3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1};  // run 1,2,1 then literal A,B,C
  EXPECT_EQ(BmpDecodeRle(BmpRleKind::Rle4, feed4, four.Target(false, 8)), K_OK);
  // The high nibble is the left pixel. The run of three ends halfway through byte 1, so literal A
  // fills its low nibble, giving 0x1A.
  EXPECT_EQ(four.pixels, (std::vector<uint8_t>{0x12, 0x1A, 0xBC, 0}));

  Canvas rgb(3, 1, 12);
  VectorFeed feed24;
  feed24.data = {2, 1, 2, 3, 0, 0};  // a run of two (B 1, G 2, R 3), then end of line
  EXPECT_EQ(BmpDecodeRle(BmpRleKind::Rle24, feed24, rgb.Target(false, 3)), K_OK);
  EXPECT_EQ(std::vector<uint8_t>(rgb.pixels.begin(), rgb.pixels.begin() + 9),
            (std::vector<uint8_t>{3, 2, 1, 3, 2, 1, 0, 0, 0}));

  Canvas lit(1, 1, 4);
  VectorFeed literal24;
  literal24.data = {0, 3, 10, 20, 30, 0, 0, 0, 0, 0, 0, 0xFF};  // 9 bytes of pixels + 1 pad
  // Only the first of the three literal pixels fits the width of 1; the other two use up positions
  // 1 and 2.
  EXPECT_EQ(BmpDecodeRle(BmpRleKind::Rle24, literal24, lit.Target(false, 4)), K_OK);
  EXPECT_EQ(std::vector<uint8_t>(lit.pixels.begin(), lit.pixels.begin() + 3), (std::vector<uint8_t>{30, 20, 10}));
}

TEST(BmpRle, FeedFailurePassesThrough) {
  Canvas canvas(4, 4, 4);
  VectorFeed feed;
  feed.data = {2, 1};
  // The one run decodes first; the next Fill finds no data and returns this code, which must come
  // back unchanged instead of counting as a normal end.
  feed.failAt = K_E_IO;
  EXPECT_EQ(BmpDecodeRle(BmpRleKind::Rle8, feed, canvas.Target(true, 4)), K_E_IO);
}

}  // namespace
