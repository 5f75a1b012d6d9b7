// The numeric building blocks of the scale space: matrices, the recursive Gaussian,
// the scaled Laplacian, gradient codes, the separable convolution, the solver and the
// contrast normalisation. The vector paths are held to the scalar ones: the sums run
// in the same order, so they agree to within 1e-6 of the values' magnitude (in
// practice bit for bit).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "FloatMatrix.h"
#include "GradientLookup.h"
#include "ScaleSpaceGaussian.h"
#include "ScaleSpaceLaplacian.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

struct MatrixDeleter {
  void operator()(FloatMatrix* m) const { FreeFloatMatrix(m); }
};
using Matrix = std::unique_ptr<FloatMatrix, MatrixDeleter>;

Matrix Make(int rows, int cols) { return Matrix(CreateFloatMatrix(rows, cols)); }

Matrix Random(int rows, int cols, unsigned seed, float scale = 255.0f) {
  Matrix m = Make(rows, cols);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(0.0f, scale);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m->rowPtr[r][c] = d(rng);
  return m;
}

Matrix Constant(int rows, int cols, float v) {
  Matrix m = Make(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m->rowPtr[r][c] = v;
  return m;
}

// The largest difference relative to the larger magnitude.
void ExpectClose(const FloatMatrix& a, const FloatMatrix& b, int r0, int r1, int c0, int c1, const char* what) {
  double worst = 0;
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) {
      const double x = a.rowPtr[r][c], y = b.rowPtr[r][c];
      const double scale = std::max(1.0, std::max(std::fabs(x), std::fabs(y)));
      worst = std::max(worst, std::fabs(x - y) / scale);
    }
  EXPECT_LE(worst, 1e-6) << what;
}

void Filter(float sigma, const FloatMatrix& src, FloatMatrix& dst, bool scalar = false) {
  RecursiveGaussianFilter f;
  f.Init(src.cols, src.rows, src.paddedCols, sigma);
  if (scalar)
    f.ApplyScalar(src, dst);
  else
    f.Apply(src, dst);
}

}  // namespace

TEST(FloatMatrix, RowsAreAlignedPaddedAndZero) {
  for (int cols : {1, 3, 4, 5, 13, 640}) {
    Matrix m = Make(7, cols);
    EXPECT_EQ(m->paddedRows, 8);
    EXPECT_EQ(m->paddedCols, (cols + 3) / 4 * 4);
    for (int r = 0; r < m->paddedRows; ++r) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(m->rowPtr[r]) % 16, 0u);
      EXPECT_EQ(m->rowPtr[r] - m->rowPtr[0], r * m->paddedCols);
      for (int c = 0; c < m->paddedCols; ++c) ASSERT_EQ(m->rowPtr[r][c], 0.0f);
    }
  }
}

TEST(FloatMatrix, DecimateTakesEveryOtherRowAndColumn) {
  Matrix src = Make(7, 5), dst = Make(3, 2);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 5; ++c) src->rowPtr[r][c] = float(10 * r + c);
  DecimateFloatMatrix(*src, *dst);
  const float expected[3][2] = {{0, 2}, {20, 22}, {40, 42}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(dst->rowPtr[r][c], expected[r][c]);
  Matrix copy = Make(7, 5);
  CopyFloatMatrix(*src, *copy);
  EXPECT_EQ(copy->rowPtr[6][4], 64.0f);
}

TEST(FloatMatrix, DotProductAndInPlaceCorrelation) {
  const float x[] = {1, 2, 3, 4}, y[] = {0.5f, -1, 2, 0};
  EXPECT_EQ(DotProduct(x, y, 4), 4.5f);
  EXPECT_EQ(DotProduct(x, y, 0), 0.0f);
  float line[] = {1, 2, 3, 4, 5};
  const float kernel[] = {1, 10};
  CorrelateInPlace(line, kernel, 4, 2);
  // Each value reads the next one before that is overwritten.
  EXPECT_EQ(line[0], 21.0f);
  EXPECT_EQ(line[3], 54.0f);
  EXPECT_EQ(line[4], 5.0f);
}

