// Per-pixel operations of foreground segmentation. Each walks the first argument's
// width and height and advances every image by its own row step.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "OBGeometry.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
// Calls f(x, y) for every pixel of the reference's size.
template <class F>
void ForEachPixel(const cv::Mat& reference, F&& f) {
  for (int y = 0; y < reference.rows; ++y)
    for (int x = 0; x < reference.cols; ++x) f(x, y);
}
}  // namespace

void SubtractClampToZero(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst) {
  for (int y = 0; y < a.rows; ++y) {
    const uint8_t* pa = a.ptr<uint8_t>(y);
    const uint8_t* pb = b.ptr<uint8_t>(y);
    uint8_t* pd = dst.ptr<uint8_t>(y);
    for (int x = 0; x < a.cols; ++x) pd[x] = static_cast<uint8_t>(pa[x] > pb[x] ? pa[x] - pb[x] : 0);
  }
}

void SubtractFloatClampToZero(const cv::Mat& a, const cv::Mat& b, cv::Mat& dst) {
  for (int y = 0; y < a.rows; ++y) {
    const float* pa = a.ptr<float>(y);
    const float* pb = b.ptr<float>(y);
    float* pd = dst.ptr<float>(y);
    for (int x = 0; x < a.cols; ++x) {
      const float d = pa[x] - pb[x];
      pd[x] = d >= 0.0f ? d : 0.0f;
    }
  }
}

void AverageByteAndFloat(const cv::Mat& a, const cv::Mat& f, cv::Mat& dst) {
  for (int y = 0; y < a.rows; ++y) {
    const uint8_t* pa = a.ptr<uint8_t>(y);
    const float* pf = f.ptr<float>(y);
    uint8_t* pd = dst.ptr<uint8_t>(y);
    for (int x = 0; x < a.cols; ++x) {
      // trunc toward zero, then an arithmetic shift; values far outside the byte
      // range are held where the integer conversion stays defined.
      const float f = std::isnan(pf[x]) ? 0.0f : std::max(-1.0e6f, std::min(1.0e6f, pf[x]));
      const int sum = static_cast<int>(pa[x]) + static_cast<int>(f);
      const int v = sum >> 1;
      pd[x] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
    }
  }
}

void ClearMaskWhereBelow(const cv::Mat& src, cv::Mat& mask, int t) {
  ForEachPixel(src, [&](int x, int y) {
    if (static_cast<int>(src.ptr<uint8_t>(y)[x]) < t) mask.ptr<uint8_t>(y)[x] = 0;
  });
}

void ClearMaskWhereMaxChannelBelow(const cv::Mat& image, cv::Mat& mask, int t) {
  ForEachPixel(image, [&](int x, int y) {
    const uint8_t* p = image.ptr<uint8_t>(y) + 3 * x;
    const int m = std::max(p[0], std::max(p[1], p[2]));
    if (m < t) mask.ptr<uint8_t>(y)[x] = 0;
  });
}

void ZeroBelowThreshold(cv::Mat& image, int t) {
  ForEachPixel(image, [&](int x, int y) {
    uint8_t& p = image.ptr<uint8_t>(y)[x];
    if (static_cast<int>(p) < t) p = 0;
  });
}

void ClearMaskOverlap(cv::Mat& a, const cv::Mat& b) {
  ForEachPixel(a, [&](int x, int y) {
    uint8_t& p = a.ptr<uint8_t>(y)[x];
    if (p != 0 && b.ptr<uint8_t>(y)[x] != 0) p = 0;
  });
}

void MoveMaskAboveThreshold(const cv::Mat& f, cv::Mat& mask, cv::Mat& dst, float t) {
  dst.setTo(0);
  ForEachPixel(f, [&](int x, int y) {
    uint8_t& m = mask.ptr<uint8_t>(y)[x];
    if (f.ptr<float>(y)[x] > t && m != 0) {
      dst.ptr<uint8_t>(y)[x] = 255;
      m = 0;
    }
  });
}

void MagnitudeToByte(const cv::Mat& gx, const cv::Mat& gy, cv::Mat& dst) {
  ForEachPixel(gx, [&](int x, int y) {
    const float a = gx.ptr<float>(y)[x], b = gy.ptr<float>(y)[x];
    const float sq = a * a + b * b;
    const float m = std::sqrt(sq);
    dst.ptr<uint8_t>(y)[x] = std::isnan(m) ? 0 : m >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(m));
  });
}

void ComputeChromaticity(const cv::Mat& src, cv::Mat& dst) {
  ForEachPixel(src, [&](int x, int y) {
    const uint8_t* s = src.ptr<uint8_t>(y) + 3 * x;
    uint8_t* d = dst.ptr<uint8_t>(y) + 3 * x;
    const int sum = s[0] + s[1] + s[2];
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(sum == 0 ? 0 : s[c] * 255 / sum);
  });
}

uint32_t SumAbsoluteDifference(const cv::Mat& a, const cv::Mat& b) {
  uint32_t total = 0;
  for (int y = 0; y < a.rows; ++y) {
    const uint8_t* pa = a.ptr<uint8_t>(y);
    const uint8_t* pb = b.ptr<uint8_t>(y);
    for (int i = 0; i < 3 * a.cols; ++i) total += static_cast<uint32_t>(std::abs(pa[i] - pb[i]));
  }
  return total;
}

void MeanColorDifferenceInMask(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, float* pMean2,
                               float* pMean1, float* pMean0) {
  *pMean0 = *pMean1 = *pMean2 = 0.0f;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  uint32_t count = 0;
  ForEachPixel(a, [&](int x, int y) {
    if (mask.ptr<uint8_t>(y)[x] != 255) return;
    const uint8_t* pa = a.ptr<uint8_t>(y) + 3 * x;
    const uint8_t* pb = b.ptr<uint8_t>(y) + 3 * x;
    for (int c = 0; c < 3; ++c) sum[c] += static_cast<float>(pa[c] - pb[c]);
    ++count;
  });
  if (count == 0) return;
  const float n = static_cast<float>(count);
  *pMean0 = sum[0] / n;
  *pMean1 = sum[1] / n;
  *pMean2 = sum[2] / n;
}

void MedianSmooth3x3(cv::Mat& image) {
  CvGuard([&] {
    cv::Mat smoothed;
    cv::medianBlur(image, smoothed, 3);
    smoothed.copyTo(image);
  });
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
