/*
 * Finds likely rotations, scales and shifts between two keypoint sets by voting into histograms.
 * Each stage takes the same path: a vote is shared between neighbouring bins, the histogram is
 * smoothed, its peaks are collected in a PeakList and sorted by value, and the bins are turned
 * back into angles, ratios or pixels. Votes only add, so the caller must clear a histogram before
 * a new round; it also owns the histograms and scratch buffers.
 */
#include "KmsfMatchVoting.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kPeakListStep = 5;

// Truncation toward zero of a float known to lie well inside the int32 range.
inline int32_t Truncate(float v) { return static_cast<int32_t>(v); }

}  // namespace

// Raw malloc and realloc are enough because HistogramPeak is trivially copyable; a member with a
// constructor or destructor would break this.
PeakList::PeakList() {
  items_ = static_cast<HistogramPeak*>(std::malloc(sizeof(HistogramPeak) * kPeakListStep));
  if (items_ == nullptr) RaiseOutOfMemory();
  capacity_ = kPeakListStep;
}

void PeakList::Append(int32_t position, double value, int32_t kind) {
  if (count_ == capacity_) {
    const int32_t grown = GrownCapacity(capacity_, kPeakListStep);
    void* fresh = std::realloc(items_, sizeof(HistogramPeak) * static_cast<size_t>(grown));
    if (fresh == nullptr) RaiseOutOfMemory();  // items_ stays valid and is freed by the destructor
    items_ = static_cast<HistogramPeak*>(fresh);
    capacity_ = grown;
  }
  items_[count_++] = HistogramPeak{position, value, kind};
}

void PeakList::SortByValue() {
  std::stable_sort(items_, items_ + count_,
                   [](const HistogramPeak& a, const HistogramPeak& b) { return a.value > b.value; });
}

// Compares each bin with both neighbours modulo n. In 1 3 3 3 1, bin 1 opens a flat run, bin 2
// matches no case and bin 3 closes it, so the opening entry is rewritten as a maximum at (1 + 3) /
// 2 = 2. This works because the inside of a run appends nothing, leaving its opener last in the
// list.
void FindCircularExtrema(const double* h, int32_t n, PeakList& out) {
  for (int32_t i = 0; i < n; ++i) {
    const double p = h[(i + n - 1) % n], c = h[i], q = h[(i + 1) % n];
    const bool hasLast = out.Count() > 0;
    if (c == p && c > q) {
      if (hasLast && out[out.Count() - 1].kind == kFlatStartFromBelow) {
        HistogramPeak& last = out[out.Count() - 1];
        last.position = (last.position + i) / 2;
        last.kind = kPeakMaximum;
      } else {
        // No matching opener precedes: the run is a step on a falling slope, or it began before
        // bin 0 and is closed after the loop.
        out.Append(i, c, kFlatEndLeftDownwards);
      }
    } else if (c == p && c < q) {
      if (hasLast && out[out.Count() - 1].kind == kFlatStartFromAbove) {
        HistogramPeak& last = out[out.Count() - 1];
        last.position = (last.position + i) / 2;
        last.kind = kPeakMinimum;
      } else {
        out.Append(i, c, kFlatEndLeftUpwards);
      }
    } else if (c == q && c > p) {
      out.Append(i, c, kFlatStartFromBelow);
    } else if (c == q && c < p) {
      out.Append(i, c, kFlatStartFromAbove);
    } else if (c > p && c > q) {
      out.Append(i, c, kPeakMaximum);
    } else if (c < p && c < q) {
      out.Append(i, c, kPeakMinimum);
    }
  }
  if (out.Count() < 2) return;
  HistogramPeak& first = out[0];
  const HistogramPeak& last = out[out.Count() - 1];
  const bool closesMaximum = first.kind == kFlatEndLeftDownwards && last.kind == kFlatStartFromBelow;
  const bool closesMinimum = first.kind == kFlatEndLeftUpwards && last.kind == kFlatStartFromAbove;
  if (!closesMaximum && !closesMinimum) return;
  // Moving the opener back by n puts both ends on one line: with n = 360, a run from 350 to 2
  // gives (-10 + 2) / 2 = -4, which wraps to 356.
  int32_t position = ((last.position - n) + first.position) / 2;
  if (position < 0) position += n;
  first.position = position;
  first.kind = closesMaximum ? kPeakMaximum : kPeakMinimum;
  // Both entries described one run, which the first now stands for.
  out.RemoveLast();
}

