// The program's application object: brings the toolkit up, creates the one engine,
// sets up the data directory and settings file, takes the option defaults from the
// engine and opens the main window; at the end it writes the settings and shuts the
// core down.
#pragma once

#include <wx/app.h>

class OBSampleApp : public wxApp {
 public:
  // False only when no main window could be built: nothing would be left to end the
  // main loop after the failure was shown.
  bool OnInit() override;
  int OnExit() override;
  // What leaves the view's mouse and key handlers (which bypass the main window's own
  // dispatch) is reported the same way, so that it does not end the program.
  bool OnExceptionInMainLoop() override;
};

class OBSampleFrm;

// The start-up after the core and the handlers: the engine, the data directory, the
// option defaults and the main window. Null, after one report of why, when no window
// could be built.
OBSampleFrm* StartProgram();
// Builds the main window, makes it the application's top window and shows it.
OBSampleFrm* OpenMainWindow();
// OBEngineCreate and its wrapper, for g_engine; a failure is thrown as the toolkit's
// wx exception and leaves nothing behind.
void CreateProgramEngine();
