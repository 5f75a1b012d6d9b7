// Frames of every width reach the views with their own pixels: rows of toolkit images
// may be padded, a wx picture's rows never are.
#include <gtest/gtest.h>

#include <memory>

#include "ConvertToWxImage.h"
#include "KImage.h"

using Kestrel::Images::wxKImage;

namespace {

// EXPECT_GE rather than ASSERT_GE, because gtest's fatal assertions return void and cannot stand
// in a function that returns a value. The caller owns the wrapper.
std::unique_ptr<wxKImage> MakeImage(KPixelFormat format, uint32_t width, uint32_t height) {
  HKObject hImage = nullptr;
  EXPECT_GE(KImageCreate(format, width, height, 0, 0.0f, 0.0f, &hImage), 0);
  return std::unique_ptr<wxKImage>(wxKImage::FromNewHandle(hImage));
}

// A pattern that wraps at 256: Value(32, 1, 0) is 935, stored as 167. Neighbouring pixels differ
// by 29, rows by 7 and channels by 83, so a skewed row or swapped channels show up as wrong
// values.
uint8_t Value(uint32_t x, uint32_t y, int channel) { return static_cast<uint8_t>(x * 29 + y * 7 + channel * 83); }

TEST(ConvertToWxImage, GrayAndRgbFramesOfOddWidthsKeepTheirPixels) {
  struct Case {
    KPixelFormat format;
    int channels;
    uint32_t width, height;
  };
  // The rows hold 5, 33, 21 and 3 bytes of pixels, none a multiple of four, so an image that
  // aligns its rows to four bytes has padding in each case.
  for (const Case& c : {Case{kpfGrayscale, 1, 5, 3}, Case{kpfGrayscale, 1, 33, 2}, Case{kpfRgb, 3, 7, 4},
                        Case{kpfRgb, 3, 1, 3}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channel(s), " << c.width << " x " << c.height);
    std::unique_ptr<wxKImage> image = MakeImage(c.format, c.width, c.height);
    uint32_t stride = 0;
    ASSERT_GE(KImageGetStride(image->GetHandle(), &stride), 0);
    // Rows are stepped by the stride the image reports, not by width times channels, so the
    // pattern lands on the pixels and not in the padding.
    auto* pixels = static_cast<uint8_t*>(image->GetPixels());
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        for (int ch = 0; ch < c.channels; ++ch) pixels[y * stride + x * c.channels + ch] = Value(x, y, ch);

    wxImage picture = ConvertToWxImage(image.get());
    ASSERT_TRUE(picture.IsOk());
    ASSERT_EQ(picture.GetWidth(), static_cast<int>(c.width));
    ASSERT_EQ(picture.GetHeight(), static_cast<int>(c.height));
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        uint8_t red = Value(x, y, 0);
        // A gray frame has one value per pixel, expected in all three channels of the picture.
        uint8_t green = c.channels == 3 ? Value(x, y, 1) : red;
        uint8_t blue = c.channels == 3 ? Value(x, y, 2) : red;
        ASSERT_EQ(picture.GetRed(x, y), red) << x << "," << y;
        ASSERT_EQ(picture.GetGreen(x, y), green) << x << "," << y;
        ASSERT_EQ(picture.GetBlue(x, y), blue) << x << "," << y;
      }
    // A copy: the wx picture outlives the toolkit image.
    image.reset();
    EXPECT_EQ(picture.GetRed(0, 0), Value(0, 0, 0));
  }
}

}  // namespace
