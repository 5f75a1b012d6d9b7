/*
 * Forwards model operations to the global engine, which must exist before any of these calls
 * because g_engine is dereferenced unchecked.
 */
#include "EngineModels.h"

#include "AppEngine.h"

using Kestrel::Orbiscan::wxOBModel;

namespace {
Kestrel::Orbiscan::wxOBEngine::OBRecognition* Recognition() { return g_engine->GetRecognition(); }
}  // namespace

// With null no ids are fetched; the return value is the count.
int32_t EngineModelCount() { return Recognition()->GetModelIds(nullptr); }

int32_t EngineAddModel(wxOBModel* model, uint32_t modelId) { return Recognition()->AddModel(model, modelId); }

void EngineRemoveModel(uint32_t modelId) { Recognition()->RemoveModel(modelId); }

void EngineClearModels() { Recognition()->ClearModels(); }

wxOBModel* EngineCreateModel() { return g_engine->CreateModel(); }
