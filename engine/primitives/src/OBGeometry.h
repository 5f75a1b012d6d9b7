// Rotated rectangles, similarity and perspective transforms, the perspective fit
// from matched keypoints, and the small per-pixel operations of segmentation.
//
// Angles are radians from +X towards +Y (clockwise on screen, 3*pi/2 is up).
// Similarity parameters always travel as angle, centre X, centre Y, scale,
// translation X, translation Y, and map (x, y) to
//   x' = s * (cos a * (x - cx) - sin a * (y - cy) + cx) + tx
//   y' = s * (sin a * (x - cx) + cos a * (y - cy) + cy) + ty
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "OBShape.h"

namespace Kestrel {
namespace Images {
class KImage;
}
namespace Orbiscan {
namespace Internal {

// One step of wrapping after an angle was added: below 0 gains 2*pi, then at or
// above 2*pi loses 2*pi.
double WrapAngle(double angle);

// The minimum-area rectangle (old angle convention, [-90, 0) degrees) as an OBBox
// with its angle in [0, 2*pi): the one mapping shared by shapes and masks.
OBBox BoxFromMinAreaRect(const cv::RotatedRect& oldConvention);

// The keypoint coordinates of a feature template, read directly (32-bit floats
// indexed by keypoint), and the index pairs that a match produced.
struct KeypointCoordinates {
  const float* X;
  const float* Y;
  uint32_t Count;
};
struct KeypointIndexPair {
  uint32_t First;   // keypoint of the first template
  uint32_t Second;  // keypoint of the second template
};

// 2 x 3 single-precision matrices (m is made CV_32FC1 2 x 3 when it is not).
void BuildAffineMatrix(cv::Mat& m, float a, float cx, float cy, float s, float tx, float ty);
void BuildInverseAffineMatrix(cv::Mat& m, float a, float cx, float cy, float s, float tx, float ty);

void AffineTransformBox(double a, double cx, double cy, double s, double tx, double ty, const OBBox* in,
                        OBBox* out);
void AffineTransformRect(double a, double cx, double cy, double s, double tx, double ty, cv::Rect rect,
                         OBBox* out);
void AffineTransformShape(double a, double cx, double cy, double s, double tx, double ty, OBShape* shape);

// H (3 x 3, CV_32FC1, last element 1) takes the first template's points to the
// second's. Fewer than 4 pairs, or points without spread on an axis, cannot
// define a transform and raise an arithmetic exception (-17), leaving H alone.
void EstimatePerspectiveTransform(cv::Mat& H, const KeypointCoordinates& first, const KeypointCoordinates& second,
                                  const KeypointIndexPair* pairs, int count);
void PerspectiveTransformShape(const cv::Mat& H, OBShape* shape);
void FindHomographyFromMatches(cv::Mat& H, const KeypointCoordinates& first, const KeypointCoordinates& second,
                               const KeypointIndexPair* pairs, int count);
// The ellipse fitted to the second template's matched keypoints, as OpenCV gives it.
cv::RotatedRect FitEllipseToPoints(const KeypointCoordinates& first, const KeypointCoordinates& second,
                                   const KeypointIndexPair* pairs, int count);

// Mean and sample standard deviation; n is at least 2.
void ComputeMeanAndStdDev(const double* values, int n, double* pMean, double* pStdDev);

// A new kpfGrayscale image of the picture's size, the gray picture warped forward
// by m (bilinear, outside pixels 0); the caller owns it.
Kestrel::Images::KImage* WarpImageAffine(const Kestrel::Images::KImage* image, const cv::Mat& m);

// Hue, saturation and value planes of a frame (8-bit HSV values kept as floats).
struct HsvPlanes {
  cv::Mat Hue;
  cv::Mat Saturation;
  cv::Mat Value;
  cv::Mat Planes[3];  // Hue, Saturation, Value again, for callers that index them
  cv::Mat Hsv32f;
  cv::Mat Hsv8u;

  ~HsvPlanes() { Release(); }
  bool Init(int width, int height);
  // image: 8-bit, 3 channels in B, G, R order, of the initialised size.
  bool Compute(const cv::Mat& image);
  void Release();
};

// Per-pixel operations over views; they walk the first argument's size.
void SubtractClampToZero(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst);
void SubtractFloatClampToZero(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst);
void AverageByteAndFloat(const cv::Mat& a, const cv::Mat& f, cv::Mat& dst);
void ClearMaskWhereBelow(const cv::Mat& src, cv::Mat& mask, int t);
void ClearMaskWhereMaxChannelBelow(const cv::Mat& image, cv::Mat& mask, int t);
void ZeroBelowThreshold(cv::Mat& image, int t);
void ClearMaskOverlap(cv::Mat& a, const cv::Mat& b);
void MoveMaskAboveThreshold(const cv::Mat& f, cv::Mat& mask, cv::Mat& dst, float t);
void MagnitudeToByte(const cv::Mat& gx, const cv::Mat& gy, cv::Mat& dst);
void ComputeChromaticity(const cv::Mat& src, cv::Mat& dst);
uint32_t SumAbsoluteDifference(const cv::Mat& a, const cv::Mat& b);
void MeanColorDifferenceInMask(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, float* pMean2,
                               float* pMean1, float* pMean0);
void MedianSmooth3x3(cv::Mat& image);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
