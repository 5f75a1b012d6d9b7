// The program's own application object run for real, for what only it can show: an
// exception that leaves an event handler reaches the exception dialog and the program
// goes on (OnExceptionInMainLoop), and a start-up that builds no frame ends the
// process without running the exit. Dialogs are answered through the modal hook.
//
//   litesample_app_probe handler-exception | failed-start
//
// Prints what it saw; exit status 0 when the program behaved as expected.
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "LiteSample.h"
#include "MainFrameImpl.h"
#include "OBSampleApp.h"
#include "wxDataDirectory.h"
#include "wxExceptionDlg.h"

namespace {

bool g_failedStart = false;
bool g_exitRan = false;
bool g_failed = false;
int g_exceptionDialogs = 0;
wxString g_exceptionText;

void Check(bool condition, const char* what) {
  std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
  if (!condition) g_failed = true;
}

// Continue on the exception dialog, Yes to the exit question; nothing is shown.
class Answers : public wxModalDialogHook {
 public:
  Answers() { Register(); }
  ~Answers() override { Unregister(); }

 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* shown = dynamic_cast<Kestrel::Gui::wxExceptionDlg*>(dialog)) {
      g_exceptionDialogs++;
      g_exceptionText = shown->GetText()->GetValue();
      return Kestrel::Gui::wxExceptionDlg::ContinueResult;
    }
    if (dynamic_cast<wxMessageDialog*>(dialog)) return wxID_YES;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}
};

KResult RefusingEngineCreate(HKObject*) { return K_E_NOT_SUPPORTED; }

void Pump(int milliseconds) {
  wxStopWatch watch;
  while (watch.Time() < milliseconds) {
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
}

class ProbeApp : public OBSampleApp {
 public:
  bool OnInit() override {
    if (!OBSampleApp::OnInit()) return false;
    CallAfter([] { ThrowFromAHandlerThenClose(); });
    return true;
  }
  int OnExit() override {
    g_exitRan = true;
    return OBSampleApp::OnExit();
  }

 private:
  static void ThrowFromAHandlerThenClose() {
    auto* frame = dynamic_cast<MainFrameImpl*>(wxTheApp->GetTopWindow());
    Check(frame != nullptr, "the wizard frame was built");
    if (!frame) return wxTheApp->ExitMainLoop();
    // A toolkit failure leaving a handler, as a page's would.
    frame->Bind(wxEVT_IDLE, [](wxIdleEvent& event) {
      event.Skip();
      static bool thrown = false;
      if (thrown) return;
      thrown = true;
      throw new wxSampleException("thrown by a handler");
    });
    Pump(500);
    Check(g_exceptionDialogs == 1, "the exception reached the exception dialog once");
    Check(g_exceptionText.Find("thrown by a handler") != wxNOT_FOUND, "the dialog shows the exception's text");
    Check(wxTheApp->GetTopWindow() == frame && frame->IsShown(), "the program goes on with its frame");
    g_wizard->Close();
  }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "handler-exception") != 0 && std::strcmp(argv[1], "failed-start") != 0)) {
    std::fprintf(stderr, "usage: %s handler-exception | failed-start\n", argv[0]);
    return 2;
  }
  g_failedStart = std::strcmp(argv[1], "failed-start") == 0;
  if (g_failedStart) SetEngineCreateFunction(RefusingEngineCreate);
  Answers answers;
  int wxArgc = 1;
  const int status = wxEntry(wxArgc, argv);
  if (g_failedStart) {
    Check(g_exceptionDialogs == 1, "the failed start was shown in the exception dialog");
    Check(status != 0, "the program ended at once instead of running without a window");
    Check(!g_exitRan, "the exit, which saves the settings, did not run");
  } else {
    Check(status == 0, "the program ended with status 0 after Yes");
    Check(g_exitRan, "the exit ran");
  }
  return g_failed ? 1 : 0;
}
