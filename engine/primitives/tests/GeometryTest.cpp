/*
 * Checks affine and perspective fitting and mapping against formulas written out independently in
 * the test. A Similarity feeds both the library's matrix builders and the reference
 * MapBySimilarity, whose results must agree for points, boxes and shapes. The perspective tests
 * generate keypoints under a known homography, recover it from index pairs, and then try
 * degenerate input. Failures are reported by exceptions that Catch turns into codes, and they must
 * leave the output matrix untouched.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "OBGeometry.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Similarity {
  double a, cx, cy, s, tx, ty;
};

// Rotates about (cx, cy), scales the result about the origin, then shifts. The centre is scaled as
// well, so with s other than 1 it does not stay in place: a = 0 gives simply s * x + tx.
KPointD MapBySimilarity(const Similarity& t, double x, double y) {
  return KPointD{t.s * (std::cos(t.a) * (x - t.cx) - std::sin(t.a) * (y - t.cy) + t.cx) + t.tx,
                 t.s * (std::sin(t.a) * (x - t.cx) + std::cos(t.a) * (y - t.cy) + t.cy) + t.ty};
}

// The builders take float, so the double parameters are narrowed and comparisons need a tolerance.
cv::Mat Forward(const Similarity& t) {
  cv::Mat m;
  BuildAffineMatrix(m, float(t.a), float(t.cx), float(t.cy), float(t.s), float(t.tx), float(t.ty));
  return m;
}

cv::Mat Inverse(const Similarity& t) {
  cv::Mat m;
  BuildInverseAffineMatrix(m, float(t.a), float(t.cx), float(t.cy), float(t.s), float(t.tx), float(t.ty));
  return m;
}

// Adds the row 0, 0, 1 to a 2 x 3 matrix so that two transforms can be multiplied, in double to
// keep the product from adding more rounding error.
cv::Mat To3x3(const cv::Mat& m) {
  cv::Mat out = cv::Mat::eye(3, 3, CV_64F);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) out.at<double>(r, c) = m.at<float>(r, c);
  return out;
}

const Similarity kSimilarities[] = {
    {0.0, 3, 4, 1.0, 5, -2},        {kPi / 2, 10, 0, 2.0, 0, 0},  {kPi / 6, 120, 80, 0.7, -15, 33},
    {5.5, -40, 7, 1.9, 0.25, 1e3},  {-2.0, 0, 0, 0.1, 3, 3},
};

TEST(AffineMatrix, MatchesTheSimilarityFormula) {
  // Without rotation or scaling the centre cancels out, so the matrix must be the same for each
  // cx.
  for (double cx : {0.0, 17.0, -250.5}) {
    const cv::Mat m = Forward({0.0, cx, 9.0, 1.0, 5.0, -2.0});
    const float expected[6] = {1, 0, 5, 0, 1, -2};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(expected[k], m.at<float>(k / 3, k % 3)) << "centre " << cx;
  }
  const cv::Mat quarter = Forward({kPi / 2, 10, 0, 2, 0, 0});
  // (11, 0) lies 1 right of the centre (10, 0). A quarter turn takes it to (10, 1), and doubling
  // gives (20, 2).
  const cv::Mat p = quarter * cv::Matx31f(11, 0, 1);
  EXPECT_NEAR(20.0, p.at<float>(0), 1e-5);
  EXPECT_NEAR(2.0, p.at<float>(1), 1e-5);

  for (const Similarity& t : kSimilarities) {
    const cv::Mat m = Forward(t);
    for (const KPointD q : {KPointD{0, 0}, KPointD{100, -30}, KPointD{-7.5, 250}}) {
      const KPointD want = MapBySimilarity(t, q.X, q.Y);
      const double x = m.at<float>(0, 0) * q.X + m.at<float>(0, 1) * q.Y + m.at<float>(0, 2);
      const double y = m.at<float>(1, 0) * q.X + m.at<float>(1, 1) * q.Y + m.at<float>(1, 2);
      // Float entries carry a relative error, so the tolerance grows with the size of the mapped
      // coordinates.
      const double tol = 1e-5 * (1 + std::fabs(want.X) + std::fabs(want.Y));
      EXPECT_NEAR(want.X, x, tol);
      EXPECT_NEAR(want.Y, y, tol);
    }
  }
}

TEST(AffineMatrix, InverseAfterForwardIsTheIdentity) {
  for (const Similarity& t : kSimilarities) {
    const cv::Mat product = To3x3(Inverse(t)) * To3x3(Forward(t));
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) {
        // The last column mixes centre and shift, up to 1000 here, and gets a tolerance scaled to
        // them. The other columns hold values near 0 and 1 and keep the tight one.
        const double scale = c == 2 ? 1 + std::fabs(t.cx) + std::fabs(t.cy) + std::fabs(t.tx) + std::fabs(t.ty) : 1;
        EXPECT_NEAR(r == c ? 1.0 : 0.0, product.at<double>(r, c), 2e-6 * scale) << r << "," << c;
      }
  }
}

TEST(AffineMapping, BoxesRectanglesAndShapesWithAngleWraps) {
  struct Case {
    double a, boxAngle, expected;
  } wraps[] = {
      {3 * kPi / 2, kPi, kPi / 2},    // 5*pi/2 wrapped
      {-kPi / 2, 0.0, 3 * kPi / 2},   // below 0 gains 2*pi
      {0.25, 1.0, 1.25},
      {kPi, kPi, 0.0},                // exactly 2*pi loses it
  };
  for (const Case& c : wraps) {
    const OBBox in{10, 20, 4, 6, c.boxAngle};
    OBBox out{};
    AffineTransformBox(c.a, 1, 2, 1.5, 3, 4, &in, &out);
    EXPECT_NEAR(c.expected, out.Angle, 1e-12) << c.a;
    // Width and Height are scaled by 1.5 and not swapped by the rotation: 4 becomes 6 and 6
    // becomes 9.
    EXPECT_EQ(6.0, out.Width);
    EXPECT_EQ(9.0, out.Height);
    const KPointD centre = MapBySimilarity({c.a, 1, 2, 1.5, 3, 4}, 10, 20);
    EXPECT_NEAR(centre.X, out.CenterX, 1e-4);
    EXPECT_NEAR(centre.Y, out.CenterY, 1e-4);
  }

  OBBox r{};
  // A plain rectangle becomes a box about its centre, (5, 2), facing up, with Width along x.
  AffineTransformRect(0, 0, 0, 1, 0, 0, cv::Rect(0, 0, 10, 4), &r);
  EXPECT_EQ(5.0, r.CenterX);
  EXPECT_EQ(2.0, r.CenterY);
  EXPECT_EQ(10.0, r.Width);
  EXPECT_EQ(4.0, r.Height);
  EXPECT_EQ(kHeadingUp, r.Angle);
  AffineTransformRect(kPi, 0, 0, 1, 0, 0, cv::Rect(0, 0, 10, 4), &r);
  // Up plus half a turn passes 2 * pi and is wrapped to pi / 2, which points down the image.
  EXPECT_NEAR(kPi / 2, r.Angle, 1e-12);

  OBShape shape;
  for (const KPointD p : {KPointD{0, 0}, KPointD{50, 0}, KPointD{50, 30}}) shape.AddPoint(&p);
  const Similarity t{kPi / 6, 25, 15, 0.7, 10, -5};
  AffineTransformShape(t.a, t.cx, t.cy, t.s, t.tx, t.ty, &shape);
  double heading = 0;
  shape.GetHeading(&heading);
  // A shape's heading turns with its points; the scale and the shift have no effect on it.
  EXPECT_NEAR(kHeadingUp + kPi / 6, heading, 1e-12);
  const KPointD want = MapBySimilarity(t, 50, 30);
  KPointD got{};
  shape.GetPoint(2, &got);
  EXPECT_NEAR(want.X, got.X, 1e-4);
  EXPECT_NEAR(want.Y, got.Y, 1e-4);
}

TEST(MeanAndStdDev, SampleDeviationAndLargeCounts) {
  const double v[] = {1, 2, 3, 4};
  double mean = 0, sd = 0;
  ComputeMeanAndStdDev(v, 4, &mean, &sd);
  EXPECT_EQ(2.5, mean);
  // The squared deviations sum to 5 and are divided by n - 1 = 3: the root of 1.6667 is 1.29099.
  EXPECT_NEAR(1.2909944, sd, 1e-7);

  // 50000 * 50000 does not fit 32 bits; the deviation must still be right.
  std::vector<double> alternating(50000);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = (i % 2) ? 2.0 : 0.0;
  ComputeMeanAndStdDev(alternating.data(), 50000, &mean, &sd);
  EXPECT_EQ(1.0, mean);
  // Every value is 1 away from the mean, so the squares sum to 50000, divided by 49999.
  EXPECT_NEAR(std::sqrt(50000.0 / 49999.0), sd, 1e-9);
}

// 20 keypoints and their images under a known homography.
struct PerspectiveFixture {
  std::vector<float> x1, y1, x2, y2;
  std::vector<KeypointIndexPair> pairs;
  cv::Matx33d h{0.9, -0.2, 40, 0.15, 1.1, -12, 0.0004, -0.0003, 1};

  PerspectiveFixture() {
    for (int i = 0; i < 20; ++i) {
      // The terms in i and i * i bend the grid, so the points do not fall on a single line, which
      // would leave the homography undetermined.
      const double x = 13.0 * (i % 5) + 3.0 * i, y = 9.0 * (i / 5) + 0.5 * i * i;
      // Works in homogeneous coordinates; the image point is obtained by dividing by the third
      // component.
      const cv::Vec3d q = h * cv::Vec3d(x, y, 1);
      x1.push_back(float(x));
      y1.push_back(float(y));
      // The second template lists its keypoints in reverse, so the pairs really index.
      x2.insert(x2.begin(), float(q[0] / q[2]));
      y2.insert(y2.begin(), float(q[1] / q[2]));
    }
    // Matches the reversed order: keypoint 0 of the first set belongs to 19 of the second.
    for (uint32_t i = 0; i < 20; ++i) pairs.push_back({i, 19 - i});
  }
  // Returns pointers into the fixture's vectors, so the fixture must outlive the result and the
  // vectors must not grow meanwhile.
  KeypointCoordinates First() const { return {x1.data(), y1.data(), 20}; }
  KeypointCoordinates Second() const { return {x2.data(), y2.data(), 20}; }
};

TEST(PerspectiveFit, RecoversAKnownHomographyFrom20Pairs) {
  PerspectiveFixture f;
  cv::Mat estimated(3, 3, CV_32FC1, cv::Scalar(0)), found(3, 3, CV_32FC1, cv::Scalar(0));
  EstimatePerspectiveTransform(estimated, f.First(), f.Second(), f.pairs.data(), 20);
  FindHomographyFromMatches(found, f.First(), f.Second(), f.pairs.data(), 20);
  for (int k = 0; k < 9; ++k) {
    const double want = f.h(k / 3, k % 3);
    // Entries range from 40 down to 0.0003, so the tolerance is relative, with a small floor for
    // the tiny ones.
    const double tol = 1e-3 * std::fabs(want) + 1e-6;
    EXPECT_NEAR(want, estimated.at<float>(k / 3, k % 3), tol) << k;
    EXPECT_NEAR(want, found.at<float>(k / 3, k % 3), tol) << k;
  }
  // A homography is defined up to a factor. Setting the last entry to 1 makes it comparable with
  // f.h entry by entry.
  EXPECT_EQ(1.0f, estimated.at<float>(2, 2));
}

TEST(PerspectiveFit, DegenerateInputIsReportedAndLeavesTheMatrixAlone) {
  PerspectiveFixture f;
  // Equal x puts all points on one vertical line, from which no unique homography follows. It is
  // tried as the first set and then as the second.
  std::vector<float> sameX(20, 7.0f);
  const KeypointCoordinates flat{sameX.data(), f.y1.data(), 20};
  cv::Mat H(3, 3, CV_32FC1, cv::Scalar(42));
  Thrown t = Catch([&] { EstimatePerspectiveTransform(H, flat, f.Second(), f.pairs.data(), 20); });
  EXPECT_EQ(K_E_ARITHMETIC, t.code);
  EXPECT_EQ(K_E_ARITHMETIC, Catch([&] { EstimatePerspectiveTransform(H, f.Second(), flat, f.pairs.data(), 20); }).code);
  // A homography has eight unknowns and a pair gives two equations, so at least four pairs are
  // needed.
  EXPECT_EQ(K_E_ARITHMETIC, Catch([&] { EstimatePerspectiveTransform(H, f.First(), f.Second(), f.pairs.data(), 3); }).code);
  // A pair naming a keypoint the template does not have.
  std::vector<KeypointIndexPair> bad = f.pairs;
  // Valid indices are 0 to 19, so 20 is the first one out of range.
  bad[5].Second = 20;
  t = Catch([&] { EstimatePerspectiveTransform(H, f.First(), f.Second(), bad.data(), 20); });
  EXPECT_EQ(K_E_ARGUMENT_OUT_OF_RANGE, t.code);
  EXPECT_EQ(K_E_ARGUMENT_OUT_OF_RANGE, Catch([&] { FindHomographyFromMatches(H, f.First(), f.Second(), bad.data(), 20); }).code);
  // The fill value 42 survives the failed calls, so nothing is written before the input has been
  // checked.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(42.0f, H.at<float>(k / 3, k % 3));
}

TEST(PerspectiveMapping, ShapePointsAndHeading) {
  OBShape shape;
  for (const KPointD p : {KPointD{10, 10}, KPointD{30, 10}, KPointD{30, 40}}) shape.AddPoint(&p);
  const cv::Mat identity = cv::Mat::eye(3, 3, CV_32F);
  PerspectiveTransformShape(identity, &shape);
  KPointD p{};
  shape.GetPoint(1, &p);
  EXPECT_EQ(30.0, p.X);
  EXPECT_EQ(10.0, p.Y);
  double heading = 0;
  shape.GetHeading(&heading);
  EXPECT_NEAR(kHeadingUp, heading, 1e-6);

  // A quarter turn about the origin with a shift: points map, the heading turns by pi/2.
  const cv::Mat turn = (cv::Mat_<float>(3, 3) << 0, -1, 100, 1, 0, 0, 0, 0, 1);
  PerspectiveTransformShape(turn, &shape);
  // The matrix maps (x, y) to (100 - y, x), so (30, 10) becomes (90, 30).
  shape.GetPoint(1, &p);
  EXPECT_NEAR(90.0, p.X, 1e-4);
  EXPECT_NEAR(30.0, p.Y, 1e-4);
  shape.GetHeading(&heading);
  EXPECT_NEAR(0.0, std::fmod(heading, 2 * kPi), 1e-5);
}

TEST(PerspectiveMapping, EllipseOfTheSecondTemplatesMatchedPoints) {
  std::vector<float> x, y;
  for (int i = 0; i < 24; ++i) {
    // 24 points on an ellipse about (50, 40) with half axes 30 and 10.
    const double t = 2 * kPi * i / 24;
    x.push_back(float(50 + 30 * std::cos(t)));
    y.push_back(float(40 + 10 * std::sin(t)));
  }
  x.push_back(1000.0f);  // a keypoint no pair names
  y.push_back(1000.0f);
  std::vector<KeypointIndexPair> pairs;
  // The first index is 0 throughout, so a fit that used the first set would see a single point.
  for (uint32_t i = 0; i < 24; ++i) pairs.push_back({0, i});
  const KeypointCoordinates second{x.data(), y.data(), 25};
  // The far point at (1000, 1000) is among the 25 keypoints but in no pair; including it would
  // spoil the fit.
  const cv::RotatedRect e = FitEllipseToPoints(second, second, pairs.data(), 24);
  EXPECT_NEAR(50.0, e.center.x, 0.05);
  EXPECT_NEAR(40.0, e.center.y, 0.05);
  // The sizes are full axes, twice the half axes. max and min are used because either of width and
  // height may be the longer one.
  EXPECT_NEAR(60.0, std::max(e.size.width, e.size.height), 0.1);
  EXPECT_NEAR(20.0, std::min(e.size.width, e.size.height), 0.1);
}

}  // namespace
