// The scale-normalised Laplacian of the scale space: scale times the eight-neighbour
// Laplacian (the eight neighbours minus eight times the centre), formed as the 3 x 3
// sum of horizontal three-sums minus nine times the centre.
#pragma once

#include <cstdint>

#include "FloatMatrix.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class LaplacianFilter {
 public:
  LaplacianFilter() = default;
  LaplacianFilter(const LaplacianFilter&) = delete;
  LaplacianFilter& operator=(const LaplacianFilter&) = delete;
  ~LaplacianFilter();

  // dst = scale x Laplacian of src, four values per vector inside, the outermost
  // rows and columns from the 3 x 3 window cut at the edge.
  void Apply(const FloatMatrix& src, FloatMatrix& dst, float scale);
  // The same one value at a time: the reference of the vector path.
  void ApplyScalar(const FloatMatrix& src, FloatMatrix& dst, float scale);

 private:
  void Reserve(const FloatMatrix& src);
  void Borders(const FloatMatrix& src, FloatMatrix& dst, float scale);

  int32_t capacityWidth = 0;
  int32_t capacityHeight = 0;
  void* block = nullptr;
  float* sums = nullptr;  // horizontal three-sums, src.paddedCols apart
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
