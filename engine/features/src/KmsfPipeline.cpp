// The pyramid, the extremum search and the sub-pixel localisation of the keypoint
// pipeline; orientations and descriptors are in KmsfDescriptor.cpp.
#include "KmsfPipeline.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// Octaves stop below 2 x border + 2 pixels on either side.
int32_t CountOctaves(int32_t width, int32_t height, int32_t border) {
  // With border 5 the limit is 12: a picture of 100 x 100 gives octaves of 100, 50 and 25 and
  // stops at 12. One that starts at 12 or less on either side has none, and Detect returns null.
  const int32_t smallest = 2 * border + 2;
  int32_t count = 0;
  while (width > smallest && height > smallest) {
    ++count;
    width >>= 1;
    height >>= 1;
  }
  return count;
}

}  // namespace

KeypointPipeline::KeypointPipeline() { SetDefaults(); }

KeypointPipeline::~KeypointPipeline() { Release(); }

// Prepare calls this whenever it rebuilds, so parameters changed by hand last only until the
// picture size changes.
void KeypointPipeline::SetDefaults() {
  params.descBins = 8;
  params.descCells = 4;
  params.upsampledInput = 0;
  params.intervals = 4;
  params.initialSigma = 1.6f;
  params.border = 5;
  params.contrastBase = 10.24f;
  // 10.24 / 4 = 2.56, on the 0 to 255 scale that Run gives the picture.
  params.contrastThreshold = params.contrastBase / static_cast<float>(params.intervals);
  params.edgeRatio = 10.0f;
  params.orientationBins = 32;
  params.orientationSigmaFactor = 1.5f;
  params.peakRatio = 0.8f;
  params.descriptorSigmaFactor = 3;
  params.cellWeightWidth = 1.0f;
  params.clampValue = 0.2f;
  params.skipInterpolation = 0;
  params.normalizeContrast = 0;
  params.normalizationRadius = 8;
}

Keypoint* KeypointPipeline::NewPoolRecord(Keypoint* previous) {
  Keypoint* k = new Keypoint();
  try {
    k->descriptor = new uint8_t[DescriptorLength()]();
  } catch (...) {
    delete k;
    throw;
  }
  // Linked only once the descriptor exists, so FreePool never meets a half-built record.
  k->previous = previous;
  if (previous != nullptr) previous->next = k;
  return k;
}

void KeypointPipeline::FreePool() {
  for (Keypoint* k = pool; k != nullptr;) {
    Keypoint* next = k->next;
    delete[] k->descriptor;
    delete k;
    k = next;
  }
  pool = cursor = nullptr;
}

// Also cleans up after a Prepare that failed halfway, which is why pointers are tested and the
// level count comes from preparedLevels instead of the parameters.
void KeypointPipeline::Release() {
  if (pyramid != nullptr) {
    const int32_t levels = preparedLevels;
    for (int32_t o = 0; o < octaves; ++o) {
      Octave& oct = pyramid[o];
      for (int32_t k = 0; k < levels; ++k) {
        if (oct.G != nullptr) FreeFloatMatrix(oct.G[k]);
        if (oct.L != nullptr) FreeFloatMatrix(oct.L[k]);
      }
      delete[] oct.G;
      delete[] oct.L;
      FreeFloatMatrix(oct.base);
      FreeFloatMatrix(oct.visited);
      delete[] oct.codes;
    }
    delete[] pyramid;
    pyramid = nullptr;
  }
  delete[] levelFilters;
  levelFilters = nullptr;
  initialFilter.Release();
  delete[] cellWeights;
  cellWeights = nullptr;
  if (fitSystem != nullptr) {
    for (int i = 0; i < 3; ++i) delete[] fitSystem[i];
    delete[] fitSystem;
    fitSystem = nullptr;
  }
  Free3DArray(histogram, histogramCells, histogramCells);
  histogram = nullptr;
  delete[] vector;
  vector = nullptr;
  FreePool();
  octaves = 0;
  preparedLevels = 0;
  // A size of zero makes the next Prepare build everything again.
  preparedWidth = preparedHeight = 0;
}

