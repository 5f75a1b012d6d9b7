/*
 * Moves boxes, rectangles and shapes through affine and perspective transforms, and estimates a
 * perspective transform or an ellipse from matched keypoints. Affine calls build a
 * single-precision matrix once and apply it in double. The two estimators collect both sides of
 * the pairs with MatchedPoints, solve in double, and pass the result to StoreHomography, which
 * normalises it and rejects values that are not finite. Headings are kept in radians from 0 up to,
 * but not including, a full turn.
 */
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "KException.h"
#include "OBGeometry.h"
#include "OBOpenCv.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The point that a 2 x 3 single-precision matrix gives for (x, y), in double.
KPointD ApplyAffine(const cv::Mat& m, double x, double y) {
  const float* r0 = m.ptr<float>(0);
  const float* r1 = m.ptr<float>(1);
  return KPointD{static_cast<double>(r0[0]) * x + static_cast<double>(r0[1]) * y + static_cast<double>(r0[2]),
                 static_cast<double>(r1[0]) * x + static_cast<double>(r1[1]) * y + static_cast<double>(r1[2])};
}

// Narrows the parameters to float first, so points moved in double still carry the matrix's single
// precision.
cv::Mat ForwardMatrix(double a, double cx, double cy, double s, double tx, double ty) {
  cv::Mat m;
  BuildAffineMatrix(m, static_cast<float>(a), static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(s),
                    static_cast<float>(tx), static_cast<float>(ty));
  return m;
}

// The matched points of one side, in pair order; an index outside its template is refused.
std::vector<cv::Point2f> MatchedPoints(const KeypointCoordinates& set, const KeypointIndexPair* pairs, int count,
                                       bool second) {
  std::vector<cv::Point2f> out;
  // A count of zero or less returns an empty list before pairs is looked at, so pairs may be null
  // then.
  if (count <= 0) return out;
  if (!pairs) RaiseNull(L"pairs");
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint32_t k = second ? pairs[i].Second : pairs[i].First;
    // The index is tested before the coordinate arrays are read; a set without arrays fails the
    // same way as a bad index.
    if (k >= set.Count || !set.X || !set.Y) ThrowIndexOutOfRange(L"pairs");
    out.emplace_back(set.X[k], set.Y[k]);
  }
  return out;
}

[[noreturn]] void RaiseDegenerate() {
  throw new KArithmeticException(L"The matched points do not define a perspective transform");
}

// Per-axis normalisation: mean to 0 and spread to sqrt(2).
struct AxisNormalisation {
  double sx, sy, mx, my;
};

// Rewrites both vectors in place and returns the terms needed to repeat the mapping as a matrix.
// The values 1, 2, 3 have mean 2 and deviation 1, so they become -1.414, 0 and 1.414.
AxisNormalisation Normalise(std::vector<double>& xs, std::vector<double>& ys) {
  const int n = static_cast<int>(xs.size());
  double mx, sdx, my, sdy;
  ComputeMeanAndStdDev(xs.data(), n, &mx, &sdx);
  ComputeMeanAndStdDev(ys.data(), n, &my, &sdy);
  const double sx = std::sqrt(2.0) / sdx, sy = std::sqrt(2.0) / sdy;
  // A set without spread on an axis would scale by infinity and poison every entry.
  if (!(sdx > 0.0) || !(sdy > 0.0) || !std::isfinite(sx) || !std::isfinite(sy)) RaiseDegenerate();
  for (int i = 0; i < n; ++i) {
    xs[i] = xs[i] * sx - sx * mx;
    ys[i] = ys[i] * sy - sy * my;
  }
  return AxisNormalisation{sx, sy, mx, my};
}

// This must stay the same mapping that Normalise applied to the vectors, because the estimate is
// carried back to pixel coordinates with it.
cv::Mat NormalisationMatrix(const AxisNormalisation& t) {
  return (cv::Mat_<double>(3, 3) << t.sx, 0.0, -t.sx * t.mx, 0.0, t.sy, -t.sy * t.my, 0.0, 0.0, 1.0);
}

// Writes a 3 x 3 double matrix into the caller's float matrix, scaled to a last element of 1.
void StoreHomography(cv::Mat& H, const cv::Mat& h) {
  const double last = h.at<double>(2, 2);
  // The result is built in a local matrix, so H keeps its old contents when an element is
  // rejected. A last element of zero is caught here too, as the division then yields infinity or
  // NaN.
  cv::Mat out(3, 3, CV_32FC1);
  for (int k = 0; k < 9; ++k) {
    const double v = h.at<double>(k / 3, k % 3) / last;
    if (!std::isfinite(v)) RaiseDegenerate();
    out.at<float>(k / 3, k % 3) = static_cast<float>(v);
  }
  H.create(3, 3, CV_32FC1);
  out.copyTo(H);
}

}  // namespace

// Corrects by at most one turn each way, so the input has to lie between -kTwoPi and twice kTwoPi.
// The second test also catches a tiny negative angle that rounds up to exactly kTwoPi and turns it
// into 0.
double WrapAngle(double angle) {
  if (angle < 0.0) angle += kTwoPi;
  if (angle >= kTwoPi) angle -= kTwoPi;
  return angle;
}

