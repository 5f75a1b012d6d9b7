// Result building: every aggregated hypothesis that reaches the threshold becomes a
// result with the instance's outline mapped into the picture; with recognition
// speed High its score is blended with a texture comparison.
#include <cmath>
#include <memory>

#include "KException.h"
#include "OBEngineClass.h"
#include "OBErrors.h"
#include "OBImageHandles.h"
#include "OBMasks.h"
#include "OBOpenCv.h"
#include "RecognitionMatch.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr float kTextureBase = 900000.0f;
constexpr float kTextureWeight = 10.0f;

int64_t HypothesisTotal(const MatchHypAgregator& aggregator, size_t modelCount) {
  int64_t total = 0;
  for (int32_t i = 0; i < aggregator.results.GetCount() && static_cast<size_t>(i) < modelCount; ++i)
    total += aggregator.results.Get(i)->GetCount();
  return total;
}

// Maps the instance's outline into the picture; the perspective fit is taken when
// the recognition may use it and the pairs support it, the similarity otherwise.
int32_t MapResultOutline(int32_t recTransformType, double score, const LocatedMatch& match,
                         const FtrTemplateKMSF& test, OBShape* outline) {
  std::vector<KeypointIndexPair> pairs;
  const FtrTemplateKMSF* model = match.instance->kmsfTemplate;
  const bool pairsValid = CheckedPairs(*match.record, test, model, &pairs);
  if ((recTransformType == obttAuto || recTransformType == obttPerspective) && pairsValid && model &&
      PairsSupportPerspective(pairs, score, test, *model)) {
    cv::Mat forward, backward;
    // A degenerate fit keeps the similarity: the match itself is still sound.
    if (EstimatePerspectivePair(pairs, test, *model, &forward, &backward) &&
        MapOutlinePerspective(backward, outline))
      return obttPerspective;
  }
  MapOutlineSimilarity(*match.record, outline);
  return obttSimilarity;
}

}  // namespace

void OBEngine::BuildRecognitionDetails(const FtrTemplateKMSF* pTestTemplate, const Kestrel::Images::KImage* image,
                                       double threshold) {
  if (!pTestTemplate) RaiseNull(L"pTestTemplate");
  results.Clear();
  try {
    const int64_t total = HypothesisTotal(*aggregator, models.size());
    if (total > results.GetCapacity()) results.EnsureCapacity(GrownCapacity(total, 0));
    // The pairs index the matcher's copy of the test template.
    const FtrTemplateKMSF& test = matcher->testTemplate;
    const bool textureCheck = parameters.recSpeed == obrsHigh && image != nullptr;
    for (int32_t i = 0; i < aggregator->results.GetCount() && static_cast<size_t>(i) < models.size(); ++i) {
      const MatchHypAgregator::ModelResults* hypotheses = aggregator->results.Get(i);
      float textureTerm = 0.0f;
      for (int32_t j = 0; j < hypotheses->GetCount(); ++j) {
        const double s = hypotheses->Get(j)->score;
        if (threshold > s) continue;
        LocatedMatch match;
        // A hypothesis without a best member (a threshold of 0 or below reaches it) has no match to show.
        if (!FindHypothesisMatch(*aggregator, models, matchingDetailLists, i, j, &match)) continue;
        OBRecognitionDetails* result = nullptr;
        results.Add(&result);
        result->transformType = obttSimilarity;
        result->modelPosition = i;
        result->hypothesisIndex = j;
        result->tracked = 0;
        result->score = s;
        result->modelId = modelIds[static_cast<size_t>(i)];
        result->recognition = recognitionCounter;
        result->shape.MutablePoints().clear();
        result->shape.StoreHeading(kHeadingUp);
        if (match.instance->shape) OBShape::CopyPoints(match.instance->shape, &result->shape);
        CvGuard([&] {
          result->transformType = MapResultOutline(parameters.recTransformType, s, match, test, &result->shape);
        });
        if (!textureCheck || !match.instance->textureTemplate || !match.instance->shape) continue;
        // The picture is warped into the model's coordinates, so the region to read
        // there is the square of the instance's own outline.
        cv::Mat toModel;
        const MatchRecord& m = *match.record;
        BuildInverseAffineMatrix(toModel, static_cast<float>(m.angle), static_cast<float>(m.centerX),
                                 static_cast<float>(m.centerY), static_cast<float>(m.scale),
                                 static_cast<float>(m.shiftX), static_cast<float>(m.shiftY));
        ImagePtr warped(WarpImageAffine(image, toModel));
        cv::Rect bounds, square;
        GetShapeBoundsInImage(warped.get(), match.instance->shape, &bounds);
        FitSquareInRect(bounds.x, bounds.y, bounds.width, bounds.height, &square);
        // An outline off the picture leaves no region: the result stands as without texture.
        if (square.width <= 0 || square.height <= 0) continue;
        const float t = GetRegionTextureScore(warped.get(), square.x, square.y, square.width, square.height,
                                              models[static_cast<size_t>(i)]);
        const float v = (t - kTextureBase) * kTextureWeight;
        if (v > textureTerm) textureTerm = v;
        result->score = 0.5 * (static_cast<double>(textureTerm) + s);
      }
    }
  } catch (...) {
    results.Clear();
    throw;
  }
}

float OBEngine::GetRegionTextureScore(const Kestrel::Images::KImage* image, int32_t x, int32_t y, int32_t width,
                                      int32_t height, const OBModel* model) {
  HKImage grayHandle = nullptr;
  KCheck(KImageCreateFromImage(kpfGrayscale, 0, const_cast<HKObject>(&ImageRecord(image)->Header), &grayHandle));
  ImagePtr gray = AdoptImage(grayHandle);
  FtrTemplateTexture region;
  textureExtractor->ExtractFromRegion(&region, gray.get(), x, y, width, height);
  return TextureSimilarity(&region, model);
}

float OBEngine::TextureSimilarity(const FtrTemplateTexture* testTemplate, const OBModel* model) {
  if (!testTemplate) RaiseNull(L"testTemplate");
  if (!model) RaiseNull(L"model");
  const float* a = testTemplate->Values();
  bool compared = false;
  float smallest = 0.0f;
  for (int32_t k = 0; k < model->GetInstanceCount(); ++k) {
    const FtrTemplateTexture* own = model->GetInstance(k)->textureTemplate;
    // An instance learned without texture has nothing to compare.
    if (!own) continue;
    const float* b = own->Values();
    float distance = 0.0f;
    for (int32_t p = 0; p < kTextureValueCount; ++p) {
      float lo = std::fmin(a[p], b[p]);
      const float hi = std::fmax(a[p], b[p]);
      if (lo == 0.0f && hi < 100.0f) lo = 0.9f * hi;
      if (hi == 0.0f) continue;
      const float term = 1000.0f * (hi - lo) / (hi + lo);
      distance = distance + term;
    }
    if (!compared || distance < smallest) smallest = distance;
    compared = true;
  }
  if (!compared) return 0.0f;
  const float score = 1000000.0f - smallest;
  return score < 0.0f ? 0.0f : score;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
