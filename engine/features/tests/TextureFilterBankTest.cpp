// The texture filter bank: its geometry, states and refusals, buffer reuse, the
// constants of its kernels, and what its responses say about real patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "OBTextureFilterBank.h"
#include "TextureKernels.h"
#include "TextureLanes.h"
#include "TextureStages.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr double kPi = 3.14159265358979;

using Samples = std::vector<int32_t>;

Samples Uniform(int w, int h, int32_t v) { return Samples(static_cast<size_t>(w) * h, v); }

// A speckled picture with structure at every scale: noise smoothed a little.
Samples Speckle(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<float> noise(static_cast<size_t>(w) * h);
  for (float& v : noise) v = static_cast<float>(rng() % 256);
  Samples out(noise.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float sum = 0;
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          sum += noise[static_cast<size_t>(yy) * w + xx];
          ++n;
        }
      out[static_cast<size_t>(y) * w + x] = static_cast<int32_t>(sum / n);
    }
  return out;
}

// A cosine grating whose wave vector points along `angle` (x right, y down).
Samples Grating(int w, int h, double angle, double period) {
  Samples out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double phase = 2 * kPi * (x * std::cos(angle) + y * std::sin(angle)) / period;
      out[static_cast<size_t>(y) * w + x] = static_cast<int32_t>(std::lround(128 + 100 * std::cos(phase)));
    }
  return out;
}

// The picture turned by 90 degrees: (x, y) goes to (h - 1 - y, x).
Samples QuarterTurn(const Samples& in, int w, int h) {
  Samples out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(x) * h + (h - 1 - y)] = in[static_cast<size_t>(y) * w + x];
  return out;
}

TextureFilterBank* Applied(TextureFilterBank& bank, const Samples& image, int w, int h) {
  bank.Initialize(6, 16, w, h);
  bank.Apply(image.data(), w, h);
  return &bank;
}

float Measure(const TextureFilterBank& bank, int orientation, int scale, int window) {
  float v = -1;
  bank.MeasureTexture(orientation, scale, window, window, &v);
  return v;
}

const int kWindowOfScale[16] = {4, 4, 5, 6, 8, 9, 11, 13, 16, 19, 22, 26, 32, 38, 45, 53};

// Variance of one lane of a response over its central half.
double CentralVariance(const TextureFilterBank& bank, int octave, int orientation, int lane) {
  const int w = bank.GetResponseWidth(octave), h = bank.GetResponseHeight(octave);
  const float* r = bank.GetResponse(octave, orientation);
  double sum = 0, squares = 0;
  int n = 0;
  for (int y = h / 4; y < 3 * h / 4; ++y)
    for (int x = w / 4; x < 3 * w / 4; ++x) {
      double v = r[4 * (static_cast<size_t>(y) * w + x) + lane];
      sum += v;
      squares += v * v;
      ++n;
    }
  return squares / n - (sum / n) * (sum / n);
}

}  // namespace

TEST(TextureFilterBank, GeometryOfTheExtractorsConfiguration) {
  TextureFilterBank bank;
  bank.Initialize(6, 16, 112, 112);
  EXPECT_EQ(bank.GetWindow(), 256);
  EXPECT_EQ(bank.GetOctaves(), 4);
  EXPECT_EQ(bank.GetOrientationGroups(), 2);
  const int sides[4] = {112, 56, 28, 14};
  for (int o = 0; o < 4; ++o) {
    EXPECT_EQ(bank.GetResponseWidth(o), sides[o]);
    EXPECT_EQ(bank.GetResponseHeight(o), sides[o]);
  }
  struct WindowCase {
    int w, h, window;
  } windows[] = {{1, 1, 2}, {2, 2, 4}, {100, 100, 256}, {112, 112, 256}, {200, 50, 256}, {300, 300, 512}, {90, 90, 128}, {127, 0, 128}, {128, 0, 256}};
  for (const WindowCase& c : windows) EXPECT_EQ(TextureFilterBank::WindowSide(c.w, c.h), c.window) << c.w << " x " << c.h;
  TextureFilterBank small;
  small.Initialize(5, 9, 90, 90);
  EXPECT_EQ(small.GetWindow(), 128);
  EXPECT_EQ(small.GetOctaves(), 3);
  EXPECT_EQ(small.GetOrientationGroups(), 2);
}

