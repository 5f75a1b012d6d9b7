/*
 * Finds the match record behind a result and turns it into geometry. FindHypothesisMatch walks
 * from a model position and a hypothesis to the record, and CheckedPairs turns its keypoint pairs
 * into checked indices. Those pairs can give a perspective transform in both directions, while the
 * record's own angle, centre, scale and shift give a similarity. The perspective functions report
 * failure by returning false, which lets a caller fall back to the similarity.
 */
#include "RecognitionMatch.h"

#include <cmath>

#include "KException.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Follows the stored indices step by step, checking each before use. For position 1 and hypothesis
// 0 with bestMember 2, members entry 2 may hold instance 3 and index 5; the match is then record 5
// in instanceDetails[3] of detail list 1.
bool FindHypothesisMatch(const MatchHypAgregator& aggregator, const std::vector<OBModel*>& models,
                         const std::vector<MatchingDetailList*>& detailLists, int32_t position, int32_t hypothesis,
                         LocatedMatch* pMatch) {
  if (position < 0 || static_cast<size_t>(position) >= models.size() ||
      static_cast<size_t>(position) >= detailLists.size() || position >= aggregator.results.GetCount())
    return false;
  const MatchHypAgregator::ModelResults* hypotheses = aggregator.results.Get(position);
  if (!hypotheses || hypothesis < 0 || hypothesis >= hypotheses->GetCount()) return false;
  const MatchHypAgregator::AgregatorDetailsInstance* found = hypotheses->Get(hypothesis);
  if (found->bestMember < 0 || found->bestMember >= found->members.GetCount()) return false;
  const AgregatorMember& best = *found->members.Get(found->bestMember);
  const OBModel* model = models[static_cast<size_t>(position)];
  const MatchingDetailList* list = detailLists[static_cast<size_t>(position)];
  if (best.instanceIndex < 0 || best.instanceIndex >= model->GetInstanceCount() ||
      best.instanceIndex >= list->instanceCount)
    return false;
  const MatchingDetailsKMSF* details = list->instanceDetails[best.instanceIndex];
  if (best.index < 0 || best.index >= details->GetCount()) return false;
  // Filled in only after all checks have passed, so a false return leaves the caller's struct as
  // it was. The pointers lead into the engine's matching state and own nothing.
  pMatch->model = model;
  pMatch->instanceIndex = best.instanceIndex;
  pMatch->instance = model->GetInstance(best.instanceIndex);
  pMatch->record = details->GetRecord(best.index);
  return true;
}

KeypointCoordinates CoordinatesOf(const FtrTemplateKMSF& keypoints) {
  return KeypointCoordinates{keypoints.X, keypoints.Y, keypoints.Count()};
}

bool CheckedPairs(const MatchRecord& record, const FtrTemplateKMSF& test, const FtrTemplateKMSF* model,
                  std::vector<KeypointIndexPair>* pPairs) {
  pPairs->clear();
  // Without a model template no pair can be resolved, so only a record with no pairs is accepted.
  if (!model) return record.pairs.GetCount() == 0;
  const int64_t testCount = test.Count(), modelCount = model->Count();
  pPairs->reserve(static_cast<size_t>(record.pairs.GetCount()));
  for (int32_t i = 0; i < record.pairs.GetCount(); ++i) {
    const KeypointPair& pair = *record.pairs.Get(i);
    // Negative indices must be refused before the casts below, which would turn -1 into
    // 4294967295. With 50 test keypoints, index 49 passes and 50 fails. After a failure the output
    // holds just the pairs before the bad one.
    if (pair.testIndex < 0 || pair.testIndex >= testCount || pair.modelIndex < 0 || pair.modelIndex >= modelCount)
      return false;
    pPairs->push_back(
        KeypointIndexPair{static_cast<uint32_t>(pair.testIndex), static_cast<uint32_t>(pair.modelIndex)});
  }
  return true;
}

