/*
 * Exercises a per-pixel background model whose state is a three-channel float picture,
 * Accumulator, and a 256-bin histogram. Init sizes and zeroes the picture, Reset loads a frame or
 * clears it, and Update and Shift change it. The difference methods compare a frame with the
 * model, refill the histogram and derive an Otsu threshold from it. Labelling, composing and
 * shadow detection then work on such byte images. The wide-row test recomputes the differences
 * with a plain scalar definition kept in the test itself.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "OBBackground.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

TEST(Background, InitResetUpdateAndPicture) {
  StaticBackGround bg;
  bg.Reset(nullptr);  // before Init: nothing to reset, and no crash
  bg.Init(640, 480);
  // The non-zero fill makes the next check meaningful: Init with another size must clear the model
  // as well as resize it.
  bg.Accumulator.setTo(cv::Scalar(5, 5, 5));
  bg.Init(480, 480);
  EXPECT_EQ(cv::Size(480, 480), bg.Accumulator.size());
  // countNonZero takes one channel, so reshape(1) lays the three channels side by side first.
  EXPECT_EQ(0, cv::countNonZero(bg.Accumulator.reshape(1)));

  bg.Init(7, 5);
  cv::Mat frame(5, 7, CV_8UC3);
  cv::randu(frame, 0, 256);
  bg.Reset(&frame);
  cv::Mat picture(5, 7, CV_8UC3, cv::Scalar(1, 2, 3));
  // An unchanged data pointer shows that GetBackground fills the caller's buffer instead of giving
  // the matrix a new one.
  uchar* before = picture.data;
  bg.GetBackground(picture);
  EXPECT_EQ(before, picture.data);
  EXPECT_EQ(0, cv::norm(picture, frame, cv::NORM_INF));

  bg.Accumulator.setTo(cv::Scalar(100, 100, 100));
  cv::Mat bright(5, 7, CV_8UC3, cv::Scalar(200, 200, 200));
  cv::Mat mask(5, 7, CV_8UC1, cv::Scalar(1));
  mask.at<uint8_t>(0, 0) = 0;
  bg.Alpha = 0.2;
  bg.Update(bright, &mask);
  // The masked-in pixel moves by Alpha towards the frame: 0.8 * 100 + 0.2 * 200 = 120. The pixel
  // with mask 0 stays at 100.
  EXPECT_NEAR(120.0f, bg.Accumulator.at<cv::Vec3f>(1, 1)[2], 1e-4);
  EXPECT_EQ(100.0f, bg.Accumulator.at<cv::Vec3f>(0, 0)[0]);
  bg.Shift(1.5f, -2.0f, 0.0f);
  // Shift adds one offset per channel: 100 + 1.5 in the first, 100 - 2 in the second.
  EXPECT_EQ(101.5f, bg.Accumulator.at<cv::Vec3f>(0, 0)[0]);
  EXPECT_EQ(98.0f, bg.Accumulator.at<cv::Vec3f>(0, 0)[1]);
  bg.Reset(nullptr);
  EXPECT_EQ(0, cv::countNonZero(bg.Accumulator.reshape(1)));
}

TEST(Background, DifferencesHistogramAndThreshold) {
  StaticBackGround bg;
  bg.Init(4, 2);
  bg.Accumulator.setTo(cv::Scalar(100.9f, 50, 50));
  cv::Mat frame(2, 4, CV_8UC3, cv::Scalar(100, 50, 50));
  // The preset 9 would show up if a pixel were not written.
  cv::Mat diff(2, 4, CV_8UC1, cv::Scalar(9));
  int32_t t = -1;
  bg.ComputeAbsDifference(frame, diff, &t);
  EXPECT_EQ(0, cv::countNonZero(diff)) << "the model is truncated to 100";
  // The 4 x 2 pixels all differ by 0, so bin 0 holds 8.
  EXPECT_EQ(8u, bg.GetHistogram()[0]);
  EXPECT_EQ(0, t);

  frame.at<cv::Vec3b>(0, 1) = cv::Vec3b(117, 50, 50);
  frame.at<cv::Vec3b>(1, 3) = cv::Vec3b(100, 53, 40);
  bg.ComputeSquaredDifference(frame, diff, &t);
  // The largest channel difference is 117 - 100 = 17, and 17 * 17 = 289 saturates at 255. In the
  // other pixel the differences are 0, 3 and 10, so the result is 10 * 10 = 100.
  EXPECT_EQ(255, diff.at<uint8_t>(0, 1));
  EXPECT_EQ(100, diff.at<uint8_t>(1, 3));
  // The three variants must give the same image and histogram. Bin 0 holds the 6 unchanged pixels
  // after each call, so the histogram starts afresh rather than adding up.
  for (auto op : {&StaticBackGround::ComputeAbsDifference, &StaticBackGround::ComputeAbsDifference16,
                  &StaticBackGround::ComputeAbsDifference2}) {
    (bg.*op)(frame, diff, &t);
    EXPECT_EQ(17, diff.at<uint8_t>(0, 1));
    EXPECT_EQ(10, diff.at<uint8_t>(1, 3));
    EXPECT_EQ(6u, bg.Histogram[0]);
    EXPECT_EQ(1u, bg.Histogram[17]);
  }

  // Otsu: two equal peaks take the first t of the largest measure.
  uint32_t h[256] = {};
  h[10] = 50;
  h[200] = 50;
  // Every t from 10 to 199 splits the two peaks equally well, so the first one, 10, wins.
  EXPECT_EQ(10, OtsuThreshold(h));
  h[11] = 50;
  h[12] = 50;
  // The lower group now ends at 12; a smaller t would put part of it with the peak at 200 and
  // lower the measure.
  EXPECT_EQ(12, OtsuThreshold(h));
  uint32_t flat[256] = {};
  flat[77] = 9;
  // With a single level no t yields two non-empty classes, and the result is 0.
  EXPECT_EQ(0, OtsuThreshold(flat));
}

// The row kernels work sixteen samples at a time with a plain tail: rows of several
// widths, models far outside the byte range (NaN and infinities included), against the
// difference as defined per pixel.
TEST(Background, DifferencesOfWideRowsMatchTheirDefinition) {
  // Converting a NaN or a float beyond the int range to int is undefined in C++, so both are
  // handled before the cast. The bound of one million is far enough from any byte to saturate the
  // difference at 255.
  auto truncated = [](float m) {
    if (std::isnan(m)) return -1000000;
    return static_cast<int>(std::min(1.0e6f, std::max(-1.0e6f, m)));
  };
  auto expected = [&](const cv::Vec3f& m, const cv::Vec3b& f, bool squared) {
    int largest = 0;
    for (int c = 0; c < 3; ++c) {
      // From 16 on the square exceeds 255 (16 * 16 = 256), so it saturates without multiplying,
      // which also keeps a difference near a million from overflowing int.
      const int a = std::abs(static_cast<int>(f[c]) - truncated(m[c]));
      largest = std::max(largest, std::min(255, squared ? (a >= 16 ? 255 : a * a) : a));
    }
    return largest;
  };
  const float extremes[] = {NAN, INFINITY, -INFINITY, 1e9f, -1e9f, 255.999f, -0.5f, 32767.5f, 40000.0f, -40000.0f};
  cv::RNG rng(31);
  // Width 5 is too short for a block of sixteen, 16 and 64 divide into whole blocks, and 37 leaves
  // a tail.
  for (int width : {5, 16, 37, 64}) {
    StaticBackGround bg;
    bg.Init(width, 3);
    cv::Mat frame(3, width, CV_8UC3);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    rng.fill(bg.Accumulator, cv::RNG::UNIFORM, -300.0, 600.0);
    float* model = bg.Accumulator.ptr<float>(0);
    // The model has 3 rows * width * 3 channels = 9 * width floats. Steps of 7 move through the
    // channels and, at width 5, wrap round the 45 floats without hitting one twice. Indexing past
    // the first row relies on the matrix being continuous.
    for (size_t k = 0; k < sizeof extremes / sizeof *extremes; ++k) model[(7 * k) % (9 * width)] = extremes[k];
    for (bool squared : {false, true}) {
      SCOPED_TRACE(testing::Message() << "width " << width << (squared ? " squared" : " absolute"));
      cv::Mat diff(3, width, CV_8UC1);
      int32_t t = -1;
      if (squared) bg.ComputeSquaredDifference(frame, diff, &t);
      else bg.ComputeAbsDifference(frame, diff, &t);
      uint32_t histogram[256] = {};
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
          const int want = expected(bg.Accumulator.at<cv::Vec3f>(y, x), frame.at<cv::Vec3b>(y, x), squared);
          ASSERT_EQ(want, diff.at<uint8_t>(y, x)) << x << "," << y;
          ++histogram[want];
        }
      for (int v = 0; v < 256; ++v) ASSERT_EQ(histogram[v], bg.Histogram[v]) << v;
      // The threshold must equal the one from the independently counted histogram.
      EXPECT_EQ(OtsuThreshold(histogram), t);
    }
  }
}

TEST(Background, LabellingComposingAndShadows) {
  StaticBackGround bg;
  bg.Init(4, 1);
  cv::Mat diff = (cv::Mat_<uint8_t>(1, 4) << 15, 16, 17, 21);
  cv::Mat background(1, 4, CV_8UC1), changed(1, 4, CV_8UC1);
  // The start value 7 proves that the flag is written even when nothing changed.
  int32_t any = 7;
  // At T = 15 no pixel is labelled changed although differences reach 21. The background test is
  // strict: 15 stays, 16 leaves.
  bg.LabelDifference(diff, background, changed, 1, 15, &any);
  EXPECT_EQ(0, any);
  EXPECT_EQ(0, cv::countNonZero(changed));
  EXPECT_EQ(0, background.at<uint8_t>(0, 1)) << "enabled: above T leaves the background";
  EXPECT_EQ(255, background.at<uint8_t>(0, 0));
  // Changed means above 16, which 17 and 21 are and 16 is not; leaving the background means above
  // 20, which holds for 21 alone.
  bg.LabelDifference(diff, background, changed, 1, 20, &any);  // T8 = 16
  EXPECT_EQ(1, any);
  EXPECT_EQ(cv::Vec4b(0, 0, 255, 255), cv::Vec4b(changed.at<uint8_t>(0, 0), changed.at<uint8_t>(0, 1),
                                                  changed.at<uint8_t>(0, 2), changed.at<uint8_t>(0, 3)));
  EXPECT_EQ(255, background.at<uint8_t>(0, 2)) << "d = 17: changed and still background";
  EXPECT_EQ(0, background.at<uint8_t>(0, 3));
  // With the switch at 0 the differences are ignored: nothing is changed and the whole row is
  // background.
  bg.LabelDifference(diff, background, changed, 0, 20, &any);
  EXPECT_EQ(0, any);
  EXPECT_EQ(4, cv::countNonZero(background));

  cv::Mat mask = (cv::Mat_<uint8_t>(1, 4) << 255, 254, 0, 255);
  cv::Mat frame(1, 4, CV_8UC3, cv::Scalar(10, 20, 30));
  cv::Mat out(1, 4, CV_8UC3);
  // Mask value 255 keeps the frame pixel, while 254 already gets the fill colour. 128.9 is cut to
  // 128, and 300 keeps its low byte, 300 - 256 = 44.
  bg.ComposeSegmented(mask, frame, out, 128.9, 128, 300);
  EXPECT_EQ(cv::Vec3b(10, 20, 30), out.at<cv::Vec3b>(0, 0));
  EXPECT_EQ(cv::Vec3b(128, 128, 44), out.at<cv::Vec3b>(0, 1));  // 300 stored as a byte
  EXPECT_EQ(cv::Vec3b(10, 20, 30), out.at<cv::Vec3b>(0, 3));

  // Model hue 5 against frame hue 175: dh = 10, so a colour change, not a shadow.
  cv::Mat modelHsv(1, 2, CV_8UC3);
  modelHsv.at<cv::Vec3b>(0, 0) = cv::Vec3b(5, 200, 200);
  modelHsv.at<cv::Vec3b>(0, 1) = cv::Vec3b(60, 100, 200);
  cv::Mat modelBgr;
  cv::cvtColor(modelHsv, modelBgr, cv::COLOR_HSV2BGR);
  bg.Init(2, 1);
  bg.Reset(&modelBgr);
  // Going from HSV to BGR and back in 8 bits can alter values, so the frame is derived from the
  // HSV the model really holds, not from modelHsv.
  cv::Mat back8, backHsv;
  bg.Accumulator.convertTo(back8, CV_8U);
  cv::cvtColor(back8, backHsv, cv::COLOR_BGR2HSV);
  cv::Mat frameHsv = backHsv.clone();
  // 8-bit hue runs from 0 to 179, hence the modulus: 5 + 170 = 175.
  frameHsv.at<cv::Vec3b>(0, 0)[0] = static_cast<uint8_t>((backHsv.at<cv::Vec3b>(0, 0)[0] + 170) % 180);
  frameHsv.at<cv::Vec3b>(0, 0)[2] -= 1;
  frameHsv.at<cv::Vec3b>(0, 1)[2] = 120;  // darker, same colour
  cv::Mat ratio(1, 2, CV_8UC1);
  bg.ComputeShadowRatio(frameHsv, ratio);
  // Hue is circular: min(170, 180 - 170) = 10, and 512 / 10 gives 51.
  EXPECT_EQ(512 / 10, ratio.at<uint8_t>(0, 0)) << "hue difference 170 wraps to 10";
  EXPECT_EQ(255, ratio.at<uint8_t>(0, 1));
}

TEST(Background, MaskCleaningFillsBlobs) {
  StaticBackGround bg;
  cv::Mat mask(120, 160, CV_8UC1, cv::Scalar(0));
  mask(cv::Rect(20, 20, 60, 60)).setTo(255);
  // The 4 x 4 hole lies inside the square and has to be filled.
  mask(cv::Rect(45, 45, 4, 4)).setTo(0);
  mask.at<uint8_t>(100, 140) = 255;  // a speck the smoothing removes
  bg.CleanMask(mask);
  EXPECT_EQ(255, mask.at<uint8_t>(46, 46));
  EXPECT_EQ(0, mask.at<uint8_t>(100, 140));
  // Smoothing a mask can leave grey levels, so the result must be back to 0 and 255.
  EXPECT_EQ(0, cv::countNonZero((mask != 0) & (mask != 255)));
}

}  // namespace
