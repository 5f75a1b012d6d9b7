// Connected regions of the foreground mask, marked weak (100) when too small or too
// close in colour to the background, or holder-like (180) by chromaticity.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "OBGeometry.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

struct RegionRecord {
  int32_t Id;             // region label - 1
  int32_t PixelCount;
  int32_t MeanDistance;   // colour distance from the background picture: summed, then the mean
  double ChromaDistance;  // weighted chromaticity distance: summed, then the weighted mean
  double WeightSum;
};

class RegionAnalyser {
 public:
  RegionAnalyser() = default;
  RegionAnalyser(const RegionAnalyser&) = delete;
  RegionAnalyser& operator=(const RegionAnalyser&) = delete;

  void Init(int32_t width, int32_t height);
  void Analyse(const cv::Mat& frame, const HsvPlanes& planes, cv::Mat& foregroundMask, const cv::Mat& holderMask,
               cv::Mat& backgroundMask, const cv::Mat& backgroundImage, int32_t minPixelCount,
               double maxChromaDistance);

  void WeightedChromaticity(const cv::Mat& frame, const cv::Mat& mask, double* pX0, double* pX1, double* pX2) const;
  void ComputeRegionStats(const cv::Mat& frame, const cv::Mat& backgroundImage, const cv::Mat& labels,
                          RegionRecord* records, int32_t count, double x0, double x1, double x2) const;

  std::vector<RegionRecord> Records;
  int32_t RecordCount = 0;
  int32_t RecordGrowth = 20;
  int32_t LowBrightness = 0;
  int32_t HighBrightness = 0;
  double BrightnessWeights[256] = {};
  cv::Mat Labels;  // 32-bit signed component labels
};

void BrightnessPercentiles(const HsvPlanes& planes, int32_t* pLow, int32_t* pHigh, float fraction);
// 4-connected components of the non-zero pixels, numbered 1 .. n in the raster order
// of their first pixel; 0 elsewhere.
void LabelComponents(const cv::Mat& src, cv::Mat& labels, int32_t* pCount);
void MarkRegions(const cv::Mat& labels, cv::Mat& mask, const RegionRecord* records, int32_t count,
                 int32_t minPixelCount, int32_t minDistance, double maxChromaDistance);
void MergeMarkers(cv::Mat& a, cv::Mat& b, cv::Mat& c);
int32_t ClearSmallRegions(const cv::Mat& labels, cv::Mat& mask, const RegionRecord* records, int32_t count,
                          int32_t minPixelCount);
int32_t CountRegionPixels(const cv::Mat& labels, RegionRecord* records, int32_t count);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
