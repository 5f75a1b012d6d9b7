/*
 * Defines the program-wide owning pointer to the engine, null until assigned.
 */
#include "AppEngine.h"

std::unique_ptr<Kestrel::Orbiscan::wxOBEngine> g_engine;
