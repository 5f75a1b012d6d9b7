// Follows one recognised outline from frame to frame: corners inside the outline,
// pyramidal optical flow, and a similarity fitted to the points found again.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "OBImageMedia.h"
#include "OBShape.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class PointTracker {
 public:
  PointTracker() = default;
  ~PointTracker() { Release(); }
  PointTracker(const PointTracker&) = delete;
  PointTracker& operator=(const PointTracker&) = delete;

  void Release();
  void SetImageSize(int32_t width, int32_t height, int32_t setting);
  void Start(const OBShape& shape, const Kestrel::Images::KImage& image);
  // *ppShape receives the tracked outline (owned by the tracker) when there were points to follow.
  void Track(const Kestrel::Images::KImage& image, float* pRatio, OBShape** ppShape);

  int32_t Width = 0;
  int32_t Height = 0;
  cv::Mat MaskImage;
  cv::Mat GrayImage;
  cv::Mat PrevGrayImage;
  std::vector<cv::Mat> Pyramid;
  std::vector<cv::Mat> PrevPyramid;
  std::vector<cv::Point2f> NewPoints;
  std::vector<cv::Point2f> Points;
  int32_t PointCount = 0;
  int32_t InitialPointCount = 0;
  std::vector<uint8_t> Status;
  int32_t FlowFlags = 0;  // 1 once the previous frame's pyramid is known
  bool IsReady = false;
  bool IsReleased = true;
  int32_t SizeSetting = 0;
  OBShape Shape;

 private:
  void CheckFrame(const cv::Mat& gray) const;
};

// Fits the similarity taking from[i] onto to[i] (i < count with status[i] == 1) and
// applies it to the shape's points; the heading is kept.
void SimilarityTransformShape(const cv::Point2f* from, const cv::Point2f* to, const uint8_t* status, int32_t count,
                              OBShape& shape);
// The least-squares similarity (rotation without reflection, uniform scale,
// translation) from the matched n x 1 CV_32FC2 sets, applied to points in place.
// Sets without spread leave the points as they are.
void ProcrustesTransformPoints(const cv::Mat& from, const cv::Mat& to, KPointD* points, int32_t pointCount);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
