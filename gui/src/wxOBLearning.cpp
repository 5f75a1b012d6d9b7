/*
 * Teaches and edits models through the engine's flat learning functions. Each method rejects a
 * null model or image before any native call, replaces the wrappers by their handles and throws
 * when the engine reports failure.
 */
#include <vector>

#include "wxOBEngine.h"

namespace Kestrel {
namespace Orbiscan {

namespace {

// The handles of count wrappers; all NULL for a NULL array, NULL for a NULL entry.
template <class W>
std::vector<HKObject> HandlesOf(W* const* wrappers, int32_t count) {
  // A negative count is taken as zero, because its cast to size_t would ask for an enormous
  // vector.
  std::vector<HKObject> handles(static_cast<size_t>(count > 0 ? count : 0), nullptr);
  // Null entries keep their place, so item i of the masks still belongs to item i of the shapes:
  // A, null, B becomes hA, null, hB.
  if (wrappers)
    for (size_t i = 0; i < handles.size(); ++i)
      if (wrappers[i]) handles[i] = wrappers[i]->GetHandle();
  return handles;
}

}  // namespace

void wxOBEngine::OBLearning::UpdateModel(wxOBModel* pModel, Images::wxKImage* pImage, int32_t count,
                                         Images::wxKImage* const* arMasks, wxOBShape* const* arShapes,
                                         uint32_t* arRefIds, int32_t* arUpdateStatuses) {
  if (!pModel) wxKArgumentNullException::Throw("pModel");
  if (!pImage) wxKArgumentNullException::Throw("pImage");
  // Leaving out the masks with a count of 1 therefore passes an array holding one null handle, not
  // a null array. The two output arrays go to the engine unchecked.
  const std::vector<HKObject> masks = HandlesOf(arMasks, count);
  const std::vector<HKObject> shapes = HandlesOf(arShapes, count);
  // Below one item there are no arrays to pass; the engine judges the count itself.
  wxKCheck(OBLrnUpdateModelEx(m_pEngine->GetHandle(), pModel->GetHandle(), pImage->GetHandle(), count,
                              masks.empty() ? nullptr : masks.data(), shapes.empty() ? nullptr : shapes.data(),
                              arRefIds, arUpdateStatuses));
}

int32_t wxOBEngine::OBLearning::RemoveFromModel(wxOBModel* pModel, uint32_t refId) {
  if (!pModel) wxKArgumentNullException::Throw("pModel");
  // A result that isn't negative is handed on to the caller.
  return wxKCheck(OBLrnRemoveInstance(m_pEngine->GetHandle(), pModel->GetHandle(), refId));
}

wxOBModel* wxOBEngine::OBLearning::GeneralizeModel(wxOBModel* pModel, int32_t* pStatus) {
  if (!pModel) wxKArgumentNullException::Throw("pModel");
  HKObject hGeneralized = nullptr;
  wxKCheck(OBLrnGeneralizeModel(m_pEngine->GetHandle(), pModel->GetHandle(), pStatus, &hGeneralized));
  // The call can succeed without yielding a model, so callers must be ready for null.
  return hGeneralized ? wxKWrapNew<wxOBModel>(hGeneralized) : nullptr;
}

}  // namespace Orbiscan
}  // namespace Kestrel
