// Model reduction and generalisation: instances whose keypoint template an earlier
// instance already matches well, and instances that cannot be matched at all, are
// removed; the survivors keep their ids and order.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "KException.h"
#include "OBEngineClass.h"
#include "OBErrors.h"
#include "Reduction.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {


// Puts the matcher's candidate setting back on every path out.
class CandidateSettingGuard {
 public:
  explicit CandidateSettingGuard(FtrMatcherKMSF& matcher) : matcher_(matcher), saved_(matcher.tryAllCandidates) {
    matcher_.tryAllCandidates = 0;
  }
  ~CandidateSettingGuard() { matcher_.tryAllCandidates = saved_; }
  CandidateSettingGuard(const CandidateSettingGuard&) = delete;
  CandidateSettingGuard& operator=(const CandidateSettingGuard&) = delete;

 private:
  FtrMatcherKMSF& matcher_;
  int32_t saved_;
};

// Half the first record's score of matching the test template set last against `model`.
double Similarity(IMatcher& matcher, const FtrTemplateKMSF* model) {
  IMatchingDetails* matched = nullptr;
  matcher.Match(model, &matched);
  const MatchingDetailsKMSF* details = static_cast<MatchingDetailsKMSF*>(matched);
  return details->GetCount() > 0 ? details->GetRecord(0)->score * 0.5 : 0.0;
}

bool IsUsableTemplate(const FtrTemplateKMSF* keypoints) {
  if (!keypoints) return false;
  int32_t usable = 0;
  keypoints->IsUsable(&usable);
  return usable != 0;
}

}  // namespace

void ComputeAutoReduceThreshold(FtrMatcherKMSF& matcher, const OBModel& model, double threshold,
                                double* pThreshold) {
  CandidateSettingGuard guard(matcher);
  if (threshold > 0.9) {
    // Whole numbers beyond the 32-bit range have no value of their own: clamped.
    const double rounded = std::trunc(threshold + 0.5);
    *pThreshold = rounded >= 2147483647.0 ? 2147483647.0 : rounded;
    return;
  }
  double best = 0.0;
  for (int32_t i = 0; i < model.GetInstanceCount(); ++i) {
    const FtrTemplateKMSF* own = model.GetInstance(i)->kmsfTemplate;
    matcher.SetTestTemplate(own);
    const double similarity = Similarity(matcher, own);
    matcher.EndMatching();
    if (similarity > best) best = similarity;
  }
  *pThreshold = 0.5 * best;
}

void ReduceModelInstances(FtrMatcherKMSF& matcher, OBModel& model, double threshold, OBModelStatus* pStatus) {
  if (!pStatus) RaiseNull(L"pStatus");
  *pStatus = OB_MODEL_STATUS_OK;
  const int32_t count = model.GetInstanceCount();
  if (count == 0) {
    *pStatus = OB_MODEL_STATUS_EMPTY;
    return;
  }
  CandidateSettingGuard guard(matcher);
  double limit = 0.0;
  ComputeAutoReduceThreshold(matcher, model, threshold, &limit);
  std::vector<char> removed(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    const FtrTemplateKMSF* reference = model.GetInstance(i)->kmsfTemplate;
    if (!IsUsableTemplate(reference)) {
      removed[static_cast<size_t>(i)] = 1;
      continue;
    }
    // A flagged instance still serves as the reference for the ones after it.
    matcher.SetTestTemplate(reference);
    for (int32_t j = i + 1; j < count; ++j) {
      if (removed[static_cast<size_t>(j)]) continue;
      if (Similarity(matcher, model.GetInstance(j)->kmsfTemplate) > limit) removed[static_cast<size_t>(j)] = 1;
    }
    matcher.EndMatching();
  }
  for (int32_t i = count - 1; i >= 0; --i)
    if (removed[static_cast<size_t>(i)]) model.RemoveInstanceAt(i);
}

void OBEngine::ReduceModel(OBModel* model, double threshold, OBModelStatus* pStatus) {
  if (!model) RaiseNull(L"model");
  if (model->IsLocked()) throw new KInvalidOperationException(L"Model is locked");
  // The matcher's test template changes here: results of the last recognition no
  // longer have the template their pairs index.
  ++recognitionCounter;
  ReduceModelInstances(*matcher, *model, threshold, pStatus);
}

OBModel* OBEngine::GeneralizeModel(const OBModel* model, OBModelStatus* pStatus) {
  if (!model) RaiseNull(L"model");
  if (!pStatus) RaiseNull(L"pStatus");
  OBModel* copy = model->Clone();
  try {
    ReduceModel(copy, parameters.generalizationThreshold, pStatus);
  } catch (...) {
    KObjectFree(copy->GetHandle());
    throw;
  }
  if (*pStatus == OB_MODEL_STATUS_OK) return copy;
  KObjectFree(copy->GetHandle());
  return nullptr;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
