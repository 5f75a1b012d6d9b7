#include "ScaleSpaceGaussian.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "KException.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// The recursion's numbers in the precision each step uses.
struct RecursiveGaussianFilter::Taps {
  float a1, a2, a3;
  float B;       // gain; x[0] / B is the forward state of a constant line
  float g;       // B x B, the gain of the backward pass
  float denom;   // 1 - a1 - a2 - a3 in single precision
  double M[9];
};

namespace {

using Taps = RecursiveGaussianFilter::Taps;

// The three outputs at and beyond the end of a line from its last forward states:
// g x (M (w[N-1] - u, w[N-2] - u, w[N-3] - u) + v) in double precision.
inline void RightBoundary(const Taps& t, float lastInput, float w1, float w2, float w3, float out[3]) {
  const float u = lastInput / t.denom;
  const float v = u / t.denom;
  const double d0 = static_cast<double>(w1) - u, d1 = static_cast<double>(w2) - u, d2 = static_cast<double>(w3) - u;
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<float>(static_cast<double>(t.g) *
                                (t.M[3 * i] * d0 + t.M[3 * i + 1] * d1 + t.M[3 * i + 2] * d2 + v));
}

// One line, value by value, x and y strided and allowed to be the same line; w has
// room for n values.
void FilterLine(const float* x, ptrdiff_t xStep, float* y, ptrdiff_t yStep, int32_t n, const Taps& t, float* w) {
  const float start = x[0] / t.B;
  float w1 = start, w2 = start, w3 = start;
  for (int32_t i = 0; i < n; ++i) {
    const float wi = ((x[i * xStep] + t.a1 * w1) + t.a2 * w2) + t.a3 * w3;
    w[i] = wi;
    w3 = w2;
    w2 = w1;
    w1 = wi;
  }
  float tail[3];
  RightBoundary(t, x[(n - 1) * xStep], w[n - 1], n >= 2 ? w[n - 2] : start, n >= 3 ? w[n - 3] : start, tail);
  float y1 = tail[0], y2 = tail[1], y3 = tail[2];
  y[(n - 1) * yStep] = y1;
  for (int32_t i = n - 2; i >= 0; --i) {
    const float yi = ((t.g * w[i] + t.a1 * y1) + t.a2 * y2) + t.a3 * y3;
    y[i * yStep] = yi;
    y3 = y2;
    y2 = y1;
    y1 = yi;
  }
}

// Groups of four lines, each interleaved value by value (line k's value i at
// group[4 i + k]), filtered in place with the arithmetic of FilterLine. Several
// groups run side by side because each step of the recursion waits for the one
// before: independent chains keep the processor busy meanwhile.
template <int Groups>
void FilterLineGroups(float* const* groups, int32_t n, const Taps& t) {
  const __m128 a1 = _mm_set1_ps(t.a1), a2 = _mm_set1_ps(t.a2), a3 = _mm_set1_ps(t.a3), g = _mm_set1_ps(t.g);
  alignas(16) float last[Groups][4];
  __m128 w1[Groups], w2[Groups], w3[Groups], start[Groups];
  for (int q = 0; q < Groups; ++q) {
    std::memcpy(last[q], groups[q] + 4 * (n - 1), sizeof last[q]);
    start[q] = w1[q] = w2[q] = w3[q] = _mm_div_ps(_mm_load_ps(groups[q]), _mm_set1_ps(t.B));
  }
  for (int32_t i = 0; i < n; ++i)
    for (int q = 0; q < Groups; ++q) {
      float* p = groups[q] + 4 * i;
      const __m128 wi = _mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_load_ps(p), _mm_mul_ps(a1, w1[q])), _mm_mul_ps(a2, w2[q])), _mm_mul_ps(a3, w3[q]));
      _mm_store_ps(p, wi);
      w3[q] = w2[q];
      w2[q] = w1[q];
      w1[q] = wi;
    }
  __m128 y1[Groups], y2[Groups], y3[Groups];
  for (int q = 0; q < Groups; ++q) {
    float* buf = groups[q];
    alignas(16) float s[4], tail[3][4];
    _mm_store_ps(s, start[q]);
    for (int k = 0; k < 4; ++k) {
      float out[3];
      RightBoundary(t, last[q][k], buf[4 * (n - 1) + k], n >= 2 ? buf[4 * (n - 2) + k] : s[k],
                    n >= 3 ? buf[4 * (n - 3) + k] : s[k], out);
      for (int i = 0; i < 3; ++i) tail[i][k] = out[i];
    }
    y1[q] = _mm_load_ps(tail[0]);
    y2[q] = _mm_load_ps(tail[1]);
    y3[q] = _mm_load_ps(tail[2]);
    _mm_store_ps(buf + 4 * (n - 1), y1[q]);
  }
  for (int32_t i = n - 2; i >= 0; --i)
    for (int q = 0; q < Groups; ++q) {
      float* p = groups[q] + 4 * i;
      const __m128 yi = _mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(g, _mm_load_ps(p)), _mm_mul_ps(a1, y1[q])), _mm_mul_ps(a2, y2[q])),
          _mm_mul_ps(a3, y3[q]));
      _mm_store_ps(p, yi);
      y3[q] = y2[q];
      y2[q] = y1[q];
      y1[q] = yi;
    }
}