// Reverses the sense of the angle and converts it to radians. An angle of -30 gives 390, then 210
// degrees after the half turn is taken off, or about 3.67 radians.
OBBox BoxFromMinAreaRect(const cv::RotatedRect& box) {
  float t = 360.0f - box.angle;
  if (t >= 180.0f) t = t - 180.0f;
  return OBBox{box.center.x, box.center.y, box.size.width, box.size.height, static_cast<double>(t) * kPi / 180.0};
}

// Rotates about (cx, cy), scales about the origin, then shifts, so the centre ends at s * c + t.
// With a = 0, s = 2, centre (10, 10) and shift (5, 0), the centre moves to (25, 20).
void BuildAffineMatrix(cv::Mat& m, float a, float cx, float cy, float s, float tx, float ty) {
  m.create(2, 3, CV_32FC1);
  const float c = std::cos(a), sn = std::sin(a);
  float* r0 = m.ptr<float>(0);
  float* r1 = m.ptr<float>(1);
  r0[0] = c * s;
  r0[1] = -sn * s;
  r1[0] = sn * s;
  r1[1] = c * s;
  r0[2] = s * (cx + (-cx * c + cy * sn)) + tx;
  r1[2] = s * (cy + (-cx * sn - cy * c)) + ty;
}

// Undoes BuildAffineMatrix for the same arguments: in the example there, (25, 20) returns to (10,
// 10). The scale must not be zero, since its reciprocal multiplies every term.
void BuildInverseAffineMatrix(cv::Mat& m, float a, float cx, float cy, float s, float tx, float ty) {
  m.create(2, 3, CV_32FC1);
  const float c = std::cos(a), sn = std::sin(a), k = 1.0f / s;
  float* r0 = m.ptr<float>(0);
  float* r1 = m.ptr<float>(1);
  r0[0] = c * k;
  r0[1] = sn * k;
  r1[0] = -sn * k;
  r1[1] = c * k;
  r0[2] = k * ((cx * s) * (1.0f - c) - sn * (s * cy + ty) - c * tx);
  r1[2] = k * ((s * cy) * (1.0f - c) + sn * (s * cx + tx) - c * ty);
}

void AffineTransformBox(double a, double cx, double cy, double s, double tx, double ty, const OBBox* in,
                        OBBox* out) {
  if (!in) RaiseNull(L"in");
  if (!out) RaiseNull(L"out");
  const cv::Mat m = ForwardMatrix(a, cx, cy, s, tx, ty);
  const KPointD c = ApplyAffine(m, in->CenterX, in->CenterY);
  // The result is complete before it is written, so in and out may be the same box.
  const OBBox result{c.X, c.Y, in->Width * s, in->Height * s, WrapAngle(a + in->Angle)};
  *out = result;
}

void AffineTransformRect(double a, double cx, double cy, double s, double tx, double ty, cv::Rect rect, OBBox* out) {
  // The centre is taken at half the size: a rectangle at (10, 20) of 30 by 40 has its centre at
  // (25, 40).
  const OBBox in{rect.x + 0.5 * rect.width, rect.y + 0.5 * rect.height, static_cast<double>(rect.width),
                 static_cast<double>(rect.height), kHeadingUp};
  AffineTransformBox(a, cx, cy, s, tx, ty, &in, out);
}

// Changes the shape itself. The scale affects only the points, while the rotation is also added to
// the heading.
void AffineTransformShape(double a, double cx, double cy, double s, double tx, double ty, OBShape* shape) {
  if (!shape) RaiseNull(L"shape");
  const cv::Mat m = ForwardMatrix(a, cx, cy, s, tx, ty);
  shape->StoreHeading(WrapAngle(shape->Heading() + a));
  for (KPointD& p : shape->MutablePoints()) p = ApplyAffine(m, p.X, p.Y);
}

// Computes the sample deviation, dividing by n - 1, so n has to be at least 2. For 1, 2, 3 the
// sums are 6 and 14, which gives mean 2 and deviation 1.
void ComputeMeanAndStdDev(const double* values, int n, double* pMean, double* pStdDev) {
  if (!values) RaiseNull(L"values");
  if (!pMean) RaiseNull(L"pMean");
  if (!pStdDev) RaiseNull(L"pStdDev");
  double sum = 0.0, sumSq = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += values[i];
    sumSq += values[i] * values[i];
  }
  // n * n in double: in 32-bit integers it overflows from n = 46341 on.
  const double nd = static_cast<double>(n);
  *pMean = sum / nd;
  *pStdDev = std::sqrt(nd * (sumSq / nd - sum * sum / (nd * nd)) / static_cast<double>(n - 1));
}