// Replicated borders: a constant stays constant, an impulse spreads by the kernel,
// and lines far longer than the old 4000-value scratch work.
TEST(FloatMatrix, SeparableConvolutionReplicatesBordersOnLinesOfAnyLength) {
  for (int length : {5, 4000, 4500}) {
    Matrix rowM = Constant(2, length, 3.0f), colM = Constant(length, 2, 3.0f);
    GaussianBlur(*rowM, 2.0f, 3.0f);
    GaussianBlur(*colM, 2.0f, 3.0f);
    EXPECT_NEAR(rowM->rowPtr[1][length - 1], 3.0f, 1e-5) << length;
    EXPECT_NEAR(rowM->rowPtr[0][0], 3.0f, 1e-5) << length;
    EXPECT_NEAR(colM->rowPtr[length - 1][1], 3.0f, 1e-5) << length;
  }
  Matrix impulse = Make(1, 9);
  impulse->rowPtr[0][4] = 1.0f;
  const float kernel[] = {0.25f, 0.5f, 0.25f};
  ConvolveRows(*impulse, kernel, 3);
  EXPECT_EQ(impulse->rowPtr[0][3], 0.25f);
  EXPECT_EQ(impulse->rowPtr[0][4], 0.5f);
  EXPECT_EQ(impulse->rowPtr[0][5], 0.25f);
  Matrix wide = Make(4, 4);
  EXPECT_EQ(Catch([&] { GaussianBlur(*wide, 30.0f, 3.0f); }).code, -12);
}

TEST(FloatMatrix, SolverPivotsAndSolves) {
  // The first pivot is zero: without the row exchange this would divide by it.
  float rows[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 3}};
  float* A[3] = {rows[0], rows[1], rows[2]};
  float b[3] = {7, 6, 13};  // x = (1, 2, 3)
  SolveLinearSystem(b, A, 3);
  EXPECT_NEAR(b[0], 1.0f, 1e-5);
  EXPECT_NEAR(b[1], 2.0f, 1e-5);
  EXPECT_NEAR(b[2], 3.0f, 1e-5);
  float singular[2][2] = {{1, 2}, {2, 4}};
  float* S[2] = {singular[0], singular[1]};
  float s[2] = {1, 1};
  SolveLinearSystem(s, S, 2);
  EXPECT_FALSE(std::isfinite(s[0]) && std::isfinite(s[1]));
}

TEST(FloatMatrix, ContrastNormalisation) {
  Matrix flat = Constant(20, 30, 100.0f);
  NormalizeLocalContrast(30, 20, flat->rowPtr[0], flat->paddedCols, nullptr, 0, 8, 128, 128);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c) ASSERT_EQ(flat->rowPtr[r][c], 0.0f);
  // A step: the mean sits between, the bright side above the offset, the dark below.
  Matrix step = Make(20, 30), out = Make(20, 30);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c) step->rowPtr[r][c] = c < 15 ? 50.0f : 150.0f;
  NormalizeLocalContrast(30, 20, step->rowPtr[0], step->paddedCols, out->rowPtr[0], out->paddedCols, 8, 128, 128);
  EXPECT_LT(out->rowPtr[10][13], 128.0f);
  EXPECT_GT(out->rowPtr[10][16], 128.0f);
  EXPECT_EQ(step->rowPtr[10][16], 150.0f) << "with a destination the source stays";
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c) ASSERT_TRUE(out->rowPtr[r][c] >= 0 && out->rowPtr[r][c] <= 255);
}

TEST(RecursiveGaussian, CoefficientsBranchAtTheKnee) {
  const double below = RecursiveGaussianFilter::ComputeQ(std::nextafter(3.556, 0.0));
  const double at = RecursiveGaussianFilter::ComputeQ(3.556);
  EXPECT_EQ(at, 2.5091);
  EXPECT_NEAR(below, 2.5091, 0.01);
  EXPECT_NE(below, at) << "just below the knee takes the quadratic branch";
  for (double sigma : {0.8, 1.6, 3.0, 3.556, 8.0, 20.0}) {
    double c[7], M[9];
    RecursiveGaussianFilter::ComputeCoefficients(sigma, c);
    RecursiveGaussianFilter::ComputeBoundaryMatrix(c, M);
    EXPECT_NEAR(c[3], 1.0 - c[2] - c[1] - c[0], 1e-12) << "gain B = 1 - a1 - a2 - a3";
    EXPECT_EQ(c[0], c[6]);
    EXPECT_EQ(c[2], c[4]);
    for (double m : M) EXPECT_TRUE(std::isfinite(m));
  }
}

// A constant picture stays constant at every sigma, borders included, to the float
// accuracy of the recursion's state: that state is the input over B, so its rounding
// grows as 1 / B with sigma (B is about 0.3 at sigma 1.6, 1e-4 at sigma 30).
TEST(RecursiveGaussian, ConstantStaysConstantAtEverySigma) {
  for (float sigma : {0.5f, 1.0f, 1.5198684f, 2.5f, 3.556f, 6.0f, 12.0f, 30.0f, 60.0f}) {
    Matrix src = Constant(23, 37, 200.0f), dst = Make(23, 37);
    Filter(sigma, *src, *dst);
    double worst = 0;
    for (int r = 0; r < 23; ++r)
      for (int c = 0; c < 37; ++c) worst = std::max(worst, std::fabs(dst->rowPtr[r][c] - 200.0));
    double c[7];
    RecursiveGaussianFilter::ComputeCoefficients(sigma, c);
    const double relative = std::max(2e-5, 4 * FLT_EPSILON / c[3]);
    EXPECT_LT(worst, 200.0 * relative) << sigma;
  }
}

