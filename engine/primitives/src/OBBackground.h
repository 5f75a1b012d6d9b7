// A static camera background as a per-pixel running average of colour frames, and
// the per-pixel operations foreground segmentation is built from. Frames are 8-bit
// 3-channel views in blue, green, red order; masks and differences 8-bit 1-channel.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

template <class T>
class StaticBackGrounds {
 public:
  StaticBackGrounds() = default;
  virtual ~StaticBackGrounds() = default;
  StaticBackGrounds(const StaticBackGrounds&) = delete;
  StaticBackGrounds& operator=(const StaticBackGrounds&) = delete;

  virtual void Init(int32_t width, int32_t height) = 0;
  // NULL: the model becomes all zero; otherwise a copy of the frame.
  virtual void Reset(const cv::Mat* image) = 0;
  virtual cv::Mat* GetAccumulator() = 0;
  virtual uint32_t* GetHistogram() { return Histogram; }
  virtual void Update(const cv::Mat& frame, const cv::Mat* mask) = 0;

  // The difference of a frame from the model (the model truncated toward zero), its
  // histogram in Histogram, and Otsu's threshold over that histogram.
  virtual void ComputeSquaredDifference(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold);
  virtual void ComputeAbsDifference16(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold);
  virtual void ComputeAbsDifference2(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold);
  virtual void ComputeAbsDifference(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold);
  // 255 for a change of brightness alone, small for a change of colour.
  virtual void ComputeShadowRatio(const cv::Mat& hsvFrame, cv::Mat& dst);
  virtual void LabelDifference(const cv::Mat& diff, cv::Mat& backgroundMask, cv::Mat& changedMask, int32_t enable,
                               int32_t threshold, int32_t* pAnyChanged);
  virtual void ComposeSegmented(const cv::Mat& mask, const cv::Mat& frame, cv::Mat& dst, double c0, double c1,
                                double c2);
  virtual void CleanMask(cv::Mat& mask);
  virtual void Shift(float d0, float d1, float d2);

  cv::Mat Accumulator;  // 32-bit float, 3 channels; empty until Init
  uint32_t Histogram[256] = {};

 protected:
  enum class DifferenceKind { Absolute, Squared };
  std::vector<uint8_t> rowScratch_;  // per-row work of the differences, kept between frames
  void ComputeDifference(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold, DifferenceKind kind);
};

class StaticBackGround : public StaticBackGrounds<float> {
 public:
  StaticBackGround() = default;
  void Init(int32_t width, int32_t height) override;
  void Reset(const cv::Mat* image) override;
  cv::Mat* GetAccumulator() override { return &Accumulator; }
  void Update(const cv::Mat& frame, const cv::Mat* mask) override;
  // The model as a picture (dst normally 8-bit 3-channel), rounded and saturated.
  void GetBackground(cv::Mat& dst) const;

  double Alpha = 0.005;
};

// Otsu's threshold over 256 counts: the smallest t with the largest between-class
// measure, 0 when no t separates two classes.
int32_t OtsuThreshold(const uint32_t histogram[256]);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
