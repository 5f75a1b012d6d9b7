/*
 * Computes the numbers the filter bank convolves with: Gabor frequencies, radii and sigmas, the
 * row taps, and the column smoothing weights. Frequency drives the rest, as radius, envelope sigma
 * and taps all follow from it.
 */
#include "TextureKernels.h"

#include <cmath>

#include "ScaleSpaceGaussian.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
// The single-precision constants the bank was tuned with.
constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
constexpr double kPi = 3.14159265;
}  // namespace

// Kernel 0 has a period of 4 samples and each step lengthens it by 2^(1/4). A fifth step would
// reach 8, which is kernel 0 again on the halved image.
float GaborFrequency(int kernel) { return static_cast<float>(kPi * std::pow(2.0, -(0.25 * kernel + 1.0))); }

// Gives 8, 10, 12 and 14 for kernels 0 to 3.
int GaborRadius(float frequency) { return static_cast<int>(std::ceil(kFourPi / frequency)); }

float GaborSigma(float frequency) { return kTwoPi / frequency; }

std::vector<float> EvenGaborTaps(float frequency, int radius) {
  // This is 1 / sigma squared. As a factor on the envelope it cancels in the division by sum.
  const float c = frequency * frequency / (kTwoPi * kTwoPi);
  std::vector<float> envelope(2 * radius + 1);
  float sum = 0.0f;
  for (int x = -radius; x <= radius; ++x) {
    const float xf = static_cast<float>(x);
    envelope[x + radius] = c * std::exp(-0.5f * c * xf * xf);
    sum += envelope[x + radius];
  }
  std::vector<float> taps(radius + 1);
  // Only the envelope is normalised, before the cosine is applied. One half is enough because
  // FilterRows adds the samples at x - j and x + j before weighting.
  for (int x = 0; x <= radius; ++x)
    taps[x] = envelope[x + radius] / sum * std::cos(static_cast<float>(x) * frequency);
  return taps;
}

RecursiveGaussian MakeRecursiveGaussian(double sigma) {
  // The same recursion and boundary as the scale space's Gaussian; the bank keeps
  // them in single precision beside its four-lane rows.
  double coefficients[7], boundary[9];
  RecursiveGaussianFilter::ComputeCoefficients(sigma, coefficients);
  RecursiveGaussianFilter::ComputeBoundaryMatrix(coefficients, boundary);
  RecursiveGaussian g;
  for (int i = 0; i < 7; ++i) g.coefficients[i] = static_cast<float>(coefficients[i]);
  for (int i = 0; i < 9; ++i) g.boundary[i] = static_cast<float>(boundary[i]);
  return g;
}

std::vector<float> FirstSmoothingWeights() {
  // Applied to rows averaged in pairs, so 2 rows here span 4 image rows, matching kernel 0's
  // envelope sigma of 4.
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
