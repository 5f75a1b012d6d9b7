#include "LiteSample.h"

IWizard* g_wizard = nullptr;
std::unique_ptr<Kestrel::Orbiscan::wxOBEngine> g_engine;
wxMutex g_engineMutex;
