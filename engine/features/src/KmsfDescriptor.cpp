// Orientations and descriptors of the keypoint pipeline. The descriptor's trilinear
// distribution runs in 14-bit fixed point with integer steps along each sampling
// row: the window is walked once per keypoint and each sample costs a handful of
// integer operations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "KmsfPipeline.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr int32_t kOrientationBins = 32;
constexpr int32_t kFixedOne = 16384;  // 14-bit fixed point of the sampling grid

void SmoothHistogram(float* hist) {
  float before[kOrientationBins];
  std::memcpy(before, hist, sizeof before);
  for (int32_t i = 0; i < kOrientationBins; ++i) {
    const float p = before[(i + kOrientationBins - 1) % kOrientationBins];
    const float n = before[(i + 1) % kOrientationBins];
    hist[i] = ((p + before[i]) + n) / 3.0f;
  }
}

float InterpolatePeak(float p, float h, float n) {
  const float difference = p - n;
  return static_cast<float>(0.5 * difference / ((static_cast<double>(p) - 2.0 * h) + n));
}

}  // namespace

void NormalizeVector(float* v, int32_t n) {
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum += v[i] * v[i];
  if (sum == 0.0f) return;
  const float factor = static_cast<float>(1.0 / std::sqrt(static_cast<double>(sum)));
  for (int32_t i = 0; i < n; ++i) v[i] *= factor;
}

Keypoint* KeypointPipeline::AssignOrientations(const Octave& oct, float scale, float y, float x, float factor,
                                               Keypoint* result) {
  float hist[kOrientationBins] = {};
  const float sw = static_cast<float>(params.orientationSigmaFactor * scale);
  const int32_t R = static_cast<int32_t>(3.0 * sw);
  const int32_t cy = static_cast<int32_t>(y + 0.5), cx = static_cast<int32_t>(x + 0.5);
  const double radius2 = static_cast<double>(R) * R + 0.5;
  const double twoSw2 = 2.0 * static_cast<double>(sw) * sw;
  for (int32_t rr = cy - R; rr <= cy + R; ++rr) {
    if (rr < 0 || rr >= oct.rows - 2) continue;
    const uint32_t* row = oct.codes + static_cast<size_t>(rr) * oct.cols;
    for (int32_t cc = cx - R; cc <= cx + R; ++cc) {
      if (cc < 0 || cc >= oct.cols - 2) continue;
      const uint32_t code = row[cc];
      const float m = static_cast<float>(code >> 16);
      if (!(m > 0.0f)) continue;
      const float dx = static_cast<float>(cc) - x, dy = static_cast<float>(rr) - y;
      const float d2 = dx * dx + dy * dy;
      if (!(d2 < radius2)) continue;
      hist[((code & 0xFFFF) >> 4) & 31] += m * static_cast<float>(std::exp(-d2 / twoSw2));
    }
  }
  for (int pass = 0; pass < 6; ++pass) SmoothHistogram(hist);
  float max = 0.0f;
  for (float h : hist)
    if (h > max) max = h;
  const float floor = static_cast<float>(max * params.peakRatio);
  for (int32_t i = 0; i < kOrientationBins; ++i) {
    const float p = hist[(i + kOrientationBins - 1) % kOrientationBins];
    const float h = hist[i];
    const float n = hist[(i + 1) % kOrientationBins];
    if (!(h > p && h > n && h >= floor)) continue;
    const float d = InterpolatePeak(p, h, n);
    const float angle = static_cast<float>(((i + 0.5) + d) * 6.2831854 / 32 - 3.1415927);
    result = AddKeypoint(oct, scale, y, x, angle, factor);
  }
  return result;
}

Keypoint* KeypointPipeline::AddKeypoint(const Octave& oct, float scale, float y, float x, float angle,
                                        float factor) {
  Keypoint* k = cursor;
  // There is always a free record at the cursor: the chain grows one ahead.
  if (k->next == nullptr) NewPoolRecord(k);
  cursor = k->next;
  k->angle = angle;
  k->orientationCode =
      static_cast<int32_t>(static_cast<double>(static_cast<float>(angle * 256.0)) / 3.1415927);
  k->y = factor * y;
  k->x = factor * x;
  k->scale = factor * scale;
  ComputeDescriptor(oct, *k, scale, y, x);
  return k;
}

void KeypointPipeline::ComputeDescriptor(const Octave& oct, Keypoint& kp, float scale, float y, float x) {
  const int32_t a = params.descBins, b = params.descCells, n = a * b * b;
  std::memset(histogram[0][0], 0, sizeof(float) * n);
  SampleWindow(oct, kp, scale, y, x);
  for (int32_t i = 0; i < b; ++i)
    for (int32_t j = 0; j < b; ++j)
      for (int32_t k = 0; k < a; ++k) vector[(i * b + j) * a + k] = histogram[i][j][k] * cellWeights[i * b + j];
  NormalizeVector(vector, n);
  bool clamped = false;
  for (int32_t i = 0; i < n; ++i)
    if (vector[i] > params.clampValue) {
      vector[i] = params.clampValue;
      clamped = true;
    }
  if (clamped) NormalizeVector(vector, n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t q = static_cast<int32_t>(static_cast<double>(vector[i]) * 512.0);
    kp.descriptor[i] = static_cast<uint8_t>(q > 255 ? 255 : q);
  }
}

