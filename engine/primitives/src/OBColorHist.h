// Two-dimensional hue-saturation colour histograms: the segmenter's colour models,
// with their blob ("v1r1ch", the bins as little-endian floats).
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "OBGeometry.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class ColorHistHSF {
 public:
  // The largest bin count per axis a blob may announce (the segmenter uses 181 x 255).
  static constexpr int32_t kMaxBins = 1024;

  ColorHistHSF();
  ~ColorHistHSF() { Release(); }
  ColorHistHSF(const ColorHistHSF&) = delete;
  ColorHistHSF& operator=(const ColorHistHSF&) = delete;

  // Keeps the histogram and its bins when shape and edges are unchanged; otherwise
  // makes a new one of zero bins (-4 when it cannot be made, or a count is not positive).
  bool Init(int32_t bins0, int32_t bins1, float lo0, float hi0, float lo1, float hi1);
  void Release();
  bool Clear();

  // Counts (hue, saturation) of the pixels whose mask byte is non-zero (NULL: all).
  // The samples are read from the planes' 8-bit HSV image, whose bytes the float
  // planes hold as values; HsvPlanes::Compute fills both.
  bool Calc(const HsvPlanes& planes, bool accumulate, const cv::Mat* mask);
  // The same, leaving out pixels whose Value is below minValue; the mask is not changed.
  bool CalcMasked(const HsvPlanes& planes, bool accumulate, const cv::Mat* mask, int32_t minValue);
  // Running updates: the past weighs `weight` frames against the current one, and the
  // bins keep summing to the frame's pixel count.
  bool Update(const HsvPlanes& planes, const cv::Mat* mask);
  bool UpdateMasked(const HsvPlanes& planes, const cv::Mat* mask, int32_t minValue, float weight);
  // dst (32-bit float, frame size) gets each pixel's bin value, 0 outside the ranges.
  bool BackProject(const HsvPlanes& planes, cv::Mat& dst) const;
  bool GetMaxValue();

  // The object's (h2) colours against the background's (h1), both 32-bit float bins
  // of one shape; the checks fail as OpenCV errors and leave dst alone.
  static void CalcProbDensityMinHistVal(const cv::Mat& h1, const cv::Mat& h2, cv::Mat& dst, double scale,
                                        double minHistVal);

  static int32_t GetSerializedSize(int32_t bins0, int32_t bins1);
  int32_t GetSerializedSize() const { return GetSerializedSize(Bins0, Bins1); }
  // False, writing nothing, when the blob does not fit.
  bool Serialize(void* buffer, int32_t bufferSize, int32_t* pSize) const;
  // False, changing nothing, for a blob that is short, has another magic, announces
  // counts outside [1, kMaxBins] or edges that are not finite and increasing.
  bool Deserialize(const void* buffer, int32_t bufferSize);
  bool SaveToFile(const char* path) const;
  bool LoadFromFile(const char* path);
  bool DumpText(const char* path) const;

  int32_t Bins0 = 0;
  int32_t Bins1 = 0;
  int32_t Sizes[2] = {0, 0};
  float Range0[2] = {0, 0};
  float Range1[2] = {0, 0};
  cv::Mat Hist;  // Bins0 x Bins1, 32-bit float; empty when there is none
  float MaxBinValue = 0;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
