/*
 * Provides the float arithmetic on matrices and raw arrays: zeroed storage, blurring, halving,
 * local contrast and small linear systems. A blur builds one kernel and applies it along the rows,
 * then along the columns. Both passes go through ConvolveLines, which copies a line into a buffer
 * with extended ends, correlates it there and writes it back. They step from the first row by
 * paddedCols, so they depend on all rows lying in one block, as AllocAlignedRows lays them out.
 */
#include "FloatMatrix.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "KException.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// Adding 3 and clearing the two low bits turns 5 into 8 and leaves 8 as it is.
int32_t RoundUpToFour(int32_t n) { return (n + 3) & ~3; }

// The replicated line of ConvolveRows and ConvolveColumns: taps/2 copies of the
// first value, the line, taps/2 copies of the last. Sized per call, so lines of any
// length work.
void ConvolveLines(float* first, ptrdiff_t lineStep, ptrdiff_t valueStep, int32_t lines, int32_t length,
                   const float* kernel, int32_t taps) {
  const int32_t half = taps / 2;
  // Just enough for an odd kernel: 10 values and 5 taps need 14, and the last result reads
  // positions 9 to 13.
  std::vector<float> line(static_cast<size_t>(length) + 2 * static_cast<size_t>(half));
  for (int32_t l = 0; l < lines; ++l) {
    float* values = first + l * lineStep;
    for (int32_t i = 0; i < half; ++i) line[i] = values[0];
    for (int32_t i = 0; i < length; ++i) line[half + i] = values[i * valueStep];
    for (int32_t i = 0; i < half; ++i) line[half + length + i] = values[(length - 1) * valueStep];
    CorrelateInPlace(line.data(), kernel, length, taps);
    // Result i is centred on line[half + i] but stored at line[i], so the copy back starts at 0
    // and not at half.
    for (int32_t i = 0; i < length; ++i) values[i * valueStep] = line[i];
  }
}

}  // namespace

float** AllocAlignedRows(int32_t rows, int32_t rowLength, void** pBlock) {
  const size_t values = static_cast<size_t>(rows) * static_cast<size_t>(rowLength) + 4;
  void* block = Kestrel::AlignedAlloc(values * sizeof(float), 16, 0);
  std::memset(block, 0, values * sizeof(float));
  float** table;
  // The block is not yet handed out through pBlock, so a failing table allocation must release it
  // here.
  try {
    table = new float*[rows > 0 ? rows : 1];
  } catch (...) {
    Kestrel::AlignedFree(block);
    throw;
  }
  float* start = static_cast<float*>(block);
  // Row starts stay on 16-byte boundaries only if rowLength is a multiple of four;
  // CreateFloatMatrix passes padded sizes for that reason.
  for (int32_t r = 0; r < rows; ++r) table[r] = start + static_cast<size_t>(r) * rowLength;
  *pBlock = block;
  return table;
}

FloatMatrix* CreateFloatMatrix(int32_t rows, int32_t cols) {
  FloatMatrix* m = new FloatMatrix();
  m->rows = rows;
  m->cols = cols;
  m->paddedRows = RoundUpToFour(rows);
  m->paddedCols = RoundUpToFour(cols);
  try {
    m->rowPtr = AllocAlignedRows(m->paddedRows, m->paddedCols, &m->block);
  } catch (...) {
    delete m;
    throw;
  }
  return m;
}

void FreeFloatMatrix(FloatMatrix* matrix) {
  if (matrix == nullptr) return;
  Kestrel::AlignedFree(matrix->block);
  delete[] matrix->rowPtr;
  delete matrix;
}

// Copied row by row because the two matrices may have different row distances; dst needs at least
// the rows and cols of src.
void CopyFloatMatrix(const FloatMatrix& src, FloatMatrix& dst) {
  for (int32_t r = 0; r < src.rows; ++r)
    std::memcpy(dst.rowPtr[r], src.rowPtr[r], static_cast<size_t>(src.cols) * sizeof(float));
}

void DecimateFloatMatrix(const FloatMatrix& src, FloatMatrix& dst) {
  // An odd last row or column is dropped: 5 rows give 2, taken from rows 0 and 2.
  const int32_t rows = src.rows / 2, cols = src.cols / 2;
  for (int32_t r = 0; r < rows; ++r) {
    const float* in = src.rowPtr[2 * r];
    float* out = dst.rowPtr[r];
    for (int32_t c = 0; c < cols; ++c) out[c] = in[2 * c];
  }
}

