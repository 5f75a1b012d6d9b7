#include "LiteSample.h"

IWizard* g_wizard = nullptr;
std::unique_ptr<Kestrel::wxKObject> g_engine;
wxMutex g_engineMutex;