TEST(TextureFilterBank, ShortLastGroupRepeatsItsFirstOrientation) {
  TextureFilterBank bank;
  const Samples image = Speckle(112, 112, 3);
  Applied(bank, image, 112, 112);
  const float* group1 = bank.GetPyramid(0, 1);
  const size_t area = 256 * 256;
  size_t lane1Differs = 0;
  for (size_t p = 0; p < area; ++p) {
    ASSERT_EQ(group1[4 * p + 2], group1[4 * p]) << p;
    ASSERT_EQ(group1[4 * p + 3], group1[4 * p]) << p;
    lane1Differs += group1[4 * p + 1] != group1[4 * p];
  }
  EXPECT_GT(lane1Differs, area / 2) << "lane 1 should carry orientation 5, not a copy of 4";
}

TEST(TextureFilterBank, KernelConstants) {
  TextureFilterBank bank;
  bank.Initialize(6, 16, 112, 112);
  const int radius[4] = {8, 10, 12, 14};
  const float sigmaStep[4] = {0.0f, 0.7568288f, 0.9000254f, 1.0703173f};
  const float frequency[4] = {1.5707964f, 1.3208770f, 1.1107208f, 0.9340011f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(bank.GetKernelRadius(k), radius[k]) << k;
    EXPECT_NEAR(bank.GetSigmaStep(k), sigmaStep[k], 2e-6) << k;
    EXPECT_NEAR(GaborFrequency(k), frequency[k], 1e-6) << k;
    // The envelope sums to 1, so a flat row gives sum(cos-weighted taps); h(0) is its peak.
    const float* taps = bank.GetKernel(k);
    for (int j = 1; j <= radius[k]; ++j) EXPECT_LT(std::fabs(taps[j]), taps[0]) << k << " " << j;
  }
  const float* c = bank.GetRecursiveCoefficients(1);
  EXPECT_EQ(c[0], c[6]);
  EXPECT_EQ(c[1], c[5]);
  EXPECT_EQ(c[2], c[4]);
  // DC gain of the causal pass times the anticausal B^2 is 1: B = 1 - a1 - a2 - a3.
  EXPECT_NEAR(c[3], 1.0f - c[0] - c[1] - c[2], 1e-6);
}

TEST(TextureFilterBank, StateAndArgumentErrors) {
  TextureFilterBank fresh;
  TextureFilterBank bank;
  const Samples image = Speckle(112, 112, 1);
  Applied(bank, image, 112, 112);
  TextureFilterBank reinitialised;
  Applied(reinitialised, image, 112, 112);
  reinitialised.Initialize(6, 16, 112, 112);  // the same values still discard the responses

  float result = 0;
  struct Case {
    const char* what;
    std::function<void()> call;
    KResult code;
    const wchar_t* message;
    bool measures;
  } cases[] = {
      {"Apply before Initialize", [&] { fresh.Apply(image.data(), 112, 112); }, -7, L"Initialize have not been called first", false},
      {"Measure before Apply", [&] { fresh.MeasureTexture(0, 0, 4, 4, &result); }, -7, L"Apply have not been called first", true},
      {"Measure after a second Initialize", [&] { reinitialised.MeasureTexture(0, 0, 4, 4, &result); }, -7,
       L"Apply have not been called first", true},
      {"NULL image", [&] { bank.Apply(nullptr, 112, 112); }, -11, L"pImage is NULL", false},
      {"width 111", [&] { bank.Apply(image.data(), 111, 112); }, -10, L"width is different from initialized value", false},
      {"height 113", [&] { bank.Apply(image.data(), 112, 113); }, -10, L"height is different from initialized value", false},
      {"NULL result", [&] { bank.MeasureTexture(0, 0, 4, 4, nullptr); }, -11, L"pResult is NULL", false},
      {"orientation 6", [&] { bank.MeasureTexture(6, 0, 4, 4, &result); }, -10, L"orientation", true},
      {"orientation -1", [&] { bank.MeasureTexture(-1, 0, 4, 4, &result); }, -10, L"orientation", true},
      {"scale 16", [&] { bank.MeasureTexture(0, 16, 4, 4, &result); }, -10, L"scale", true},
      {"scale -1", [&] { bank.MeasureTexture(0, -1, 4, 4, &result); }, -10, L"scale", true},
      {"window 57", [&] { bank.MeasureTexture(0, 0, 57, 4, &result); }, -10, L"window", true},
      {"window height 57", [&] { bank.MeasureTexture(0, 0, 4, 57, &result); }, -10, L"window", true},
      {"window -1", [&] { bank.MeasureTexture(0, 0, -1, 4, &result); }, -10, L"window", true},
      {"empty tile at octave 0", [&] { bank.MeasureTexture(0, 0, 0, 4, &result); }, -10, L"window", true},
      {"empty tile at octave 3", [&] { bank.MeasureTexture(0, 12, 7, 7, &result); }, -10, L"window", true},
  };
  for (const Case& c : cases) {
    result = 123;
    Thrown e = Catch(c.call);
    EXPECT_EQ(e.code, c.code) << c.what;
    EXPECT_EQ(e.message, c.message) << c.what;
    // A measure refused after its result pointer was checked reads 0.
    if (c.measures) {
      EXPECT_EQ(result, 0.0f) << c.what;
    } else {
      EXPECT_EQ(result, 123.0f) << c.what;
    }
  }
  // A refused Apply keeps the responses; the bank still measures.
  EXPECT_GE(Measure(bank, 0, 0, 56), 0.0f);  // the widest window accepted
  EXPECT_GE(Measure(bank, 5, 15, 56), 0.0f);
  EXPECT_GE(Measure(bank, 0, 12, 8), 0.0f);  // the smallest tile of octave 3
}

