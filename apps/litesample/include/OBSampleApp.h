// The wizard program's application object and its start-up and exit steps. The steps
// are free functions as well, so that tests run them inside their own application.
#pragma once

#include <wx/app.h>

#include "KObject.h"

class MainFrameImpl;

class OBSampleApp : public wxApp {
 public:
  // False only when no frame could be built: the failure has been shown and the
  // program would otherwise run on without a window.
  bool OnInit() override;
  int OnExit() override;
  // An exception that left a page's or the frame's handler is shown in the exception
  // dialog and the program goes on (wx 3.2 would end it).
  bool OnExceptionInMainLoop() override;
};

// Brings the core, the data directory and settings file, the engine, the capture
// holder and the settings up, and opens the wizard on its welcome page. A failure is
// shown in the exception dialog; the frame, or nullptr when none was built (then what
// was built is released again).
MainFrameImpl* StartWizardProgram();
// Saves the settings, closes the settings file, releases the capture holder and the
// engine, and shuts the core down.
void StopWizardProgram();

// How start-up creates the engine handle (OBEngineCreate); tests replace it to make
// start-up fail. nullptr restores the engine's own.
typedef KResult (*EngineCreateFunction)(HKObject* phEngine);
void SetEngineCreateFunction(EngineCreateFunction create);
