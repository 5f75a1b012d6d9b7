/*
 * Checks connected-component labelling, brightness statistics and the analysis that marks weak or
 * holder-like regions. Labelling is compared with OpenCV's on random masks, then traced on a small
 * drawn one. The analysis tests paint regions into a Scene and make one Analyse call, which
 * rewrites the foreground and background masks in place. The marks are read back from the
 * foreground: 255 for a region that stays, 100 for a weak one, 180 for a holder-like one.
 */
#include <map>
#include <numeric>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "OBRegions.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

TEST(Regions, LabelsMatchFourConnectedComponentsInRasterOrder) {
  cv::RNG rng(7);
  for (int round = 0; round < 20; ++round) {
    cv::Mat src(37, 53, CV_8UC1);
    // The upper bound is exclusive, so pixels become 0 or 1, and 0 or 255 after the scaling.
    rng.fill(src, cv::RNG::UNIFORM, 0, 2);
    src *= 255;
    cv::Mat ours, theirs;
    int32_t n = 0;
    LabelComponents(src, ours, &n);
    // OpenCV counts the background as a label of its own, hence the minus one.
    const int expected = cv::connectedComponents(src, theirs, 4, CV_32S) - 1;
    ASSERT_EQ(expected, n);
    // Same partition: the two labelings map one to one.
    std::map<int, int> forward, backward;
    int nextFirst = 1;
    for (int y = 0; y < src.rows; ++y)
      for (int x = 0; x < src.cols; ++x) {
        const int a = ours.at<int32_t>(y, x), b = theirs.at<int32_t>(y, x);
        ASSERT_EQ(a == 0, b == 0);
        if (!a) continue;
        if (!forward.count(a)) {
          ASSERT_EQ(nextFirst++, a) << "numbered in the raster order of the first pixel";
          forward[a] = b;
        }
        ASSERT_EQ(forward[a], b);
        // The forward map catches two components merged under one label. A component split into
        // two labels would pass it, both leading to the same b, and is caught by the backward map.
        if (!backward.count(b)) backward[b] = a;
        ASSERT_EQ(backward[b], a);
      }
  }

  // The U's arms are separate runs in row 0, so their labels must be joined and the numbering
  // closed up: otherwise pixel (1, 1) would get 4 and not 3.
  cv::Mat shapes = (cv::Mat_<uint8_t>(4, 6) << 1, 0, 0, 1, 0, 1,   //
                                              0, 1, 0, 1, 0, 1,   // diagonal neighbours stay apart
                                              0, 0, 0, 1, 1, 1,   // the U's arms meet here
                                              0, 0, 0, 0, 0, 0);
  cv::Mat labels;
  int32_t n = 0;
  LabelComponents(shapes, labels, &n);
  EXPECT_EQ(3, n);
  EXPECT_EQ(1, labels.at<int32_t>(0, 0));
  EXPECT_EQ(2, labels.at<int32_t>(0, 3));
  EXPECT_EQ(2, labels.at<int32_t>(0, 5));
  EXPECT_EQ(3, labels.at<int32_t>(1, 1));
}

TEST(Regions, BrightnessWeightsAndPercentiles) {
  RegionAnalyser r;
  r.Init(8, 8);
  EXPECT_EQ(0.0, r.BrightnessWeights[0]);
  EXPECT_NEAR(1.0, std::accumulate(r.BrightnessWeights, r.BrightnessWeights + 256, 0.0), 1e-12);
  EXPECT_EQ(130, std::max_element(r.BrightnessWeights, r.BrightnessWeights + 256) - r.BrightnessWeights);

  HsvPlanes planes;
  planes.Init(10, 10);
  planes.Hsv8u.setTo(cv::Scalar(0, 0, 77));
  int32_t low = -1, high = -1;
  BrightnessPercentiles(planes, &low, &high, 0.05f);
  EXPECT_EQ(77, low);
  EXPECT_EQ(77, high);
  for (int i = 0; i < 100; ++i) planes.Hsv8u.at<cv::Vec3b>(i / 10, i % 10)[2] = static_cast<uint8_t>(i);
  // The values 0 to 99 occur once each and 5 percent of 100 pixels is 5, so the fifth lowest is 4
  // and the fifth highest 95.
  BrightnessPercentiles(planes, &low, &high, 0.05f);  // k = 5
  EXPECT_EQ(4, low);
  EXPECT_EQ(95, high);
}

struct Scene {
  cv::Mat frame{40, 60, CV_8UC3, cv::Scalar(100, 100, 100)};
  cv::Mat background{40, 60, CV_8UC3, cv::Scalar(100, 100, 100)};
  cv::Mat foreground{40, 60, CV_8UC1, cv::Scalar(0)};
  cv::Mat holder{40, 60, CV_8UC1, cv::Scalar(0)};
  cv::Mat backgroundMask{40, 60, CV_8UC1, cv::Scalar(255)};
  HsvPlanes planes;
  // Init takes the width before the height, while the cv::Mat fields take rows first.
  Scene() { planes.Init(60, 40); }
  // Spreads the brightness from 20 to 220 so that the distance limit is 56.
  void SetBrightnessSpread() {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x)
        planes.Hsv8u.at<cv::Vec3b>(y, x)[2] = static_cast<uint8_t>(x < 30 ? 20 : 220);
  }
};

