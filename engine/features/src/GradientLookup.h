// The per-pixel gradient code map of the keypoint pipeline: one 32-bit word per
// pixel holding 128 x the gradient length (bits 16-31) and the direction code
// (bits 0-15, 256 codes per half turn, offset by 256), read from a 512 x 512 table
// so that no pixel needs a square root or an arc tangent.
#pragma once

#include <cstdint>

#include "FloatMatrix.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

constexpr int32_t kGradientTableSide = 512;

// The code of one gradient; dx is left minus right, dy below minus above.
uint32_t GradientCode(int32_t dx, int32_t dy);

class GradientLookup {
 public:
  GradientLookup();
  GradientLookup(const GradientLookup&) = delete;
  GradientLookup& operator=(const GradientLookup&) = delete;
  ~GradientLookup();

  void BuildTables();
  // Sizes the integer scratch for images up to width x height.
  void Reserve(int32_t width, int32_t height);
  // codes: rows x cols words, row length cols. Row 0, the last two rows, column 0
  // and the last column stay 0.
  void ComputeGradientCodes(const FloatMatrix& image, uint32_t* codes);
  // The same with the integer conversion done one value at a time.
  void ComputeGradientCodesScalar(const FloatMatrix& image, uint32_t* codes);

  const uint32_t* Table() const { return table; }

 private:
  void CodesFromScratch(const FloatMatrix& image, uint32_t* codes);

  uint32_t* table = nullptr;  // 512 x 512
  void* scratchBlock = nullptr;
  int32_t* scratch = nullptr;
  size_t scratchValues = 0;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
