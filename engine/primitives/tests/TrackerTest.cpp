/*
 * Exercises the point tracker and the two fitting functions, which are also called directly. A
 * tracker needs SetImageSize, then Start with an outline and a first frame, then Track for each
 * later frame; Track reports a ratio and the moved outline. Synthetic frames come from one noise
 * texture put through a known turn, growth and shift, and the same mapping applied to the
 * outline's corners gives the expected result. The last test follows real pictures forward and
 * back, where no exact answer is known.
 */
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ImageFixtures.h"
#include "OBTracker.h"
#include "TestData.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr double kPi = 3.14159265358979323846;

TestImage GrayImageOf(const cv::Mat& m) {
  TestImage image = MakeGray(static_cast<uint32_t>(m.cols), static_cast<uint32_t>(m.rows));
  // The view shares the image's memory, so m must have its size and type for the pixels to land
  // there.
  m.copyTo(View(image));
  return image;
}

// A textured scene: smoothed noise, the same for every call.
cv::Mat Texture(cv::Size size) {
  cv::Mat noise(size, CV_8UC1);
  cv::RNG rng(12345);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  // A kernel size of 0 lets OpenCV derive it from the sigma of 2. The blur turns single-pixel
  // noise into soft blobs that optical flow can follow, but it flattens the contrast, so the next
  // line stretches the values back to 0..255.
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  return noise;
}