Taps MakeTaps(const double* coeff, const double* M) {
  Taps t;
  t.a3 = static_cast<float>(coeff[0]);
  t.a2 = static_cast<float>(coeff[1]);
  t.a1 = static_cast<float>(coeff[2]);
  // B equals 1 - a1 - a2 - a3; taken from the single-precision coefficients, the
  // forward recursion starts at its own fixed point and a constant line comes out
  // constant to float accuracy instead of drifting by the rounding of B (which the
  // recursion amplifies by 1 / B, thousands at the larger sigmas).
  t.denom = ((1.0f - t.a1) - t.a2) - t.a3;
  t.B = t.denom;
  t.g = static_cast<float>(static_cast<double>(t.denom) * t.denom);
  std::memcpy(t.M, M, sizeof t.M);
  return t;
}

int32_t RoundUpToFour(int32_t n) { return (n + 3) & ~3; }

void CopyRows(const FloatMatrix& src, FloatMatrix& dst, int32_t width, int32_t height) {
  for (int32_t r = 0; r < height; ++r) std::memcpy(dst.rowPtr[r], src.rowPtr[r], sizeof(float) * width);
}

}  // namespace

double RecursiveGaussianFilter::ComputeQ(double s) {
  if (s < 3.556) return (0.5784 * s - 0.2568) + 0.0561 * s * s;
  return (s - 3.556) * 0.9804 + 2.5091;
}

void RecursiveGaussianFilter::ComputeCoefficients(double s, double c[7]) {
  const double m0 = 1.1668, m1 = 1.10783, m2 = 1.40586;
  const double q = ComputeQ(s);
  const double b0 = (m0 + q) * (m1 * m1 + m2 * m2 + 2 * m1 * q + q * q);
  const double b1 = -q * (2 * m0 * m1 + m1 * m1 + m2 * m2 + (2 * m0 + 4 * m1) * q + 3 * q * q);
  const double b2 = q * q * (m0 + 2 * m1 + 3 * q);
  const double b3 = -q * q * q;
  const double a1 = -b1 / b0, a2 = -b2 / b0, a3 = -b3 / b0;
  const double B = m0 * (m1 * m1 + m2 * m2) / b0;
  const double values[7] = {a3, a2, a1, B, a1, a2, a3};
  std::memcpy(c, values, sizeof values);
}

void RecursiveGaussianFilter::ComputeBoundaryMatrix(const double c[7], double M[9]) {
  const double a1 = c[2], a2 = c[1], a3 = c[0];
  const double s = 1.0 / ((1 + a1 - a2 + a3) * (1 - a1 - a2 - a3) * (1 + a2 + (a1 - a3) * a3));
  M[0] = (1 - a3 * a1 - a3 * a3 - a2) * s;
  M[1] = (a3 + a1) * (a3 * a1 + a2) * s;
  M[2] = a3 * (a3 * a2 + a1) * s;
  M[3] = (a3 * a2 + a1) * s;
  M[4] = -(a2 - 1) * (a3 * a1 + a2) * s;
  M[5] = -a3 * (a3 * a1 + a3 * a3 + a2 - 1) * s;
  M[6] = (a3 * a1 + a2 + a1 * a1 - a2 * a2) * s;
  M[7] = (a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3) * s;
  M[8] = a3 * (a3 * a2 + a1) * s;
}

