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


// For single-channel bytes; dst must already have a's size. Where b is larger the result stays 0
// and does not wrap: 50 - 80 gives 0, not 226.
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
      // A NaN difference fails the comparison and so becomes 0 as well.
      pd[x] = d >= 0.0f ? d : 0.0f;
    }
  }
}

// Halves the sum of a byte and a float. 200 and 101.7 give (200 + 101) >> 1 = 150, 200 and 400
// give 300, held at 255, and negative sums end at 0. NaN counts as 0, which leaves half of a.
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

// A source value equal to t keeps its mask pixel; only smaller ones clear it. Mask pixels are
// never set here.
void ClearMaskWhereBelow(const cv::Mat& src, cv::Mat& mask, int t) {
  for (int y = 0; y < src.rows; ++y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < src.cols; ++x)
      if (static_cast<int>(s[x]) < t) m[x] = 0;
  }
}

// Clears the mask where even the brightest of the three channels is under t, so one strong channel
// is enough to keep a dark-looking pixel.
void ClearMaskWhereMaxChannelBelow(const cv::Mat& image, cv::Mat& mask, int t) {
  for (int y = 0; y < image.rows; ++y) {
    const uint8_t* p = image.ptr<uint8_t>(y);
    uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < image.cols; ++x, p += 3)
      if (std::max(p[0], std::max(p[1], p[2])) < t) m[x] = 0;
  }
}

void ZeroBelowThreshold(cv::Mat& image, int t) {
  for (int y = 0; y < image.rows; ++y) {
    uint8_t* p = image.ptr<uint8_t>(y);
    for (int x = 0; x < image.cols; ++x)
      if (static_cast<int>(p[x]) < t) p[x] = 0;
  }
}

// Any non-zero value in b clears a, not just 255; elsewhere a keeps its exact value.
void ClearMaskOverlap(cv::Mat& a, const cv::Mat& b) {
  for (int y = 0; y < a.rows; ++y) {
    uint8_t* pa = a.ptr<uint8_t>(y);
    const uint8_t* pb = b.ptr<uint8_t>(y);
    for (int x = 0; x < a.cols; ++x) pa[x] = pb[x] ? 0 : pa[x];
  }
}

void MoveMaskAboveThreshold(const cv::Mat& f, cv::Mat& mask, cv::Mat& dst, float t) {
  // Clearing comes first, so dst must not share pixels with mask or f, which are read afterwards.
  dst.setTo(0);
  for (int y = 0; y < f.rows; ++y) {
    const float* pf = f.ptr<float>(y);
    uint8_t* m = mask.ptr<uint8_t>(y);
    uint8_t* d = dst.ptr<uint8_t>(y);
    for (int x = 0; x < f.cols; ++x)
      if (pf[x] > t && m[x] != 0) {
        // The pixel leaves mask as it enters dst, so the two never overlap. Values equal to t, and
        // NaN, stay in mask.
        d[x] = 255;
        m[x] = 0;
      }
  }
}

void MagnitudeToByte(const cv::Mat& gx, const cv::Mat& gy, cv::Mat& dst) {
  for (int y = 0; y < gx.rows; ++y) {
    const float* a = gx.ptr<float>(y);
    const float* b = gy.ptr<float>(y);
    uint8_t* d = dst.ptr<uint8_t>(y);
    for (int x = 0; x < gx.cols; ++x) {
      const float sq = a[x] * a[x] + b[x] * b[x];
      const float m = std::sqrt(sq);
      // Truncated, not rounded, and tested before the conversion because a float beyond the int
      // range has no defined result. Gradients (3, 4) give 5, while (200, 200) give about 282.8
      // and so 255.
      d[x] = std::isnan(m) ? 0 : m >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(m));
    }
  }
}

// Scales each channel by the pixel's sum, which removes brightness. (100, 50, 50) becomes (127,
// 63, 63); truncation can leave the total under 255. Black has no sum to divide by and stays 0.
void ComputeChromaticity(const cv::Mat& src, cv::Mat& dst) {
  for (int y = 0; y < src.rows; ++y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    uint8_t* d = dst.ptr<uint8_t>(y);
    for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
      const int sum = s[0] + s[1] + s[2];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(sum == 0 ? 0 : s[c] * 255 / sum);
    }
  }
}

// A pixel adds at most 765, so the 32-bit total is certain to hold for images of up to 5614336
// pixels.
uint32_t SumAbsoluteDifference(const cv::Mat& a, const cv::Mat& b) {
  uint32_t total = 0;
  for (int y = 0; y < a.rows; ++y) {
    const uint8_t* pa = a.ptr<uint8_t>(y);
    const uint8_t* pb = b.ptr<uint8_t>(y);
    for (int i = 0; i < 3 * a.cols; ++i) total += static_cast<uint32_t>(std::abs(pa[i] - pb[i]));
  }
  return total;
}

// Means are signed, a minus b, so opposite differences cancel. The outputs are listed from channel
// 2 down to channel 0, and all three are 0 when no mask pixel equals 255.
void MeanColorDifferenceInMask(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, float* pMean2,
                               float* pMean1, float* pMean0) {
  *pMean0 = *pMean1 = *pMean2 = 0.0f;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  uint32_t count = 0;
  for (int y = 0; y < a.rows; ++y) {
    const uint8_t* m = mask.ptr<uint8_t>(y);
    const uint8_t* pa = a.ptr<uint8_t>(y);
    const uint8_t* pb = b.ptr<uint8_t>(y);
    for (int x = 0; x < a.cols; ++x) {
      if (m[x] != 255) continue;
      for (int c = 0; c < 3; ++c) sum[c] += static_cast<float>(pa[3 * x + c] - pb[3 * x + c]);
      ++count;
    }
  }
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
    // Size and type match, so the result lands in the existing buffer and other headers on the
    // same pixels see it.
    smoothed.copyTo(image);
  });
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