// The impulse response against a sampled Gaussian of the same sigma, in L1 over the
// Gaussian's total. A third-order recursion has somewhat heavier tails than the
// Gaussian: along one line its L1 distance is itself about 10 %, 5.5 % and 4 % at
// sigma 1.6, 3 and 6 (in double precision as much as here), and the two passes add
// up; the bounds are what the coefficients allow, so a wrong coefficient or
// boundary shows at once.
TEST(RecursiveGaussian, ImpulseResponseIsGaussian) {
  const struct {
    float sigma;
    double bound;
  } cases[] = {{1.6f, 0.16}, {3.0f, 0.10}, {6.0f, 0.08}};
  for (const auto& k : cases) {
    const float sigma = k.sigma;
    const int n = 129, mid = 64;
    Matrix src = Make(n, n), dst = Make(n, n);
    src->rowPtr[mid][mid] = 1.0f;
    Filter(sigma, *src, *dst);
    double l1 = 0, total = 0, mass = 0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        const double d2 = double(r - mid) * (r - mid) + double(c - mid) * (c - mid);
        const double g = std::exp(-d2 / (2.0 * sigma * sigma)) / (2 * M_PI * sigma * sigma);
        l1 += std::fabs(dst->rowPtr[r][c] - g);
        total += g;
        mass += dst->rowPtr[r][c];
      }
    EXPECT_LT(l1 / total, k.bound) << sigma;
    EXPECT_NEAR(mass, 1.0, 1e-3) << sigma;
    // Symmetric about the impulse: the backward pass undoes the forward pass's lag.
    EXPECT_NEAR(dst->rowPtr[mid][mid - 3], dst->rowPtr[mid][mid + 3], 1e-4) << sigma;
    EXPECT_NEAR(dst->rowPtr[mid - 3][mid], dst->rowPtr[mid + 3][mid], 1e-4) << sigma;
  }
}

// The vector path against the scalar one: widths around multiples of four, heights
// below and above four, the boundary values included.
TEST(RecursiveGaussian, VectorPathEqualsScalarPath) {
  const struct {
    int rows, cols;
  } sizes[] = {{1, 4}, {3, 5}, {4, 6}, {5, 7}, {9, 8}, {13, 13}, {31, 45}, {64, 97}};
  unsigned seed = 1;
  for (const auto& s : sizes)
    for (float sigma : {0.7f, 1.9f, 4.2f}) {
      Matrix src = Random(s.rows, s.cols, seed++), a = Make(s.rows, s.cols), b = Make(s.rows, s.cols);
      Filter(sigma, *src, *a, false);
      Filter(sigma, *src, *b, true);
      ExpectClose(*a, *b, 0, s.rows, 0, s.cols, "vector against scalar");
    }
}

TEST(RecursiveGaussian, NarrowPicturesPassUnchangedAndLastColumnsKeepTheirFractions) {
  Matrix src = Random(10, 3, 7), dst = Make(10, 3);
  Filter(2.0f, *src, *dst);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(dst->rowPtr[r][c], src->rowPtr[r][c]);

  // Six columns: the last two follow the same formulas as the first four.
  Matrix six = Make(12, 6), outSix = Make(12, 6), outWide = Make(12, 6);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(0, 255);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 6; ++c) six->rowPtr[r][c] = d(rng);
  Filter(1.3f, *six, *outSix);
  Filter(1.3f, *six, *outWide, true);
  ExpectClose(*outSix, *outWide, 0, 12, 0, 6, "six columns");
  EXPECT_NE(outSix->rowPtr[5][5], std::floor(outSix->rowPtr[5][5]));
}

TEST(RecursiveGaussian, ReleaseReturnsToTheStartState) {
  RecursiveGaussianFilter f;
  EXPECT_EQ(f.Sigma(), -1.0f);
  f.Init(16, 16, 16, 2.0f);
  EXPECT_EQ(f.Sigma(), 2.0f);
  f.Release();
  EXPECT_EQ(f.Sigma(), -1.0f);
  EXPECT_EQ(f.Coefficients(), nullptr);
}

