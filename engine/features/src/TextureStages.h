// The filter bank's stages on four-lane images (4 floats per pixel, rows of `side`
// pixels), written once over a lane vocabulary (TextureLanes.h) so the SSE2 path and
// the scalar reference are the same code.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// What the row filter leaves in the columns it cannot reach. It is the value the
// images are allocated with, and it is written again on every pass: the lane
// transposition moves other kernels' responses into those columns, and a response
// must not depend on the picture filtered before it.
constexpr float kUnreachedResponse = 0.1f;

// dst (side / 2 square): the 2 x 2 box average of src (side square), lane by lane.
template <class L>
void BoxHalve(const float* src, int side, float* dst) {
  const int half = side / 2;
  const typename L::V quarter = L::Set(0.25f);
  for (int y = 0; y < half; ++y) {
    const float* top = src + 4 * static_cast<size_t>(2 * y) * side;
    const float* bottom = top + 4 * static_cast<size_t>(side);
    float* out = dst + 4 * static_cast<size_t>(y) * half;
    for (int x = 0; x < half; ++x) {
      typename L::V sum = L::Add(L::Add(L::Add(L::Load(top + 8 * x), L::Load(top + 8 * x + 4)), L::Load(bottom + 8 * x)),
                                 L::Load(bottom + 8 * x + 4));
      L::Store(out + 4 * x, L::Mul(sum, quarter));
    }
  }
}

// Rows averaged in pairs, the half-height image convolved down its columns with
// `weights` (taps outside the image skipped, not renormalised), each result row
// written back to both rows of its pair. `half` holds side / 2 rows.
template <class L>
void FirstVerticalSmoothing(const float* src, int side, float* dst, float* half, const float* weights, int radius) {
  const int rows = side / 2;
  const size_t rowFloats = 4 * static_cast<size_t>(side);
  const typename L::V pairHalf = L::Set(0.5f);
  for (int i = 0; i < rows; ++i) {
    const float* a = src + rowFloats * (2 * i);
    const float* b = a + rowFloats;
    float* out = half + rowFloats * i;
    for (size_t p = 0; p < rowFloats; p += 4) L::Store(out + p, L::Mul(L::Add(L::Load(a + p), L::Load(b + p)), pairHalf));
  }
  for (int i = 0; i < rows; ++i) {
    float* out0 = dst + rowFloats * (2 * i);
    float* out1 = out0 + rowFloats;
    const int jFrom = i - radius < 0 ? -i : -radius;
    const int jTo = i + radius >= rows ? rows - 1 - i : radius;
    for (size_t p = 0; p < rowFloats; p += 4) {
      typename L::V acc = L::Set(0.0f);
      for (int j = jFrom; j <= jTo; ++j)
        acc = L::Add(acc, L::Mul(L::Set(weights[j + radius]), L::Load(half + rowFloats * (i + j) + p)));
      L::Store(out0 + p, acc);
      L::Store(out1 + p, acc);
    }
  }
}

// The recursive Gaussian down the columns: a causal pass started as if the first
// row went on upwards, the Triggs-Sdika rows at the bottom end, and the anticausal
// pass back up. `rows` supplies three scratch rows of `side` pixels.
template <class L>
void RecursiveColumns(const float* src, int side, float* dst, const float c[7], const float m[9], float* rows[3]) {
  using V = typename L::V;
  const int n = side;
  const size_t rowFloats = 4 * static_cast<size_t>(side);
  const V a1 = L::Set(c[2]), a2 = L::Set(c[1]), a3 = L::Set(c[0]);
  const V a1r = L::Set(c[4]), a2r = L::Set(c[5]), a3r = L::Set(c[6]);
  const float B = c[3];
  const V vB = L::Set(B);
  const V bSquared = L::Set(B * B);
  const V causalDc = L::Set(1.0f - c[2] - c[1] - c[0]);
  const V anticausalDc = L::Set(1.0f - c[4] - c[5] - c[6]);
  float* start = rows[0];
  float* beyond1 = rows[1];  // v[N]
  float* beyond2 = rows[2];  // v[N + 1]
  auto causal = [&](int i) -> const float* { return i < 0 ? start : dst + rowFloats * i; };
  auto anticausal = [&](int i) -> const float* {
    return i == n ? beyond1 : i == n + 1 ? beyond2 : dst + rowFloats * i;
  };

  for (size_t p = 0; p < rowFloats; p += 4) L::Store(start + p, L::Div(L::Load(src + p), vB));
  for (int i = 0; i < n; ++i) {
    const float *w1 = causal(i - 1), *w2 = causal(i - 2), *w3 = causal(i - 3);
    const float* x = src + rowFloats * i;
    float* out = dst + rowFloats * i;
    for (size_t p = 0; p < rowFloats; p += 4) {
      V w = L::Add(L::Add(L::Add(L::Load(x + p), L::Mul(a1, L::Load(w1 + p))), L::Mul(a2, L::Load(w2 + p))),
                   L::Mul(a3, L::Load(w3 + p)));
      L::Store(out + p, w);
    }
  }
  {
    const float* last = src + rowFloats * (n - 1);
    const float *w1 = causal(n - 1), *w2 = causal(n - 2), *w3 = causal(n - 3);
    float* v0 = dst + rowFloats * (n - 1);
    for (size_t p = 0; p < rowFloats; p += 4) {
      const V uPlus = L::Div(L::Load(last + p), causalDc);
      const V vPlus = L::Div(uPlus, anticausalDc);
      const V u0 = L::Sub(L::Load(w1 + p), uPlus), u1 = L::Sub(L::Load(w2 + p), uPlus), u2 = L::Sub(L::Load(w3 + p), uPlus);
      float* outs[3] = {v0, beyond1, beyond2};
      for (int r = 0; r < 3; ++r) {
        V mu = L::Add(L::Add(L::Mul(L::Set(m[3 * r]), u0), L::Mul(L::Set(m[3 * r + 1]), u1)), L::Mul(L::Set(m[3 * r + 2]), u2));
        L::Store(outs[r] + p, L::Mul(bSquared, L::Add(mu, vPlus)));
      }
    }
  }
  for (int i = n - 2; i >= 0; --i) {
    const float *v1 = anticausal(i + 1), *v2 = anticausal(i + 2), *v3 = anticausal(i + 3);
    float* out = dst + rowFloats * i;
    for (size_t p = 0; p < rowFloats; p += 4) {
      V v = L::Add(L::Add(L::Add(L::Mul(bSquared, L::Load(out + p)), L::Mul(a1r, L::Load(v1 + p))), L::Mul(a2r, L::Load(v2 + p))),
                   L::Mul(a3r, L::Load(v3 + p)));
      L::Store(out + p, v);
    }
  }
}

