// Recognition of a picture, of an extracted keypoint template and of a one-instance
// model, the per-model matching, the tracking decisions and the result accessors.
#include "KException.h"
#include "OBEngineClass.h"
#include "OBErrors.h"
#include "OBImageHandles.h"
#include "OBImageMedia.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr int32_t kSpeedHigh = obrsHigh;
// Tracking runs at this speed alone; at kSpeedHigh the matcher tries all candidates instead.
constexpr int32_t kSpeedLow = obrsLow;

}  // namespace

// A frame may be tracked when one model is loaded, one result stands and no full recognition is
// pending. StartTrackingIfSingle sets reconfigure to 0, and a lost track sets it back to 1.
bool OBEngine::TrackingHolds() const {
  return models.size() == 1 && results.GetCount() == 1 && parameters.recSpeed == kSpeedLow &&
         parameters.useTracking == 1 && reconfigure == 0;
}

// Tries the tracker first when it holds and otherwise runs extraction, matching and, for a single
// result, a new tracker start. The flag is cleared before the image is checked, so a null image
// still leaves it at K_FALSE. A null threshold pointer selects the engine's own
// recognitionThreshold.
void OBEngine::Recognize(Kestrel::Images::KImage* image, const double* pThreshold, KBool* pIsRecognized) {
  if (!pIsRecognized) RaiseNull(L"pIsRecognized");
  *pIsRecognized = K_FALSE;
  if (!image) RaiseNull(L"image");
  const double threshold = pThreshold ? *pThreshold : parameters.recognitionThreshold;
  // The size rule applies from the first frame, before any tracking has started. With 640 x 480
  // set, a 640 x 481 picture raises an argument exception and the previous results stay as they
  // were.
  if (parameters.useTracking == 1 && parameters.recSpeed == kSpeedLow) {
    if (!trackingSizeSet) throw new KInvalidOperationException(L"OBRecSetTrackingImageSize have not been called");
    uint32_t width = 0, height = 0;
    ImageSize(image, &width, &height);
    if (static_cast<int64_t>(width) != trackingSize.Width || static_cast<int64_t>(height) != trackingSize.Height)
      RaiseArgument(L"Input image size is different from size set by OBRecSetTrackingImageSize");
  }
  if (TrackingHolds()) {
    float quality = 0.0f;
    OBShape* tracked = nullptr;
    tracker.Track(*image, &quality, &tracked);
    OBRecognitionDetails* result = results.Get(0);
    // A quality equal to the threshold still counts as tracked. The one result is then updated in
    // place: its outline moves, while its score, model id and recognition counter stay those of
    // the last full recognition.
    if (trackingQualityThreshold <= quality && tracked) {
      OBShape::CopyPoints(tracked, &result->shape);
      result->tracked = 1;
      *pIsRecognized = K_TRUE;
      return;
    }
    // Keeps TrackingHolds false for the coming frames until a full recognition with a single
    // result restarts the tracker.
    reconfigure = 1;
    result->tracked = 0;
  }
  // Whenever the tracker did not carry the frame, the frame is recognised in full:
  // ending here would leave the caller with the results of an older frame.
  ImageMedia media(image);
  int32_t extracted = 0;
  keypointExtractor->Extract(&media, &testTemplate, &extracted);
  if (!extracted) {
    // Callers take every recognition as replacing the last one's results.
    results.Clear();
    // The counter has to move here as well, because RecognizeTemplate is not reached. LocateResult
    // then refuses details that carry the older value.
    ++recognitionCounter;
    return;
  }
  RecognizeTemplate(&testTemplate, image, threshold, pIsRecognized);
  StartTrackingIfSingle(image, *pIsRecognized);
}

// Repeats the conditions of TrackingHolds except reconfigure, which is cleared after the tracker
// has accepted the outline and the picture as its starting point.
void OBEngine::StartTrackingIfSingle(Kestrel::Images::KImage* image, KBool recognised) {
  if (!recognised || models.size() != 1 || results.GetCount() != 1 || parameters.recSpeed != kSpeedLow ||
      parameters.useTracking != 1)
    return;
  tracker.Start(results.Get(0)->shape, *image);
  reconfigure = 0;
}

