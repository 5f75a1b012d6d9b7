#include "OBSampleApp.h"

#include <memory>

#include <wx/wxsqlite3.h>

#include "AppEngine.h"
#include "EngineWork.h"
#include "KCore.h"
#include "OBEngine.h"
#include "OBSampleFrm.h"
#include "Options.h"
#include "ProgramHandlers.h"
#include "ProgramMessages.h"
#include "wxDataDirectory.h"
#include "wxKException.h"

namespace {

const long kMainWindowStyle =
    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX;

}  // namespace

void CreateProgramEngine() {
  HKObject handle = nullptr;
  Kestrel::wxKCheck(OBEngineCreate(&handle));
  // The wrapper claims the handle, and frees it when its own construction fails.
  auto engine = std::make_unique<Kestrel::Orbiscan::wxOBEngine>(handle, true);
  engine->InitMembers();
  g_engine = std::move(engine);
}

OBSampleFrm* OpenMainWindow() {
  OBSampleFrm* frame = new OBSampleFrm(nullptr, OBSampleFrm::ID_FRAME, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, kMainWindowStyle);
  wxTheApp->SetTopWindow(frame);
  frame->Show(true);
  frame->Refresh(true);
  frame->Update();
  return frame;
}

OBSampleFrm* StartProgram() {
  OBSampleFrm* frame = nullptr;
  try {
    CreateProgramEngine();
    // Nowhere to keep settings or models: said once, and the program ends.
    if (!Kestrel::Gui::SetUpDataDirectory()) return nullptr;
    InitOptionDefaults();
    frame = OpenMainWindow();
  } catch (Kestrel::wxKException*) {
    ShowCaughtFailure();
  } catch (const std::exception&) {
    ShowCaughtFailure();
  } catch (const wxSQLite3Exception&) {
    // The model database could not be opened or created.
    ShowCaughtFailure();
  }
  return frame;
}

bool OBSampleApp::OnInit() {
  KCoreInitialize();
  AddProgramHandlers();
  return StartProgram() != nullptr;
}

int OBSampleApp::OnExit() {
  try {
    Kestrel::Gui::CloseConfiguration();
  } catch (Kestrel::wxKException*) {
    ShowCaughtFailure();
  } catch (const std::exception&) {
    ShowCaughtFailure();
  }
  // Before the core goes: the engine wrapper frees its handle through the core.
  g_engine.reset();
  KCoreUninitialize();
  return wxApp::OnExit();
}

bool OBSampleApp::OnExceptionInMainLoop() {
  // During engine work the failure is reported by the work's run, after its wait.
  if (EngineWork::DeferFailure(std::current_exception())) return true;
  ShowCaughtFailure();
  return true;
}
