// The engine's model list: models under caller-chosen ids, each with the matching
// details of its instances, owned by the engine while added.
#include <memory>

#include "KException.h"
#include "OBEngineClass.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

bool OBEngine::CanAdd(const OBModel* model, uint32_t modelId) const {
  if (!model) RaiseNull(L"model");
  if (modelIndex.find(modelId) != modelIndex.end())
    throw new KInvalidOperationException(L"Specified modelID is already used");
  if (model->IsLocked()) throw new KInvalidOperationException(L"The model is already added");
  return model->GetInstanceCount() != 0;
}

void OBEngine::Append(OBModel* model, uint32_t modelId) {
  // Everything that can fail comes before the first change of the lists.
  models.reserve(models.size() + 1);
  modelIds.reserve(modelIds.size() + 1);
  matchingDetailLists.reserve(matchingDetailLists.size() + 1);
  std::unique_ptr<MatchingDetailList> details(new MatchingDetailList(model->GetInstanceCount()));
  const auto entry = modelIndex.emplace(modelId, static_cast<int32_t>(modelIds.size())).first;
  try {
    AddOwnedObject(model);
  } catch (...) {
    modelIndex.erase(entry);
    throw;
  }
  models.push_back(model);
  modelIds.push_back(modelId);
  matchingDetailLists.push_back(details.release());
  ModelStateChanged();
}

// The status is 1 before the checks: a refusal by exception leaves it so, and
// callers look at the result first.
void OBEngine::AddModel(OBModel* model, uint32_t modelId, OBModelStatus* pStatus) {
  if (!pStatus) RaiseNull(L"pStatus");
  *pStatus = OB_MODEL_STATUS_OK;
  if (!CanAdd(model, modelId)) {
    *pStatus = OB_MODEL_STATUS_EMPTY;
    return;
  }
  Append(model, modelId);
}

void OBEngine::AddModel(OBModel* model, uint32_t modelId) {
  if (!CanAdd(model, modelId)) RaiseArgument(L"Model is empty");
  Append(model, modelId);
}

void OBEngine::RemoveModel(uint32_t modelId) {
  if (models.size() != matchingDetailLists.size()) RaiseFailed();
  const auto entry = modelIndex.find(modelId);
  if (entry == modelIndex.end()) RaiseArgument(L"No model is held under modelID", L"modelID");
  const size_t i = static_cast<size_t>(entry->second);
  GiveBack(models[i]);
  models.erase(models.begin() + static_cast<std::ptrdiff_t>(i));
  delete matchingDetailLists[i];
  matchingDetailLists.erase(matchingDetailLists.begin() + static_cast<std::ptrdiff_t>(i));
  modelIds.erase(modelIds.begin() + static_cast<std::ptrdiff_t>(i));
  modelIndex.erase(entry);
  for (size_t k = i; k < modelIds.size(); ++k) --modelIndex.find(modelIds[k])->second;
  ModelStateChanged();
}

void OBEngine::ClearModels() {
  for (OBModel* model : models) GiveBack(model);
  for (MatchingDetailList* details : matchingDetailLists) delete details;
  models.clear();
  matchingDetailLists.clear();
  modelIndex.clear();
  modelIds.clear();
  ModelStateChanged();
}

// The model is its creator's again, unless its handle was freed while the engine held
// it: nobody could release it after that, so it goes now.
void OBEngine::GiveBack(OBModel* model) {
  RemoveOwnedObject(model);
  if (model->IsReleaseRequested()) KObjectFree(model->GetHandle());
}

// Results built before a model-list change point into matching state that no longer
// matches the list; the counter lets them be told apart.
void OBEngine::ModelStateChanged() {
  reconfigure = 1;
  ++recognitionCounter;
}

int32_t OBEngine::GetModelIds(uint32_t* arIds) const {
  if (arIds)
    for (size_t i = 0; i < modelIds.size(); ++i) arIds[i] = modelIds[i];
  return GetModelCount();
}

int32_t OBEngine::GetModelCount() const { return static_cast<int32_t>(models.size()); }

OBModel* OBEngine::CreateModel() const { return new OBModel(); }

void OBEngine::RemoveInstance(OBModel* model, uint32_t instanceId) {
  if (!model) RaiseNull(L"model");
  model->RemoveInstance(instanceId);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
