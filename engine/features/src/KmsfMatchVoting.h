// The histogram machinery of the KMSF matcher: votes, smoothing, peak search and the
// candidates each voting stage tries. Bin arithmetic keeps the single-precision
// roundings of the original computation, so that the same keypoints vote into the
// same bins.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "OBContainers.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

constexpr int32_t kAngleBins = 360;
constexpr int32_t kScaleBins = 201;
constexpr int32_t kShiftSmoothingHalfWidth = 7;

enum HistogramPeakKind : int32_t {
  kPeakMinimum = 0,
  kPeakMaximum = 1,
  kFlatEndLeftUpwards = 2,
  kFlatStartFromAbove = 3,
  kFlatEndLeftDownwards = 4,
  kFlatStartFromBelow = 5,
};

struct HistogramPeak {
  int32_t position;
  double value;
  int32_t kind;
};

// A short list that lives for one candidate search only. It allocates from the C
// heap (the search runs for every stage of every match, and these lists should
// not go through the toolkit's allocator) and frees on every path.
class PeakList {
 public:
  PeakList();
  ~PeakList() { std::free(items_); }
  PeakList(const PeakList&) = delete;
  PeakList& operator=(const PeakList&) = delete;

  void Append(int32_t position, double value, int32_t kind);
  void RemoveLast() { --count_; }
  // Largest value first; equal values keep their order of detection.
  void SortByValue();
  int32_t Count() const { return count_; }
  HistogramPeak& operator[](int32_t i) { return items_[i]; }
  const HistogramPeak& operator[](int32_t i) const { return items_[i]; }

 private:
  HistogramPeak* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

// Extrema and flat runs of a circular histogram of n bins (kinds above); a run that
// wraps round the end is closed after the pass.
void FindCircularExtrema(const double* h, int32_t n, PeakList& out);
// Strict maxima of a linear histogram, the end bins included, in bin order.
void FindHistogramPeaks(const double* h, int32_t n, PeakList& out);

// Smoothing, from the unsmoothed values kept in scratch (at least as long as h).
void SmoothAngleHistogram(double* h, double* scratch);
void SmoothScaleHistogram(double* h, double* scratch);
void SmoothShiftHistogram(double* h, double* scratch, int32_t n, int32_t halfWidth);

// The weight of a vote from a correspondence's descriptor weight and how well it fits
// so far: 10 times for a perfect fit, else 1 / residual capped at 10.
double VoteWeight(double weight, double residual);

// One correspondence's votes. Votes whose bins would fall outside the histogram
// (directions or positions that are not finite or out of any sane range) are dropped.
void AddAngleVote(double* h, float modelDirection, float testDirection, double weight);
void AddScaleVote(double* h, float testScale, float modelScale, double w);
// h has size + 1 bins of storage; the vote for bin size - 1 spills its share into
// the spare bin, which the smoothing never reads.
void AddShiftVote(double* h, int32_t size, float testPosition, float position, int32_t range, double w);

// Candidates, strongest first.
void FindAngleCandidates(const double* h, SimpleVector<double>& out);  // radians
void FindScaleCandidates(const double* h, SimpleVector<double>& out);  // test / model ratio
void FindShiftCandidates(const double* h, int32_t n, int32_t range, SimpleVector<double>& out);  // pixels
double ScaleFromBin(const double* h, int32_t bin);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
