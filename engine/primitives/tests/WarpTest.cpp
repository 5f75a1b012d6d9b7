/*
 * Checks that warping a picture and transforming an outline with the same numbers end up in the
 * same place. The first test pins the gray conversion and the sampling on a picture of one colour,
 * where each expected pixel can be worked out by hand. The second turns and shrinks a real picture
 * together with its outline, finds the outline afresh in the result, and compares the two as masks
 * with a small tolerance.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ImageFixtures.h"
#include "OBGeometry.h"
#include "OBMasks.h"
#include "TestData.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Warp, GrayCopySampledBilinearlyWithZeroOutside) {
  TestImage rgb = MakeImage(kpfRgb, 8, 6);
  View(rgb).setTo(cv::Scalar(100, 150, 50));
  HKImage grayHandle = nullptr;
  // The library's own conversion supplies the reference level, so no luma weights are repeated
  // here.
  ASSERT_EQ(0, KImageCreateFromImage(kpfGrayscale, 0, rgb->GetHandle(), &grayHandle));
  TestImage gray(Kestrel::Images::KImage::FromHandle(grayHandle, true));
  const uint8_t level = View(gray).at<uint8_t>(0, 0);

  cv::Mat identity;
  // The arguments are angle, centre x and y, scale, then shift x and y; angle 0 and scale 1 leave
  // each pixel in place.
  BuildAffineMatrix(identity, 0, 0, 0, 1, 0, 0);
  std::unique_ptr<Kestrel::Images::KImage> same(WarpImageAffine(rgb.get(), identity));
  EXPECT_EQ(kpfGrayscale, reinterpret_cast<const ::KImage*>(same->GetHandle())->PixelFormat);
  EXPECT_EQ(0, cv::countNonZero(View(same) != View(gray)));

  cv::Mat shift;
  BuildAffineMatrix(shift, 0, 0, 0, 1, 2, 0.5f);
  std::unique_ptr<Kestrel::Images::KImage> moved(WarpImageAffine(rgb.get(), shift));
  const cv::Mat w = View(moved);
  EXPECT_EQ(cv::Size(8, 6), w.size());
  // Pixels are addressed as (row, column). Column 1 samples column -1, which is outside and gives
  // 0. Row 3, column 5 samples halfway between two equal rows and keeps the level. Row 0 samples
  // row -0.5, half of it outside, which halves the level.
  EXPECT_EQ(0, w.at<uint8_t>(3, 1));
  EXPECT_EQ(level, w.at<uint8_t>(3, 5));
  EXPECT_NEAR(level / 2.0, w.at<uint8_t>(0, 5), 1.0) << "half a row in from outside";
}

// Reads a gray picture through ImageMagick's PGM output.
TestImage ReadGray(const std::string& path) {
  const std::string pgm = KTest::TempDir() + "/picture.pgm";
  const std::string command = "convert '" + path + "' -depth 8 pgm:'" + pgm + "'";
  if (std::system(command.c_str()) != 0) return nullptr;
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  in.get();
  // Only a binary PGM with maximum 255 holds one byte per pixel, as the raw row reads below
  // assume.
  if (magic != "P5" || width <= 0 || height <= 0 || maxValue != 255) return nullptr;
  TestImage image = MakeGray(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  cv::Mat view = View(image);
  for (int y = 0; y < height; ++y) in.read(reinterpret_cast<char*>(view.ptr(y)), width);
  return in ? std::move(image) : nullptr;
}

// The outline of everything brighter than the dark surround.
std::unique_ptr<OBShape> OutlineOfBrightPart(const cv::Mat& picture) {
  TestImage bright = MakeGray(static_cast<uint32_t>(picture.cols), static_cast<uint32_t>(picture.rows));
  cv::Mat b = View(bright);
  // The result has the size and type of b, so OpenCV writes into the memory of the image handed to
  // the hull function.
  cv::threshold(picture, b, 100, 255, cv::THRESH_BINARY);
  auto shape = std::make_unique<OBShape>();
  int32_t status = 0;
  ConvexHullOfMask(bright.get(), shape.get(), &status);
  EXPECT_EQ(1, status);
  return shape;
}

TEST(Warp, OutlineOfTheBoxFollowsTheWarpedBox) {
  KTEST_REQUIRE_DATA(path, "box.png");
  TestImage box = ReadGray(path);
  ASSERT_TRUE(box) << "convert could not read " << path;
  const cv::Mat b = View(box);

  // Room around the box so that the turned box stays inside the picture.
  TestImage canvas = MakeGray(static_cast<uint32_t>(b.cols + 100), static_cast<uint32_t>(b.rows + 120), 0);
  // The added 100 and 120 are twice these offsets, which centres the box. The fill of 0 stays
  // below the threshold of 100 and so out of the outline.
  b.copyTo(View(canvas)(cv::Rect(50, 60, b.cols, b.rows)));
  std::unique_ptr<OBShape> outline = OutlineOfBrightPart(View(canvas));
  ASSERT_TRUE(outline->IsValid());

  const double a = kPi / 6, s = 0.7, cx = 50 + b.cols / 2.0, cy = 60 + b.rows / 2.0;
  cv::Mat m;
  BuildAffineMatrix(m, float(a), float(cx), float(cy), float(s), 0, 0);
  std::unique_ptr<Kestrel::Images::KImage> warped(WarpImageAffine(canvas.get(), m));
  // Changes the outline in place, with the same angle, centre and scale as the matrix above.
  AffineTransformShape(a, cx, cy, s, 0, 0, outline.get());
  std::unique_ptr<Kestrel::Images::KImage> mask(CreateMaskFromShape(warped.get(), outline.get()));

  std::unique_ptr<OBShape> truthOutline = OutlineOfBrightPart(View(warped));
  std::unique_ptr<Kestrel::Images::KImage> truth(CreateMaskFromShape(warped.get(), truthOutline.get()));

  // The kernel reaches 2 pixels from its centre, so inner is the mask shrunk by 2 and outer the
  // mask grown by 2.
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
  cv::Mat inner, outer;
  cv::erode(View(mask), inner, kernel);
  cv::dilate(View(mask), outer, kernel);
  EXPECT_EQ(0, cv::countNonZero(inner & ~View(truth))) << "mask reaches beyond the box by more than 2 pixels";
  EXPECT_EQ(0, cv::countNonZero(View(truth) & ~outer)) << "box reaches beyond the mask by more than 2 pixels";
  const double areaRatio = double(cv::countNonZero(View(mask))) / double(b.cols * b.rows);
  // Scaling by 0.7 leaves 0.49 of the area. The divisor is the whole source picture, so the box
  // has to fill nearly all of it.
  EXPECT_NEAR(s * s, areaRatio, 0.03);
}

}  // namespace