// Builds all buffers for one picture size and does nothing when the size is unchanged. If an
// allocation fails, everything is released again before the exception goes on.
void KeypointPipeline::Prepare(int32_t width, int32_t height) {
  // The pool shows whether anything was built: after Release the stored size is 0 x 0, which an
  // empty picture would match.
  if (width == preparedWidth && height == preparedHeight && pool != nullptr) return;
  Release();
  SetDefaults();
  try {
    // The two extra levels give the first and last searched level a neighbour on both sides.
    // Raising intervals without a new Prepare would index past these arrays.
    const int32_t a = params.descBins, b = params.descCells, levels = params.intervals + 2;
    // The row pointers start as null, so Release can delete them even if one of the rows could not
    // be allocated.
    fitSystem = new float*[3]();
    for (int i = 0; i < 3; ++i) fitSystem[i] = new float[3]();

    // The weights peak at cell (b / 2, b / 2), not at the grid's centre: the
    // descriptors on file were made so.
    cellWeights = new float[b * b];
    const int32_t h = b / 2;
    const float w = static_cast<float>(0.5 * params.cellWeightWidth * b);
    // With 4 cells the width w is 2: cell (2, 2) gets 1, cell (3, 3) exp(-2 / 8), about 0.78, and
    // cell (0, 0) exp(-8 / 8), about 0.37.
    for (int32_t i = 0; i < b; ++i)
      for (int32_t j = 0; j < b; ++j)
        cellWeights[i * b + j] =
            static_cast<float>(std::exp(-static_cast<double>((i - h) * (i - h) + (j - h) * (j - h)) /
                                        (2.0 * static_cast<double>(w) * w)));

    // This is the variance of the blur the picture is taken to have already, 0.5 squared.
    // Variances add, so the first filter needs the root of 2.56 - 0.25, about 1.52. Detect
    // compares plain sigmas and uses 0.5 instead.
    const float assumed = params.upsampledInput ? 1.0f : 0.25f;
    const float sigma0 = std::sqrt(static_cast<float>(params.initialSigma * params.initialSigma) - assumed);
    levelFilters = new RecursiveGaussianFilter[levels];
    // Set before the pyramid is made, because Release needs it to free the levels of a partly
    // built one.
    preparedLevels = levels;

    octaves = CountOctaves(width, height, params.border);
    pyramid = new Octave[octaves > 0 ? octaves : 1];
    for (int32_t o = 0; o < octaves; ++o) {
      Octave& oct = pyramid[o];
      oct.rows = height >> o;
      oct.cols = width >> o;
      oct.G = new FloatMatrix*[levels]();
      oct.L = new FloatMatrix*[levels]();
      for (int32_t k = 0; k < levels; ++k) {
        oct.G[k] = CreateFloatMatrix(oct.rows, oct.cols);
        oct.L[k] = CreateFloatMatrix(oct.rows, oct.cols);
      }
      oct.codes = new uint32_t[static_cast<size_t>(oct.rows) * oct.cols]();
      oct.visited = CreateFloatMatrix(oct.rows, oct.cols);
      oct.base = CreateFloatMatrix(oct.rows, oct.cols);
    }
    if (octaves > 0) initialFilter.Init(width, height, pyramid[0].G[0]->paddedCols, sigma0);

    lookup.BuildTables();
    lookup.Reserve(width, height);

    pool = NewPoolRecord(nullptr);
    Keypoint* last = pool;
    for (int i = 0; i < 1000; ++i) last = NewPoolRecord(last);
    cursor = pool;

    vector = new float[a * b * b]();
    histogram = Alloc3DArray(b, b, a);
    histogramCells = b;
    histogramBins = a;
  } catch (...) {
    Release();
    throw;
  }
  // Recorded last, so that only a complete build counts as prepared.
  preparedWidth = width;
  preparedHeight = height;
}