// Strict comparisons mean a plateau yields nothing: 1 3 3 1 has no peak here. An end bin needs to
// beat only its one neighbour, and a single bin always counts.
void FindHistogramPeaks(const double* h, int32_t n, PeakList& out) {
  if (n < 2) {
    if (n == 1) out.Append(0, h[0], kPeakMaximum);
    return;
  }
  if (h[0] > h[1]) out.Append(0, h[0], kPeakMaximum);
  for (int32_t i = 1; i + 1 < n; ++i)
    if (h[i] > h[i - 1] && h[i] > h[i + 1]) out.Append(i, h[i], kPeakMaximum);
  if (h[n - 1] > h[n - 2]) out.Append(n - 1, h[n - 1], kPeakMaximum);
}

void SmoothAngleHistogram(double* h, double* scratch) {
  std::copy(h, h + kAngleBins, scratch);
  for (int32_t i = 0; i < kAngleBins; ++i) {
    double sum = 0.0;
    // The weights run 1 to 8 and back to 1 and add up to 64, the divisor, so a constant histogram
    // stays unchanged. Adding kAngleBins keeps the index from going negative: bin 0 reaches back
    // to 353.
    for (int32_t d = -7; d <= 7; ++d) sum += scratch[(i + d + kAngleBins) % kAngleBins] * (8 - std::abs(d));
    h[i] = sum / 64.0;
  }
}

namespace {
// Triangular filter of the given half-width; at the ends only existing bins count,
// and the divisor is the sum of the weights used.
void SmoothTriangular(double* h, double* scratch, int32_t n, int32_t halfWidth) {
  std::copy(h, h + n, scratch);
  for (int32_t i = 0; i < n; ++i) {
    double sum = 0.0, weights = 0.0;
    const int32_t from = std::max(0, i - halfWidth), to = std::min(n - 1, i + halfWidth);
    for (int32_t j = from; j <= to; ++j) {
      // A half-width of 2 gives weights 1 2 3 2 1 with divisor 9; at bin 0 only 3 2 1 remain, with
      // divisor 6, so the ends are not pulled down.
      const double w = halfWidth + 1 - std::abs(j - i);
      sum += scratch[j] * w;
      weights += w;
    }
    h[i] = sum / weights;
  }
}
}  // namespace

void SmoothScaleHistogram(double* h, double* scratch) { SmoothTriangular(h, scratch, kScaleBins, 2); }

void SmoothShiftHistogram(double* h, double* scratch, int32_t n, int32_t halfWidth) {
  SmoothTriangular(h, scratch, n, halfWidth);
}

double VoteWeight(double weight, double residual) {
  double g = residual == 0.0 ? 10.0 : 1.0 / residual;
  if (g > 10.0) g = 10.0;
  // The negated form matters, since g < 0.0 would be false for NaN. A negative residual also ends
  // at 0.
  if (!(g >= 0.0)) g = 0.0;  // a residual that is not a number carries no vote
  return weight * g;
}

void AddAngleVote(double* h, float modelDirection, float testDirection, double weight) {
  const float difference = modelDirection - testDirection;
  float a = static_cast<float>(difference / kPi * 180.0);
  if (a < 0.0f) a += 360.0f;
  // Also needed after the addition above, since a tiny negative angle plus 360 can round to
  // exactly 360.
  if (a >= 360.0f) a -= 360.0f;
  if (!(a >= 0.0f && a < 360.0f)) return;
  const int32_t b = Truncate(a);
  const float f = a - static_cast<float>(b);
  // An angle of 30.25 gives three quarters of the weight to bin 30 and one quarter to 31; 359.5 is
  // split between 359 and 0.
  h[b] += (1.0f - f) * weight;
  h[(b + 1) % kAngleBins] += f * weight;
}

