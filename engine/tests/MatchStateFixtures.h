// An engine whose matching state is laid by hand: one added model with one instance
// of chosen keypoints, a test template, one match record with chosen pairs and
// transform, and the aggregated hypotheses over it. Result building and the
// result's transforms then run on exactly known input.
#pragma once

#include <cmath>
#include <vector>

#include "RecognitionFixtures.h"

namespace EngineTest {

using Kestrel::Orbiscan::Internal::FtrMatcherKMSF;
using Kestrel::Orbiscan::Internal::MatchHypAgregator;
using Kestrel::Orbiscan::Internal::MatchRecord;

struct Similarity {
  double angle, centerX, centerY, scale, shiftX, shiftY;
  // Model point to picture point, the record's direction.
  cv::Point2d Map(cv::Point2d p) const {
    const double c = std::cos(angle), s = std::sin(angle), dx = p.x - centerX, dy = p.y - centerY;
    return {scale * (c * dx - s * dy + centerX) + shiftX, scale * (s * dx + c * dy + centerY) + shiftY};
  }
};

// Model keypoints on a circle (round spread) or along a thin strip.
inline std::vector<cv::Point2d> RoundPoints(int n) {
  std::vector<cv::Point2d> points;
  for (int i = 0; i < n; ++i)
    points.push_back({150 + 60 * std::cos(2 * M_PI * i / n), 110 + 60 * std::sin(2 * M_PI * i / n)});
  return points;
}
inline std::vector<cv::Point2d> StripPoints(int n) {
  std::vector<cv::Point2d> points;
  for (int i = 0; i < n; ++i) points.push_back({60 + 200.0 * i / (n - 1), 100.0 + (i % 2 ? 12 : 0) + (i % 3)});
  return points;
}

inline FtrTemplateKMSF* TemplateAt(const std::vector<cv::Point2d>& points) {
  FtrTemplateKMSF* t = NewKmsfTemplate(static_cast<uint32_t>(points.size()), 3);
  for (size_t i = 0; i < points.size(); ++i) {
    t->X[i] = static_cast<float>(points[i].x);
    t->Y[i] = static_cast<float>(points[i].y);
  }
  return t;
}

struct MatchState {
  ModelShelf shelf;
  EnginePtr engine = NewEngine();
  std::unique_ptr<FtrTemplateKMSF> test;
  Similarity transform{0.3, 150, 110, 0.8, 25, -10};

  // The model: one instance with keypoints at modelPoints and a square outline;
  // the test keypoints are the model keypoints mapped by the similarity (and nudged
  // by `wobble` so that a perspective fit has something to fit).
  void Build(const std::vector<cv::Point2d>& modelPoints, bool texture = false, double wobble = 0.0) {
    ModelPtr model = NewModel();
    std::unique_ptr<FtrTemplateKMSF> keypoints(TemplateAt(modelPoints));
    std::unique_ptr<FtrTemplateTexture> textureTemplate(texture ? NewTextureTemplate(1) : nullptr);
    std::unique_ptr<OBShape> outline(NewSquare(150, 110, 120));
    model->AddInstance(keypoints.get(), textureTemplate.get(), 0, outline.get(), nullptr);
    keypoints.release();
    textureTemplate.release();
    outline.release();
    AddModel(engine.get(), model, 42, shelf);
    std::vector<cv::Point2d> mapped;
    for (size_t i = 0; i < modelPoints.size(); ++i) {
      cv::Point2d p = transform.Map(modelPoints[i]);
      p.x += wobble * ((i % 3) - 1.0);
      mapped.push_back(p);
    }
    test.reset(TemplateAt(mapped));
    Matcher().SetTestTemplate(test.get());
  }

  FtrMatcherKMSF& Matcher() { return static_cast<FtrMatcherKMSF&>(engine->Matcher()); }
  OBModel* Model() { return engine->Models()[0]; }

  // One record of `pairs` pairs (i, i) with the transform, and hypotheses of the
  // given scores over it.
  void SetMatch(int pairs, const std::vector<double>& scores) {
    auto* details = engine->MatchingDetailLists()[0]->instanceDetails[0];
    details->Clear();
    MatchRecord* r = details->AddRecord();
    r->SetTransform(transform.angle, transform.centerX, transform.centerY, transform.scale, transform.shiftX,
                    transform.shiftY);
    r->score = scores.empty() ? 0 : scores[0];
    r->pairs.Clear();
    for (int i = 0; i < pairs; ++i) {
      Kestrel::Orbiscan::Internal::KeypointPair* p = nullptr;
      r->pairs.Add(&p);
      *p = {i, i};
    }
    MatchHypAgregator& aggregator = engine->Aggregator();
    aggregator.results.Clear();
    MatchHypAgregator::ModelResults* hypotheses = nullptr;
    aggregator.results.Add(&hypotheses);
    hypotheses->Clear();
    for (double s : scores) {
      MatchHypAgregator::AgregatorDetailsInstance* h = nullptr;
      hypotheses->Add(&h);
      h->score = s;
      h->bestMember = 0;
      h->members.Clear();
      Kestrel::Orbiscan::Internal::AgregatorMember* m = nullptr;
      h->members.Add(&m);
      *m = {0, 0};
    }
  }

  void BuildResults(double threshold, const Kestrel::Images::KImage* image = nullptr) {
    engine->BuildRecognitionDetails(test.get(), image, threshold);
  }
  OBRecognitionDetails* Result(int i) { return engine->GetRecognitionDetails(i); }
};

}  // namespace EngineTest
