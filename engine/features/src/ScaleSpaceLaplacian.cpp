/*
 * Builds each interior output from a horizontal pass that leaves three-sums of every row in a
 * scratch buffer and a vertical pass that adds three neighbouring rows of them and takes off the
 * weighted centre. Borders then fills the outermost rows and columns straight from the source. The
 * vector and scalar entry points share that buffer, so each call overwrites the sums of the one
 * before.
 */
#include "ScaleSpaceLaplacian.h"

#include <emmintrin.h>

#include <cstring>

#include "KException.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

LaplacianFilter::~LaplacianFilter() {
  if (block != nullptr) Kestrel::AlignedFree(block);
}

// A source that fits both stored dimensions reuses the block; growth in either one replaces it,
// and the stored capacity becomes exactly the new size, not the larger of old and new.
void LaplacianFilter::Reserve(const FloatMatrix& src) {
  if (capacityWidth >= src.cols && capacityHeight >= src.rows && block != nullptr) return;
  if (block != nullptr) Kestrel::AlignedFree(block);
  // Cleared before allocating, so that an exception from the allocation cannot leave the
  // destructor a pointer already freed.
  block = nullptr;
  const size_t values = static_cast<size_t>(src.paddedCols) * src.paddedRows + 4;
  block = Kestrel::AlignedAlloc(values * sizeof(float), 16, 0);
  std::memset(block, 0, values * sizeof(float));
  sums = static_cast<float*>(block);
  capacityWidth = src.cols;
  capacityHeight = src.rows;
}

// Nobody reads the outermost rows and columns; they get the Laplacian over the
// neighbours that exist, so that they stay finite and small.
void LaplacianFilter::Borders(const FloatMatrix& src, FloatMatrix& dst, float scale) {
  const int32_t rows = src.rows, cols = src.cols;
  auto edge = [&](int32_t r, int32_t c) {
    float sum = 0.0f;
    int32_t n = 0;
    for (int32_t dr = -1; dr <= 1; ++dr)
      for (int32_t dc = -1; dc <= 1; ++dc) {
        const int32_t rr = r + dr, cc = c + dc;
        if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
        sum += src.rowPtr[rr][cc];
        ++n;
      }
    // Weighting the centre by the neighbours actually found (3 at a corner, 5 along a side) makes
    // a constant area give 0. A corner of 10 with three neighbours of 12 gives (36 - 30) * scale.
    dst.rowPtr[r][c] = (sum - src.rowPtr[r][c] * n) * scale;
  };
  for (int32_t c = 0; c < cols; ++c) {
    edge(0, c);
    if (rows > 1) edge(rows - 1, c);
  }
  for (int32_t r = 1; r + 1 < rows; ++r) {
    edge(r, 0);
    if (cols > 1) edge(r, cols - 1);
  }
}

void LaplacianFilter::Apply(const FloatMatrix& src, FloatMatrix& dst, float scale) {
  Reserve(src);
  const int32_t rows = src.rows, cols = src.cols, step = src.paddedCols;
  const int32_t last = cols - 1;  // interior columns 1..cols-2
  // Vectors cover whole groups of four interior columns. With 12 columns last is 11 and vectorEnd
  // 9: groups start at 1 and 5, and columns 9 and 10 go one by one. With one or two columns it is
  // 1 and neither loop runs.
  const int32_t vectorEnd = 1 + ((last - 1) / 4) * 4;
  // The first and last rows are summed too, because the output rows next to them read those sums.
  for (int32_t r = 0; r < rows; ++r) {
    const float* in = src.rowPtr[r];
    float* h = sums + static_cast<size_t>(r) * step;
    int32_t c = 1;
    for (; c < vectorEnd; c += 4)
      _mm_storeu_ps(h + c, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(in + c - 1), _mm_loadu_ps(in + c)),
                                      _mm_loadu_ps(in + c + 1)));
    for (; c < last; ++c) h[c] = (in[c - 1] + in[c]) + in[c + 1];
  }
  // The box sum already contains the centre once, so nine is what leaves minus eight.
  const float nine = 9.0f * scale;
  const __m128 s = _mm_set1_ps(scale), s9 = _mm_set1_ps(nine);
  for (int32_t r = 1; r + 1 < rows; ++r) {
    const float* above = sums + static_cast<size_t>(r - 1) * step;
    const float* here = above + step;
    const float* below = here + step;
    const float* in = src.rowPtr[r];
    float* out = dst.rowPtr[r];
    int32_t c = 1;
    for (; c < vectorEnd; c += 4) {
      const __m128 box = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(above + c), _mm_loadu_ps(here + c)), _mm_loadu_ps(below + c));
      _mm_storeu_ps(out + c, _mm_sub_ps(_mm_mul_ps(box, s), _mm_mul_ps(_mm_loadu_ps(in + c), s9)));
    }
    for (; c < last; ++c) out[c] = ((above[c] + here[c]) + below[c]) * scale - in[c] * nine;
  }
  // Borders reads source pixels next to the edge after the interior of dst is written, so dst must
  // not share its pixels with src.
  Borders(src, dst, scale);
}

// Keeps the additions and multiplications grouped as in Apply, since another grouping could round
// differently.
void LaplacianFilter::ApplyScalar(const FloatMatrix& src, FloatMatrix& dst, float scale) {
  Reserve(src);
  const int32_t rows = src.rows, cols = src.cols, step = src.paddedCols;
  for (int32_t r = 0; r < rows; ++r) {
    const float* in = src.rowPtr[r];
    float* h = sums + static_cast<size_t>(r) * step;
    for (int32_t c = 1; c + 1 < cols; ++c) h[c] = (in[c - 1] + in[c]) + in[c + 1];
  }
  const float nine = 9.0f * scale;
  for (int32_t r = 1; r + 1 < rows; ++r) {
    const float* h = sums + static_cast<size_t>(r) * step;
    for (int32_t c = 1; c + 1 < cols; ++c)
      dst.rowPtr[r][c] = ((h[c - step] + h[c]) + h[c + step]) * scale - src.rowPtr[r][c] * nine;
  }
  Borders(src, dst, scale);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
