/*
 * Checks the per-pixel helpers for bytes, floats, masks and colours, and the reusable HSV planes.
 * Inputs are a few pixels wide, with values chosen on both sides of a clamp, a rounding step or a
 * threshold. Padded wraps some of them in wider storage, so an operation that ignores the row step
 * gives wrong values or damages the marker columns. The HSV test depends on its order: it sizes
 * the planes, computes into them and then releases them.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "OBGeometry.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// A w x h view whose rows are padded, as images with their own stride are; the
// padding is filled with a marker that no operation may read or touch.
struct Padded {
  cv::Mat storage;
  cv::Mat view;
  // The storage is three columns wider than the view, so the view's rows are not contiguous in
  // memory. The view shares that storage and must not be rebound where the padding is to be
  // checked.
  Padded(int w, int h, int type, double marker = 77) {
    storage.create(h, w + 3, type);
    storage.setTo(cv::Scalar::all(marker));
    view = storage(cv::Rect(0, 0, w, h));
  }
  // The marker must be the one given to the constructor. The difference is reshaped to one channel
  // because countNonZero does not accept several.
  bool PaddingIntact(double marker = 77) const {
    cv::Mat pad = storage(cv::Rect(view.cols, 0, 3, view.rows));
    cv::Mat diff;
    cv::absdiff(pad, cv::Scalar::all(marker), diff);
    return cv::countNonZero(diff.reshape(1)) == 0;
  }
};

TEST(PixelOps, ByteArithmetic) {
  Padded a(4, 2, CV_8UC1), b(4, 2, CV_8UC1), d(4, 2, CV_8UC1);
  const uint8_t av[8] = {10, 200, 0, 255, 5, 6, 7, 8}, bv[8] = {3, 250, 0, 0, 5, 7, 1, 8};
  for (int i = 0; i < 8; ++i) a.view.at<uint8_t>(i / 4, i % 4) = av[i], b.view.at<uint8_t>(i / 4, i % 4) = bv[i];
  // Differences below zero stop at 0 and do not wrap: 200 - 250 gives 0, not 206.
  SubtractClampToZero(a.view, b.view, d.view);
  const uint8_t want[8] = {7, 0, 0, 255, 0, 0, 6, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], d.view.at<uint8_t>(i / 4, i % 4)) << i;
  EXPECT_TRUE(d.PaddingIntact());

  Padded f(4, 1, CV_32FC1), avg(4, 1, CV_8UC1);
  // The float is cut towards zero before averaging, so 3.9 counts as 3 and -3.9 as -3. The result
  // is clamped: (200 + 400) >> 1 = 300 becomes 255. The value 1e30 is far beyond int and must
  // still come out as 255.
  const float fv[4] = {400.7f, 3.9f, -3.9f, 1e30f};
  const uint8_t abyte[4] = {200, 10, 10, 0};
  for (int i = 0; i < 4; ++i) f.view.at<float>(0, i) = fv[i], a.view.at<uint8_t>(0, i) = abyte[i];
  AverageByteAndFloat(a.view.row(0), f.view, avg.view);
  EXPECT_EQ(255, avg.view.at<uint8_t>(0, 0));
  EXPECT_EQ(6, avg.view.at<uint8_t>(0, 1));   // (10 + 3) >> 1
  EXPECT_EQ(3, avg.view.at<uint8_t>(0, 2));   // (10 - 3) >> 1
  EXPECT_EQ(255, avg.view.at<uint8_t>(0, 3));

  Padded fd(3, 1, CV_32FC1);
  const cv::Mat fa = (cv::Mat_<float>(1, 3) << 1.5f, 2.0f, -1.0f), fb = (cv::Mat_<float>(1, 3) << 0.5f, 2.0f, 1.0f);
  // Equal inputs give exactly 0, and -1 - 1 = -2 is raised to 0.
  SubtractFloatClampToZero(fa, fb, fd.view);
  EXPECT_EQ(1.0f, fd.view.at<float>(0, 0));
  EXPECT_EQ(0.0f, fd.view.at<float>(0, 1));
  EXPECT_EQ(0.0f, fd.view.at<float>(0, 2));
  EXPECT_TRUE(fd.PaddingIntact());
}

TEST(PixelOps, MaskRules) {
  Padded src(3, 1, CV_8UC1), mask(3, 1, CV_8UC1, 255);
  // The assignment rebinds the view to a new matrix and does not copy into the padded storage, so
  // only the mask keeps its padding in this test.
  src.view = (cv::Mat_<uint8_t>(1, 3) << 9, 10, 11);
  mask.view.setTo(255);
  // The limit itself survives: 9 clears its mask pixel, while 10 keeps it.
  ClearMaskWhereBelow(src.view, mask.view, 10);
  EXPECT_EQ(0, mask.view.at<uint8_t>(0, 0));
  EXPECT_EQ(255, mask.view.at<uint8_t>(0, 1));
  EXPECT_TRUE(mask.PaddingIntact(255));

  cv::Mat colour = (cv::Mat_<cv::Vec3b>(1, 3) << cv::Vec3b(1, 2, 9), cv::Vec3b(10, 0, 0), cv::Vec3b(0, 0, 0));
  mask.view.setTo(255);
  // The largest channel decides, not the sum: (1, 2, 9) adds up to 12 but its maximum of 9 is
  // below 10, so it is cleared.
  ClearMaskWhereMaxChannelBelow(colour, mask.view, 10);
  EXPECT_EQ(0, mask.view.at<uint8_t>(0, 0));
  EXPECT_EQ(255, mask.view.at<uint8_t>(0, 1));
  EXPECT_EQ(0, mask.view.at<uint8_t>(0, 2));

  cv::Mat img = (cv::Mat_<uint8_t>(1, 3) << 4, 5, 6);
  ZeroBelowThreshold(img, 5);
  EXPECT_EQ(0, img.at<uint8_t>(0, 0));
  EXPECT_EQ(5, img.at<uint8_t>(0, 1));

  cv::Mat a = (cv::Mat_<uint8_t>(1, 3) << 1, 1, 0), b = (cv::Mat_<uint8_t>(1, 3) << 1, 0, 1);
  // Only the first mask is checked for changes: it loses the pixels set in both and keeps those
  // set in it alone.
  ClearMaskOverlap(a, b);
  EXPECT_EQ(0, a.at<uint8_t>(0, 0));
  EXPECT_EQ(1, a.at<uint8_t>(0, 1));
  EXPECT_EQ(0, a.at<uint8_t>(0, 2));

  cv::Mat f = (cv::Mat_<float>(1, 4) << 0.5f, 0.6f, 0.6f, 0.1f);
  cv::Mat m = (cv::Mat_<uint8_t>(1, 4) << 255, 255, 0, 255);
  cv::Mat dst(1, 4, CV_8UC1, cv::Scalar(9));
  // A pixel moves when its value is above the threshold and its mask is set: 0.6 with 255 is
  // marked in dst and cleared in m, while 0.6 with mask 0 is not marked. The initial 9 in dst
  // shows that unmarked pixels are written as 0.
  MoveMaskAboveThreshold(f, m, dst, 0.5f);
  EXPECT_EQ(255, dst.at<uint8_t>(0, 1));
  EXPECT_EQ(0, dst.at<uint8_t>(0, 0)) << "exactly the threshold stays unmarked";
  EXPECT_EQ(0, dst.at<uint8_t>(0, 2));
  EXPECT_EQ(0, dst.at<uint8_t>(0, 3));
  EXPECT_EQ(255, m.at<uint8_t>(0, 0));
  EXPECT_EQ(0, m.at<uint8_t>(0, 1));
}

TEST(PixelOps, MagnitudeChromaticityAndColourDifferences) {
  cv::Mat gx = (cv::Mat_<float>(1, 3) << 3, 300, 1.9f), gy = (cv::Mat_<float>(1, 3) << 4, 0, 0);
  cv::Mat mag(1, 3, CV_8UC1);
  // The length is the root of the squared sum, so 3 and 4 give 5. It is cut down, not rounded, so
  // 1.9 gives 1, and 300 stops at 255.
  MagnitudeToByte(gx, gy, mag);
  EXPECT_EQ(5, mag.at<uint8_t>(0, 0));
  EXPECT_EQ(255, mag.at<uint8_t>(0, 1));
  EXPECT_EQ(1, mag.at<uint8_t>(0, 2));

  Padded src(2, 1, CV_8UC3), dst(2, 1, CV_8UC3);
  src.view.at<cv::Vec3b>(0, 0) = cv::Vec3b(30, 60, 90);
  src.view.at<cv::Vec3b>(0, 1) = cv::Vec3b(0, 0, 0);
  // Each channel becomes its share of the pixel's sum, scaled to 255 and cut down: 30 * 255 / 180
  // = 42.5 gives 42. Black has a sum of 0 and must yield 0, with no division by it.
  ComputeChromaticity(src.view, dst.view);
  EXPECT_EQ(cv::Vec3b(42, 85, 127), dst.view.at<cv::Vec3b>(0, 0));
  EXPECT_EQ(cv::Vec3b(0, 0, 0), dst.view.at<cv::Vec3b>(0, 1));
  EXPECT_TRUE(dst.PaddingIntact());

  cv::Mat a = (cv::Mat_<cv::Vec3b>(1, 3) << cv::Vec3b(10, 20, 30), cv::Vec3b(0, 0, 0), cv::Vec3b(100, 100, 100));
  cv::Mat b = (cv::Mat_<cv::Vec3b>(1, 3) << cv::Vec3b(20, 20, 20), cv::Vec3b(5, 5, 5), cv::Vec3b(90, 100, 130));
  // The differences are summed over channels and pixels: 10 + 0 + 10, then 5 + 5 + 5, then 10 + 0
  // + 30.
  EXPECT_EQ(20u + 15u + 40u, SumAbsoluteDifference(a, b));

  float m2 = 1, m1 = 1, m0 = 1;
  // Only 255 selects a pixel, so 254 and 1 leave nothing to average. The means must then be 0,
  // replacing the initial ones, with no division by a zero count.
  cv::Mat none = (cv::Mat_<uint8_t>(1, 3) << 254, 1, 0);
  MeanColorDifferenceInMask(a, b, none, &m2, &m1, &m0);
  EXPECT_EQ(0.0f, m0);
  EXPECT_EQ(0.0f, m1);
  EXPECT_EQ(0.0f, m2);
  cv::Mat two = (cv::Mat_<uint8_t>(1, 3) << 255, 254, 255);
  // Pixels 0 and 2 are selected. The differences are signed, first image minus second, so opposite
  // ones can cancel to 0.
  MeanColorDifferenceInMask(a, b, two, &m2, &m1, &m0);
  EXPECT_EQ(0.0f, m0);     // (-10 + 10) / 2
  EXPECT_EQ(0.0f, m1);     // (0 + 0) / 2
  EXPECT_EQ(-10.0f, m2);   // (10 - 30) / 2, the third channel goes to the fourth argument
}

TEST(PixelOps, MedianRemovesIsolatedSpecks) {
  cv::Mat img(5, 5, CV_8UC1, cv::Scalar(50));
  img.at<uint8_t>(2, 2) = 255;
  img.at<uint8_t>(0, 0) = 0;
  // The filter works in place and must also handle the corner, where the 3 x 3 window reaches past
  // the image.
  MedianSmooth3x3(img);
  EXPECT_EQ(0, cv::countNonZero(img != 50));
}

TEST(HsvPlanes, ReusedForTheSameSizeAndFilledFromBgr) {
  HsvPlanes planes;
  ASSERT_TRUE(planes.Init(4, 3));
  const uchar* hue = planes.Hue.data;
  const uchar* hsv = planes.Hsv8u.data;
  // A second Init with the same size must keep the buffers, so they can be reused from frame to
  // frame without new allocations.
  ASSERT_TRUE(planes.Init(4, 3));
  EXPECT_EQ(hue, planes.Hue.data);
  EXPECT_EQ(hsv, planes.Hsv8u.data);
  // Planes[0] is another header on the Hue data, so a value written through one is seen through
  // the other.
  EXPECT_EQ(planes.Hue.data, planes.Planes[0].data);
  ASSERT_TRUE(planes.Init(6, 2));
  EXPECT_EQ(6, planes.Value.cols);
  EXPECT_EQ(2, planes.Hsv32f.rows);
  EXPECT_EQ(CV_32FC3, planes.Hsv32f.type());
  // The sharing must be set up again after a change of size, or Planes would still refer to the
  // old buffers.
  EXPECT_EQ(planes.Saturation.data, planes.Planes[1].data);

  cv::Mat frame(2, 6, CV_8UC3, cv::Scalar(255, 0, 0));  // pure blue, in B, G, R order
  frame.at<cv::Vec3b>(1, 5) = cv::Vec3b(0, 0, 128);      // dark red
  ASSERT_TRUE(planes.Compute(frame));
  // Hue keeps OpenCV's 8-bit scale of half degrees even though it is stored as float: blue at 240
  // degrees gives 120. Saturation and value run from 0 to 255.
  EXPECT_EQ(120.0f, planes.Hue.at<float>(0, 0));
  EXPECT_EQ(255.0f, planes.Saturation.at<float>(0, 0));
  EXPECT_EQ(255.0f, planes.Value.at<float>(0, 0));
  EXPECT_EQ(0.0f, planes.Hue.at<float>(1, 5));
  // Value is the largest channel, so a red of 128 gives 128 while its hue stays 0.
  EXPECT_EQ(128.0f, planes.Value.at<float>(1, 5));
  EXPECT_EQ(128.0f, planes.Planes[2].at<float>(1, 5));

  planes.Release();
  EXPECT_TRUE(planes.Hue.empty());
  EXPECT_TRUE(planes.Hsv8u.empty());
}

}  // namespace
