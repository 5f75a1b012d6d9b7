#include "EngineModels.h"

#include "AppEngine.h"
#include "OBEngine.h"
#include "OBModel.h"
#include "wxKException.h"

using Kestrel::wxKCheck;

namespace {
HKObject Engine() { return g_engine->GetHandle(); }
}  // namespace

int32_t EngineModelCount() { return wxKCheck(OBEngineGetModelIds(Engine(), nullptr)); }

int32_t EngineAddModel(const Kestrel::wxKObject* model, uint32_t modelId) {
  int32_t status = 0;
  wxKCheck(OBEngineAddModelEx(Engine(), model->GetHandle(), modelId, &status));
  return status;
}

void EngineRemoveModel(uint32_t modelId) { wxKCheck(OBEngineRemoveModel(Engine(), modelId)); }

void EngineClearModels() { wxKCheck(OBEngineClearModels(Engine())); }

Kestrel::wxKObject* EngineCreateModel() {
  HKObject handle = nullptr;
  wxKCheck(OBEngineCreateModel(Engine(), &handle));
  return new Kestrel::wxKObject(handle, OBModelTypeOf(), true);
}
