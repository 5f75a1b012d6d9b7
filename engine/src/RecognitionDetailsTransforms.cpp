// The transforms behind a result: its matrices in both directions and the matched
// instance's outline mapped into the picture, recomputed from the matching state of
// the last recognition.
#include <memory>

#include "KException.h"
#include "OBEngineClass.h"
#include "OBErrors.h"
#include "OBOpenCv.h"
#include "RecognitionMatch.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

[[noreturn]] void RaiseStale() {
  throw new KInvalidOperationException(L"The result does not belong to the last recognition");
}

bool WantsPerspective(const int32_t* requestedType, const OBRecognitionDetails& details,
                      const std::vector<KeypointIndexPair>& pairs, const FtrTemplateKMSF& test,
                      const FtrTemplateKMSF* model) {
  if (!model) return false;
  const int32_t type = requestedType ? *requestedType : details.transformType;
  if (type == obttPerspective) return true;
  if (requestedType && type == obttAuto) return PairsSupportPerspective(pairs, details.score, test, *model);
  return false;
}

}  // namespace

// The matching state a result points into exists only until the next recognition
// or model-list change; afterwards its indices would name other matches.
void OBEngine::LocateResult(const OBRecognitionDetails& details, LocatedMatch* pMatch,
                            std::vector<KeypointIndexPair>* pPairs) const {
  if (details.recognition != recognitionCounter) RaiseStale();
  const auto entry = modelIndex.find(details.modelId);
  if (entry == modelIndex.end() || entry->second != details.modelPosition ||
      !FindHypothesisMatch(*aggregator, models, matchingDetailLists, details.modelPosition, details.hypothesisIndex,
                           pMatch))
    RaiseStale();
  // The matcher's copy is the template the pair indices were made against.
  if (!CheckedPairs(*pMatch->record, matcher->testTemplate, pMatch->instance->kmsfTemplate, pPairs)) RaiseStale();
}

void OBEngine::GetTransformationMatrix(const OBRecognitionDetails& details, const int32_t* requestedType,
                                       bool inverse, double* pTransMat) {
  if (!pTransMat) RaiseNull(L"pTransMat");
  LocatedMatch match;
  std::vector<KeypointIndexPair> pairs;
  LocateResult(details, &match, &pairs);
  const FtrTemplateKMSF& test = matcher->testTemplate;
  cv::Mat result;
  CvGuard([&] {
    cv::Mat forward, backward;
    if (WantsPerspective(requestedType, details, pairs, test, match.instance->kmsfTemplate) &&
        EstimatePerspectivePair(pairs, test, *match.instance->kmsfTemplate, &forward, &backward))
      result = inverse ? backward : forward;
    else
      result = SimilarityMatrix(*match.record, inverse);
  });
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) pTransMat[3 * r + c] = static_cast<double>(result.at<float>(r, c));
}

OBShape* OBEngine::GetTransformedShape(const OBRecognitionDetails& details, int32_t requestedType) {
  LocatedMatch match;
  std::vector<KeypointIndexPair> pairs;
  LocateResult(details, &match, &pairs);
  const FtrTemplateKMSF& test = matcher->testTemplate;
  std::unique_ptr<OBShape> shape(new OBShape());
  if (match.instance->shape) OBShape::CopyPoints(match.instance->shape, shape.get());
  CvGuard([&] {
    cv::Mat forward, backward;
    const bool mapped = WantsPerspective(&requestedType, details, pairs, test, match.instance->kmsfTemplate) &&
                        EstimatePerspectivePair(pairs, test, *match.instance->kmsfTemplate, &forward, &backward) &&
                        MapOutlinePerspective(backward, shape.get());
    if (!mapped) MapOutlineSimilarity(*match.record, shape.get());
  });
  return shape.release();
}

int32_t OBEngine::GetTemplateIndex(const OBRecognitionDetails* details) const {
  if (!details) RaiseNull(L"details");
  LocatedMatch match;
  // Checked even so: a stale result's indices must not read outside the hypotheses.
  if (details->recognition != recognitionCounter ||
      !FindHypothesisMatch(*aggregator, models, matchingDetailLists, details->modelPosition,
                           details->hypothesisIndex, &match))
    RaiseStale();
  return match.instanceIndex;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