void AddScaleVote(double* h, float testScale, float modelScale, double w) {
  // Makes enlargement and reduction symmetric about bin 100, at 0.05 per bin: a ratio of 2 lands
  // at 120, one half at 80 and equal scales at 100.
  const float r = testScale > modelScale ? testScale / modelScale - 1.0f : -(modelScale / testScale - 1.0f);
  const float p = r / 0.05f + 100.0f;
  // b = p truncated toward zero must lie in 0..200; tested on p so that no
  // conversion of an out-of-range value happens.
  if (!(p > -1.0f && p < 201.0f)) return;
  const int32_t b = Truncate(p);
  // The last bin has no right neighbour in the array, so it takes the whole vote.
  if (b == kScaleBins - 1) {
    h[b] += w;
    return;
  }
  const float f = p - static_cast<float>(b);
  h[b] += (1.0f - f) * w;
  h[b + 1] += f * w;
}

void AddShiftVote(double* h, int32_t size, float testPosition, float position, int32_t range, double w) {
  // Adding range maps a shift of -range to bin 0: with range 100, a shift of -30.5 gives 69.5,
  // split evenly between bins 69 and 70.
  const float p = (testPosition - position) + static_cast<float>(range);
  if (!(p >= 0.0f && p < static_cast<float>(size))) return;
  const int32_t b = Truncate(p);
  if (b >= size) return;
  const float f = p - static_cast<float>(b);
  h[b] += (1.0f - f) * w;
  h[b + 1] += f * w;
}

void FindAngleCandidates(const double* h, SimpleVector<double>& out) {
  out.Clear();
  PeakList peaks;
  FindCircularExtrema(h, kAngleBins, peaks);
  peaks.SortByValue();
  for (int32_t i = 0; i < peaks.Count(); ++i) {
    // The circular search also reports minima and unclosed flat steps, which are no candidates.
    if (peaks[i].kind != kPeakMaximum) continue;
    int32_t b = peaks[i].position;
    // Maps to -180..179 degrees, so bin 270 becomes -90.
    if (b >= 180) b -= 360;
    double* candidate = nullptr;
    out.Add(&candidate);
    *candidate = b / 180.0 * kPi;
  }
}

double ScaleFromBin(const double* h, int32_t b) {
  float p = static_cast<float>(b);
  // Refines the bin by the vertex of a parabola through it and its neighbours: heights 4, 10, 8
  // around bin 110 give 110.25, a ratio of 1.5125. The bin must be a strict peak, which keeps the
  // divisor positive; end bins stay unrefined.
  if (b > 0 && b < kScaleBins - 1)
    p = static_cast<float>(b + 0.5 * (h[b + 1] - h[b - 1]) / (2.0 * h[b] - h[b - 1] - h[b + 1]));
  // Inverts the mapping of AddScaleVote: position 80 returns 0.5 and 120 returns 2.
  if (p < 100.0f) {
    const float product = (p - 100.0f) * -0.05f;
    return 1.0f / (product + 1.0f);
  }
  const float product = (p - 100.0f) * 0.05f;
  return product + 1.0f;
}

void FindScaleCandidates(const double* h, SimpleVector<double>& out) {
  out.Clear();
  PeakList peaks;
  FindHistogramPeaks(h, kScaleBins, peaks);
  peaks.SortByValue();
  for (int32_t i = 0; i < peaks.Count(); ++i) {
    double* candidate = nullptr;
    out.Add(&candidate);
    *candidate = ScaleFromBin(h, peaks[i].position);
  }
}

void FindShiftCandidates(const double* h, int32_t n, int32_t range, SimpleVector<double>& out) {
  out.Clear();
  PeakList peaks;
  FindHistogramPeaks(h, n, peaks);
  peaks.SortByValue();
  for (int32_t i = 0; i < peaks.Count(); ++i) {
    // The strongest peak is kept however weak, so a histogram with a peak yields a candidate; the
    // others need more than 1.0. Peaks of 0.8 and 0.6 leave only the first.
    if (i > 0 && !(peaks[i].value > 1.0)) continue;
    double* candidate = nullptr;
    out.Add(&candidate);
    *candidate = static_cast<double>(peaks[i].position - range);
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
