// The engine's recognition list as the tasks use it, through g_engine: every call
// reports a failure as the toolkit's wx exception.
#pragma once

#include <cstdint>

#include "wxKObject.h"

// The one engine model id kept for the model being learned; recognition slots never use it.
const uint32_t kLearningModelId = 1;

int32_t EngineModelCount();
// Returns the engine's status: 1 added, 5 the model has no instances (not added).
int32_t EngineAddModel(const Kestrel::wxKObject* model, uint32_t modelId);
void EngineRemoveModel(uint32_t modelId);
void EngineClearModels();
// A new empty model of the engine, owned (claimed) by the returned wrapper.
Kestrel::wxKObject* EngineCreateModel();
