// Where a result's match lives in the engine's matching state, and the geometry
// built from it: shared by result building, the result's transforms and the match drawings.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "KmsfMatchingDetails.h"
#include "KmsfTemplate.h"
#include "OBGeometry.h"
#include "OBHypAgregator.h"
#include "OBMatchingDetailList.h"
#include "OBModelClass.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

struct LocatedMatch {
  const OBModel* model = nullptr;
  const OBModel::Node* instance = nullptr;
  int32_t instanceIndex = -1;
  const MatchRecord* record = nullptr;
};

// Hypothesis `hypothesis` of model `position`: its best record, its instance and the
// match record behind it. False when the hypothesis has no best member or any stored
// index lies outside what it indexes.
bool FindHypothesisMatch(const MatchHypAgregator& aggregator, const std::vector<OBModel*>& models,
                         const std::vector<MatchingDetailList*>& detailLists, int32_t position, int32_t hypothesis,
                         LocatedMatch* pMatch);

KeypointCoordinates CoordinatesOf(const FtrTemplateKMSF& keypoints);

// The record's pairs (test keypoint, model keypoint); false when a pair names a
// keypoint that one of the templates does not have.
bool CheckedPairs(const MatchRecord& record, const FtrTemplateKMSF& test, const FtrTemplateKMSF* model,
                  std::vector<KeypointIndexPair>* pPairs);

// 10 pairs or more, a score of 100000 or more, and matched model keypoints spread
// over a roughly round area (fitted ellipse's axis ratio below 1.5).
bool PairsSupportPerspective(const std::vector<KeypointIndexPair>& pairs, double score, const FtrTemplateKMSF& test,
                             const FtrTemplateKMSF& model);

// H (picture to model) and its inverse (model to picture), 3 x 3 CV_32F. False when
// the pairs define no transform or H cannot be inverted: callers fall back to the similarity.
bool EstimatePerspectivePair(const std::vector<KeypointIndexPair>& pairs, const FtrTemplateKMSF& test,
                             const FtrTemplateKMSF& model, cv::Mat* pForward, cv::Mat* pInverse);

// Maps the outline through the model-to-picture matrix; false (outline unchanged)
// when a mapped point is not finite.
bool MapOutlinePerspective(const cv::Mat& modelToPicture, OBShape* outline);
void MapOutlineSimilarity(const MatchRecord& record, OBShape* outline);

// 3 x 3 CV_32F similarity matrices from the record's six values in single
// precision; the third row is exactly 0 0 1.
cv::Mat SimilarityMatrix(const MatchRecord& record, bool modelToPicture);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
