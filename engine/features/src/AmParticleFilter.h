// A small particle filter over a two-value state, for the memory's trackers. Samples
// start spread evenly at random between two bounds; each step weighs them by a
// confidence, takes the confidence-weighted mean as the estimate, draws a new set in
// proportion to the confidences, moves it by the dynamics (identity here) and
// diffuses it. The generator is seeded, so a run repeats exactly.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class AmParticleFilter {
 public:
  struct Sample {
    float s0 = 0.0f, s1 = 0.0f;
  };

  AmParticleFilter(int32_t sampleCount, uint32_t seed);

  // Spreads the samples uniformly between the bounds, resets the estimate to 0 and
  // every confidence to 1; the diffusion range becomes a fifth of the bounds.
  void Spread(const float lower[2], const float upper[2]);

  int32_t GetSampleCount() const { return static_cast<int32_t>(samples.size()); }
  const Sample& GetSample(int32_t i) const { return samples[static_cast<size_t>(i)]; }
  void SetConfidence(int32_t i, float confidence) { confidences[static_cast<size_t>(i)] = confidence; }

  // The estimate from the current samples and confidences, then a resampled,
  // diffused set for the next step. All-zero confidences count as equal ones.
  void UpdateByTime();

  float GetState0() const { return state[0]; }
  float GetState1() const { return state[1]; }

 private:
  float Diffusion(int32_t dim);

  std::vector<Sample> samples;
  std::vector<Sample> drawn;
  std::vector<float> confidences;
  std::vector<double> cumulative;
  float state[2] = {0.0f, 0.0f};
  float noiseLow[2] = {0.0f, 0.0f};
  float noiseHigh[2] = {0.0f, 0.0f};
  std::mt19937 generator;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