// Changes the caller's picture: its values are multiplied by 255 in place, and the contrast step,
// if switched on, works on the same memory.
Keypoint* KeypointPipeline::Run(FloatMatrix& image) {
  Prepare(image.cols, image.rows);
  const __m128 k255 = _mm_set1_ps(255.0f);
  for (int32_t r = 0; r < image.rows; ++r) {
    float* row = image.rowPtr[r];
    // The aligned loads and stores need rows on 16-byte boundaries and a padded width that is a
    // multiple of 4.
    for (int32_t c = 0; c < image.paddedCols; c += 4) _mm_store_ps(row + c, _mm_mul_ps(_mm_load_ps(row + c), k255));
  }
  if (params.normalizeContrast)
    NormalizeLocalContrast(image.cols, image.rows, image.rowPtr[0], image.paddedCols, nullptr, 0,
                           params.normalizationRadius, 128.0f, 128.0f);
  return Detect(image);
}

// Searches the octaves from the largest to the smallest and passes the result through them, so
// their keypoints end up in one list. Values are expected on the 0 to 255 scale, as Run supplies
// them.
Keypoint* KeypointPipeline::Detect(FloatMatrix& image) {
  Prepare(image.cols, image.rows);
  // The pool is used from its start again, so the keypoints of the previous call are given up
  // here.
  cursor = pool;
  params.contrastThreshold = params.contrastBase / static_cast<float>(params.intervals);
  if (octaves == 0) return nullptr;

  const float assumed = params.upsampledInput ? 1.0f : 0.5f;
  const FloatMatrix* base = &image;
  if (params.initialSigma > assumed) {
    initialFilter.SetSize(image.cols, image.rows);
    initialFilter.Apply(image, *pyramid[0].base);
    base = pyramid[0].base;
  }
  Keypoint* result = nullptr;
  float factor = 1.0f;
  for (int32_t o = 0; o < octaves; ++o) {
    result = ProcessOctave(o, *base, factor, result);
    if (o + 1 < octaves) {
      // Level G[intervals] has twice the initial sigma, 3.2 by default. Halving the resolution
      // brings that back to 1.6, so the next octave starts at the same blur without another filter
      // pass.
      DecimateFloatMatrix(*pyramid[o].G[params.intervals], *pyramid[o + 1].base);
      base = pyramid[o + 1].base;
      factor *= 2.0f;
    }
  }
  return result;
}

// Fills the Gaussian levels G[0] to G[s + 1], each blurred from the one below, and the Laplacian
// level L that goes with each, then searches the L levels for keypoints.
Keypoint* KeypointPipeline::ProcessOctave(int32_t o, const FloatMatrix& base, float factor, Keypoint* result) {
  Octave& oct = pyramid[o];
  const int32_t s = params.intervals;
  const float ratio = static_cast<float>(std::pow(2.0, 1.0 / s));
  CopyFloatMatrix(base, *oct.G[0]);
  float sigma = params.initialSigma;
  for (int32_t k = 1; k <= s + 1; ++k) {
    const FloatMatrix& below = *oct.G[k - 1];
    // Only the missing blur is added: going from sigma 1.6 to 1.6 * 1.189 takes 1.6 * sqrt(1.414 -
    // 1), about 1.03.
    const float inc = static_cast<float>(sigma * std::sqrt(static_cast<double>(ratio * ratio) - 1.0));
    RecursiveGaussianFilter& filter = levelFilters[k - 1];
    // Sigma runs through the same values in every octave, so after the first one the comparison
    // holds exactly and only the size has to be set.
    if (filter.Sigma() != inc) {
      filter.Release();
      filter.Init(below.cols, below.rows, below.paddedCols, inc);
    }
    filter.SetSize(oct.cols, oct.rows);
    filter.Apply(below, *oct.G[k]);
    // The factor sigma squared makes responses of different levels comparable, so one contrast
    // threshold serves all. This must come before sigma moves on, as it belongs to the level
    // below.
    laplacian.Apply(below, *oct.L[k - 1], sigma * sigma);
    sigma = sigma * ratio;
  }
  // The loop handles only the level below the one it makes, which leaves the topmost for here.
  laplacian.Apply(*oct.G[s + 1], *oct.L[s + 1], sigma * sigma);
  return FindExtrema(oct, factor, result);
}

