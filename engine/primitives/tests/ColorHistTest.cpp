/*
 * Tests a histogram of floats over hue and saturation, Bins0 rows by Bins1 columns. Init fixes the
 * shape and ranges; Calc, CalcMasked, Update and UpdateMasked fill the bins from HSV planes, which
 * the Planes helper supplies. BackProject reads the bins back per pixel, and a static function
 * turns a background and an object histogram into a density. Serialize and Deserialize carry the
 * model through a byte blob, directly or by file, and a failed load must leave the target
 * unchanged.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "OBColorHist.h"
#include "TestData.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// HSV planes of a w x h frame, every pixel (h, s, v) unless set otherwise; the
// 8-bit image and the float planes agree, as HsvPlanes::Compute leaves them.
struct Planes {
  HsvPlanes p;
  Planes(int w, int h, float hue, float sat, float val) {
    p.Init(w, h);
    Fill(hue, sat, val);
  }
  // Overwrites the whole frame, including pixels placed earlier with Set.
  void Fill(float hue, float sat, float val) {
    p.Hsv8u.setTo(cv::Scalar(hue, sat, val));
    Sync();
  }
  void Set(int x, int y, float hue, float sat, float val) {
    // OpenCV indexes row first, hence (y, x). The casts drop fractions, so hue, saturation and
    // value should be whole numbers from 0 to 255.
    p.Hsv8u.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(hue), uint8_t(sat), uint8_t(val));
    Sync();
  }
  // Hsv8u is the master copy and the float planes are derived from it, so this has to run after
  // every change to the bytes.
  void Sync() {
    p.Hsv8u.convertTo(p.Hsv32f, CV_32F);
    // These headers share the buffers of p's planes. split writes into them as long as size and
    // type already fit; otherwise it would allocate new ones and p would keep its old values.
    cv::Mat planes[3] = {p.Hue, p.Saturation, p.Value};
    cv::split(p.Hsv32f, planes);
  }
};

TEST(ColorHist, BlobLayoutSizesAndRefusals) {
  ColorHistHSF h;
  ASSERT_EQ(16, h.Bins0);
  // 30 header bytes and 16 * 16 floats of 4 bytes: 30 + 1024 = 1054.
  EXPECT_EQ(1054, h.GetSerializedSize());
  // 30 + 4 * 181 * 255 = 184650.
  EXPECT_EQ(184650, ColorHistHSF::GetSerializedSize(181, 255));
  h.Hist.at<float>(2, 3) = 1.5f;
  // The filler 0xEE reveals any write made before the size check fails.
  std::vector<uint8_t> blob(1054, 0xEE);
  int32_t size = 0;
  EXPECT_FALSE(h.Serialize(blob.data(), 1053, &size));
  EXPECT_EQ(0xEE, blob[0]) << "nothing written";
  ASSERT_TRUE(h.Serialize(blob.data(), 1054, &size));
  EXPECT_EQ(1054, size);
  const uint8_t head[30] = {0x76, 0x31, 0x72, 0x31, 0x63, 0x68, 16, 0, 0, 0, 16, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0x34, 0x43, 0, 0, 0, 0, 0, 0, 0x7F, 0x43};
  // Comparing raw bytes fixes the byte order of the format as well as its values.
  EXPECT_EQ(0, std::memcmp(head, blob.data(), 30));
  float bin;
  // Bins are stored row by row, so bin (2, 3) is number 2 * 16 + 3 = 35 and starts at byte 170.
  // That is no multiple of 4, so memcpy is used instead of a float pointer.
  std::memcpy(&bin, blob.data() + 30 + 4 * (2 * 16 + 3), 4);
  EXPECT_EQ(1.5f, bin);

  ColorHistHSF model;
  // The target's shape and its marked bin differ from the blob's, so even a partial load would
  // show.
  model.Init(181, 255, 0, 180, 0, 255);
  model.Hist.at<float>(100, 200) = 7.0f;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> refused;
  // Takes the blob by value, so the valid original stays intact for the next case. The bytes are
  // overwritten in place and must fit behind the offset.
  auto with = [&](size_t at, std::vector<uint8_t> b, const std::vector<uint8_t>& value) {
    std::copy(value.begin(), value.end(), b.begin() + at);
    return b;
  };
  const uint32_t huge = 0x7FFFFFFF;
  refused.push_back({"sixth magic byte", with(5, blob, {'X'})});
  refused.push_back({"short", std::vector<uint8_t>(blob.begin(), blob.end() - 1)});
  // One byte less than the 30-byte header.
  refused.push_back({"header only", std::vector<uint8_t>(blob.begin(), blob.begin() + 29)});
  refused.push_back({"zero bins", with(6, blob, {0, 0, 0, 0})});
  refused.push_back({"negative bins", with(10, blob, {0xFF, 0xFF, 0xFF, 0xFF})});
  // Both bin counts become 0x7FFFFFFF, so a size computed from their product in 32 bits would
  // overflow. A reader has to bound the counts before multiplying.
  refused.push_back({"overflowing bins", with(6, with(10, blob, {0xFF, 0xFF, 0xFF, 0x7F}),
                                              {uint8_t(huge), 0xFF, 0xFF, 0x7F})});
  // Offset 18 is the upper bound of the first range; at 0 it equals the lower bound and leaves an
  // empty range.
  refused.push_back({"edges reversed", with(18, blob, {0, 0, 0, 0})});
  refused.push_back({"edge not finite", with(22, blob, {0, 0, 0xC0, 0x7F})});
  refused.push_back({"bin not finite", with(30, blob, {0, 0, 0x80, 0x7F})});
  for (const Case& c : refused) {
    EXPECT_FALSE(model.Deserialize(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) << c.name;
    EXPECT_EQ(181, model.Bins0) << c.name << ": the model is left as it was";
    EXPECT_EQ(7.0f, model.Hist.at<float>(100, 200)) << c.name;
  }
}

TEST(ColorHist, RoundTripOfTheSegmentersShapeIsBitExact) {
  ColorHistHSF a;
  a.Init(181, 255, 0, 180, 0, 255);
  cv::randu(a.Hist, 0.0f, 1000.0f);
  // A tiny value would be lost by a text format with few digits, while a bytewise copy keeps it.
  a.Hist.at<float>(0, 0) = 1e-30f;
  std::vector<uint8_t> blob(static_cast<size_t>(a.GetSerializedSize()));
  int32_t size = 0;
  ASSERT_TRUE(a.Serialize(blob.data(), static_cast<int32_t>(blob.size()), &size));
  ColorHistHSF b;
  ASSERT_TRUE(b.Deserialize(blob.data(), size));
  EXPECT_EQ(181, b.Bins0);
  EXPECT_EQ(255, b.Bins1);
  // Comparing through data covers all rows because the matrices are continuous.
  EXPECT_EQ(0, std::memcmp(a.Hist.data, b.Hist.data, 181 * 255 * 4));

  const std::string path = KTest::TempDir() + "/model.hist";
  ASSERT_TRUE(a.SaveToFile(path.c_str()));
  ColorHistHSF c;
  ASSERT_TRUE(c.LoadFromFile(path.c_str()));
  EXPECT_EQ(0, std::memcmp(a.Hist.data, c.Hist.data, 181 * 255 * 4));
  // A file that does not exist gives false, not an exception.
  EXPECT_FALSE(c.LoadFromFile((path + ".missing").c_str()));
}

// A bound of -0.0 equals the +0.0 of a model of the same shape, yet it is other
// bytes: loading it into such a model must keep it, so the blob saves back unchanged.
TEST(ColorHist, NegativeZeroBoundSavesBackToTheSameBytes) {
  ColorHistHSF source;
  source.Hist.at<float>(3, 4) = 2.5f;
  std::vector<uint8_t> blob(static_cast<size_t>(source.GetSerializedSize()));
  int32_t size = 0;
  ASSERT_TRUE(source.Serialize(blob.data(), static_cast<int32_t>(blob.size()), &size));
  for (const size_t at : {size_t(14), size_t(22)}) {  // the lower bound of either range
    std::vector<uint8_t> negative = blob;
    // The floats are little-endian, so the sign bit sits in the last of the four bytes.
    negative[at + 3] = 0x80;  // -0.0f: only the sign bit set
    ColorHistHSF model;       // 16 x 16 over [+0, 180] and [+0, 255], as the blob but for the sign
    ASSERT_TRUE(model.Deserialize(negative.data(), size)) << at;
    // -0.0 == 0.0 is true, so the sign bit itself has to be tested.
    EXPECT_TRUE(std::signbit(at == 14 ? model.Range0[0] : model.Range1[0])) << at;
    std::vector<uint8_t> saved(negative.size());
    ASSERT_TRUE(model.Serialize(saved.data(), static_cast<int32_t>(saved.size()), &size));
    EXPECT_EQ(negative, saved) << at;
  }
}

TEST(ColorHist, CountingRangesMasksAndBrightness) {
  ColorHistHSF h;
  // With one bin per unit, hue 10 and saturation 20 land in bin (10, 20).
  h.Init(180, 255, 0, 180, 0, 255);
  Planes planes(4, 2, 10, 20, 200);
  planes.Set(1, 0, 179, 254, 200);
  planes.Set(2, 0, 5, 255, 200);  // saturation 255 is outside [0, 255)
  planes.Set(3, 0, 5, 6, 49);     // too dark below 50
  planes.Set(0, 1, 5, 6, 50);     // exactly the limit counts
  // Calc applies no brightness limit, so the pixel of value 49 counts here. Of the 8 pixels, only
  // the one with saturation 255 is dropped, which leaves 7.
  ASSERT_TRUE(h.Calc(planes.p, false, nullptr));
  EXPECT_EQ(4.0f, h.Hist.at<float>(10, 20));
  EXPECT_EQ(1.0f, h.Hist.at<float>(179, 254));
  EXPECT_EQ(2.0f, h.Hist.at<float>(5, 6));
  EXPECT_EQ(7.0, cv::sum(h.Hist)[0]);

  cv::Mat mask(2, 4, CV_8UC1, cv::Scalar(1));
  mask.at<uint8_t>(1, 1) = 0;
  const cv::Mat before = mask.clone();
  // The mask removes one pixel of (10, 20), so 4 becomes 3; the limit of 50 removes the pixel of
  // value 49, so 2 becomes 1.
  ASSERT_TRUE(h.CalcMasked(planes.p, false, &mask, 50));
  EXPECT_EQ(0, cv::countNonZero(mask != before)) << "the caller's mask is not changed";
  EXPECT_EQ(3.0f, h.Hist.at<float>(10, 20));
  EXPECT_EQ(1.0f, h.Hist.at<float>(5, 6));
  // With true the counts are added to the existing bins, 3 + 3 = 6; with false they start from
  // zero.
  ASSERT_TRUE(h.CalcMasked(planes.p, true, &mask, 50));
  EXPECT_EQ(6.0f, h.Hist.at<float>(10, 20));
  // Stores the largest bin in MaxBinValue, so it has to be called again after the bins change.
  h.GetMaxValue();
  EXPECT_EQ(6.0f, h.MaxBinValue);

  cv::Mat back(2, 4, CV_32FC1, cv::Scalar(-1));
  ASSERT_TRUE(h.BackProject(planes.p, back));
  EXPECT_EQ(6.0f, back.at<float>(0, 0));
  // Row 1, column 0 is the pixel (5, 6), whose bin holds 1 + 1 after the two masked passes.
  EXPECT_EQ(2.0f, back.at<float>(1, 0));
  EXPECT_EQ(0.0f, back.at<float>(0, 2)) << "outside the ranges";
}

TEST(ColorHist, RunningUpdatesKeepTheFramesPixelCount) {
  ColorHistHSF h;
  h.Init(181, 255, 0, 180, 0, 255);
  Planes planes(10, 6, 30, 40, 200);
  planes.Set(0, 0, 90, 100, 200);
  cv::Mat none(6, 10, CV_8UC1, cv::Scalar(0));
  ASSERT_TRUE(h.UpdateMasked(planes.p, &none, 0, 20));
  EXPECT_EQ(0.0, cv::sum(h.Hist)[0]) << "an empty mask leaves an empty model";

  cv::Mat four(6, 10, CV_8UC1, cv::Scalar(0));
  four(cv::Rect(0, 0, 4, 1)).setTo(255);  // one pixel of (90, 100), three of (30, 40)
  // An empty model takes the first usable frame whole. Four masked pixels are scaled to the
  // frame's 60, a factor of 15: one pixel becomes 15 and three become 45.
  ASSERT_TRUE(h.UpdateMasked(planes.p, &four, 0, 20));
  EXPECT_NEAR(60.0, cv::sum(h.Hist)[0], 1e-3);
  EXPECT_NEAR(15.0, h.Hist.at<float>(90, 100), 1e-4);
  EXPECT_NEAR(45.0, h.Hist.at<float>(30, 40), 1e-4);

  // The past weighs 20 frames against the new one.
  planes.Fill(90, 100, 200);
  ASSERT_TRUE(h.Update(planes.p, nullptr));
  EXPECT_NEAR(60.0, cv::sum(h.Hist)[0], 1e-3);
  // Bin (90, 100) held 15 and the new frame puts all 60 pixels there: (20 * 15 + 60) / 21 is about
  // 17.14.
  EXPECT_NEAR(60.0 * (20 * 0.25 + 1) / 21, h.Hist.at<float>(90, 100), 1e-3);

  // Same shape and ranges keep the bins; another shape starts from zero.
  h.Init(181, 255, 0, 180, 0, 255);
  EXPECT_NEAR(60.0, cv::sum(h.Hist)[0], 1e-3);
  h.Init(16, 16, 0, 180, 0, 255);
  EXPECT_EQ(0.0, cv::sum(h.Hist)[0]);
  // A bin count of 0 throws and leaves the model without bins, so it needs a valid Init before
  // further use.
  EXPECT_EQ(K_E_OUT_OF_MEMORY, Catch([&] { h.Init(0, 16, 0, 180, 0, 255); }).code);
  EXPECT_TRUE(h.Hist.empty());
}

TEST(ColorHist, DensityOfObjectAgainstBackground) {
  const float eps = 1.1920928955078125e-07f;
  cv::Mat background = (cv::Mat_<float>(1, 5) << 1, 0, 5, 0, 3);
  // Excess is object minus background, cut at 0: 2, 4, 0, then 0 for a value at the minimum, and
  // 0.
  cv::Mat object = (cv::Mat_<float>(1, 5) << 3, 4, 2, eps, 0);
  cv::Mat dst(1, 5, CV_32FC1, cv::Scalar(-9));
  ColorHistHSF::CalcProbDensityMinHistVal(background, object, dst, 255.0, eps);
  // Excesses 2 and 4 (largest 4); the others are 0.
  EXPECT_FLOAT_EQ(float(float(4 * 255.0 * 2 / 4 + 255.0 * 2 / 3) / 3.0), dst.at<float>(0, 0));
  // The full excess counts four times and the share of the object's bin, 4 / 4, once: (1020 + 255)
  // / 3 = 425. The result can therefore exceed the scale of 255.
  EXPECT_FLOAT_EQ(float(float(4 * 255.0 + 255.0) / 3.0), dst.at<float>(0, 1));
  EXPECT_EQ(0.0f, dst.at<float>(0, 2));
  EXPECT_EQ(0.0f, dst.at<float>(0, 3)) << "h2 at the minimum";
  EXPECT_EQ(0.0f, dst.at<float>(0, 4));

  // No excess anywhere: 0, not 0 / 0.
  ColorHistHSF::CalcProbDensityMinHistVal(object, object, dst, 255.0, eps);
  // A histogram against itself has a largest excess of 0, which must not be used as a divisor.
  EXPECT_EQ(0, cv::countNonZero(dst));

  cv::Mat untouched(1, 5, CV_32FC1, cv::Scalar(-9));
  Thrown t = Catch([&] { ColorHistHSF::CalcProbDensityMinHistVal(background, object, untouched, 0.0, eps); });
  EXPECT_NE(0, t.code);
  EXPECT_NE(std::wstring::npos, t.message.find(L"scale must be positive"));
  // One column short, so the sizes do not match.
  cv::Mat other(1, 4, CV_32FC1);
  EXPECT_NE(std::wstring::npos,
            Catch([&] { ColorHistHSF::CalcProbDensityMinHistVal(background, other, untouched, 1, eps); })
                .message.find(L"Inner function failed."));
  cv::Mat doubles(1, 5, CV_64FC1);
  EXPECT_NE(std::wstring::npos,
            Catch([&] { ColorHistHSF::CalcProbDensityMinHistVal(background, doubles, untouched, 1, eps); })
                .message.find(L"All histograms must have 32fC1 type"));
  // None of the three refused calls wrote to the destination.
  EXPECT_EQ(5, cv::countNonZero(untouched == -9));
}

}  // namespace
