// The KMSF keypoint pipeline: an octave pyramid of recursive-Gaussian levels, the
// scale-normalised Laplacian of each, extrema among 26 neighbours refined by a
// quadratic fit, weak and edge-like points dropped, one keypoint per dominant
// gradient direction, and a 4 x 4 x 8 orientation-histogram descriptor for each,
// quantised to bytes. All single precision unless a step says double.
#pragma once

#include <cstdint>

#include "FloatMatrix.h"
#include "GradientLookup.h"
#include "ScaleSpaceGaussian.h"
#include "ScaleSpaceLaplacian.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// One keypoint of a detection, owned by the pipeline's pool and valid until its
// next detection or Prepare.
struct Keypoint {
  float y;      // row, input-image pixels
  float x;      // column, input-image pixels
  float scale;  // sigma, input-image pixels
  float angle;  // radians, -pi..pi
  int32_t orientationCode;  // the direction in 512ths of a turn
  uint8_t* descriptor;
  Keypoint* next;
  Keypoint* previous;
};

struct KeypointParameters {
  int32_t descBins;
  int32_t descCells;
  int32_t upsampledInput;
  int32_t intervals;
  float initialSigma;
  int32_t border;
  float contrastBase;
  float contrastThreshold;
  float edgeRatio;
  int32_t orientationBins;
  float orientationSigmaFactor;
  float peakRatio;
  int32_t descriptorSigmaFactor;
  float cellWeightWidth;
  float clampValue;
  int32_t skipInterpolation;
  uint8_t normalizeContrast;
  int32_t normalizationRadius;
};

class KeypointPipeline {
 public:
  KeypointPipeline();
  KeypointPipeline(const KeypointPipeline&) = delete;
  KeypointPipeline& operator=(const KeypointPipeline&) = delete;
  ~KeypointPipeline();

  void SetDefaults();
  // Sizes every store for width x height; a no-op for the prepared size, and a size
  // change brings every parameter back to its default.
  void Prepare(int32_t width, int32_t height);
  void Release();
  // image values 0..1 (scaled to 0..255 in place): the extractor's entry.
  Keypoint* Run(FloatMatrix& image);
  // image values 0..255. The result is the keypoint detected last; its previous
  // links lead through the whole detection back to the first.
  Keypoint* Detect(FloatMatrix& image);

  int32_t OctaveCount() const { return octaves; }
  int32_t DescriptorLength() const { return params.descCells * params.descCells * params.descBins; }

  KeypointParameters params;

  // The candidate tests of the search. Equal neighbours do not disqualify an
  // extremum; the edge test's strict comparison rejects vanishing curvature.
  bool IsLocalExtremum(float v, const FloatMatrix& level, int32_t r, int32_t c) const;
  bool PassesEdgeTest(const FloatMatrix& D, int32_t r, int32_t c) const;

 private:
  // The stores of one octave, all of the octave's size.
  struct Octave {
    int32_t rows = 0;
    int32_t cols = 0;
    FloatMatrix** G = nullptr;  // intervals + 2 Gaussian levels
    FloatMatrix** L = nullptr;  // their scaled Laplacians
    FloatMatrix* base = nullptr;
    FloatMatrix* visited = nullptr;  // 1 where a keypoint position was taken
    uint32_t* codes = nullptr;       // gradient codes of the level being searched
  };

  Keypoint* ProcessOctave(int32_t o, const FloatMatrix& base, float factor, Keypoint* result);
  Keypoint* FindExtrema(Octave& oct, float factor, Keypoint* result);
  Keypoint* Localize(Octave& oct, int32_t k, int32_t r, int32_t c, float factor, Keypoint* result, int32_t budget);
  float InterpolateOffset(const Octave& oct, int32_t k, int32_t r, int32_t c, float offset[3]);
  Keypoint* AssignOrientations(const Octave& oct, float scale, float y, float x, float factor, Keypoint* result);
  Keypoint* AddKeypoint(const Octave& oct, float scale, float y, float x, float angle, float factor);
  void ComputeDescriptor(const Octave& oct, Keypoint& kp, float scale, float y, float x);
  void SampleWindow(const Octave& oct, const Keypoint& kp, float scale, float y, float x);
  void AddToHistogram(int32_t m, int32_t o, int32_t u, int32_t v);
  Keypoint* NewPoolRecord(Keypoint* previous);
  void FreePool();

  int32_t preparedWidth = 0;
  int32_t preparedHeight = 0;
  int32_t octaves = 0;
  int32_t preparedLevels = 0;  // Gaussian levels per octave in the stores
  Octave* pyramid = nullptr;
  RecursiveGaussianFilter* levelFilters = nullptr;
  RecursiveGaussianFilter initialFilter;
  GradientLookup lookup;
  LaplacianFilter laplacian;
  float* cellWeights = nullptr;
  float** fitSystem = nullptr;
  float*** histogram = nullptr;
  float* vector = nullptr;
  Keypoint* pool = nullptr;
  Keypoint* cursor = nullptr;
  int32_t histogramCells = 0;
  int32_t histogramBins = 0;
};

// Scales the vector to unit length (the root in double); an all-zero vector stays zero.
void NormalizeVector(float* v, int32_t n);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
