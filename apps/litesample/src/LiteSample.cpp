#include "LiteSample.h"

#include "CaptureHolder.h"

// One translation unit, so that process exit releases them in the reverse order of
// their construction: the capture holder, then the engine mutex, then the engine.
IWizard* g_wizard = nullptr;
std::unique_ptr<Kestrel::wxKObject> g_engine;
wxMutex g_engineMutex;
std::unique_ptr<CaptureHolder> g_captureHolder;