// Turns and scales about the centre first, then shifts. OpenCV wants degrees and turns
// counter-clockwise for positive values, hence the conversion and the minus sign.
cv::Mat Warp(const cv::Mat& src, double angle, double scale, cv::Point2f centre, cv::Point2f shift) {
  cv::Mat m = cv::getRotationMatrix2D(centre, -angle * 180 / kPi, scale);  // positive angle: clockwise on screen
  m.at<double>(0, 2) += shift.x;
  m.at<double>(1, 2) += shift.y;
  cv::Mat out;
  // Reflection fills the uncovered border with more texture. A constant fill would draw hard edges
  // there that do not belong to the scene.
  cv::warpAffine(src, out, m, src.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
  return out;
}

// The mapping of Warp for a single point; the two must stay in step or the expected corners are
// wrong. With a quarter turn about (0,0) and scale 1, (1,0) goes to (0,1), which is clockwise on
// screen because y grows downwards.
KPointD Moved(KPointD p, double angle, double scale, cv::Point2f c, cv::Point2f shift) {
  const double dx = p.X - c.x, dy = p.Y - c.y;
  return KPointD{c.x + scale * (std::cos(angle) * dx - std::sin(angle) * dy) + shift.x,
                 c.y + scale * (std::sin(angle) * dx + std::cos(angle) * dy) + shift.y};
}

// Corner 0 is (x0,y0), and the rest follow through (x1,y0); tests that read Points()[0] rely on
// this order.
std::unique_ptr<OBShape> Square(double x0, double y0, double x1, double y1) {
  auto s = std::make_unique<OBShape>();
  for (const KPointD p : {KPointD{x0, y0}, KPointD{x1, y0}, KPointD{x1, y1}, KPointD{x0, y1}}) s->AddPoint(&p);
  return s;
}

TEST(Tracker, StatesAndRefusals) {
  PointTracker t;
  TestImage frame = GrayImageOf(Texture(cv::Size(160, 120)));
  auto outline = Square(40, 30, 120, 90);
  float ratio = -1;
  OBShape* tracked = nullptr;
  Thrown e = Catch([&] { t.Start(*outline, *frame); });
  EXPECT_EQ(K_E_INVALID_OPERATION, e.code);
  EXPECT_EQ(L"Tracker is not Initialized", e.message);
  EXPECT_EQ(L"Tracker is not Initialized", Catch([&] { t.Track(*frame, &ratio, &tracked); }).message);

  // The frame is 160 by 120, so Start has to refuse it and leave no points behind.
  t.SetImageSize(100, 100, 45);
  e = Catch([&] { t.Start(*outline, *frame); });
  EXPECT_EQ(K_E_ARGUMENT, e.code);
  EXPECT_EQ(L"Message size differs from set", e.message);
  EXPECT_EQ(0, t.PointCount);

  t.SetImageSize(160, 120, 45);
  t.Start(*outline, *frame);
  ASSERT_GT(t.InitialPointCount, 10);
  for (const cv::Point2f& p : t.Points) {
    // Inside the outline, give or take the sub-pixel refinement's 10-pixel window.
    EXPECT_GE(p.x, 40.0f - 11.0f);
    EXPECT_LE(p.x, 120.0f + 11.0f);
    EXPECT_GE(p.y, 30.0f - 11.0f);
    EXPECT_LE(p.y, 90.0f + 11.0f);
  }
  const int32_t found = t.PointCount;
  t.SetImageSize(160, 120, 45);
  EXPECT_EQ(found, t.PointCount) << "same size and setting keep the points";
  t.SetImageSize(160, 120, 46);
  EXPECT_EQ(0, t.PointCount) << "another setting starts again";

  // A textureless area has no corners: every Track answers 0 without an outline.
  TestImage flat = MakeGray(160, 120, 90);
  // Starting again replaces the earlier points, so the count found on the textured frame must not
  // survive here.
  t.Start(*outline, *flat);
  EXPECT_EQ(0, t.InitialPointCount);
  t.Track(*frame, &ratio, &tracked);
  EXPECT_EQ(0.0f, ratio);
  EXPECT_EQ(nullptr, tracked);
  t.Release();
  EXPECT_TRUE(t.IsReleased);
  EXPECT_EQ(L"Tracker is not Initialized", Catch([&] { t.Track(*frame, &ratio, &tracked); }).message);
}

TEST(Tracker, ColourFramesUseTheRgbLuma) {
  PointTracker t;
  t.SetImageSize(8, 4, 45);
  TestImage rgb = MakeImage(kpfRgb, 8, 4);
  View(rgb).setTo(cv::Scalar(255, 0, 0));  // red first, as the engine's frames hold it
  t.Start(*Square(1, 1, 6, 3), *rgb);
  // Pure red gives 0.299 * 255 = 76.2, stored as 76. Reading the channels in the opposite order
  // would weigh it as blue and give 29.
  EXPECT_EQ(76, t.GrayImage.at<uint8_t>(0, 0));
}

TEST(Tracker, FollowsTranslationAndATurnWithGrowth) {
  const cv::Mat scene = Texture(cv::Size(320, 240));
  const cv::Point2f centre(160, 120);
  struct Case {
    const char* name;
    double angle, scale;
    cv::Point2f shift;
  } cases[] = {
      {"translation", 0.0, 1.0, {6, -4}},
      {"30 degree turn, 10 % growth", kPi / 6, 1.1, {3, 2}},
  };
  for (const Case& c : cases) {
    PointTracker t;
    t.SetImageSize(320, 240, 45);
    auto outline = Square(110, 80, 210, 160);
    // A marker value: the outline turns in the second case, and the heading must still read 1
    // afterwards.
    outline->SetHeading(1.0);
    TestImage first = GrayImageOf(scene);
    t.Start(*outline, *first);
    ASSERT_GT(t.InitialPointCount, 20) << c.name;
    // Move in small steps so that the flow follows, as a camera would see it.
    const int steps = 6;
    float ratio = 0;
    OBShape* tracked = nullptr;
    for (int k = 1; k <= steps; ++k) {
      const double f = double(k) / steps;
      // Each frame is warped from the original scene, not from the frame before, so interpolation
      // blur does not build up. In the second case the scene turns by 5 degrees per step, and the
      // last step, with f = 1, is the full motion that the corners are compared with.
      TestImage frame = GrayImageOf(Warp(scene, c.angle * f, 1 + (c.scale - 1) * f, centre, c.shift * f));
      t.Track(*frame, &ratio, &tracked);
    }
    // Track hands out the address of the tracker's own Shape. The caller must not delete it, and
    // it lives no longer than the tracker. The caller's outline keeps the starting corners for the
    // comparison below.
    ASSERT_EQ(&t.Shape, tracked) << c.name;
    EXPECT_GE(ratio, 0.8f) << c.name;
    double heading = 0;
    tracked->GetHeading(&heading);
    EXPECT_EQ(1.0, heading) << c.name << ": the fit moves points only";
    for (size_t i = 0; i < outline->Points().size(); ++i) {
      const KPointD want = Moved(outline->Points()[i], c.angle, c.scale, centre, c.shift);
      const KPointD got = tracked->Points()[i];
      EXPECT_NEAR(want.X, got.X, 2.0) << c.name << " point " << i;
      EXPECT_NEAR(want.Y, got.Y, 2.0) << c.name << " point " << i;
    }
  }
}

TEST(Tracker, PointsNotFoundAgainDoNotMoveTheOutline) {
  auto outline = Square(40, 30, 120, 90);
  outline->SetHeading(2.0);
  const cv::Point2f from[3] = {{50, 40}, {60, 70}, {100, 50}};
  const cv::Point2f to[3] = {{55, 40}, {65, 70}, {105, 50}};
  const uint8_t lost[3] = {0, 0, 0};
  // With every status at 0 there is nothing to fit, so the outline stays put although the points
  // in "to" lie 5 to the right.
  SimilarityTransformShape(from, to, lost, 3, *outline);
  EXPECT_EQ(40.0, outline->Points()[0].X);
  // Only the points found again take part in the fit.
  const cv::Point2f off[3] = {{55, 40}, {65, 70}, {0, 0}};
  const uint8_t two[3] = {1, 1, 0};
  SimilarityTransformShape(from, off, two, 3, *outline);
  EXPECT_NEAR(45.0, outline->Points()[0].X, 1e-4);
  EXPECT_NEAR(30.0, outline->Points()[0].Y, 1e-4);
  double heading = 0;
  outline->GetHeading(&heading);
  EXPECT_EQ(2.0, heading);
}

TEST(Procrustes, ProperRotationsOnlyAndNoNaNWithoutSpread) {
  // The target is the source mirrored: the fit must not mirror the outline.
  std::vector<cv::Point2f> a = {{0, 0}, {10, 0}, {0, 5}, {3, 7}}, b;
  for (const cv::Point2f& p : a) b.emplace_back(-p.x + 50, p.y);
  KPointD tri[3] = {{0, 0}, {10, 0}, {0, 5}};
  ProcrustesTransformPoints(cv::Mat(a), cv::Mat(b), tri, 3);
  // Twice the signed area of the triangle. It starts at 10 * 5 = 50, and a mirrored fit would make
  // it negative, whatever the turn.
  const double cross = (tri[1].X - tri[0].X) * (tri[2].Y - tri[0].Y) - (tri[1].Y - tri[0].Y) * (tri[2].X - tri[0].X);
  EXPECT_GT(cross, 0.0) << "orientation kept";

  // An exact similarity is recovered.
  std::vector<cv::Point2f> c;
  for (const cv::Point2f& p : a) {
    const KPointD q = Moved(KPointD{p.x, p.y}, 0.4, 1.3, cv::Point2f(0, 0), cv::Point2f(5, -2));
    c.emplace_back(float(q.X), float(q.Y));
  }
  // This point is not in the fitted set, which shows that the transform is fitted on one set and
  // applied to another. The targets were rounded to float, hence the tolerance below.
  KPointD probe[1] = {{4, 4}};
  ProcrustesTransformPoints(cv::Mat(a), cv::Mat(c), probe, 1);
  const KPointD want = Moved(KPointD{4, 4}, 0.4, 1.3, cv::Point2f(0, 0), cv::Point2f(5, -2));
  EXPECT_NEAR(want.X, probe[0].X, 1e-4);
  EXPECT_NEAR(want.Y, probe[0].Y, 1e-4);

  // Points that share one x, centred on 0, have no spread: the points stay.
  std::vector<cv::Point2f> line = {{0, -1}, {0, 1}}, moved = {{0, -2}, {0, 2}};
  KPointD keep[1] = {{3, 3}};
  ProcrustesTransformPoints(cv::Mat(line), cv::Mat(moved), keep, 1);
  EXPECT_EQ(3.0, keep[0].X);
  EXPECT_EQ(3.0, keep[0].Y);
  // One pair has no spread either: once centred, both sets are just 0. The point is not even moved
  // by the (1,1) between them.
  std::vector<cv::Point2f> one = {{0, 0}}, other = {{1, 1}};
  ProcrustesTransformPoints(cv::Mat(one), cv::Mat(other), keep, 1);
  EXPECT_EQ(3.0, keep[0].X);
}

TestImage ReadGrayFile(const std::string& path) {
  const std::string pgm = KTest::TempDir() + "/frame.pgm";
  if (std::system(("convert '" + path + "' -colorspace Gray -depth 8 pgm:'" + pgm + "'").c_str()) != 0)
    return nullptr;
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxValue = 0;
  in >> magic >> w >> h >> maxValue;
  // Takes the single whitespace character after the header. Skipping whitespace with >> instead
  // could swallow pixel bytes that happen to look like blanks.
  in.get();
  if (magic != "P5" || w <= 0 || h <= 0 || maxValue != 255) return nullptr;
  TestImage image = MakeGray(uint32_t(w), uint32_t(h));
  for (int y = 0; y < h; ++y) in.read(reinterpret_cast<char*>(View(image).ptr(y)), w);
  // A file that ends early puts the stream in a failed state, so the caller gets null instead of a
  // partly filled image.
  return in ? std::move(image) : nullptr;
}

TEST(Tracker, KeepsMostPointsOnRealMotion) {
  KTEST_REQUIRE_DATA(path1, "basketball1.png");
  KTEST_REQUIRE_DATA(path2, "basketball2.png");
  TestImage a = ReadGrayFile(path1), b = ReadGrayFile(path2);
  ASSERT_TRUE(a && b);
  const cv::Mat va = View(a);
  PointTracker t;
  t.SetImageSize(va.cols, va.rows, 45);
  // Leaves a margin of a tenth on each side, so points near the outline have room to move without
  // leaving the frame.
  auto outline = Square(va.cols * 0.1, va.rows * 0.1, va.cols * 0.9, va.rows * 0.9);
  t.Start(*outline, *a);
  ASSERT_GT(t.InitialPointCount, 30);
  float ratio = 0;
  OBShape* tracked = nullptr;
  t.Track(*b, &ratio, &tracked);
  EXPECT_GT(ratio, 0.8f);
  ASSERT_NE(nullptr, tracked);
  // Forward and back again: a flow that follows the real motion brings the outline home.
  t.Track(*a, &ratio, &tracked);
  EXPECT_GT(ratio, 0.8f);
  for (size_t i = 0; i < outline->Points().size(); ++i) {
    EXPECT_NEAR(outline->Points()[i].X, tracked->Points()[i].X, 1.5);
    EXPECT_NEAR(outline->Points()[i].Y, tracked->Points()[i].Y, 1.5);
  }
}

}  // namespace