TEST(Regions, WeakRegionsAreMarked) {
  Scene s;
  s.SetBrightnessSpread();
  // Region A: 29 pixels, far from the background. Region B: 30 pixels, distance 55.
  // Region C: 30 pixels, distance 56.
  s.foreground(cv::Rect(2, 2, 29, 1)).setTo(255);
  // At 150 per channel from the background, region A can be weak only by its size: 29 pixels
  // against the minimum of 30 passed to Analyse.
  s.frame(cv::Rect(2, 2, 29, 1)).setTo(cv::Scalar(250, 250, 250));
  s.foreground(cv::Rect(2, 10, 30, 1)).setTo(255);
  s.frame(cv::Rect(2, 10, 30, 1)).setTo(cv::Scalar(155, 100, 100));
  s.foreground(cv::Rect(2, 20, 30, 1)).setTo(255);
  s.frame(cv::Rect(2, 20, 30, 1)).setTo(cv::Scalar(156, 100, 100));
  RegionAnalyser r;
  r.Init(60, 40);
  r.Analyse(s.frame, s.planes, s.foreground, s.holder, s.backgroundMask, s.background, 30, 0.0);
  EXPECT_EQ(20, r.LowBrightness);
  EXPECT_EQ(220, r.HighBrightness);
  EXPECT_EQ(3, r.RecordCount);
  EXPECT_EQ(100, s.foreground.at<uint8_t>(2, 5)) << "29 pixels";
  EXPECT_EQ(100, s.foreground.at<uint8_t>(10, 5)) << "distance 55 below 56";
  EXPECT_EQ(255, s.foreground.at<uint8_t>(20, 5)) << "distance 56";
  EXPECT_EQ(0, cv::countNonZero(s.foreground == 180)) << "a chroma limit of 0 marks no holder";
  // The background mask was eroded three times from the picture's edge-less all-255 state.
  EXPECT_EQ(40 * 60, cv::countNonZero(s.backgroundMask));

  // A region coloured like the holder is holder-like under a positive limit.
  Scene h;
  h.foreground(cv::Rect(5, 5, 10, 10)).setTo(255);
  // Divided by its sum, (40, 80, 160) gives 1/7, 2/7, 4/7, the same as (20, 40, 80).
  h.frame(cv::Rect(5, 5, 10, 10)).setTo(cv::Scalar(40, 80, 160));
  h.holder(cv::Rect(40, 5, 10, 10)).setTo(255);
  h.frame(cv::Rect(40, 5, 10, 10)).setTo(cv::Scalar(20, 40, 80));  // same chromaticity, darker
  h.backgroundMask.setTo(0);
  // Each erosion takes one pixel off each side, so three of them leave 10 - 2 * 3 = 4 pixels a
  // side.
  h.backgroundMask(cv::Rect(20, 20, 10, 10)).setTo(255);
  RegionAnalyser q;
  q.Init(60, 40);
  q.Analyse(h.frame, h.planes, h.foreground, h.holder, h.backgroundMask, h.background, 30, 0.01);
  EXPECT_EQ(180, h.foreground.at<uint8_t>(8, 8));
  EXPECT_EQ(4 * 4, cv::countNonZero(h.backgroundMask)) << "eroded three times";
}

TEST(Regions, EmptyForegroundChangesNoMaskPixel) {
  Scene s;
  s.backgroundMask.setTo(0);
  s.backgroundMask(cv::Rect(10, 10, 9, 9)).setTo(255);
  RegionAnalyser r;
  r.Init(60, 40);
  // The background mask is eroded even when there is no region, here from 9 to 3 pixels a side.
  r.Analyse(s.frame, s.planes, s.foreground, s.holder, s.backgroundMask, s.background, 30, 0.0);
  EXPECT_EQ(0, r.RecordCount);
  EXPECT_EQ(0, cv::countNonZero(s.foreground));
  EXPECT_EQ(3 * 3, cv::countNonZero(s.backgroundMask));
}

TEST(Regions, HelpersWithoutCaller) {
  cv::Mat a = (cv::Mat_<uint8_t>(1, 4) << 0, 180, 255, 0);
  cv::Mat b = (cv::Mat_<uint8_t>(1, 4) << 255, 0, 180, 0);
  cv::Mat c(1, 4, CV_8UC1, cv::Scalar(7));
  // Read the results by column: c becomes 255 where both masks are 0 and 0 elsewhere, so its
  // initial 7 must not survive.
  MergeMarkers(a, b, c);
  EXPECT_EQ(cv::Vec4b(255, 180, 255, 0), cv::Vec4b(a.at<uint8_t>(0), a.at<uint8_t>(1), a.at<uint8_t>(2), a.at<uint8_t>(3)));
  EXPECT_EQ(cv::Vec4b(180, 255, 255, 0), cv::Vec4b(b.at<uint8_t>(0), b.at<uint8_t>(1), b.at<uint8_t>(2), b.at<uint8_t>(3)));
  EXPECT_EQ(cv::Vec4b(0, 0, 0, 255), cv::Vec4b(c.at<uint8_t>(0), c.at<uint8_t>(1), c.at<uint8_t>(2), c.at<uint8_t>(3)));

  cv::Mat src = (cv::Mat_<uint8_t>(1, 7) << 1, 1, 1, 0, 1, 0, 1);
  cv::Mat labels;
  int32_t n = 0;
  LabelComponents(src, labels, &n);
  std::vector<RegionRecord> records(3);
  EXPECT_EQ(3, CountRegionPixels(labels, records.data(), n));
  cv::Mat mask = src * 255;
  // The runs hold 3, 1 and 1 pixels. The limit of 1 is inclusive: both single pixels go and the
  // run of 3 stays.
  EXPECT_EQ(2, ClearSmallRegions(labels, mask, records.data(), n, 1));
  EXPECT_EQ(3, cv::countNonZero(mask));
  EXPECT_EQ(0, CountRegionPixels(labels, records.data(), 0));
}

}  // namespace