void RecursiveGaussianFilter::Init(int32_t w, int32_t h, int32_t length, float s) {
  width = w;
  height = h;
  sigma = s;
  if (coeff == nullptr) coeff = new double[7];
  if (boundary == nullptr) boundary = new double[9];
  ComputeCoefficients(sigma, coeff);
  ComputeBoundaryMatrix(coeff, boundary);
  if (block != nullptr) Kestrel::AlignedFree(block);
  block = nullptr;
  // Lines of the rows, the padded rows and the columns all fit.
  lineLength = RoundUpToFour(std::max(std::max(length, w), h)) + 4;
  const size_t values = 12 * static_cast<size_t>(lineLength);
  block = Kestrel::AlignedAlloc(values * sizeof(float), 16, 0);
  std::memset(block, 0, values * sizeof(float));
  interleaved = static_cast<float*>(block);
  lastInput = interleaved + 8 * static_cast<size_t>(lineLength);
  beyond1 = lastInput + lineLength;
  beyond2 = beyond1 + lineLength;
}

void RecursiveGaussianFilter::Release() {
  delete[] coeff;
  delete[] boundary;
  coeff = nullptr;
  boundary = nullptr;
  if (block != nullptr) Kestrel::AlignedFree(block);
  block = nullptr;
  interleaved = lastInput = beyond1 = beyond2 = nullptr;
  lineLength = 0;
  sigma = -1.0f;
}

