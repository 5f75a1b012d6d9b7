/*
 * Keeps a float three-channel model of the background, blends frames into it and measures how far
 * a frame departs from it. Init must size Accumulator first; Update then blends frames in. A
 * difference pass reads Accumulator, fills an 8-bit map and Histogram, and derives a threshold
 * from that histogram. The caller hands map and threshold on to LabelDifference, whose masks
 * CleanMask can tidy and ComposeSegmented can apply. The pixel loops take their size from the
 * model or a mask and do not check the other images, so these must match it.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Blobs.h"
#include "DifferenceRows.h"
#include "OBBackground.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Otsu's method: picks the t that maximises the between-class variance of the values up to t and
// those above it. With s = w * mean - mu that variance is s * s / (w * (n - w)). For three pixels
// of 10 and one of 50 the mean is 20; at t = 10, w = 3 and mu = 30, so s = 30 and sigma = 900 / 3
// = 300.
int32_t OtsuThreshold(const uint32_t histogram[256]) {
  double n = 0.0, moment = 0.0;
  for (int v = 0; v < 256; ++v) {
    n += histogram[v];
    moment += static_cast<double>(v) * histogram[v];
  }
  if (n == 0.0) return 0;
  const double mean = moment / n;
  double w = 0.0, mu = 0.0, best = 0.0;
  int32_t threshold = 0;
  for (int t = 0; t < 256; ++t) {
    w += histogram[t];
    mu += static_cast<double>(t) * histogram[t];
    // One class is empty here and the divisor below would be 0. A histogram with a single value
    // skips every t this way and returns 0.
    if (w == 0.0 || w == n) continue;
    const double s = w * mean - mu;
    const double sigma = s * (s / (w * (n - w)));
    // Strictly greater, so the lowest of equal thresholds wins: in the example above t = 10 to 49
    // all score 300 and 10 is returned. Values above the result form the upper class.
    if (sigma > best) {
      best = sigma;
      threshold = t;
    }
  }
  return threshold;
}

template <class T>
void StaticBackGrounds<T>::ComputeDifference(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold,
                                             DifferenceKind kind) {
  std::memset(Histogram, 0, sizeof Histogram);
  // Four partial histograms break the chain of increments on runs of equal values.
  uint32_t partial[4][256] = {};
  const int width = Accumulator.cols;
  const size_t samples = static_cast<size_t>(width) * 3;
  // One buffer holds both rows. The last start read below is 3 * width - 3, which covers only real
  // samples; the two extra bytes just keep RunMaxima's reads inside e.
  if (rowScratch_.size() < 2 * samples + 2) rowScratch_.assign(2 * samples + 2, 0);
  uint8_t* e = rowScratch_.data();           // 3 * width + 2 (the two beyond stay 0)
  uint8_t* l = rowScratch_.data() + samples + 2;
  for (int y = 0; y < Accumulator.rows; ++y) {
    const float* m = Accumulator.ptr<float>(y);
    const uint8_t* f = frame.ptr<uint8_t>(y);
    uint8_t* d = diff.ptr<uint8_t>(y);
    // Channel by channel over the contiguous samples, then the largest of each run of
    // three for every start, read at the pixels' starts.
    ChannelDifferences(m, f, e, 3 * width, kind == DifferenceKind::Squared);
    RunMaxima(e, l, 3 * width);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      // The start of pixel x is 3 * x, so l there is the largest of its own three channels:
      // differences 4, 9 and 2 give 9.
      const uint8_t d0 = l[3 * x], d1 = l[3 * x + 3], d2 = l[3 * x + 6], d3 = l[3 * x + 9];
      d[x] = d0, d[x + 1] = d1, d[x + 2] = d2, d[x + 3] = d3;
      ++partial[0][d0];
      ++partial[1][d1];
      ++partial[2][d2];
      ++partial[3][d3];
    }
    for (; x < width; ++x) ++partial[0][d[x] = l[3 * x]];
  }
  for (int v = 0; v < 256; ++v) Histogram[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
  *pThreshold = OtsuThreshold(Histogram);
}

// Squaring stretches small differences before the threshold is chosen: 5 becomes 25, and 16 or
// more becomes 255.
template <class T>
void StaticBackGrounds<T>::ComputeSquaredDifference(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold) {
  ComputeDifference(frame, diff, pThreshold, DifferenceKind::Squared);
}
// Runs the same computation as the two absolute forms below; the suffix changes nothing in the
// result.
template <class T>
void StaticBackGrounds<T>::ComputeAbsDifference16(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold) {
  ComputeDifference(frame, diff, pThreshold, DifferenceKind::Absolute);
}
template <class T>
void StaticBackGrounds<T>::ComputeAbsDifference2(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold) {
  ComputeDifference(frame, diff, pThreshold, DifferenceKind::Absolute);
}
template <class T>
void StaticBackGrounds<T>::ComputeAbsDifference(const cv::Mat& frame, cv::Mat& diff, int32_t* pThreshold) {
  ComputeDifference(frame, diff, pThreshold, DifferenceKind::Absolute);
}

// Relates the brightness change, less the saturation change, to the colour change. With hue and
// saturation both off by 20 and value off by 25, the result is |25 - 20| * 512 / 40 = 64. hsvFrame
// must be 8-bit HSV as cvtColor makes it, with hue in 0..179.
template <class T>
void StaticBackGrounds<T>::ComputeShadowRatio(const cv::Mat& hsvFrame, cv::Mat& dst) {
  cv::Mat model8, modelHsv;
  CvGuard([&] {
    Accumulator.convertTo(model8, CV_8U, 1.0, 0.0);
    cv::cvtColor(model8, modelHsv, cv::COLOR_BGR2HSV);
  });
  for (int y = 0; y < Accumulator.rows; ++y) {
    const uint8_t* M = modelHsv.ptr<uint8_t>(y);
    const uint8_t* F = hsvFrame.ptr<uint8_t>(y);
    uint8_t* d = dst.ptr<uint8_t>(y);
    for (int x = 0; x < Accumulator.cols; ++x, M += 3, F += 3) {
      int dh = std::abs(M[0] - F[0]);
      // Hue is a circle of 180 steps: 175 against 5 differs by 10, not 170.
      if (dh > 90) dh = 180 - dh;
      const int ds = M[1] - F[1];
      const int sum = dh + std::abs(ds);
      // Equal hue and saturation would divide by 0, so such a pixel gets the top value.
      d[x] = sum == 0 ? 255 : static_cast<uint8_t>(std::min(255, (std::abs((M[2] - F[2]) - ds) * 512) / sum));
    }
  }
}

template <class T>
void StaticBackGrounds<T>::LabelDifference(const cv::Mat& diff, cv::Mat& backgroundMask, cv::Mat& changedMask,
                                           int32_t enable, int32_t threshold, int32_t* pAnyChanged) {
  *pAnyChanged = 0;
  // The changed mask uses a lower bar than the background mask. With threshold 20, t8 is 16, so a
  // difference of 18 is marked both changed and background.
  const int32_t t8 = (8 * threshold) / 10;
  // At a threshold of 15 or less no change is reported, yet the background mask still uses that
  // threshold while enable is set.
  const bool label = enable != 0 && threshold > 15;
  const int above = (enable != 0) ? threshold : 255;  // d > 255 never holds: background everywhere
  uint8_t anyChanged = 0;
  for (int y = 0; y < changedMask.rows; ++y) {
    const uint8_t* d = diff.ptr<uint8_t>(y);
    uint8_t* b = backgroundMask.ptr<uint8_t>(y);
    uint8_t* c = changedMask.ptr<uint8_t>(y);
    if (label) {
      for (int x = 0; x < changedMask.cols; ++x) {
        const uint8_t changed = d[x] > t8 ? 255 : 0;
        c[x] = changed;
        anyChanged |= changed;
        b[x] = d[x] > threshold ? 0 : 255;
      }
    } else {
      for (int x = 0; x < changedMask.cols; ++x) {
        c[x] = 0;
        b[x] = d[x] > above ? 0 : 255;
      }
    }
  }
  if (anyChanged) *pAnyChanged = 1;
}

template <class T>
void StaticBackGrounds<T>::ComposeSegmented(const cv::Mat& mask, const cv::Mat& frame, cv::Mat& dst, double c0,
                                            double c1, double c2) {
  // The fill values lose their fraction and then wrap modulo 256: 300.0 becomes 44.
  const uint8_t fill[3] = {static_cast<uint8_t>(static_cast<int>(c0)), static_cast<uint8_t>(static_cast<int>(c1)),
                           static_cast<uint8_t>(static_cast<int>(c2))};
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* m = mask.ptr<uint8_t>(y);
    const uint8_t* f = frame.ptr<uint8_t>(y);
    uint8_t* d = dst.ptr<uint8_t>(y);
    // Only a mask value of exactly 255 keeps the frame's pixel; other non-zero values get the
    // fill.
    for (int x = 0; x < mask.cols; ++x)
      for (int c = 0; c < 3; ++c) d[3 * x + c] = m[x] == 255 ? f[3 * x + c] : fill[c];
  }
}

template <class T>
void StaticBackGrounds<T>::CleanMask(cv::Mat& mask) {
  FillSmoothedBlobs(mask);
}

// The sums are not clamped, so model values may leave 0..255; ChannelDifferences and the 8-bit
// conversion in GetBackground both cope with that.
template <class T>
void StaticBackGrounds<T>::Shift(float d0, float d1, float d2) {
  for (int y = 0; y < Accumulator.rows; ++y) {
    float* m = Accumulator.ptr<float>(y);
    for (int x = 0; x < Accumulator.cols; ++x, m += 3) {
      m[0] += d0;
      m[1] += d1;
      m[2] += d2;
    }
  }
}

// The member bodies live in this source, so other sources can link only to the instantiation made
// here.
template class StaticBackGrounds<float>;

void StaticBackGround::Init(int32_t width, int32_t height) {
  CvGuard([&] {
    if (Accumulator.empty() || Accumulator.cols != width || Accumulator.rows != height) {
      Accumulator.release();
      Accumulator.create(height, width, CV_32FC3);
    }
    // Also runs when the size is unchanged, so Init discards the old model each time.
    Accumulator.setTo(cv::Scalar::all(0));
  });
}

void StaticBackGround::Reset(const cv::Mat* image) {
  // Before Init there is no model to reset.
  if (Accumulator.empty()) return;
  CvGuard([&] {
    // convertTo gives Accumulator the image's size and channel count, so the image must have three
    // channels for the loops above.
    if (!image) Accumulator.setTo(cv::Scalar::all(0));
    else image->convertTo(Accumulator, CV_32F);
  });
}

// Each updated pixel becomes (1 - Alpha) * model + Alpha * frame: with Alpha 0.1, a model value of
// 100 and a frame value of 200 give 110. Pixels where the mask is 0 keep their model value.
void StaticBackGround::Update(const cv::Mat& frame, const cv::Mat* mask) {
  CvGuard([&] {
    if (mask) cv::accumulateWeighted(frame, Accumulator, Alpha, *mask);
    else cv::accumulateWeighted(frame, Accumulator, Alpha);
  });
}

void StaticBackGround::GetBackground(cv::Mat& dst) const {
  // A dst that already has a depth keeps it; an empty one becomes 8-bit, where values are rounded
  // and held to 0..255.
  CvGuard([&] { Accumulator.convertTo(dst, dst.empty() ? CV_8U : dst.depth(), 1.0, 0.0); });
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