namespace {

// The float t' with |v| > t' exactly when double(|v|) > t, so that the screen can
// compare floats four at a time.
float FloatBelow(double t) {
  float f = static_cast<float>(t);
  // The cast rounds to the nearest float and may land above t; the next float down restores the
  // equivalence, since no float lies between them.
  if (static_cast<double>(f) > t) f = std::nextafter(f, -1.0f);
  return f;
}

// No value of the 3 x 3 block around (r, c) above v (Above) or below v (!Above).
template <bool Above>
inline bool NoneBeyond(float v, float* const* rows, int32_t r, int32_t c) {
  for (int32_t rr = r - 1; rr <= r + 1; ++rr) {
    const float* p = rows[rr] + c - 1;
    // Equal neighbours do not fail the test, so the pixels of a flat top all pass.
    if (Above ? (p[0] > v || p[1] > v || p[2] > v) : (p[0] < v || p[1] < v || p[2] < v)) return false;
  }
  return true;
}

// Lanes of v4 (four neighbouring pixels of row r from column c0) that no value of
// their 3 x 3 blocks in level exceeds: above for positive values, below otherwise.
inline int ExtremumBits(__m128 v4, __m128 positive, float* const* level, int32_t r, int32_t c0) {
  __m128 greater = _mm_setzero_ps(), smaller = _mm_setzero_ps();
  for (int32_t rr = r - 1; rr <= r + 1; ++rr) {
    const float* p = level[rr] + c0;
    const __m128 a = _mm_loadu_ps(p - 1), b = _mm_loadu_ps(p), c = _mm_loadu_ps(p + 1);
    greater = _mm_or_ps(greater, _mm_or_ps(_mm_cmpgt_ps(a, v4), _mm_or_ps(_mm_cmpgt_ps(b, v4), _mm_cmpgt_ps(c, v4))));
    smaller = _mm_or_ps(smaller, _mm_or_ps(_mm_cmplt_ps(a, v4), _mm_or_ps(_mm_cmplt_ps(b, v4), _mm_cmplt_ps(c, v4))));
  }
  // Positive lanes fail on a greater neighbour, the others on a smaller one.
  const __m128 fails = _mm_or_ps(_mm_and_ps(positive, greater), _mm_andnot_ps(positive, smaller));
  // Bit 0 stands for column c0, the order in which FindExtrema shifts the bits out.
  return ~_mm_movemask_ps(fails) & 15;
}

}  // namespace