namespace {

// Rows r..r+3 into one interleaved group, and back.
void Interleave(const FloatMatrix& src, int32_t r, int32_t groups, float* out) {
  for (int32_t gi = 0; gi < groups; ++gi) {
    __m128 r0 = _mm_load_ps(src.rowPtr[r] + 4 * gi), r1 = _mm_load_ps(src.rowPtr[r + 1] + 4 * gi);
    __m128 r2 = _mm_load_ps(src.rowPtr[r + 2] + 4 * gi), r3 = _mm_load_ps(src.rowPtr[r + 3] + 4 * gi);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    float* o = out + 16 * gi;
    _mm_store_ps(o, r0);
    _mm_store_ps(o + 4, r1);
    _mm_store_ps(o + 8, r2);
    _mm_store_ps(o + 12, r3);
  }
}

void Deinterleave(float* in, int32_t width, int32_t groups, FloatMatrix& dst, int32_t r) {
  // The padding of the last group stays zero in dst.
  std::memset(in + 4 * width, 0, sizeof(float) * 4 * (4 * groups - width));
  for (int32_t gi = 0; gi < groups; ++gi) {
    const float* i = in + 16 * gi;
    __m128 c0 = _mm_load_ps(i), c1 = _mm_load_ps(i + 4), c2 = _mm_load_ps(i + 8), c3 = _mm_load_ps(i + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_store_ps(dst.rowPtr[r] + 4 * gi, c0);
    _mm_store_ps(dst.rowPtr[r + 1] + 4 * gi, c1);
    _mm_store_ps(dst.rowPtr[r + 2] + 4 * gi, c2);
    _mm_store_ps(dst.rowPtr[r + 3] + 4 * gi, c3);
  }
}

}  // namespace

void RecursiveGaussianFilter::HorizontalPass(const FloatMatrix& src, FloatMatrix& dst, const Taps& t) {
  const int32_t groups = RoundUpToFour(width) / 4;
  float* group[2] = {interleaved, interleaved + 4 * static_cast<size_t>(lineLength)};
  int32_t r = 0;
  for (; r + 8 <= height; r += 8) {
    Interleave(src, r, groups, group[0]);
    Interleave(src, r + 4, groups, group[1]);
    FilterLineGroups<2>(group, width, t);
    Deinterleave(group[0], width, groups, dst, r);
    Deinterleave(group[1], width, groups, dst, r + 4);
  }
  for (; r + 4 <= height; r += 4) {
    Interleave(src, r, groups, group[0]);
    FilterLineGroups<1>(group, width, t);
    Deinterleave(group[0], width, groups, dst, r);
  }
  for (; r < height; ++r) FilterLine(src.rowPtr[r], 1, dst.rowPtr[r], 1, width, t, interleaved);
}

// Down the columns in place, row after row, four columns per vector: the rows above
// hold the forward states, the rows below the outputs.
void RecursiveGaussianFilter::VerticalPass(FloatMatrix& dst, const Taps& t) {
  const int32_t padded = RoundUpToFour(width);
  float* const* row = dst.rowPtr;
  float* start = beyond2 + lineLength;  // x[0] / B per column, in the remaining buffer
  const __m128 B = _mm_set1_ps(t.B);
  for (int32_t c = 0; c < padded; c += 4) {
    _mm_store_ps(start + c, _mm_div_ps(_mm_load_ps(row[0] + c), B));
    _mm_store_ps(lastInput + c, _mm_load_ps(row[height - 1] + c));
  }
  const __m128 a1 = _mm_set1_ps(t.a1), a2 = _mm_set1_ps(t.a2), a3 = _mm_set1_ps(t.a3), g = _mm_set1_ps(t.g);
  auto forwardState = [&](int32_t i) -> const float* { return i >= 0 ? row[i] : start; };
  for (int32_t i = 0; i < height; ++i) {
    float* x = row[i];
    const float *w1 = forwardState(i - 1), *w2 = forwardState(i - 2), *w3 = forwardState(i - 3);
    for (int32_t c = 0; c < padded; c += 4) {
      const __m128 wi = _mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_load_ps(x + c), _mm_mul_ps(a1, _mm_load_ps(w1 + c))),
                     _mm_mul_ps(a2, _mm_load_ps(w2 + c))),
          _mm_mul_ps(a3, _mm_load_ps(w3 + c)));
      _mm_store_ps(x + c, wi);
    }
  }
  {
    const float *w1 = forwardState(height - 1), *w2 = forwardState(height - 2), *w3 = forwardState(height - 3);
    float* last = row[height - 1];
    for (int32_t c = 0; c < padded; ++c) {
      float out[3];
      RightBoundary(t, lastInput[c], w1[c], w2[c], w3[c], out);
      last[c] = out[0];
      beyond1[c] = out[1];
      beyond2[c] = out[2];
    }
  }
  auto output = [&](int32_t i) -> const float* { return i < height ? row[i] : i == height ? beyond1 : beyond2; };
  for (int32_t i = height - 2; i >= 0; --i) {
    float* w = row[i];
    const float *y1 = output(i + 1), *y2 = output(i + 2), *y3 = output(i + 3);
    for (int32_t c = 0; c < padded; c += 4) {
      const __m128 yi = _mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(g, _mm_load_ps(w + c)), _mm_mul_ps(a1, _mm_load_ps(y1 + c))),
                     _mm_mul_ps(a2, _mm_load_ps(y2 + c))),
          _mm_mul_ps(a3, _mm_load_ps(y3 + c)));
      _mm_store_ps(w + c, yi);
    }
  }
}

void RecursiveGaussianFilter::Apply(const FloatMatrix& src, FloatMatrix& dst) {
  if (width < 4) {
    CopyRows(src, dst, width, height);
    return;
  }
  if (RoundUpToFour(std::max(width, height)) + 4 > lineLength) Init(width, height, width, sigma);
  const Taps t = MakeTaps(coeff, boundary);
  HorizontalPass(src, dst, t);
  VerticalPass(dst, t);
}

void RecursiveGaussianFilter::ApplyScalar(const FloatMatrix& src, FloatMatrix& dst) {
  if (width < 4) {
    CopyRows(src, dst, width, height);
    return;
  }
  const Taps t = MakeTaps(coeff, boundary);
  std::vector<float> w(static_cast<size_t>(std::max(width, height)));
  for (int32_t r = 0; r < height; ++r) FilterLine(src.rowPtr[r], 1, dst.rowPtr[r], 1, width, t, w.data());
  for (int32_t c = 0; c < width; ++c)
    FilterLine(dst.rowPtr[0] + c, dst.paddedCols, dst.rowPtr[0] + c, dst.paddedCols, height, t, w.data());
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
