#include "OBSampleApp.h"

#include <exception>
#include <memory>

#include "CaptureHolder.h"
#include "KLifecycle.h"
#include "LearnedModels.h"
#include "LiteSample.h"
#include "MainFrameImpl.h"
#include "OBEngine.h"
#include "WizardSettings.h"
#include "wxDataDirectory.h"
#include "wxExceptionDlg.h"
#include "wxKException.h"

namespace {

EngineCreateFunction g_createEngine = OBEngineCreate;

void CreateEngine() {
  HKObject handle = nullptr;
  Kestrel::wxKCheck(g_createEngine(&handle));
  // The wrapper claims the handle: it frees the engine, also when it cannot be built.
  // A wrapper whose parts cannot all be made releases what it made and goes too.
  std::unique_ptr<Kestrel::Orbiscan::wxOBEngine> engine(new Kestrel::Orbiscan::wxOBEngine(handle, true));
  engine->InitMembers();
  g_engine = std::move(engine);
}

// `frame` is set as soon as the window exists, so that a failure after that point
// leaves the program running with its window.
void OpenWizard(MainFrameImpl*& frame) {
  frame = new MainFrameImpl();
  g_wizard = frame;
  wxTheApp->SetTopWindow(frame);
  frame->Show();
  frame->Refresh(true);
  frame->Update();
  g_wizard->ShowPage(0);
}

// Holder first, then engine: the capture thread's callbacks use the engine. The engine
// hands the learned models back when it goes but does not free them, so they go last.
void ReleaseToolkitObjects() {
  g_captureHolder.reset();
  g_engine.reset();
  LearnedModels::ReleaseAll();
}

}  // namespace

void SetEngineCreateFunction(EngineCreateFunction create) { g_createEngine = create ? create : OBEngineCreate; }

MainFrameImpl* StartWizardProgram() {
  KCoreInitialize();
  MainFrameImpl* frame = nullptr;
  try {
    // Nowhere to keep the settings: said once, and the program ends.
    if (Kestrel::Gui::SetUpDataDirectory()) {
      CreateEngine();
      g_captureHolder.reset();
      g_captureHolder.reset(new CaptureHolder());
      WizardSettings::InitDefaults();
      WizardSettings::Load(g_settings);
      WizardSettings::ApplyToEngine(g_settings);
      OpenWizard(frame);
    }
  } catch (...) {
    Kestrel::Gui::ShowCaughtException();
  }
  if (!frame) {
    // Nothing to run: the program ends, and what start-up made goes first. The
    // settings stay as they were on disk.
    ReleaseToolkitObjects();
    Kestrel::Gui::CloseConfiguration();
    KCoreUninitialize();
  }
  return frame;
}

void StopWizardProgram() {
  try {
    WizardSettings::Save(g_settings);
    Kestrel::Gui::CloseConfiguration();
  } catch (...) {
    Kestrel::Gui::ShowCaughtException();
  }
  // Released here rather than at process exit: the device manager's release calls the
  // drivers and the core, which must still be up.
  ReleaseToolkitObjects();
  KCoreUninitialize();
}

bool OBSampleApp::OnInit() { return StartWizardProgram() != nullptr; }

int OBSampleApp::OnExit() {
  StopWizardProgram();
  return wxApp::OnExit();
}

bool OBSampleApp::OnExceptionInMainLoop() {
  Kestrel::Gui::ShowCaughtException();
  return true;
}
