/*
 * Checks how a toolkit image is exposed as an IplImage header or a cv::Mat, and how media objects
 * wrap images they do not own. Images are made by the fixture helpers, and refusals are collected
 * by Catch and compared by code, message and parameter. Both kinds of view point into the image's
 * own pixel memory, so an image has to stay alive while a view of it is in use. The tests share no
 * state and can run in any order.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// The expected widthStep is the row's bytes rounded up to a multiple of four: 5 RGB pixels take 15
// bytes and give 16, 3 pixels of 48 bits take 18 and give 20, and 40 one-bit pixels take 5 and
// give 8.
TEST(ImageView, DepthChannelsAndRowRules) {
  struct Case {
    KPixelFormat format;
    uint32_t width;
    uint32_t depth;  // 0: refused
    int channels;
    int widthStep;
  } cases[] = {
      {kpfGrayscale, 6, kIplDepth8U, 1, 8},
      {kpfRgb, 5, kIplDepth8U, 3, 16},
      {kpfRgba, 3, kIplDepth8U, 4, 12},
      {kpfRgb48, 3, kIplDepth16U, 3, 20},
      {kpfMonochrome, 40, kIplDepth1U, 1, 8},
      {kpfIndexed8, 7, kIplDepth8U, 1, 8},
      {0x00411001u, 3, kIplDepth16S, 1, 8},   // 16-bit signed gray
      {0x00511001u, 3, kIplDepth32S, 1, 12},  // 32-bit signed gray
      {0x00521001u, 3, kIplDepth32F, 1, 12},  // float gray
      {0x00621001u, 3, kIplDepth64F, 1, 24},  // double gray
      {0x00601001u, 3, 0, 0, 0},              // 64-bit unsigned: no header depth
      {kpfPlanarRgb, 4, 0, 0, 0},             // three planes cannot be one header
  };
  for (const Case& c : cases) {
    HKImage h = nullptr;
    if (KImageCreate(c.format, c.width, 2, 0, 0, 0, &h) < 0) {
      ADD_FAILURE() << "cannot create format " << std::hex << c.format;
      // A format that cannot be created is reported and skipped, so the remaining rows still run.
      continue;
    }
    TestImage image(Kestrel::Images::KImage::FromHandle(h, true));
    IplImage header;
    // The 0xCD pattern makes a write to the header visible, so a refused format can be shown to
    // leave all its bytes alone.
    std::memset(&header, 0xCD, sizeof header);
    Thrown t = Catch([&] { KImageToIplImage(image.get(), &header); });
    if (c.depth == 0) {
      EXPECT_EQ(K_E_ARGUMENT, t.code) << std::hex << c.format;
      EXPECT_EQ(L"Not supported image format", t.message);
      EXPECT_EQ(L"", t.param);
      IplImage untouched;
      std::memset(&untouched, 0xCD, sizeof untouched);
      EXPECT_EQ(0, std::memcmp(&untouched, &header, sizeof header)) << "header left untouched";
      continue;
    }
    // ASSERT stops the test here, because the header fields mean nothing after an exception.
    ASSERT_FALSE(t.any) << std::hex << c.format;
    EXPECT_EQ(c.depth, header.depth) << std::hex << c.format;
    EXPECT_EQ(c.channels, header.nChannels);
    EXPECT_EQ(c.widthStep, header.widthStep);
    // The images are two rows high, so imageSize is twice the row step, padding included.
    EXPECT_EQ(c.widthStep * 2, header.imageSize);
    EXPECT_EQ(static_cast<int>(c.width), header.width);
    EXPECT_EQ(2, header.height);
    EXPECT_EQ(0, header.origin);
    EXPECT_EQ(0, header.dataOrder);
    EXPECT_EQ(nullptr, header.imageDataOrigin);
    // The header borrows the first plane directly; no pixels are copied.
    EXPECT_EQ(reinterpret_cast<const ::KImage*>(image->GetHandle())->Planes[0], header.imageData);
  }
}

TEST(ImageView, StrideMustBeTheHeadersRowLength) {
  // Six pixels in a stride of 6 leave no padding, while the header works out a row of 8 bytes.
  // That mismatch is refused, since stepping by 8 would read the wrong rows.
  TestImage tight = MakeGray(6, 3, 0, 6);
  IplImage header;
  Thrown t = Catch([&] { KImageToIplImage(tight.get(), &header); });
  EXPECT_EQ(K_E_ARGUMENT, t.code);
  EXPECT_EQ(L"Not supported image format", t.message);
  // Unlike a format refusal, this one comes after the header fields are filled in, so only the
  // pixel pointer tells that it is unusable.
  EXPECT_EQ(nullptr, header.imageData) << "initialised, but without pixels";
  EXPECT_EQ(8, header.widthStep);

  // The matrix view takes the image's own stride, so it can see this image.
  const cv::Mat m = View(tight);
  EXPECT_EQ(6u, m.step[0]);
  EXPECT_EQ(cv::Size(6, 3), m.size());
  // One-bit pixels have no cv::Mat element type, so the matrix view refuses a format that the
  // IplImage header accepts.
  TestImage mono = MakeImage(kpfMonochrome, 16, 2);
  EXPECT_EQ(L"Not supported image format", Catch([&] { MatView(mono.get()); }).message);
}

TEST(ImageView, WritesThroughTheViewsChangeTheImage) {
  TestImage gray = MakeGray(6, 4, 0);
  IplImage header;
  KImageToIplImage(gray.get(), &header);
  // The matrix is addressed as (row, column) but the pixel getter takes x before y, so (2, 5) here
  // is 5, 2 below.
  MatView(header).at<uint8_t>(2, 5) = 255;
  uint8_t v = 0;
  ASSERT_EQ(0, KGrayscaleImageGetPixel(gray->GetHandle(), 5, 2, &v));
  EXPECT_EQ(255, v);

  // Five RGB pixels need 15 bytes, so a stride of 17 leaves two bytes of padding that the view
  // must step over.
  TestImage rgb = MakeImage(kpfRgb, 5, 3, 17);  // an odd stride is still addressable
  cv::Mat m = View(rgb);
  ASSERT_EQ(CV_8UC3, m.type());
  m.at<cv::Vec3b>(1, 4) = cv::Vec3b(10, 20, 30);
  KRgb px{};
  ASSERT_EQ(0, KRgbImageGetPixel(rgb->GetHandle(), 4, 1, &px));
  // No channel is reordered: the view holds the image's own byte order.
  EXPECT_EQ(10, px.Red);
  EXPECT_EQ(20, px.Green);
  EXPECT_EQ(30, px.Blue);
}

TEST(ImageMedia, TypeIdsVersionsAndBorrowedImages) {
  TestImage picture = MakeGray(4, 4, 9);
  TestImage mask = MakeGray(4, 4, 255);
  {
    ImageMediaWithMask withMask(picture.get(), mask.get());
    ImageMedia plain(picture.get());
    // Calls go through the base interface, so the ids checked are those of the overrides.
    const IMedia* media[] = {&plain, &withMask};
    uint32_t id = 99, version = 99;
    media[0]->GetTypeId(&id);
    EXPECT_EQ(ImageMedia::StaticTypeId(), id);
    EXPECT_EQ(1u, id);
    media[1]->GetTypeId(&id);
    EXPECT_EQ(ImageMediaWithMask::StaticTypeId(), id);
    EXPECT_EQ(2u, id);
    for (const IMedia* m : media) {
      // Reset to 99 so that a version left over from the previous object cannot pass.
      version = 99;
      m->GetVersion(&version);
      EXPECT_EQ(0u, version);
      Thrown t = Catch([&] { m->GetTypeId(nullptr); });
      EXPECT_EQ(K_E_ARGUMENT_NULL, t.code);
      EXPECT_EQ(L"pTypeId is NULL", t.message);
      EXPECT_EQ(L"pTypeId", t.param);
      EXPECT_EQ(L"pVersion", Catch([&] { m->GetVersion(nullptr); }).param);
    }
    GetZeroTypeId(&id);
    EXPECT_EQ(0u, id);
    EXPECT_EQ(L"pTypeId", Catch([] { GetZeroTypeId(nullptr); }).param);

    IplImage p, k;
    withMask.GetIplImage(&p);
    withMask.GetMaskIplImage(&k);
    EXPECT_EQ(9, p.imageData[0]);
    // Index 15 is the last pixel, as four-pixel rows need no padding.
    EXPECT_EQ(255, k.imageData[15]);
  }
  // The media borrowed the images: they are intact after it is gone.
  uint8_t v = 0;
  EXPECT_EQ(0, KGrayscaleImageGetPixel(mask->GetHandle(), 3, 3, &v));
  EXPECT_EQ(255, v);
}

}  // namespace
