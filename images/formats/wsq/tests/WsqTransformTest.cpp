#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "KMemory.h"
#include "WsqQuantize.h"
#include "WsqTransform.h"

using namespace Kestrel::Wsq;

namespace {

struct Trees {
  WaveletNode wavelet[kTreeNodes];
  Subband subbands[kSubbands];
  Trees(int w, int h) { WsqBuildTrees(wavelet, kTreeNodes, subbands, kSubbands, w, h); }
};

TEST(WsqTrees, OddSizesSplitAsTheStandardSays) {
  Trees t(101, 77);
  EXPECT_EQ(t.wavelet[1].lenx, 51);
  EXPECT_EQ(t.wavelet[1].leny, 39);
  EXPECT_EQ(t.wavelet[4].x, 26);
  EXPECT_EQ(t.wavelet[4].lenx, 25);
  EXPECT_EQ(t.wavelet[4].leny, 20);
  EXPECT_EQ(t.wavelet[6].lenx, 12);  // node 4 puts the smaller half left
  EXPECT_EQ(t.wavelet[7].lenx, 13);
}

// The 60 coded subbands and the 4 uncoded ones tile the image exactly once.
TEST(WsqTrees, SubbandsTileTheImageForManySizes) {
  for (int w : {1, 2, 3, 17, 64, 101, 255, 256, 500, 801})
    for (int h : {1, 5, 33, 77, 128, 333, 750}) {
      Trees t(w, h);
      std::vector<int> cover(static_cast<size_t>(w) * h, 0);
      for (const Subband& s : t.subbands)
        for (int y = 0; y < s.leny; y++)
          for (int x = 0; x < s.lenx; x++) {
            ASSERT_GE(s.x, 0);
            ASSERT_LE(s.x + s.lenx, w);
            ASSERT_LE(s.y + s.leny, h);
            cover[static_cast<size_t>(s.y + y) * w + s.x + x]++;
          }
      for (int c : cover) ASSERT_EQ(c, 1) << w << "x" << h;
    }
}

// Frames up to 65535 on a side: the rectangles keep their true positions (16-bit
// fields wrapped them negative), and their areas add up to the image.
TEST(WsqTrees, LargeFramesKeepTheirGeometry) {
  for (int w : {16, 40000, 65535})
    for (int h : {16, 50000, 63504, 65535}) {
      Trees t(w, h);
      EXPECT_TRUE(WsqSubbandsFitImage(t.subbands, kSubbands, w, h)) << w << "x" << h;
      int64_t area = 0;
      for (const Subband& s : t.subbands) area += int64_t(s.lenx) * s.leny;
      EXPECT_EQ(area, int64_t(w) * h) << w << "x" << h;
    }
}

TEST(WsqTrees, RectanglesOutsideTheImageAreRefused) {
  struct Case { int dx, dy, dlenx, dleny; } cases[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                                       {0, 0, 0, 1}, {-1000, 0, 0, 0}, {0, 0, -1000, 0}};
  for (const Case& c : cases) {
    Trees t(300, 200);
    Subband& last = t.subbands[kSubbands - 1];  // reaches the bottom right corner
    last.x += c.dx;
    last.y += c.dy;
    last.lenx += c.dlenx;
    last.leny += c.dleny;
    EXPECT_FALSE(WsqSubbandsFitImage(t.subbands, kSubbands, 300, 200)) << c.dx << c.dy << c.dlenx << c.dleny;
  }
}

TEST(WsqNormalize, ShiftScaleAndClampingDenormalisation) {
  std::vector<uint8_t> pixels = {10, 20, 30, 200};
  std::vector<float> f(4);
  float m, r;
  WsqNormalizeImage(f.data(), &m, &r, pixels.data(), pixels.size());
  EXPECT_FLOAT_EQ(m, 65.0f);
  EXPECT_FLOAT_EQ(r, 135.0f / 128.0f);
  std::vector<float> values = {-3.2f, 300.0f, 17.49f};
  std::vector<uint8_t> out(3);
  WsqDenormalizeImage(out.data(), values.data(), 3, 1, 0.0f, 1.0f);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 17);
}

void SetStandardSynthesis(TransformTable& table) {
  ASSERT_EQ(WsqSetSynthesisFilters(table, kAnalysisLowHalf, 9, kAnalysisHighHalf, 7), 0);
}

