// The matcher on synthetic keypoint pairs: model keypoints moved by known
// similarities, some of them replaced by wrong correspondences, must be found again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "FuzzSupport.h"
#include "KException.h"
#include "KmsfMatchFixtures.h"
#include "KmsfMatcher.h"

using namespace Kestrel::Orbiscan::Internal;
using KmsfTest::FillTemplate;
using KmsfTest::Keypoint;
using KmsfTest::Similarity;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kModelKeypoints = 60;
constexpr int kRegion = 300;

float WrapDirection(double d) {
  while (d <= -kPi) d += 2 * kPi;
  while (d > kPi) d -= 2 * kPi;
  return static_cast<float>(d);
}

KmsfTest::Descriptor Noisy(const KmsfTest::Descriptor& d, std::mt19937& rng) {
  KmsfTest::Descriptor out = d;
  for (uint8_t& b : out) b = static_cast<uint8_t>(std::clamp(static_cast<int>(b) + static_cast<int>(rng() % 7) - 3, 0, 255));
  return out;
}

struct Scene {
  std::vector<Keypoint> model;
  std::vector<Keypoint> test;
  std::vector<int> inliers;  // model keypoints whose test twin is in place
  Similarity truth;
};

// The model's centre lands near (700, 700) plus the offset, so that every test
// keypoint stays inside a picture, at any scale up to 3.
Scene MakeScene(double angle, double scale, double offsetX, double offsetY, double outlierShare, uint32_t seed) {
  std::mt19937 rng(seed);
  Scene s;
  s.model = KmsfTest::RandomKeypoints(rng, kModelKeypoints, kRegion, kRegion);
  const double cx = kRegion / 2.0, cy = kRegion / 2.0;
  s.truth = Similarity{angle, cx, cy, scale, 700 + offsetX - scale * cx, 700 + offsetY - scale * cy};
  const int outliers = static_cast<int>(std::lround(outlierShare * kModelKeypoints));
  std::uniform_real_distribution<float> anywhere(0.0f, 1400.0f), dir(-3.1f, 3.1f), sc(1.0f, 15.0f);
  for (int i = 0; i < kModelKeypoints; ++i) {
    const Keypoint& m = s.model[i];
    Keypoint t;
    t.descriptor = Noisy(m.descriptor, rng);
    if (i < outliers) {  // a correspondence to the right descriptor in the wrong place
      t.x = anywhere(rng);
      t.y = anywhere(rng);
      t.direction = dir(rng);
      t.scale = sc(rng);
    } else {
      double x, y;
      s.truth.Apply(m.x, m.y, &x, &y);
      t.x = static_cast<float>(x);
      t.y = static_cast<float>(y);
      t.direction = WrapDirection(m.direction - angle);
      t.scale = static_cast<float>(m.scale * scale);
      s.inliers.push_back(i);
    }
    s.test.push_back(t);
  }
  std::shuffle(s.test.begin(), s.test.end(), rng);
  return s;
}

const MatchRecord* BestRecord(const MatchingDetailsKMSF& d) {
  const MatchRecord* best = d.records[0];
  for (int32_t i = 1; i < d.count; ++i)
    if (d.records[i]->score > best->score) best = d.records[i];
  return best;
}

// The largest distance between where the record and the truth put an inlier.
double WorstInlierError(const Scene& s, const MatchRecord& r) {
  const Similarity found{r.angle, r.centerX, r.centerY, r.scale, r.shiftX, r.shiftY};
  double worst = 0.0;
  for (int i : s.inliers) {
    double ex, ey, fx, fy;
    s.truth.Apply(s.model[i].x, s.model[i].y, &ex, &ey);
    found.Apply(s.model[i].x, s.model[i].y, &fx, &fy);
    worst = std::max(worst, std::hypot(fx - ex, fy - ey));
  }
  return worst;
}

double MatchScene(FtrMatcherKMSF& matcher, const Scene& s, double* worstError) {
  FtrTemplateKMSF test, model;
  FillTemplate(test, s.test);
  FillTemplate(model, s.model);
  matcher.SetTestTemplate(&test);
  IMatchingDetails* out = nullptr;
  matcher.Match(&model, &out);
  const MatchRecord* best = BestRecord(matcher.details);
  *worstError = best->pairs.GetCount() > 0 ? WorstInlierError(s, *best) : 1e9;
  return best->score;
}

}  // namespace

TEST(KmsfMatcherSynthetic, KnownSimilaritiesAreFoundWithinTwoPixels) {
  const double scales[] = {0.3, 0.5, 0.8, 1.0, 1.6, 2.2, 3.0};
  FtrMatcherKMSF matcher;
  uint32_t seed = 1;
  for (int degrees = 0; degrees < 360; degrees += 10) {
    for (const double scale : scales) {
      // Fractional offsets: a shift that falls exactly between two bins votes a
      // two-bin plateau, which the strict peak search does not take for a peak.
      const double offsetX = (seed * 37 % 400) - 200.0 + 0.23, offsetY = (seed * 91 % 400) - 200.0 + 0.37;
      const Scene s = MakeScene(degrees * kPi / 180, scale, offsetX, offsetY, 0.25, seed++);
      double worst = 0.0;
      const double score = MatchScene(matcher, s, &worst);
      EXPECT_GT(score, 0.0) << degrees << " degrees, scale " << scale;
      EXPECT_LE(worst, 2.0) << degrees << " degrees, scale " << scale << ", shift " << offsetX << ", " << offsetY;
    }
  }
}

