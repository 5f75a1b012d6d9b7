#include "LiteSample.h"
#include "CaptureHolder.h"

IWizard* g_wizard = nullptr;
std::unique_ptr<Kestrel::Orbiscan::wxOBEngine> g_engine;
wxMutex g_engineMutex;
// Defined after the engine and its mutex in this one file, so that process exit
// releases the capture holder first, then the engine mutex, then the engine.
std::unique_ptr<CaptureHolder> g_captureHolder;