TEST(WsqTransform, AnalysisThenSynthesisReconstructs) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (auto size : {std::pair<int, int>{64, 64}, {101, 77}, {800, 750}, {37, 300}, {12, 9}}) {
    int w = size.first, h = size.second;
    Trees t(w, h);
    std::vector<float> image(static_cast<size_t>(w) * h);
    for (float& v : image) v = value(rng);
    std::vector<float> work = image;
    WsqContext* context = WsqContextCreate();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(WsqForwardTransform(work.data(), w, h, t.wavelet, kTreeNodes, context->analysisHigh, 7,
                                  context->analysisLow, 9), 0);
    SetStandardSynthesis(context->transform);
    ASSERT_EQ(WsqInverseTransform(work.data(), w, h, t.wavelet, kTreeNodes, context->transform), 0);
    float worst = 0;
    for (size_t i = 0; i < image.size(); i++) worst = std::max(worst, std::fabs(work[i] - image[i]));
    EXPECT_LT(worst, 1e-5f) << w << "x" << h;
    WsqContextFree(context);
  }
}

TEST(WsqTransform, InverseNeedsBothFilters) {
  Trees t(32, 32);
  std::vector<float> image(32 * 32, 0.0f);
  TransformTable empty{};
  EXPECT_LT(WsqInverseTransform(image.data(), 32, 32, t.wavelet, kTreeNodes, empty), 0);
}

TEST(WsqQuantize, ZeroBinEdgeAndDequantisation) {
  QuantTable table{};
  table.defined = true;
  table.binCenter = 0.44f;
  Trees t(4, 4);
  // Only subband 0 coded, width 10, zero bin 12.
  table.q[0] = 10.0f;
  table.z[0] = 12.0f;
  int n = t.subbands[0].lenx * t.subbands[0].leny;
  ASSERT_GE(n, 1);
  std::vector<int16_t> indices(n, 0);
  indices[0] = 1;
  if (n > 1) indices[1] = -1;
  float* out = nullptr;
  ASSERT_EQ(WsqDequantize(&out, table, t.subbands, kSubbands, indices.data(), n, 4, 4), 0);
  EXPECT_FLOAT_EQ(out[t.subbands[0].y * 4 + t.subbands[0].x], 11.6f);
  KFree(out);
  QuantTable undefined{};
  EXPECT_LT(WsqDequantize(&out, undefined, t.subbands, kSubbands, indices.data(), n, 4, 4), 0);
}

TEST(WsqQuantize, ZeroBinEdgeGoesToZero) {
  EXPECT_EQ(WsqQuantizeValue(6.0f, 10.0f, 12.0f), 0);
  EXPECT_EQ(WsqQuantizeValue(-6.0f, 10.0f, 12.0f), 0);
  EXPECT_EQ(WsqQuantizeValue(6.001f, 10.0f, 12.0f), 1);
  EXPECT_EQ(WsqQuantizeValue(-6.001f, 10.0f, 12.0f), -1);
  EXPECT_EQ(WsqQuantizeValue(26.5f, 10.0f, 12.0f), 3);
}