TEST(TextureFilterBank, BuffersAreKeptUnlessTheSizeGrows) {
  TextureFilterBank bank;
  bank.Initialize(6, 16, 112, 112);
  const int32_t allocations = bank.GetAllocationCount();
  const float* response = bank.GetResponse(0, 0);
  struct Step {
    int w, h;
    bool reallocates;
    int window;
  } steps[] = {{100, 100, false, 256}, {112, 112, false, 256}, {112, 100, false, 256}, {120, 112, true, 256}, {120, 112, false, 256}};
  int32_t expected = allocations;
  for (const Step& s : steps) {
    bank.Initialize(6, 16, s.w, s.h);
    expected += s.reallocates ? 1 : 0;
    EXPECT_EQ(bank.GetAllocationCount(), expected) << s.w << " x " << s.h;
    EXPECT_EQ(bank.GetWidth(), s.w);
    EXPECT_EQ(bank.GetHeight(), s.h);
    EXPECT_EQ(bank.GetWindow(), s.window);
    if (expected == allocations) {
      EXPECT_EQ(bank.GetResponse(0, 0), response);
    }
    const Samples image = Speckle(s.w, s.h, 7);
    bank.Apply(image.data(), s.w, s.h);
    EXPECT_GE(Measure(bank, 1, 3, 6), 0.0f);
  }
  bank.Initialize(4, 16, 120, 112);  // another configuration starts over
  EXPECT_EQ(bank.GetAllocationCount(), expected + 1);
}

TEST(TextureFilterBank, UniformPictureHasNoTextureAtTheFirstKernelOfTheFineOctaves) {
  TextureFilterBank bank;
  for (int32_t grey : {0, 77, 255}) {
    Applied(bank, Uniform(112, 112, grey), 112, 112);
    for (int n = 0; n < 6; ++n) {
      EXPECT_EQ(Measure(bank, n, 0, 4), 0.0f) << grey << " orientation " << n;
      EXPECT_EQ(Measure(bank, n, 4, 8), 0.0f) << grey << " orientation " << n;
    }
  }
}

TEST(TextureFilterBank, MeasuresStayWithinTheirRange) {
  TextureFilterBank bank;
  struct Picture {
    const char* what;
    Samples samples;
  } pictures[] = {{"speckle", Speckle(112, 112, 11)},
                  {"grating", Grating(112, 112, 0.4, 6.0)},
                  {"uniform", Uniform(112, 112, 200)},
                  {"extreme", Grating(112, 112, 1.0, 2.0)}};
  for (Picture& p : pictures) {
    Applied(bank, p.samples, 112, 112);
    for (int s = 0; s < 16; ++s)
      for (int n = 0; n < 6; ++n) {
        const float v = Measure(bank, n, s, kWindowOfScale[s]);
        EXPECT_GE(v, 0.0f) << p.what << " s" << s << " n" << n;
        EXPECT_LE(v, 10000.0f) << p.what << " s" << s << " n" << n;
      }
  }
}

