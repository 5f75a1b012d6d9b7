#include "AppEngine.h"

std::unique_ptr<Kestrel::wxKObject> g_engine;