bool PairsSupportPerspective(const std::vector<KeypointIndexPair>& pairs, double score, const FtrTemplateKMSF& test,
                             const FtrTemplateKMSF& model) {
  // The negated comparison also turns away a score that is not a number.
  if (pairs.size() < 10 || !(score >= 100000.0)) return false;
  const cv::RotatedRect ellipse = FitEllipseToPoints(CoordinatesOf(test), CoordinatesOf(model), pairs.data(),
                                                     static_cast<int>(pairs.size()));
  float ratio = ellipse.size.height / ellipse.size.width;
  // Makes the ratio independent of which axis is longer: 30 by 60 gives 0.5 and then 2.0, which
  // fails, while 60 by 50 gives 1.2 and passes. A zero axis ends as infinity or not a number, and
  // both fail the test below.
  if (ratio < 1.0f) ratio = 1.0f / ratio;
  return ratio < 1.5f;
}

bool EstimatePerspectivePair(const std::vector<KeypointIndexPair>& pairs, const FtrTemplateKMSF& test,
                             const FtrTemplateKMSF& model, cv::Mat* pForward, cv::Mat* pInverse) {
  cv::Mat forward = cv::Mat::eye(3, 3, CV_32F);
  try {
    // The exception is thrown as a pointer, so the handler has to delete it. Other exception types
    // pass through to the caller.
    EstimatePerspectiveTransform(forward, CoordinatesOf(test), CoordinatesOf(model), pairs.data(),
                                 static_cast<int>(pairs.size()));
  } catch (KArithmeticException* e) {
    // Keypoints without spread define no perspective; the similarity still holds.
    delete e;
    return false;
  }
  cv::Mat inverse;
  const double determinant = CvGuard([&] { return cv::invert(forward, inverse, cv::DECOMP_LU); });
  // cv::invert returns 0 for a singular matrix under DECOMP_LU. The range checks also reject
  // infinities and NaN in either matrix, and the outputs are set only after that, so both are
  // usable or neither is touched.
  if (determinant == 0.0 || !cv::checkRange(forward) || !cv::checkRange(inverse)) return false;
  *pForward = forward;
  *pInverse = inverse;
  return true;
}

bool MapOutlinePerspective(const cv::Mat& modelToPicture, OBShape* outline) {
  // A copy, because the mapping overwrites the outline. One point that is not finite restores all
  // of them, so a following MapOutlineSimilarity starts from model coordinates and not from
  // half-mapped ones.
  const std::vector<KPointD> original = outline->Points();
  PerspectiveTransformShape(modelToPicture, outline);
  for (const KPointD& p : outline->Points()) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
      outline->MutablePoints() = original;
      return false;
    }
  }
  return true;
}

// Maps from model to picture and reports no failure, which makes it the fallback when no
// perspective mapping succeeds.
void MapOutlineSimilarity(const MatchRecord& record, OBShape* outline) {
  AffineTransformShape(record.angle, record.centerX, record.centerY, record.scale, record.shiftX, record.shiftY,
                       outline);
}

// The record describes the way from model to picture, so that direction is built directly and the
// other through the inverse builder.
cv::Mat SimilarityMatrix(const MatchRecord& record, bool modelToPicture) {
  const float a = static_cast<float>(record.angle), cx = static_cast<float>(record.centerX),
              cy = static_cast<float>(record.centerY), s = static_cast<float>(record.scale),
              tx = static_cast<float>(record.shiftX), ty = static_cast<float>(record.shiftY);
  cv::Mat affine;
  if (modelToPicture)
    BuildAffineMatrix(affine, a, cx, cy, s, tx, ty);
  else
    BuildInverseAffineMatrix(affine, a, cx, cy, s, tx, ty);
  cv::Mat full = cv::Mat::zeros(3, 3, CV_32F);
  // The affine matrix must be 2 x 3 CV_32F to be written in place into the top two rows. The last
  // row is zero already and needs only its corner set to 1.
  affine.copyTo(full.rowRange(0, 2));
  full.at<float>(2, 2) = 1.0f;
  return full;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