float DotProduct(const float* x, const float* y, int32_t n) {
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum += x[i] * y[i];
  return sum;
}

// The line must hold count + taps - 1 values, since the last sum reads that far.
void CorrelateInPlace(float* line, const float* kernel, int32_t count, int32_t taps) {
  for (int32_t i = 0; i < count; ++i) line[i] = DotProduct(line + i, kernel, taps);
}

void ConvolveRows(FloatMatrix& matrix, const float* kernel, int32_t taps) {
  ConvolveLines(matrix.rowPtr[0], matrix.paddedCols, 1, matrix.rows, matrix.cols, kernel, taps);
}

void ConvolveColumns(FloatMatrix& matrix, const float* kernel, int32_t taps) {
  // With the steps exchanged, a line is a column: neighbouring lines lie 1 apart and its values
  // paddedCols apart.
  ConvolveLines(matrix.rowPtr[0], 1, matrix.paddedCols, matrix.cols, matrix.rows, kernel, taps);
}

void GaussianBlur(FloatMatrix& matrix, float sigma, float truncation) {
  constexpr int32_t kMaxTaps = 128;
  const double wanted = 1.0 + 2.0 * truncation * sigma;
  // The negated comparison refuses NaN too. Anything below 128 truncates to at most 127, which is
  // odd, so n never outgrows the kernel array.
  if (!(wanted < kMaxTaps)) throw new KArgumentOutOfRangeException(L"sigma", nullptr);
  int32_t n = static_cast<int32_t>(wanted);
  if (n < 3) n = 3;
  // An odd count gives the kernel a centre tap: sigma 1.6 with truncation 3 wants 10.6, becomes 10
  // and then 11.
  if (n % 2 == 0) ++n;
  float kernel[kMaxTaps];
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const double d = i - n / 2;
    kernel[i] = static_cast<float>(std::exp(-(d * d) / (2.0 * sigma * sigma)));
    sum += kernel[i];
  }
  // Weights that sum to one keep the level of a flat area although the tails are cut off.
  for (int32_t i = 0; i < n; ++i) kernel[i] /= sum;
  ConvolveRows(matrix, kernel, n);
  ConvolveColumns(matrix, kernel, n);
}

// The values lie in one block, table after table, so that a caller may also walk
// them as one flat array starting at array[0][0].
float*** Alloc3DArray(int32_t outer, int32_t middle, int32_t inner) {
  // Zeroed, so that the cleanup below can delete entries that were never filled.
  float*** array = new float**[outer > 0 ? outer : 1]();
  float* values = nullptr;
  try {
    values = new float[static_cast<size_t>(outer) * middle * inner + 1]();
    for (int32_t i = 0; i < outer; ++i) {
      array[i] = new float*[middle > 0 ? middle : 1]();
      // With middle 4 and inner 8, array[1][2] starts at value (4 + 2) * 8 = 48.
      for (int32_t j = 0; j < middle; ++j) array[i][j] = values + (static_cast<size_t>(i) * middle + j) * inner;
    }
  } catch (...) {
    for (int32_t i = 0; i < outer; ++i) delete[] array[i];
    delete[] array;
    delete[] values;
    throw;
  }
  return array;
}

void Free3DArray(float*** array, int32_t outer, int32_t middle) {
  (void)middle;
  if (array == nullptr) return;
  // The value block is reachable only through the first table, so it goes before the tables.
  if (outer > 0 && array[0] != nullptr) delete[] array[0][0];
  for (int32_t i = 0; i < outer; ++i) delete[] array[i];
  delete[] array;
}

