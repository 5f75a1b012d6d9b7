// The trackers' particle filter: a seeded start between the bounds, the
// confidence-weighted estimate, and resampling in proportion to the confidences.
#include <gtest/gtest.h>

#include "AmParticleFilter.h"

using Kestrel::Orbiscan::Internal::AmParticleFilter;

namespace {

// Both ranges are symmetric, so their centre is 0, the estimate expected before the first update.
const float kLower[2] = {-16.0f, -8.0f};
const float kUpper[2] = {16.0f, 8.0f};

// Filters a and b share a seed and must agree; c has another and must differ in at least one
// sample. Comparing again after an update extends this to the random draws of resampling.
TEST(AmParticleFilter, SamplesStartBetweenTheBoundsAndRepeatForASeed) {
  AmParticleFilter a(64, 5), b(64, 5), c(64, 6);
  a.Spread(kLower, kUpper);
  b.Spread(kLower, kUpper);
  c.Spread(kLower, kUpper);
  bool differs = false;
  for (int32_t i = 0; i < 64; ++i) {
    EXPECT_GE(a.GetSample(i).s0, kLower[0]);
    EXPECT_LT(a.GetSample(i).s0, kUpper[0]);
    EXPECT_GE(a.GetSample(i).s1, kLower[1]);
    EXPECT_LT(a.GetSample(i).s1, kUpper[1]);
    EXPECT_EQ(a.GetSample(i).s0, b.GetSample(i).s0);
    differs |= a.GetSample(i).s0 != c.GetSample(i).s0;
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(0.0f, a.GetState0());
  a.UpdateByTime();
  b.UpdateByTime();
  EXPECT_EQ(a.GetState0(), b.GetState0());
  EXPECT_EQ(a.GetSample(10).s1, b.GetSample(10).s1);
}

TEST(AmParticleFilter, TheEstimateIsTheConfidenceWeightedMean) {
  AmParticleFilter f(64, 1);
  f.Spread(kLower, kUpper);
  double s0 = 0, s1 = 0, total = 0;
  for (int32_t i = 0; i < 64; ++i) {
    // Weights cycle through 0, 1, 2 and 3, adding up to 96 over 64 samples. The sums are taken
    // before the update because it replaces the samples.
    const float w = static_cast<float>(i % 4);
    f.SetConfidence(i, w);
    s0 += w * f.GetSample(i).s0;
    s1 += w * f.GetSample(i).s1;
    total += w;
  }
  f.UpdateByTime();
  EXPECT_NEAR(s0 / total, f.GetState0(), 1e-4);
  EXPECT_NEAR(s1 / total, f.GetState1(), 1e-4);
}

TEST(AmParticleFilter, ResamplingGathersTheSamplesAroundTheConfidentOne) {
  AmParticleFilter f(64, 2);
  f.Spread(kLower, kUpper);
  // Copied by value, as the update overwrites the sample.
  const AmParticleFilter::Sample chosen = f.GetSample(7);
  for (int32_t i = 0; i < 64; ++i) f.SetConfidence(i, i == 7 ? 1.0f : 0.0f);
  f.UpdateByTime();
  // With a single weight of 1 the mean is that sample exactly, so no tolerance is needed.
  EXPECT_EQ(chosen.s0, f.GetState0());
  EXPECT_EQ(chosen.s1, f.GetState1());
  // Every new sample is the chosen one moved by at most a fifth of the bounds.
  for (int32_t i = 0; i < 64; ++i) {
    // A fifth of the bounds is 3.2 for the first value and 1.6 for the second.
    EXPECT_NEAR(chosen.s0, f.GetSample(i).s0, kUpper[0] / 5 + 1e-4) << i;
    EXPECT_NEAR(chosen.s1, f.GetSample(i).s1, kUpper[1] / 5 + 1e-4) << i;
  }
}

// The weights sum to 0, so a weighted mean would divide by zero; the plain mean is expected
// instead.
TEST(AmParticleFilter, NoConfidenceAtAllCountsEverySampleAlike) {
  AmParticleFilter f(64, 3);
  f.Spread(kLower, kUpper);
  double s0 = 0;
  for (int32_t i = 0; i < 64; ++i) {
    f.SetConfidence(i, 0.0f);
    s0 += f.GetSample(i).s0;
  }
  f.UpdateByTime();
  EXPECT_NEAR(s0 / 64, f.GetState0(), 1e-4);
}

}  // namespace
