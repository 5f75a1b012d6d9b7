// The engine's recognition list as the tasks use it, through g_engine's recognition
// part: every call reports a failure as the toolkit's wx exception, and every change
// rebuilds the engine wrapper's results.
#pragma once

#include <cstdint>

#include "wxOBModel.h"

// The one engine model id kept for the model being learned; recognition slots never use it.
const uint32_t kLearningModelId = 1;

int32_t EngineModelCount();
// Returns the engine's status: 1 added, 5 the model has no instances (not added).
int32_t EngineAddModel(Kestrel::Orbiscan::wxOBModel* model, uint32_t modelId);
void EngineRemoveModel(uint32_t modelId);
void EngineClearModels();
// A new empty model of the engine, owned (claimed) by the returned wrapper.
Kestrel::Orbiscan::wxOBModel* EngineCreateModel();
