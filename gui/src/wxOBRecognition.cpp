/*
 * Manages the engine's models, runs recognition and keeps the collection of result wrappers in
 * step with the engine. Methods that change models or recognize call the engine first and then
 * rebuild the collection; a failure throws in between, so the old results stay. The engine wrapper
 * attaches the collection after constructing this part, and it must be there before any such call.
 */
#include "wxOBEngine.h"

namespace Kestrel {
namespace Orbiscan {

wxOBEngine::OBRecognition::RecognitionDetailsCollection::RecognitionDetailsCollection(wxOBEngine* pEngine)
    : wxKObjectReadOnlyCollection<wxOBRecognitionDetails>(pEngine, OBRecGetRecognitionDetailsCount,
                                                          OBRecGetRecognitionDetails,
                                                          wxOBRecognitionDetails::FromHandle) {}

// The old wrappers go before the new ones are read, so a pointer a caller kept to an earlier
// result must not be used after a rebuild.
void wxOBEngine::OBRecognition::RecognitionDetailsCollection::Rebuild() {
  CollectionDetail::DeleteAll(m_items, true);
  OnChanged();
  Refresh();
}

// Runs only after the engine call succeeded: a refused change keeps the results.
void wxOBEngine::OBRecognition::RefreshDetails() { m_pRecognitionDetails->Rebuild(); }

int32_t wxOBEngine::OBRecognition::AddModel(wxOBModel* pModel, uint32_t modelId) {
  if (!pModel) wxKArgumentNullException::Throw("pModel");
  int32_t status = 0;
  wxKCheck(OBEngineAddModelEx(m_pEngine->GetHandle(), pModel->GetHandle(), modelId, &status));
  // A model can be turned down without an exception. The results then stay as they were, and only
  // the returned status tells the caller.
  if (status == OB_MODEL_STATUS_OK) RefreshDetails();
  return status;
}

void wxOBEngine::OBRecognition::RemoveModel(uint32_t modelId) {
  wxKCheck(OBEngineRemoveModel(m_pEngine->GetHandle(), modelId));
  RefreshDetails();
}

void wxOBEngine::OBRecognition::ClearModels() {
  wxKCheck(OBEngineClearModels(m_pEngine->GetHandle()));
  RefreshDetails();
}

int32_t wxOBEngine::OBRecognition::GetModelIds(uint32_t* arModelIds) const {
  return wxKCheck(OBEngineGetModelIds(m_pEngine->GetHandle(), arModelIds));
}

bool wxOBEngine::OBRecognition::Recognize(Images::wxKImage* pImage) {
  if (!pImage) wxKArgumentNullException::Throw("pImage");
  KBool recognized = K_FALSE;
  wxKCheck(OBRecRecognize(m_pEngine->GetHandle(), pImage->GetHandle(), &recognized));
  // Rebuilt even when nothing was recognized, so results of the previous image don't linger. A
  // false return is an answer, not an error.
  RefreshDetails();
  return recognized != K_FALSE;
}

// Unlike the model changes, this leaves the result wrappers untouched.
void wxOBEngine::OBRecognition::SetTrackingImageSize(OBImageSize size) {
  wxKCheck(OBRecSetTrackingImageSize(m_pEngine->GetHandle(), &size));
}

}  // namespace Orbiscan
}  // namespace Kestrel