// Replaces the results with those for the given template. The order is fixed: the test template is
// set, each model is matched, matching ends, and the aggregator then combines the detail lists
// from which the results are built. With no models the call ends as not recognised, with an empty
// list.
void OBEngine::RecognizeTemplate(const FtrTemplateKMSF* pTestTemplate, Kestrel::Images::KImage* image,
                                 double threshold, KBool* pIsRecognized) {
  if (!pTestTemplate) RaiseNull(L"pTestTemplate");
  if (!pIsRecognized) RaiseNull(L"pIsRecognized");
  *pIsRecognized = K_FALSE;
  results.Clear();
  // Moves before matching overwrites the detail lists, so older details cannot be read against
  // newer matches even if matching throws.
  ++recognitionCounter;
  if (models.empty()) return;
  matcher->SetTestTemplate(pTestTemplate);
  // models and matchingDetailLists run in parallel: entry i of one must describe entry i of the
  // other.
  for (size_t i = 0; i < models.size(); ++i) MatchModel(models[i], matchingDetailLists[i]);
  matcher->EndMatching();
  aggregator->Aggregate(matchingDetailLists, models, parameters.recSpeed == kSpeedHigh ? 1 : 0);
  BuildRecognitionDetails(pTestTemplate, image, threshold);
  *pIsRecognized = results.GetCount() != 0 ? K_TRUE : K_FALSE;
}

void OBEngine::MatchModel(const OBModel* model, MatchingDetailList* details) {
  const int32_t count = model->GetInstanceCount();
  // The list was sized when the model was added, and a held model cannot change.
  if (count != details->instanceCount) RaiseFailed(L"Model structure is corrupted");
  for (int32_t k = 0; k < count; ++k) {
    matcher->tryAllCandidates = parameters.recSpeed == kSpeedHigh ? 1 : 0;
    IMatchingDetails* matched = nullptr;
    matcher->Match(model->GetInstance(k)->kmsfTemplate, &matched);
    // Slot k always holds the matches of instance k. FindHypothesisMatch depends on this when it
    // uses one instance index for both the model and the list.
    details->instanceDetails[k]->CopyFrom(*static_cast<MatchingDetailsKMSF*>(matched));
  }
}

// Uses the model's single instance as the picture's template, so the engine's current results are
// replaced as in any recognition.
void OBEngine::RecognizeModel(const OBModel* model, Kestrel::Images::KImage* image, double threshold,
                              uint32_t* pBestRecModelID) {
  if (!pBestRecModelID) RaiseNull(L"pBestRecModelID");
  if (!model) RaiseNull(L"model");
  if (model->GetInstanceCount() != 1) RaiseArgument(L"Model should contain one instance");
  KBool recognised = K_FALSE;
  RecognizeTemplate(model->GetInstance(0)->kmsfTemplate, image, threshold, &recognised);
  if (!recognised) return;
  double best = 0.0;
  for (int32_t i = 0; i < results.GetCount(); ++i) {
    const OBRecognitionDetails* result = results.Get(i);
    // The strict comparison keeps the first of equal scores: 5, 9, 9 gives the second result's
    // model. The output is written only for a score above 0, otherwise it keeps the caller's
    // value.
    if (result->score > best) {
      best = result->score;
      *pBestRecModelID = result->modelId;
    }
  }
}

int32_t OBEngine::GetRecognitionDetailsCount() const { return results.GetCount(); }

// The details stay owned by the engine; Clone gives a copy with a life of its own.
OBRecognitionDetails* OBEngine::GetRecognitionDetails(int32_t index) const {
  if (index < 0 || index >= results.GetCount()) ThrowIndexOutOfRange(L"index");
  return results.Get(index);
}

// The caller's array must have room for GetRecognitionDetailsCount entries, as no length is
// passed. The pointers remain the engine's.
void OBEngine::GetRecognitionDetailsArray(OBRecognitionDetails** arHRecognitionDetails) const {
  if (!arHRecognitionDetails) RaiseNull(L"arHRecognitionDetails");
  for (int32_t i = 0; i < results.GetCount(); ++i) arHRecognitionDetails[i] = results.Get(i);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
