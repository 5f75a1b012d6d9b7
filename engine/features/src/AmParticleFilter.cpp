/*
 * Follows a two-value state with weighted random samples. The caller spreads the samples, then for
 * each step reads them, sets a confidence for each and calls UpdateByTime, which writes the
 * estimate, replaces the sample set and puts the confidences back to 1. Spreading, drawing and
 * diffusing share one generator, so changing the number or order of random calls changes the
 * results of a seeded run.
 */
#include "AmParticleFilter.h"

#include <algorithm>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
// A uniform value in [0, 1) from 24 random bits: the same on every standard library,
// unlike std::uniform_real_distribution, so seeded runs repeat everywhere.
float Unit(std::mt19937& g) { return static_cast<float>(g() >> 8) * (1.0f / 16777216.0f); }
}  // namespace

// A count below 1 becomes 1, so the mean in UpdateByTime has a sample to work on.
AmParticleFilter::AmParticleFilter(int32_t sampleCount, uint32_t seed)
    : samples(static_cast<size_t>(std::max(sampleCount, 1))),
      drawn(samples.size()),
      confidences(samples.size(), 1.0f),
      cumulative(samples.size()),
      generator(seed) {}

void AmParticleFilter::Spread(const float lower[2], const float upper[2]) {
  for (Sample& s : samples) {
    s.s0 = lower[0] + (upper[0] - lower[0]) * Unit(generator);
    s.s1 = lower[1] + (upper[1] - lower[1]) * Unit(generator);
  }
  std::fill(confidences.begin(), confidences.end(), 1.0f);
  state[0] = state[1] = 0.0f;
  for (int d = 0; d < 2; ++d) {
    noiseLow[d] = lower[d] / 5.0f;
    noiseHigh[d] = upper[d] / 5.0f;
  }
}

float AmParticleFilter::Diffusion(int32_t dim) {
  return noiseLow[dim] + (noiseHigh[dim] - noiseLow[dim]) * Unit(generator);
}

void AmParticleFilter::UpdateByTime() {
  const size_t n = samples.size();
  double total = 0.0;
  for (size_t i = 0; i < n; ++i) total += std::max(0.0f, confidences[i]);
  const bool even = !(total > 0.0);

  double sum0 = 0.0, sum1 = 0.0, running = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double w = even ? 1.0 : std::max(0.0f, confidences[i]);
    sum0 += w * samples[i].s0;
    sum1 += w * samples[i].s1;
    running += w;
    cumulative[i] = running;
  }
  state[0] = static_cast<float>(sum0 / running);
  state[1] = static_cast<float>(sum1 / running);

  // Draw in proportion to the confidences, then diffuse; the dynamics are the identity.
  for (size_t i = 0; i < n; ++i) {
    const double pick = static_cast<double>(Unit(generator)) * running;
    // Finds the first running sum above the pick, so a sample of weight 0 is not drawn: weights 1,
    // 0, 3 give sums 1, 1, 4, and a pick of 1.0 lands on index 2.
    size_t k = static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin());
    if (k >= n) k = n - 1;
    drawn[i].s0 = samples[k].s0 + Diffusion(0);
    drawn[i].s1 = samples[k].s1 + Diffusion(1);
  }
  samples.swap(drawn);
  std::fill(confidences.begin(), confidences.end(), 1.0f);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