TEST(KmsfMatcherSynthetic, ScoreFallsAsOutliersGrow) {
  for (const double scale : {0.5, 1.0, 2.5}) {
    FtrMatcherKMSF matcher;
    double previous = 2e6;
    for (const double share : {0.0, 0.2, 0.4, 0.6}) {
      const Scene s = MakeScene(130 * kPi / 180, scale, 150.0, -120.0, share, 11);
      double worst = 0.0;
      const double score = MatchScene(matcher, s, &worst);
      EXPECT_LT(score, previous) << share << " outliers at scale " << scale;
      EXPECT_LE(worst, 2.0) << share << " outliers at scale " << scale;
      previous = score;
    }
  }
}

TEST(KmsfMatcherSynthetic, TryingEveryCandidateFindsTheSameTransform) {
  const Scene s = MakeScene(250 * kPi / 180, 1.4, -80.0, 60.0, 0.3, 23);
  FtrMatcherKMSF one, all;
  all.tryAllCandidates = 1;
  double worstOne = 0.0, worstAll = 0.0;
  const double scoreOne = MatchScene(one, s, &worstOne);
  const double scoreAll = MatchScene(all, s, &worstAll);
  EXPECT_LE(worstAll, 2.0);
  EXPECT_GE(scoreAll, scoreOne * 0.9) << "more hypotheses may split the members, never lose the transform";
  EXPECT_EQ(one.details.count, 1) << "the default tries exactly one hypothesis";
}

TEST(KmsfMatcherSynthetic, ScalarDistanceGivesTheSameRecords) {
  const Scene s = MakeScene(40 * kPi / 180, 0.7, 30.0, 30.0, 0.2, 5);
  FtrMatcherKMSF sse2, scalar;
  scalar.SetDescriptorDistance(DescriptorDistanceScalar);
  double w1 = 0.0, w2 = 0.0;
  EXPECT_EQ(MatchScene(sse2, s, &w1), MatchScene(scalar, s, &w2));
  ASSERT_EQ(sse2.details.count, scalar.details.count);
  EXPECT_EQ(sse2.details.records[0]->pairs.GetCount(), scalar.details.records[0]->pairs.GetCount());
  EXPECT_EQ(sse2.details.records[0]->shiftX, scalar.details.records[0]->shiftX);
}

TEST(KmsfMatcherSynthetic, PositionsFarOutsideAnyPictureYieldNoHypothesis) {
  // Keypoints from a stored model are outside data: positions millions of pixels
  // apart would ask for shift histograms of millions of bins.
  for (const float far : {3.0e6f, 3.0e38f, -3.0e38f}) {
    Scene s = MakeScene(0.0, 1.0, 0.0, 0.0, 0.0, 9);
    for (Keypoint& k : s.model) k.x += far;
    s.model[0].x = 10.0f;  // and one near, so the span is huge
    FtrMatcherKMSF matcher;
    double worst = 0.0;
    EXPECT_EQ(MatchScene(matcher, s, &worst), 0.0) << far;
    ASSERT_EQ(matcher.details.count, 1);
    EXPECT_EQ(matcher.details.records[0]->pairs.GetCount(), 0) << far;
    EXPECT_LE(matcher.shiftXHistogram.GetCapacity(), FtrMatcherKMSF::kMaxShiftBins + 64) << far;
  }
}

TEST(KmsfMatcherSynthetic, MutatedModelBlobsMatchSafely) {
  // Model templates arrive as blobs from stored models: whatever loads must match
  // without reading outside the templates, and every pair must name real keypoints.
  const Scene s = MakeScene(30 * kPi / 180, 1.2, 20.0, -40.0, 0.2, 31);
  FtrTemplateKMSF test, model;
  FillTemplate(test, s.test);
  FillTemplate(model, s.model);
  uint32_t size = 0, written = 0;
  model.GetSize(&size);
  FuzzSupport::Bytes seed(size);
  model.Serialize(seed.data(), size, &written);
  FtrMatcherKMSF matcher;
  matcher.SetTestTemplate(&test);
  int loaded = 0;
  FuzzSupport::Run({seed}, 1.0, 3000, [&](const FuzzSupport::Bytes& blob) {
    FtrTemplateKMSF mutated;
    uint32_t used = 0;
    try {
      mutated.Deserialize(blob.data(), static_cast<uint32_t>(blob.size()), &used);
    } catch (Kestrel::KException* e) {
      delete e;
      return;
    }
    ++loaded;
    IMatchingDetails* out = nullptr;
    matcher.Match(&mutated, &out);
    ASSERT_GE(matcher.details.count, 1);
    for (int32_t i = 0; i < matcher.details.count; ++i) {
      const MatchRecord& r = *matcher.details.records[i];
      for (int32_t k = 0; k < r.pairs.GetCount(); ++k) {
        ASSERT_LT(static_cast<uint32_t>(r.pairs.Get(k)->testIndex), test.Count());
        ASSERT_LT(static_cast<uint32_t>(r.pairs.Get(k)->modelIndex), mutated.Count());
      }
    }
  });
  EXPECT_GT(loaded, 0) << "some mutations must load, or the loop tests nothing";
  std::printf("%d mutated blobs loaded and matched\n", loaded);
}