TEST(TextureFilterBank, VectorAndScalarPathsAgree) {
  // Both paths run the same operations in the same order without fused multiply-adds,
  // so they are held to 1e-6 of the response's magnitude (in practice they are equal).
  const Samples image = Speckle(112, 112, 5);
  TextureFilterBank vector, scalar;
  scalar.SetUseVectorCode(false);
  Applied(vector, image, 112, 112);
  Applied(scalar, image, 112, 112);
  for (int o = 0; o < 4; ++o)
    for (int n = 0; n < 6; ++n) {
      const float* a = vector.GetResponse(o, n);
      const float* b = scalar.GetResponse(o, n);
      const size_t floats = 4 * static_cast<size_t>(vector.GetResponseWidth(o)) * vector.GetResponseHeight(o);
      for (size_t i = 0; i < floats; ++i)
        ASSERT_NEAR(a[i], b[i], 1e-6 * (1.0 + std::fabs(b[i]))) << "octave " << o << " orientation " << n << " at " << i;
    }
  for (int s = 0; s < 16; ++s)
    for (int n = 0; n < 6; ++n) EXPECT_EQ(Measure(vector, n, s, kWindowOfScale[s]), Measure(scalar, n, s, kWindowOfScale[s]));
}

TEST(TextureFilterBank, RepeatedApplyGivesTheSameResponses) {
  // The row filter's unreached columns are refilled on every pass; otherwise the lane
  // transposition would leave the previous picture's responses in them.
  const Samples first = Speckle(112, 112, 8), other = Grating(112, 112, 0.3, 9.0);
  TextureFilterBank once, again;
  Applied(once, first, 112, 112);
  Applied(again, other, 112, 112);
  again.Apply(first.data(), 112, 112);
  for (int o = 0; o < 4; ++o)
    for (int n = 0; n < 6; ++n) {
      const size_t floats = 4 * static_cast<size_t>(once.GetResponseWidth(o)) * once.GetResponseHeight(o);
      ASSERT_EQ(0, std::memcmp(once.GetResponse(o, n), again.GetResponse(o, n), floats * sizeof(float)))
          << "octave " << o << " orientation " << n;
    }
}

TEST(TextureFilterBank, RecursiveGaussianFollowsASampledGaussian) {
  // A third-order recursive filter is an approximation: the L1 distance of its
  // impulse response from the sampled, normalised Gaussian of the same sigma falls
  // from about 19 % at the bank's smallest step (sigma 0.76) to 4 % at sigma 5 and
  // 2 % at sigma 20, the best any sigma of the fitted filter reaches. Each bound is
  // the measured figure with a little room; a wrong coefficient, order or boundary
  // row is far outside it.
  struct LaneImage {
    float* p;
    explicit LaneImage(size_t pixels) : p(static_cast<float*>(Kestrel::AlignedAlloc(16 * pixels, 16, 0))) {}
    ~LaneImage() { Kestrel::AlignedFree(p); }
  };
  const int side = 256, centre = 128;
  LaneImage src(side * side), dst(side * side), r0(side), r1(side), r2(side);
  float* rows[3] = {r0.p, r1.p, r2.p};
  struct Case {
    double sigma, maxL1;
  } cases[] = {{0.7568288, 0.20}, {0.9000254, 0.185}, {1.0703173, 0.15}, {2.5, 0.065}, {5.0, 0.045}, {20.0, 0.022}};
  for (const Case& c : cases) {
    const RecursiveGaussian g = MakeRecursiveGaussian(c.sigma);
    // An impulse in the middle of column 5, lane 2.
    std::fill(src.p, src.p + 4 * side * side, 0.0f);
    src.p[4 * (centre * side + 5) + 2] = 1.0f;
    RecursiveColumns<ScalarLanes>(src.p, side, dst.p, g.coefficients, g.boundary, rows);
    std::vector<double> sampled(side);
    double total = 0;
    for (int y = 0; y < side; ++y) total += sampled[y] = std::exp(-(y - centre) * (y - centre) / (2 * c.sigma * c.sigma));
    double l1 = 0, gain = 0, mean = 0;
    for (int y = 0; y < side; ++y) {
      const double v = dst.p[4 * (y * side + 5) + 2];
      l1 += std::fabs(v - sampled[y] / total);
      gain += v;
      mean += v * y;
    }
    EXPECT_LT(l1, c.maxL1) << "sigma " << c.sigma;
    EXPECT_NEAR(gain, 1.0, 1e-3) << "sigma " << c.sigma;
    EXPECT_NEAR(mean / gain, centre, 1e-2) << "sigma " << c.sigma << ": the two passes must balance";
    EXPECT_EQ(dst.p[4 * (centre * side + 6) + 2], 0.0f) << "the filter runs down columns only";
    EXPECT_EQ(dst.p[4 * (centre * side + 5) + 1], 0.0f) << "lanes stay apart";

    // A constant stays that constant to both ends, where the boundary rows take over
    // (within single-precision rounding, which grows as B shrinks with sigma).
    for (int i = 0; i < 4 * side * side; ++i) src.p[i] = 37.0f + (i % 4);
    RecursiveColumns<SseLanes>(src.p, side, dst.p, g.coefficients, g.boundary, rows);
    for (int y : {0, 1, 2, side / 2, side - 3, side - 2, side - 1})
      for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(dst.p[4 * (y * side + 17) + lane], 37.0f + lane, 1e-3 * (37.0f + lane)) << "sigma " << c.sigma << " row " << y;
  }
}