// Variances come from the central part of a subband. Subbands whose centre is
// less than two samples across (nearly every band of a narrow picture) are
// measured whole, by their mean square, so that they are still coded.
TEST(WsqQuantize, NarrowSubbandsAreMeasuredWhole) {
  struct Case {
    const char* name;
    int width, height, subband;
    float even, odd;  // coefficients on a checkerboard; border only for subbands 8 or more wide
    float expected;
  } cases[] = {
      {"1 x 8 column of 3 and -7", 16, 256, 0, 3.0f, -7.0f, 29.0f},
      {"2 x 6 subband (centre 1 x 2) of 800 and 802", 32, 96, 7, 800.0f, 802.0f, 641602.0f},
      {"lone coefficient 3", 16, 16, 0, 3.0f, 3.0f, 9.0f},
      {"empty subband", 16, 16, 1, 3.0f, 3.0f, 0.0f},
      {"64 x 64 subband, only its border set", 256, 256, 59, 100.0f, 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Trees t(c.width, c.height);
    const Subband& band = t.subbands[c.subband];
    std::vector<float> image(static_cast<size_t>(c.width) * c.height, 0.0f);
    for (int y = 0; y < band.leny; y++)
      for (int x = 0; x < band.lenx; x++) {
        bool border = x == 0 || y == 0 || x == band.lenx - 1 || y == band.leny - 1;
        float v = (x + y) % 2 ? c.odd : c.even;
        if (band.lenx >= 8 && !border) v = 0.0f;
        image[static_cast<size_t>(band.y + y) * c.width + band.x + x] = v;
      }
    QuantValues quant{};
    WsqMeasureVariances(quant, t.subbands, kSubbands, image.data(), c.width, c.height);
    EXPECT_FLOAT_EQ(quant.variance[c.subband], c.expected) << c.name;
  }
}

TEST(WsqQuantize, VarianceThresholdAndRateBehaviour) {
  QuantValues quant{};
  for (int k = 0; k < kCodedSubbands; k++) quant.variance[k] = 50.0f + k;
  quant.variance[10] = 1.01f;
  quant.variance[11] = 1.0099f;
  quant.bitRate = 0.75f;
  WsqAllocateBins(quant);
  EXPECT_GT(quant.q[10], 0.0f);
  EXPECT_EQ(quant.q[11], 0.0f);
  EXPECT_FLOAT_EQ(quant.z[10], 1.2f * quant.q[10]);
  for (int k = 60; k < kSubbands; k++) EXPECT_EQ(quant.q[k], 0.0f);
  QuantValues richer = quant;
  richer.bitRate = 2.25f;
  WsqAllocateBins(richer);
  for (int k = 0; k < kCodedSubbands; k++)
    if (quant.q[k] > 0) {
      EXPECT_LT(richer.q[k], quant.q[k]) << k;
    }
}

// A smooth picture leaves only the lowest subbands above the threshold: the rate
// per coded coefficient is then so high that q passes the end of single
// precision. The subbands that take part must keep positive widths.
TEST(WsqQuantize, FewCodedSubbandsKeepPositiveWidths) {
  for (float rate : {0.75f, 8.0f}) {
    QuantValues quant{};
    quant.variance[0] = 3.2e6f;
    quant.variance[1] = 275.0f;
    quant.bitRate = rate;
    WsqAllocateBins(quant);
    for (int k = 0; k < kSubbands; k++) {
      if (k < 2) {
        EXPECT_GT(quant.q[k], 0.0f) << "rate " << rate << " subband " << k;
        EXPECT_TRUE(std::isfinite(quant.q[k])) << k;
      } else {
        EXPECT_EQ(quant.q[k], 0.0f) << k;
      }
    }
  }
}

// Bins too fine for 16-bit indices are widened just enough that the subband's
// largest coefficient, of either sign, lands on the last index; bins that already
// fit, and subbands left out, stay as they were.
TEST(WsqQuantize, BinsWidenUntilIndicesFitSixteenBits) {
  const int w = 64, h = 64;
  Trees t(w, h);
  std::vector<float> image(static_cast<size_t>(w) * h, 0.0f);
  auto at = [&](int k, int dx, int dy) -> float& {
    return image[static_cast<size_t>(t.subbands[k].y + dy) * w + t.subbands[k].x + dx];
  };
  at(0, 0, 0) = 4000.0f;
  at(0, 1, 1) = -5000.0f;  // the peak is negative
  at(59, 3, 3) = 3.0f;
  QuantValues quant{};
  quant.q[0] = 1e-3f;
  quant.z[0] = 1.2f * quant.q[0];
  quant.q[59] = 0.5f;
  quant.z[59] = 0.6f;
  WsqLimitBinWidths(quant, t.subbands, kSubbands, image.data(), w, h);
  int largest = WsqQuantizeValue(-5000.0f, quant.q[0], quant.z[0]);
  EXPECT_GE(largest, -32767);
  EXPECT_LE(largest, -32700) << "widened further than the index range needs";
  EXPECT_LE(WsqQuantizeValue(4000.0f, quant.q[0], quant.z[0]), 32767);
  EXPECT_FLOAT_EQ(quant.z[0], 1.2f * quant.q[0]);
  EXPECT_EQ(quant.q[59], 0.5f);
  EXPECT_EQ(quant.z[59], 0.6f);
  for (int k = 1; k < 59; k++) EXPECT_EQ(quant.q[k], 0.0f) << k;
}

}  // namespace