void SolveLinearSystem(float* b, float** A, int32_t n) {
  for (int32_t i = 0; i + 1 < n; ++i) {
    // The largest absolute value in the column becomes the divisor, which avoids a zero diagonal
    // where another row can serve and limits rounding errors. For rows (2, 1) and (4, 4) with b =
    // (3, 8), the rows swap, the factor is 0.5, the lower row becomes (0, -1) with -1, and the
    // solution is (1, 1).
    int32_t pivot = i;
    for (int32_t r = i + 1; r < n; ++r)
      if (std::fabs(A[r][i]) > std::fabs(A[pivot][i])) pivot = r;
    if (pivot != i) {
      // Values are swapped rather than row pointers, so the caller's row table keeps its order.
      for (int32_t k = 0; k < n; ++k) std::swap(A[pivot][k], A[i][k]);
      std::swap(b[pivot], b[i]);
    }
    for (int32_t j = i + 1; j < n; ++j) {
      const float factor = A[j][i] / A[i][i];
      for (int32_t k = i; k < n; ++k) A[j][k] -= factor * A[i][k];
      b[j] -= factor * b[i];
    }
  }
  // Going upwards, b[k] for k > i already holds finished unknowns.
  for (int32_t i = n - 1; i >= 0; --i) {
    float sum = 0.0f;
    for (int32_t k = i + 1; k < n; ++k) sum += A[i][k] * b[k];
    b[i] = (b[i] - sum) / A[i][i];
  }
}

void NormalizeLocalContrast(int32_t width, int32_t height, float* src, ptrdiff_t srcStride, float* dst,
                            ptrdiff_t dstStride, int32_t radius, float offset, float target) {
  // In place the window sums would read values already normalised: work on a copy.
  std::vector<float> copy;
  const float* in = src;
  ptrdiff_t inStride = srcStride;
  if (dst == nullptr) {
    copy.resize(static_cast<size_t>(width) * height);
    for (int32_t r = 0; r < height; ++r)
      std::memcpy(&copy[static_cast<size_t>(r) * width], src + r * srcStride, sizeof(float) * width);
    in = copy.data();
    // The copy is packed, without the gaps srcStride may leave.
    inStride = width;
    dst = src;
    dstStride = srcStride;
  }
  // Running column sums over the vertical window, cut at the top and bottom.
  std::vector<double> colSum(width, 0.0), colSquares(width, 0.0);
  int32_t windowRows = 0;
  auto addRow = [&](int32_t r, double sign) {
    const float* row = in + r * inStride;
    for (int32_t c = 0; c < width; ++c) {
      colSum[c] += sign * row[c];
      colSquares[c] += sign * static_cast<double>(row[c]) * row[c];
    }
  };
  // Preloads rows 0 to radius - 1, so that each step below adds one row and drops one. With radius
  // 2, row 0 sees rows 0 to 2; row 3 adds row 5, drops row 0 and sees rows 1 to 5.
  for (int32_t r = 0; r < radius && r < height; ++r, ++windowRows) addRow(r, 1.0);
  for (int32_t r = 0; r < height; ++r) {
    if (r + radius < height) {
      addRow(r + radius, 1.0);
      ++windowRows;
    }
    if (r - radius - 1 >= 0) {
      addRow(r - radius - 1, -1.0);
      --windowRows;
    }
    const float* row = in + r * inStride;
    float* out = dst + r * dstStride;
    for (int32_t c = 0; c < width; ++c) {
      const int32_t c0 = c - radius < 0 ? 0 : c - radius;
      const int32_t c1 = c + radius >= width ? width - 1 : c + radius;
      double sum = 0.0, squares = 0.0;
      for (int32_t k = c0; k <= c1; ++k) {
        sum += colSum[k];
        squares += colSquares[k];
      }
      // Counts only pixels inside the image: with radius 2 a corner of a large image averages 3 x
      // 3 = 9.
      const double n = static_cast<double>(windowRows) * (c1 - c0 + 1);
      const double mean = sum / n;
      const double variance = squares / n - mean * mean;
      // A flat window would divide by zero below; the negated test also catches NaN. Such pixels
      // become 0, not offset.
      if (!(variance > 0.0)) {
        out[c] = 0.0f;
        continue;
      }
      const double gain = std::sqrt(target / std::sqrt(variance));
      // Truncation comes before the offset, so differences shrink towards zero on both sides. With
      // target 64 and deviation 4 the gain is 4, and a pixel 3 above the mean becomes 12 + offset.
      double value = std::trunc(gain * (row[c] - mean)) + offset;
      if (value < 0.0) value = 0.0;
      if (value > 255.0) value = 255.0;
      out[c] = static_cast<float>(value);
    }
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