TEST(TextureFilterBank, GratingRespondsMostAtItsOwnOrientation) {
  // Period 8 is the frequency of scale 4 (kernel 0 at octave 1), pi / 4 per pixel.
  TextureFilterBank bank;
  for (int m = 0; m < 6; ++m) {
    Applied(bank, Grating(112, 112, kPi * m / 6, 8.0), 112, 112);
    int best = -1;
    double bestVariance = -1, second = -1;
    for (int n = 0; n < 6; ++n) {
      const double v = CentralVariance(bank, 1, n, 0);
      if (v > bestVariance) {
        second = bestVariance;
        bestVariance = v;
        best = n;
      } else if (v > second) {
        second = v;
      }
    }
    EXPECT_EQ(best, m) << "grating at " << m << " x 30 degrees";
    EXPECT_GT(bestVariance, 2 * second) << "grating at " << m << " x 30 degrees";
  }
}

TEST(TextureFilterBank, QuarterTurnSwapsOrientationColumns) {
  // A turn by 90 degrees is three orientation steps: the measures of orientation n
  // move to n + 3. The picture has a direction (two gratings over speckle) so that
  // the columns differ. The fixed-point resampling, the half-pixel shift of the turn's
  // centre and the coarse octaves' few tiles (16 or fewer at scales 12 to 15, so
  // one tile moves a value by 625 or more) keep it from being exact. Stated
  // tolerance: the mean difference over the 96 values stays below 700 (7 % of the
  // range; about 400 is measured) and below a third of the difference left when
  // the columns are paired without the swap (about 2300).
  for (unsigned seed : {21u, 5u}) {
    Samples image = Speckle(112, 112, seed);
    const Samples a = Grating(112, 112, kPi / 6, 8.0), b = Grating(112, 112, 1.9, 14.0);
    for (size_t i = 0; i < image.size(); ++i) image[i] = (image[i] + 2 * a[i] + b[i]) / 4;
    TextureFilterBank straight, turned;
    Applied(straight, image, 112, 112);
    Applied(turned, QuarterTurn(image, 112, 112), 112, 112);
    double swapped = 0, unswapped = 0;
    for (int s = 0; s < 16; ++s)
      for (int n = 0; n < 6; ++n) {
        const float t = Measure(turned, (n + 3) % 6, s, kWindowOfScale[s]);
        swapped += std::fabs(Measure(straight, n, s, kWindowOfScale[s]) - t);
        unswapped += std::fabs(Measure(straight, (n + 1) % 6, s, kWindowOfScale[s]) - t);
      }
    swapped /= 96;
    unswapped /= 96;
    EXPECT_LT(swapped, 700.0) << "seed " << seed;
    EXPECT_LT(3 * swapped, unswapped) << "seed " << seed;
  }
}
