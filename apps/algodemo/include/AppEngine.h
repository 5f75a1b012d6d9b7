// The process-wide recognition engine: every part of the program reaches the engine
// through this one wrapper. The start-up sets it; tests set it themselves.
#pragma once

#include <memory>

#include "wxOBEngine.h"

extern std::unique_ptr<Kestrel::Orbiscan::wxOBEngine> g_engine;
