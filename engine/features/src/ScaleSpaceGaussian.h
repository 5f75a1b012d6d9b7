// The recursive Gaussian of the scale space: the Young-van Vliet third-order
// recursion, forward then backward along every row and then every column, with the
// right-hand boundary of Triggs and Sdika so that a constant line stays constant.
// Its cost per pixel does not depend on sigma.
#pragma once

#include <cstdint>

#include "FloatMatrix.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class RecursiveGaussianFilter {
 public:
  RecursiveGaussianFilter() = default;
  RecursiveGaussianFilter(const RecursiveGaussianFilter&) = delete;
  RecursiveGaussianFilter& operator=(const RecursiveGaussianFilter&) = delete;
  ~RecursiveGaussianFilter() { Release(); }

  // Stores the sizes and sigma, computes the coefficients and the boundary matrix
  // and sizes the line buffers for lines of up to lineLength values.
  void Init(int32_t width, int32_t height, int32_t lineLength, float sigma);
  // dst = the Gaussian of src (equal sizes, shared paddedCols) over the filter's
  // current width and height, four lines at a time with SSE2.
  void Apply(const FloatMatrix& src, FloatMatrix& dst);
  // The same arithmetic one value at a time: the reference the vector path is held to.
  void ApplyScalar(const FloatMatrix& src, FloatMatrix& dst);
  void Release();

  float Sigma() const { return sigma; }
  const double* Coefficients() const { return coeff; }  // a3, a2, a1, B, a1, a2, a3
  const double* Boundary() const { return boundary; }   // M, row by row
  void SetSize(int32_t w, int32_t h) {
    width = w;
    height = h;
  }

  // The q of Young and van Vliet for sigma, and the recursion's coefficients.
  static double ComputeQ(double sigma);
  static void ComputeCoefficients(double sigma, double coeff[7]);
  static void ComputeBoundaryMatrix(const double coeff[7], double M[9]);

  // The recursion's numbers in single precision, as the passes use them.
  struct Taps;

 private:
  void HorizontalPass(const FloatMatrix& src, FloatMatrix& dst, const Taps& t);
  void VerticalPass(FloatMatrix& dst, const Taps& t);

  int32_t width = 0;
  int32_t height = 0;
  int32_t lineLength = 0;
  float sigma = -1.0f;
  double* coeff = nullptr;     // 7
  double* boundary = nullptr;  // 9
  // Aligned scratch: two groups of four interleaved rows for the horizontal pass, and per column
  // the first inputs over B, the right-boundary inputs and the two virtual values
  // beyond the last row.
  void* block = nullptr;
  float* interleaved = nullptr;
  float* lastInput = nullptr;
  float* beyond1 = nullptr;
  float* beyond2 = nullptr;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