// Each lane of every row filtered by the even kernel taps[0 .. radius]; the columns
// within radius of either edge get kUnreachedResponse.
template <class L>
void FilterRows(const float* src, int side, float* dst, const float* taps, int radius) {
  using V = typename L::V;
  const V unreached = L::Set(kUnreachedResponse);
  // The taps broadcast once, not once per pixel.
  std::vector<V> tap(static_cast<size_t>(radius) + 1);
  for (int j = 0; j <= radius; ++j) tap[j] = L::Set(taps[j]);
  const V h0 = tap[0];
  for (int y = 0; y < side; ++y) {
    const float* in = src + 4 * static_cast<size_t>(y) * side;
    float* out = dst + 4 * static_cast<size_t>(y) * side;
    for (int x = 0; x < side; ++x) {
      if (x < radius || x >= side - radius) {
        L::Store(out + 4 * x, unreached);
        continue;
      }
      V acc = L::Mul(h0, L::Load(in + 4 * x));
      for (int j = 1; j <= radius; ++j)
        acc = L::Add(acc, L::Mul(tap[j], L::Add(L::Load(in + 4 * (x - j)), L::Load(in + 4 * (x + j)))));
      L::Store(out + 4 * x, acc);
    }
  }
}

// Pixel by pixel, lane a of image k and lane k of image a change places.
template <class L>
void TransposeLanes(float* images[4], size_t pixels) {
  for (size_t p = 0; p < 4 * pixels; p += 4) {
    typename L::V a = L::Load(images[0] + p), b = L::Load(images[1] + p), c = L::Load(images[2] + p),
                  d = L::Load(images[3] + p);
    L::Transpose(a, b, c, d);
    L::Store(images[0] + p, a);
    L::Store(images[1] + p, b);
    L::Store(images[2] + p, c);
    L::Store(images[3] + p, d);
  }
}

// The source (side square, a power of two) turned back by `angle` and cropped to
// width x height around its centre, each lane interpolated bilinearly. Positions
// run in 16.16 fixed point; the weights are single-precision fractions advanced
// beside them. Indices wrap with masks: the window is a torus.
template <class L>
void InverseRotateCrop(const float* src, int side, float* dst, int width, int height, float angle) {
  using V = typename L::V;
  const double c = std::trunc(65536.0 * std::cos(static_cast<double>(angle))) / 65536.0;
  const double s = std::trunc(65536.0 * std::sin(static_cast<double>(angle))) / 65536.0;
  const int64_t sideMask = side - 1;
  const int64_t areaMask = static_cast<int64_t>(side) * side - 1;
  const double halfW = width / 2, halfSide = side / 2;
  for (int y = 0; y < height; ++y) {
    const double Y = y - height / 2;
    const double startX = -halfW * c + Y * s, startY = s * halfW + Y * c;
    const double endX = halfW * c + Y * s, endY = -s * halfW + Y * c;
    const double stepX = (endX - startX) / width, stepY = (endY - startY) / width;
    const double x0 = startX + halfSide, y0 = startY + halfSide;
    int64_t xf = static_cast<int64_t>(std::trunc(65536.0 * x0));
    int64_t yf = static_cast<int64_t>(std::trunc(65536.0 * y0));
    const int64_t xStep = static_cast<int64_t>(std::trunc(65536.0 * stepX));
    const int64_t yStep = static_cast<int64_t>(std::trunc(65536.0 * stepY));
    float wx = static_cast<float>(x0 - std::floor(x0)), wy = static_cast<float>(y0 - std::floor(y0));
    const float wxStep = static_cast<float>(stepX - std::floor(stepX));
    const float wyStep = static_cast<float>(stepY - std::floor(stepY));
    float* out = dst + 4 * static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const int64_t i = ((xf >> 16) & sideMask) + ((yf >> 16) & sideMask) * side;
      const V p00 = L::Load(src + 4 * i), p01 = L::Load(src + 4 * ((i + 1) & areaMask));
      const V p10 = L::Load(src + 4 * ((i + side) & areaMask)), p11 = L::Load(src + 4 * ((i + side + 1) & areaMask));
      const V vx = L::Set(wx);
      const V upper = L::Add(p00, L::Mul(vx, L::Sub(p01, p00)));
      const V lower = L::Add(p10, L::Mul(vx, L::Sub(p11, p10)));
      L::Store(out + 4 * x, L::Add(upper, L::Mul(L::Set(wy), L::Sub(lower, upper))));
      xf += xStep;
      yf += yStep;
      wx += wxStep;
      wy += wyStep;
      if (wx > 1.0f) wx -= 1.0f;
      if (wy > 1.0f) wy -= 1.0f;
    }
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