Keypoint* KeypointPipeline::FindExtrema(Octave& oct, float factor, Keypoint* result) {
  // The marks are cleared once per octave, not per level, so a pixel gives its position to one
  // localisation in the whole octave.
  for (int32_t r = 0; r < oct.rows; ++r) std::memset(oct.visited->rowPtr[r], 0, sizeof(float) * oct.cols);
  // The screen is looser than the real limit, 2.048 against 2.56, because interpolation in
  // Localize can raise a response.
  const float threshold = FloatBelow(static_cast<double>(params.contrastThreshold) * 0.8);
  const __m128 screen = _mm_set1_ps(threshold);
  // Clears the sign bit, which gives the absolute value.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const int32_t border = params.border;
  const int32_t lastColumn = oct.cols - border;  // exclusive
  for (int32_t k = 1; k <= params.intervals; ++k) {
    // The octave has one code buffer, so it is refilled for each level before the pixels of that
    // level are localised.
    lookup.ComputeGradientCodes(*oct.G[k], oct.codes);
    float* const* here = oct.L[k]->rowPtr;
    float* const* below = oct.L[k - 1]->rowPtr;
    float* const* above = oct.L[k + 1]->rowPtr;
    for (int32_t r = border; r < oct.rows - border; ++r) {
      const float* row = here[r];
      // The last group may reach past lastColumn. Its neighbour reads end at column cols - border
      // + 3 at the furthest, which border 5 keeps inside the row.
      for (int32_t c0 = border; c0 < lastColumn; c0 += 4) {
        // Most of a level is below the contrast screen or no extremum: four pixels
        // at a time against their 26 neighbours, without a branch per neighbour.
        const __m128 v4 = _mm_loadu_ps(row + c0);
        int bits = _mm_movemask_ps(_mm_cmpgt_ps(_mm_and_ps(v4, magnitude), screen));
        if (bits == 0) continue;
        // The own level first: it rules out most pixels before the others are read.
        const __m128 positive = _mm_cmpgt_ps(v4, _mm_setzero_ps());
        bits &= ExtremumBits(v4, positive, here, r, c0);
        if (bits == 0) continue;
        bits &= ExtremumBits(v4, positive, below, r, c0) & ExtremumBits(v4, positive, above, r, c0);
        // The column test drops the surplus lanes of the last group.
        for (int32_t c = c0; bits != 0 && c < lastColumn; ++c, bits >>= 1) {
          if ((bits & 1) == 0 || !PassesEdgeTest(*oct.L[k], r, c)) continue;
          result = Localize(oct, k, r, c, factor, result, 5);
        }
      }
    }
  }
  return result;
}

bool KeypointPipeline::IsLocalExtremum(float v, const FloatMatrix& level, int32_t r, int32_t c) const {
  return v > 0 ? NoneBeyond<true>(v, level.rowPtr, r, c) : NoneBeyond<false>(v, level.rowPtr, r, c);
}

// Rejects points that curve strongly in one direction only. The ratio test is multiplied out, so
// nothing is divided and a determinant of zero or less fails by itself. With edgeRatio 10,
// curvatures 5 and 1 pass (605 > 360), while 10 and 1 do not (1210 against 1210).
bool KeypointPipeline::PassesEdgeTest(const FloatMatrix& D, int32_t r, int32_t c) const {
  float* const* d = D.rowPtr;
  const float dyy = static_cast<float>((static_cast<double>(d[r - 1][c]) - 2.0 * d[r][c]) + d[r + 1][c]);
  const float dxx = static_cast<float>((static_cast<double>(d[r][c - 1]) - 2.0 * d[r][c]) + d[r][c + 1]);
  const float dxy = ((d[r + 1][c + 1] - d[r + 1][c - 1]) - (d[r - 1][c + 1] - d[r - 1][c - 1])) * 0.25f;
  const float det = dyy * dxx - dxy * dxy;
  const float tr = dyy + dxx;
  const float q = params.edgeRatio;
  return (q + 1) * (det * (q + 1)) > tr * (q * tr);
}