inline void KeypointPipeline::AddToHistogram(int32_t m, int32_t o, int32_t u, int32_t v) {
  const int32_t b = params.descCells, a = 8;
  const int32_t i = u >> 14, j = v >> 14;
  const int32_t fi = (u & 16383) >> 6, fj = (v & 16383) >> 6;
  const int32_t fij = (fi * fj) >> 8;
  const int32_t w00 = 256 - fi - fj + fij, w01 = fj - fij, w10 = fi - fij, w11 = fij;
  const int32_t k = o >> 6, k1 = (k + 1) & 7, fo = o & 63;
  float* cell = histogram[0][0] + (i * b + j) * a;  // the cells lie in one block
  auto add = [&](float* bins, int32_t w) {
    bins[k] += static_cast<float>(((w * 64 - fo * w) * m) >> 14);
    bins[k1] += static_cast<float>(((fo * w) * m) >> 14);
  };
  add(cell, w00);
  if (j + 1 < b) add(cell + a, w01);
  if (i + 1 < b) {
    add(cell + b * a, w10);
    if (j + 1 < b) add(cell + b * a + a, w11);
  }
}

namespace {

// Window positions stay far inside 32 bits (at most a few times 2^20).
inline int32_t FloorDiv(int32_t n, int32_t d) {
  int32_t q = n / d;
  if (n % d != 0 && ((n < 0) != (d < 0))) --q;
  return q;
}

inline int32_t CeilDiv(int32_t n, int32_t d) { return -FloorDiv(-n, d); }

// Narrows [lo, hi] to the steps t with 0 <= a + t d < limit: the samples of one row
// that fall inside the grid, found without visiting the others.
inline void KeepInside(int32_t a, int32_t d, int32_t limit, int32_t& lo, int32_t& hi) {
  if (d == 0) {
    if (a < 0 || a >= limit) hi = lo - 1;
    return;
  }
  if (d > 0) {
    lo = std::max(lo, CeilDiv(-a, d));
    hi = std::min(hi, FloorDiv(limit - 1 - a, d));
  } else {
    lo = std::max(lo, CeilDiv(limit - 1 - a, d));
    hi = std::min(hi, FloorDiv(-a, d));
  }
}

}  // namespace

// Walks the square window around the keypoint row by row. The grid positions (u, v)
// follow integer steps along a row, so the samples inside the grid and the octave
// form one run per row; only that run is visited, exactly the samples that a walk
// over the whole row would accumulate.
void KeypointPipeline::SampleWindow(const Octave& oct, const Keypoint& kp, float scale, float y, float x) {
  const int32_t b = params.descCells;
  const float s = sinf(kp.angle), co = cosf(kp.angle);
  const float cell = static_cast<float>(params.descriptorSigmaFactor) * scale;
  const int32_t R = static_cast<int32_t>(
      static_cast<double>(static_cast<float>(static_cast<double>(cell) * 1.414 * (b + 1) * 0.5)) + 0.5);
  const int32_t ry = static_cast<int32_t>(y + 0.5), rx = static_cast<int32_t>(x + 0.5);
  const float fy = y - static_cast<float>(ry), fx = x - static_cast<float>(rx);
  const float Rf = static_cast<float>(R);
  const int32_t du = static_cast<int32_t>((s / cell) * kFixedOne);
  const int32_t dv = static_cast<int32_t>((co / cell) * kFixedOne);
  const int32_t limit = b * kFixedOne;
  for (int32_t di = -R; di <= R; ++di) {
    const int32_t row = ry + di;
    if (row < 0 || row >= oct.rows) continue;
    const float dif = static_cast<float>(di);
    const float rowU = (co * dif - fy) / cell - (Rf * s) / cell;
    const float rowV = (-s * dif - fx) / cell - (Rf * co) / cell;
    const int32_t u0 = static_cast<int32_t>(static_cast<float>(static_cast<double>(rowU) + b * 0.5 - 0.5) * kFixedOne);
    const int32_t v0 = static_cast<int32_t>(static_cast<float>(b * 0.5 + static_cast<double>(rowV) - 0.5) * kFixedOne);
    // Step t is column rx - R + t.
    int32_t lo = std::max(0, R - rx), hi = std::min(2 * R, oct.cols - 1 - rx + R);
    KeepInside(u0, du, limit, lo, hi);
    KeepInside(v0, dv, limit, lo, hi);
    const uint32_t* codes = oct.codes + static_cast<size_t>(row) * oct.cols + (rx - R);
    int32_t u = u0 + lo * du, v = v0 + lo * dv;
    for (int32_t t = lo; t <= hi; ++t, u += du, v += dv) {
      const uint32_t code = codes[t];
      const int32_t o = (static_cast<int32_t>(code & 0xFFFF) - 256 - kp.orientationCode) & 511;
      AddToHistogram(static_cast<int32_t>(code >> 16), o, u, v);
    }
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
