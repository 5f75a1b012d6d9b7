#include "TextureKernels.h"

#include <cmath>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
// The single-precision constants the bank was tuned with.
constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
constexpr double kPi = 3.14159265;
}  // namespace

float GaborFrequency(int kernel) { return static_cast<float>(kPi * std::pow(2.0, -(0.25 * kernel + 1.0))); }

int GaborRadius(float frequency) { return static_cast<int>(std::ceil(kFourPi / frequency)); }

float GaborSigma(float frequency) { return kTwoPi / frequency; }

std::vector<float> EvenGaborTaps(float frequency, int radius) {
  const float c = frequency * frequency / (kTwoPi * kTwoPi);
  std::vector<float> envelope(2 * radius + 1);
  float sum = 0.0f;
  for (int x = -radius; x <= radius; ++x) {
    const float xf = static_cast<float>(x);
    envelope[x + radius] = c * std::exp(-0.5f * c * xf * xf);
    sum += envelope[x + radius];
  }
  std::vector<float> taps(radius + 1);
  for (int x = 0; x <= radius; ++x)
    taps[x] = envelope[x + radius] / sum * std::cos(static_cast<float>(x) * frequency);
  return taps;
}

RecursiveGaussian MakeRecursiveGaussian(double sigma) {
  const double m0 = 1.1668, m1 = 1.10783, m2 = 1.40586;
  const double q = sigma <= 3.556 ? 0.0561 * sigma * sigma + 0.5784 * sigma - 0.2568 : 0.9804 * (sigma - 3.556) + 2.5091;
  const double scale = (m0 + q) * (m1 * m1 + m2 * m2 + 2 * m1 * q + q * q);
  const double b1 = -q * (2 * m0 * m1 + m1 * m1 + m2 * m2 + (2 * m0 + 4 * m1) * q + 3 * q * q) / scale;
  const double b2 = q * q * (m0 + 2 * m1 + 3 * q) / scale;
  const double b3 = -q * q * q / scale;
  const double B = m0 * (m1 * m1 + m2 * m2) / scale;
  const double a1 = -b1, a2 = -b2, a3 = -b3;

  RecursiveGaussian g;
  const double stored[7] = {a3, a2, a1, B, a1, a2, a3};
  for (int i = 0; i < 7; ++i) g.coefficients[i] = static_cast<float>(stored[i]);

  // Triggs and Sdika, "Boundary conditions for Young - van Vliet recursive filtering".
  const double norm = 1.0 / ((1 + a1 - a2 + a3) * (1 - a1 - a2 - a3) * (1 + a2 + (a1 - a3) * a3));
  const double m[9] = {
      -a3 * a1 + 1 - a3 * a3 - a2,
      (a3 + a1) * (a2 + a3 * a1),
      a3 * (a1 + a3 * a2),
      a1 + a3 * a2,
      -(a2 - 1) * (a2 + a3 * a1),
      -(a3 * a1 + a3 * a3 + a2 - 1) * a3,
      a3 * a1 + a2 + a1 * a1 - a2 * a2,
      a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3,
      a3 * (a1 + a3 * a2),
  };
  for (int i = 0; i < 9; ++i) g.boundary[i] = static_cast<float>(norm * m[i]);
  return g;
}

std::vector<float> FirstSmoothingWeights() {
  const double sigma = 2.0;
  std::vector<double> w(2 * kFirstSmoothingRadius + 1);
  double sum = 0.0;
  for (int x = -kFirstSmoothingRadius; x <= kFirstSmoothingRadius; ++x) {
    w[x + kFirstSmoothingRadius] = (1.0 / (sigma * sigma)) * std::exp(-(x * x) / (2.0 * sigma * sigma));
    sum += w[x + kFirstSmoothingRadius];
  }
  std::vector<float> out(w.size());
  for (size_t i = 0; i < w.size(); ++i) out[i] = static_cast<float>(w[i] / sum);
  return out;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
