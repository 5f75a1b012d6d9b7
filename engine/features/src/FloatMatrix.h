// The single-precision 2-D array of the keypoint pipeline and its elementary
// operations. Rows start on 16-byte boundaries and are padded to multiples of four
// values, so that the filters run four values per vector instruction; the padding
// is zero after creation and the operations keep to rows x cols unless a vector
// loop runs over whole groups of four inside the padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

struct FloatMatrix {
  int32_t rows;
  int32_t cols;
  float** rowPtr;     // paddedRows row starts, paddedCols values apart
  void* block;        // the aligned allocation holding every row
  int32_t paddedRows;  // rows rounded up to a multiple of 4
  int32_t paddedCols;  // cols rounded up to a multiple of 4: the row distance
};

// A new all-zero matrix; free it with FreeFloatMatrix.
FloatMatrix* CreateFloatMatrix(int32_t rows, int32_t cols);
void FreeFloatMatrix(FloatMatrix* matrix);
struct FloatMatrixDeleter {
  void operator()(FloatMatrix* m) const { FreeFloatMatrix(m); }
};
// A matrix released on every path.
using FloatMatrixPtr = std::unique_ptr<FloatMatrix, FloatMatrixDeleter>;
// One 16-byte aligned, zeroed block of rows x rowLength + 4 floats (free it with
// Kestrel::AlignedFree) and its table of row starts (free it with delete[]).
float** AllocAlignedRows(int32_t rows, int32_t rowLength, void** pBlock);

// dst[r][c] = src[r][c] over src's rows and cols.
void CopyFloatMatrix(const FloatMatrix& src, FloatMatrix& dst);
// dst[r][c] = src[2r][2c] for r < src.rows / 2, c < src.cols / 2.
void DecimateFloatMatrix(const FloatMatrix& src, FloatMatrix& dst);

// Sum of x[i] * y[i] in single precision, in increasing i; 0 for n < 1.
float DotProduct(const float* x, const float* y, int32_t n);
// line[i] = sum over j < taps of line[i + j] * kernel[j], for i = 0..count-1 in
// increasing order (each value is read before it is overwritten).
void CorrelateInPlace(float* line, const float* kernel, int32_t count, int32_t taps);
// One separable pass with replicated borders; lines of any length.
void ConvolveRows(FloatMatrix& matrix, const float* kernel, int32_t taps);
void ConvolveColumns(FloatMatrix& matrix, const float* kernel, int32_t taps);
// Sampled Gaussian of 1 + 2 x truncation x sigma taps (at least 3, odd, at most
// 128: a wider kernel is refused with -12), rows then columns.
void GaussianBlur(FloatMatrix& matrix, float sigma, float truncation);

// outer tables of middle arrays of inner zeroed floats, all in one block that
// array[0][0] starts.
float*** Alloc3DArray(int32_t outer, int32_t middle, int32_t inner);
void Free3DArray(float*** array, int32_t outer, int32_t middle);

// Solves A x = b by Gaussian elimination with partial pivoting in single precision;
// b receives the solution and A is destroyed. A singular A gives non-finite values.
void SolveLinearSystem(float* b, float** A, int32_t n);

// Local contrast normalisation over a (2 radius + 1)^2 window cut at the edges:
// trunc(sqrt(target / deviation) x (value - mean)) + offset, clamped to 0..255, and
// 0 where the window's variance is not positive. Without dst the result replaces src.
void NormalizeLocalContrast(int32_t width, int32_t height, float* src, ptrdiff_t srcStride, float* dst,
                            ptrdiff_t dstStride, int32_t radius, float offset, float target);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