TEST(ScaledLaplacian, IsScaleTimesTheEightNeighbourLaplacian) {
  Matrix src = Random(11, 14, 5), dst = Make(11, 14), ref = Make(11, 14);
  LaplacianFilter lap;
  lap.Apply(*src, *dst, 2.5f);
  for (int r = 1; r < 10; ++r)
    for (int c = 1; c < 13; ++c) {
      double sum = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
          if (dr || dc) sum += src->rowPtr[r + dr][c + dc];
      const double expected = 2.5 * (sum - 8.0 * src->rowPtr[r][c]);
      ASSERT_NEAR(dst->rowPtr[r][c], expected, 1e-3) << r << "," << c;
    }
  for (const auto& size : {std::pair<int, int>{3, 3}, {4, 5}, {9, 9}, {17, 22}, {40, 81}}) {
    Matrix s = Random(size.first, size.second, 11), a = Make(size.first, size.second), b = Make(size.first, size.second);
    LaplacianFilter la, lb;
    la.Apply(*s, *a, 1.7f);
    lb.ApplyScalar(*s, *b, 1.7f);
    ExpectClose(*a, *b, 0, size.first, 0, size.second, "vector against scalar, borders included");
  }
  // A constant has no Laplacian, borders included.
  Matrix flat = Constant(6, 9, 42.0f), out = Make(6, 9);
  lap.Apply(*flat, *out, 3.0f);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_EQ(out->rowPtr[r][c], 0.0f);
}

TEST(GradientCodes, TableEntries) {
  const struct {
    int dx, dy;
    uint32_t magnitude, angle;
  } cases[] = {
      {0, 0, 0, 256},       // no gradient
      {1, 0, 128, 256},     // 0 rad
      {-1, 0, 128, 512},    // pi: a ramp rising to the right
      {0, 1, 128, 384},     // pi / 2
      {0, -1, 128, 128},    // -pi / 2
      {3, 4, 640, 331},     // 0.9273 rad
      {-256, 0, 32768, 512},
      {0, -256, 32768, 128},
  };
  GradientLookup lookup;
  lookup.BuildTables();
  for (const auto& c : cases) {
    const uint32_t code = lookup.Table()[(c.dy + 256) * 512 + (c.dx + 256)];
    EXPECT_EQ(code, GradientCode(c.dx, c.dy));
    EXPECT_EQ(code >> 16, c.magnitude) << c.dx << "," << c.dy;
    EXPECT_EQ(code & 0xFFFF, c.angle) << c.dx << "," << c.dy;
  }
  EXPECT_EQ(lookup.Table()[0] >> 16, 46340u) << "the largest magnitude fits its 16 bits";
}

TEST(GradientCodes, MapLeavesItsBorderZeroAndReadsNeighbours) {
  const int rows = 9, cols = 11;
  Matrix ramp = Make(rows, cols), flat = Constant(rows, cols, 7.0f);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) ramp->rowPtr[r][c] = float(3 * c) + 0.4f;  // rises to the right
  GradientLookup lookup;
  lookup.BuildTables();
  lookup.Reserve(cols, rows);
  std::vector<uint32_t> codes(rows * cols, 0xDEADBEEF);
  lookup.ComputeGradientCodes(*ramp, codes.data());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const bool inside = r >= 1 && r <= rows - 3 && c >= 1 && c <= cols - 2;
      if (!inside) {
        ASSERT_EQ(codes[r * cols + c], 0u) << r << "," << c;
        continue;
      }
      ASSERT_EQ(codes[r * cols + c] & 0xFFFF, 512u);  // dx = -6
      ASSERT_EQ(codes[r * cols + c] >> 16, 768u);
    }
  lookup.ComputeGradientCodes(*flat, codes.data());
  EXPECT_EQ(codes[4 * cols + 5], 256u);
}

TEST(GradientCodes, VectorConversionRoundsLikeTheScalarOne) {
  Matrix m = Make(13, 21);
  const float halves[] = {0.5f, 1.5f, 2.5f, 3.49f, 3.51f, 254.5f, 100.0f};
  for (int r = 0; r < 13; ++r)
    for (int c = 0; c < 21; ++c) m->rowPtr[r][c] = halves[(r * 21 + c * 5) % 7] + float((r * 3 + c) % 50);
  GradientLookup lookup;
  lookup.BuildTables();
  lookup.Reserve(21, 13);
  std::vector<uint32_t> a(13 * 21), b(13 * 21);
  lookup.ComputeGradientCodes(*m, a.data());
  lookup.ComputeGradientCodesScalar(*m, b.data());
  EXPECT_EQ(a, b);
  // Ties go to even: 2.5 and 1.5 both round to 2, so this pixel has no gradient.
  Matrix ties = Make(5, 5);
  ties->rowPtr[2][1] = 2.5f;
  ties->rowPtr[2][3] = 1.5f;
  std::vector<uint32_t> t(25);
  lookup.ComputeGradientCodes(*ties, t.data());
  EXPECT_EQ(t[2 * 5 + 2] >> 16, 0u);
}