void EstimatePerspectiveTransform(cv::Mat& H, const KeypointCoordinates& first, const KeypointCoordinates& second,
                                  const KeypointIndexPair* pairs, int count) {
  // Eight unknowns remain once the overall scale is dropped, and each pair supplies two equations,
  // so four pairs are the minimum.
  if (count < 4) RaiseDegenerate();
  const std::vector<cv::Point2f> p1 = MatchedPoints(first, pairs, count, false);
  const std::vector<cv::Point2f> p2 = MatchedPoints(second, pairs, count, true);
  CvGuard([&] {
    const size_t n = static_cast<size_t>(count);
    std::vector<double> x1(n), y1(n), x2(n), y2(n);
    for (size_t i = 0; i < n; ++i) {
      x1[i] = p1[i].x;
      y1[i] = p1[i].y;
      x2[i] = p2[i].x;
      y2[i] = p2[i].y;
    }
    // Each side gets its own normalisation, which keeps the products in the equations at a similar
    // size to the plain coordinates and the solution numerically stable.
    const AxisNormalisation t1 = Normalise(x1, y1);
    const AxisNormalisation t2 = Normalise(x2, y2);

    cv::Mat A(2 * count, 9, CV_64FC1);
    for (size_t i = 0; i < n; ++i) {
      const double x = x1[i], y = y1[i], u = x2[i], v = y2[i];
      double* r = A.ptr<double>(static_cast<int>(2 * i));
      // Comes from u = (h0 x + h1 y + h2) / (h6 x + h7 y + h8), multiplied out so that the row
      // times h is zero; the second row does the same for v.
      const double row0[9] = {x, y, 1.0, 0.0, 0.0, 0.0, -u * x, -u * y, -u};
      const double row1[9] = {0.0, 0.0, 0.0, x, y, 1.0, -v * x, -v * y, -v};
      for (int k = 0; k < 9; ++k) r[k] = row0[k];
      r = A.ptr<double>(static_cast<int>(2 * i + 1));
      for (int k = 0; k < 9; ++k) r[k] = row1[k];
    }
    cv::Mat w, u, vt;
    // FULL_UV is needed for exactly four pairs: A then has 8 rows, and the reduced form of vt
    // would have no row 8.
    cv::SVD::compute(A, w, u, vt, cv::SVD::FULL_UV);
    // The right singular vector of the smallest singular value (OpenCV orders them descending).
    cv::Mat hn = vt.row(8).clone().reshape(1, 3);

    cv::Mat t2inv;
    cv::invert(NormalisationMatrix(t2), t2inv, cv::DECOMP_LU);
    // Read from right to left: normalise a first-side point, map it, then undo the second side's
    // normalisation.
    const cv::Mat h = t2inv * hn * NormalisationMatrix(t1);
    StoreHomography(H, h);
  });
}

void PerspectiveTransformShape(const cv::Mat& H, OBShape* shape) {
  if (!shape) RaiseNull(L"shape");
  CvGuard([&] {
    std::vector<KPointD>& points = shape->MutablePoints();
    const size_t n = points.size();
    std::vector<cv::Point2f> src;
    src.reserve(n + 2);
    for (const KPointD& p : points) src.emplace_back(static_cast<float>(p.X), static_cast<float>(p.Y));
    // The centre has to be computed before the loop below overwrites the points.
    const KPointD c = shape->ComputeCenter();
    const float h = static_cast<float>(shape->Heading());
    const cv::Point2f center(static_cast<float>(c.X), static_cast<float>(c.Y));
    src.push_back(center);
    // A perspective transform has no single rotation, so the heading is carried by a second point
    // 10 units ahead of the centre. The direction between the two mapped points becomes the new
    // heading.
    src.emplace_back(center.x + 10.0f * std::cos(h), center.y + 10.0f * std::sin(h));
    std::vector<cv::Point2f> dst;
    cv::perspectiveTransform(src, dst, H);
    for (size_t i = 0; i < n; ++i) points[i] = KPointD{dst[i].x, dst[i].y};
    double heading = std::atan2(static_cast<double>(dst[n + 1].y - dst[n].y), static_cast<double>(dst[n + 1].x - dst[n].x));
    if (heading < 0.0) heading += kTwoPi;
    shape->StoreHeading(heading);
  });
}

void FindHomographyFromMatches(cv::Mat& H, const KeypointCoordinates& first, const KeypointCoordinates& second,
                               const KeypointIndexPair* pairs, int count) {
  if (count < 4) RaiseDegenerate();
  const std::vector<cv::Point2f> p1 = MatchedPoints(first, pairs, count, false);
  const std::vector<cv::Point2f> p2 = MatchedPoints(second, pairs, count, true);
  CvGuard([&] {
    // Method 0 fits all pairs by least squares and discards no outliers, so one wrong match shifts
    // the result.
    const cv::Mat h = cv::findHomography(p1, p2, 0);
    if (h.empty()) RaiseDegenerate();
    StoreHomography(H, h);
  });
}

// Only the second side of each pair is used. cv::fitEllipse itself refuses fewer than five points.
cv::RotatedRect FitEllipseToPoints(const KeypointCoordinates& /*first*/, const KeypointCoordinates& second,
                                   const KeypointIndexPair* pairs, int count) {
  const std::vector<cv::Point2f> points = MatchedPoints(second, pairs, count, true);
  return CvGuard([&] { return cv::fitEllipse(points); });
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
