// Keypoint templates built in memory for the matcher and drawing tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "KmsfTemplate.h"

namespace KmsfTest {

using Descriptor = std::array<uint8_t, 128>;

struct Keypoint {
  float x;
  float y;
  float direction;
  float scale;
  Descriptor descriptor;
};

// Uniform random bytes: two such descriptors lie about 1.4 million apart, far
// beyond the matcher's limit of 65000, so only deliberate copies correspond.
inline Descriptor RandomDescriptor(std::mt19937& rng) {
  Descriptor d;
  for (uint8_t& b : d) b = static_cast<uint8_t>(rng() & 255);
  return d;
}

inline void FillTemplate(Kestrel::Orbiscan::Internal::FtrTemplateKMSF& t, const std::vector<Keypoint>& keypoints) {
  const uint32_t n = static_cast<uint32_t>(keypoints.size());
  t.Allocate(n, 128);
  for (uint32_t i = 0; i < n; ++i) {
    t.X[i] = keypoints[i].x;
    t.Y[i] = keypoints[i].y;
    t.direction[i] = keypoints[i].direction;
    t.scale[i] = keypoints[i].scale;
    for (uint32_t j = 0; j < 128; ++j) t.descriptors[i * 128 + j] = keypoints[i].descriptor[j];
  }
}

// n keypoints on whole-pixel positions inside a width x height region, directions
// in (-pi, pi), scales 1.5 to 6, each with its own random descriptor.
inline std::vector<Keypoint> RandomKeypoints(std::mt19937& rng, int n, int width, int height) {
  std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1);
  std::uniform_real_distribution<float> dir(-3.1f, 3.1f), sc(1.5f, 6.0f);
  std::vector<Keypoint> k;
  for (int i = 0; i < n; ++i)
    k.push_back(Keypoint{static_cast<float>(px(rng)), static_cast<float>(py(rng)), dir(rng), sc(rng),
                         RandomDescriptor(rng)});
  return k;
}

// The similarity of a match record: a model point (x, y) in the test picture.
struct Similarity {
  double angle, centerX, centerY, scale, shiftX, shiftY;
  void Apply(double x, double y, double* px, double* py) const {
    const double c = std::cos(angle), s = std::sin(angle);
    *px = scale * ((x - centerX) * c - (y - centerY) * s + centerX) + shiftX;
    *py = scale * ((x - centerX) * s + (y - centerY) * c + centerY) + shiftY;
  }
};

}  // namespace KmsfTest