// Refines an extremum to a fraction of a pixel and hands it to AssignOrientations; a rejected
// point returns the list unchanged. The budget limits how many times the start may move to a
// neighbouring pixel.
Keypoint* KeypointPipeline::Localize(Octave& oct, int32_t k, int32_t r, int32_t c, float factor, Keypoint* result,
                                     int32_t budget) {
  const int32_t s = params.intervals;
  const float threshold = params.contrastThreshold;
  if (params.skipInterpolation) {
    if (std::fabs(oct.L[k]->rowPtr[r][c]) < threshold) return result;
    const float scale = static_cast<float>(params.initialSigma * std::pow(2.0, static_cast<double>(k) / s));
    return AssignOrientations(oct, scale, static_cast<float>(r), static_cast<float>(c), factor, result);
  }
  for (;;) {
    float offset[3];  // level, row, column
    const float response = InterpolateOffset(oct, k, r, c, offset);
    int32_t r2 = r, c2 = c;
    // An offset of 0.55 stays where it is; only more than 0.6 moves the centre. The bounds keep
    // the 3 x 3 reads of InterpolateOffset inside the level, and the level itself never changes.
    if (offset[1] > 0.6f && r < oct.rows - 3)
      r2 = r + 1;
    else if (offset[1] < -0.6f && r >= 4)
      r2 = r - 1;
    if (offset[2] > 0.6f && c < oct.cols - 3)
      c2 = c + 1;
    else if (offset[2] < -0.6f && c >= 4)
      c2 = c - 1;
    // Once the budget is used up, the point goes on to the tests below with the offset it has.
    if (budget > 0 && (r2 != r || c2 != c)) {
      r = r2;
      c = c2;
      --budget;
      continue;
    }
    for (float o : offset)
      if (!std::isfinite(o) || std::fabs(o) > 1.5f) return result;
    if (std::fabs(response) < threshold) return result;
    float& visited = oct.visited->rowPtr[r][c];
    // Two starting pixels can walk to the same place, and this keeps the second from adding it
    // again. The mark is set only after the other tests, so a rejected point blocks nothing.
    if (visited > 0.0f) return result;
    visited = 1.0f;
    // The level offset refines the scale: k = 2 with offset 0.5 gives 1.6 * 2^(2.5 / 4), about
    // 2.47. It is relative to this octave; factor carries the octave's size.
    const float scale =
        static_cast<float>(params.initialSigma * std::pow(2.0, static_cast<double>((static_cast<float>(k) + offset[0]) /
                                                                                  static_cast<float>(s))));
    return AssignOrientations(oct, scale, static_cast<float>(r) + offset[1], static_cast<float>(c) + offset[2],
                              factor, result);
  }
}

// Fits a quadratic through the 3 x 3 x 3 block around the pixel, using central differences for
// slope and curvature, and finds where its slope is zero. Needs a level on both sides of k and a
// pixel on every side of (r, c).
float KeypointPipeline::InterpolateOffset(const Octave& oct, int32_t k, int32_t r, int32_t c, float offset[3]) {
  float* const* D = oct.L[k]->rowPtr;
  float* const* P = oct.L[k - 1]->rowPtr;
  float* const* N = oct.L[k + 1]->rowPtr;
  const float g[3] = {(N[r][c] - P[r][c]) * 0.5f, (D[r + 1][c] - D[r - 1][c]) * 0.5f,
                      (D[r][c + 1] - D[r][c - 1]) * 0.5f};
  const float hss = (P[r][c] - 2 * D[r][c]) + N[r][c];
  const float hrr = (D[r - 1][c] - 2 * D[r][c]) + D[r + 1][c];
  const float hcc = (D[r][c - 1] - 2 * D[r][c]) + D[r][c + 1];
  const float hsr = ((N[r + 1][c] - N[r - 1][c]) - (P[r + 1][c] - P[r - 1][c])) * 0.25f;
  const float hsc = ((N[r][c + 1] - N[r][c - 1]) - (P[r][c + 1] - P[r][c - 1])) * 0.25f;
  const float hrc = ((D[r + 1][c + 1] - D[r + 1][c - 1]) - (D[r - 1][c + 1] - D[r - 1][c - 1])) * 0.25f;
  // The matrix is a shared work array, filled anew in every call.
  float** A = fitSystem;
  A[0][0] = hss, A[0][1] = hsr, A[0][2] = hsc;
  A[1][0] = hsr, A[1][1] = hrr, A[1][2] = hrc;
  A[2][0] = hsc, A[2][1] = hrc, A[2][2] = hcc;
  // The array holds the right-hand side going into the solver and the solution coming out.
  for (int i = 0; i < 3; ++i) offset[i] = -g[i];
  SolveLinearSystem(offset, A, 3);
  // The fitted value at the offset, which Localize compares with the contrast threshold.
  return D[r][c] + 0.5f * DotProduct(offset, g, 3);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
