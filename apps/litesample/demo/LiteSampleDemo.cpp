// The wizard's demonstration: the program's own application, started as usual, then
// walked along the guided path as a person would click it, on the test camera that
// lives in the Vcd/ folder beside this driver. Every page is saved as a screenshot in
// the folder given as the first argument and probed for its pictures; at the end the
// exit question is answered Yes and the settings file is checked.
//
//   litesample_demo <screenshot folder>
//
// Exit status 0 when the path ran and every probe found its picture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "LiteSample.h"
#include "MainFrameImpl.h"
#include "OBSampleApp.h"
#include "WizardPages.h"
#include "wxDataDirectory.h"

namespace {

std::string g_screens = "demo";
bool g_failed = false;
std::string g_settingsFile;

void Fail(const std::string& what) {
  std::printf("FAILED: %s\n", what.c_str());
  g_failed = true;
}

void Pump(int milliseconds) {
  wxStopWatch watch;
  do {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    wxMilliSleep(5);
  } while (watch.Time() < milliseconds);
}

template <class Done>
bool PumpUntil(Done done, int timeoutMilliseconds) {
  wxStopWatch watch;
  while (!done()) {
    if (watch.Time() >= timeoutMilliseconds) return false;
    Pump(5);
  }
  return true;
}

void Click(wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  wxUIActionSimulator simulator;
  simulator.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
  Pump(50);
  simulator.MouseClick();
  Pump(100);
}

// The whole screen, as ImageMagick reads it from the X server.
wxImage Screenshot(const std::string& name, std::string* path) {
  Pump(300);
  *path = g_screens + "/" + name + ".png";
  const std::string command = "import -window root '" + *path + "' 2>/dev/null";
  wxImage image;
  if (std::system(command.c_str()) != 0 || !image.LoadFile(wxString::FromUTF8(path->c_str()), wxBITMAP_TYPE_PNG))
    path->clear();
  return image;
}

// Something other than the background colour was drawn inside `rect`.
bool Drawn(const wxImage& screen, const wxRect& rect, const wxColour& background) {
  const wxRect r = rect.Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
  for (int y = r.GetTop(); y <= r.GetBottom(); y++)
    for (int x = r.GetLeft(); x <= r.GetRight(); x++)
      if (std::abs(screen.GetRed(x, y) - background.Red()) > 24 ||
          std::abs(screen.GetGreen(x, y) - background.Green()) > 24 ||
          std::abs(screen.GetBlue(x, y) - background.Blue()) > 24)
        return true;
  return false;
}

// Every picture of the page shows on the screenshot.
void ProbePictures(const wxImage& screen, wxWindow* page, const std::string& name) {
  for (wxWindow* child : page->GetChildren()) {
    auto* picture = dynamic_cast<wxStaticBitmap*>(child);
    if (!picture) continue;
    if (!Drawn(screen, picture->GetScreenRect(), page->GetBackgroundColour()))
      Fail("no picture drawn on " + name + " at its picture control");
  }
}

wxButton* FindButton(wxWindow* page, const char* label) {
  return dynamic_cast<wxButton*>(wxWindow::FindWindowByLabel(label, page));
}

// Answers the exit question Yes, as the user ending the demonstration would.
class ExitAnswer : public wxModalDialogHook {
 public:
  ExitAnswer() { Register(); }
  ~ExitAnswer() override { Unregister(); }
  bool asked = false;

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (!box || box->GetMessage() != "Are you sure you want to exit ?") return wxID_NONE;
    std::printf("asked \"%s\": Yes\n", static_cast<const char*>(box->GetMessage().utf8_str()));
    asked = true;
    return wxID_YES;
  }
  void Exit(wxDialog*) override {}
};

// Which page follows each step on the guided path; background learning goes on by itself.
const int kNextOnPath[kWizardPageCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1};

void WalkGuidedPath(MainFrameImpl* frame) {
  PumpUntil([frame] { return frame->IsShownOnScreen(); }, 5000);
  int index = kWelcomePage;
  while (index >= 0) {
    wxWindow* page = frame->GetPage(index);
    if (!page) {
      std::printf("step %d \"%s\": this build has no page for it yet\n", index, kWizardStepNames[index]);
      index = kNextOnPath[index];
      if (index >= 0 && frame->GetPage(index)) frame->ShowPage(index);
      continue;
    }
    PumpUntil([frame, page] { return frame->GetCurrentPage() == page; }, 5000);
    if (frame->GetCurrentPage() != page) {
      Fail(std::string("the wizard did not reach step \"") + kWizardStepNames[index] + "\"");
      return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%s", index, kWizardStepNames[index]);
    for (char* c = name; *c; c++)
      if (*c == ' ') *c = '-';
    std::string path;
    const wxImage screen = Screenshot(name, &path);
    if (path.empty()) {
      Fail(std::string("no screenshot of ") + name);
    } else {
      std::printf("screenshot %s\n", path.c_str());
      ProbePictures(screen, page, name);
    }
    const int next = kNextOnPath[index];
    if (next < 0) break;
    if (frame->GetPage(next)) {
      wxButton* button = FindButton(page, "&Next");
      if (!button) {
        Fail(std::string("no Next button on ") + name);
        return;
      }
      Click(button);
    }
    index = next;
  }
  std::printf("recognised: nothing yet - this build has no recognition page\n");
}

void EndByCancel(MainFrameImpl* frame) {
  ExitAnswer answer;
  wxWindow* page = frame->GetCurrentPage();
  wxButton* cancel = page ? FindButton(page, "&Cancel") : nullptr;
  if (cancel)
    Click(cancel);
  else
    g_wizard->Close();
  Pump(200);
  if (!answer.asked) {
    Fail("the exit question was not asked");
    frame->Destroy();
  }
}

class DemoApp : public OBSampleApp {
 public:
  bool OnInit() override {
    wxImage::AddHandler(new wxPNGHandler);
    if (!OBSampleApp::OnInit()) return false;
    g_settingsFile = std::string(Kestrel::Gui::GetDataDirectory().utf8_str()) + "/" +
                     std::string(GetAppName().utf8_str()) + ".cfg";
    CallAfter([] {
      auto* frame = dynamic_cast<MainFrameImpl*>(wxTheApp->GetTopWindow());
      if (!frame) {
        Fail("no wizard frame");
        wxTheApp->ExitMainLoop();
        return;
      }
      WalkGuidedPath(frame);
      EndByCancel(frame);
    });
    return true;
  }
};

// The nine keys the exit saved.
void CheckSettingsFile() {
  static const char* const keys[] = {"UseTracking",          "EnhanceMask",          "UseAdaptiveSeparationAlgorithm",
                                     "UseImageCount",        "RecognitionSimilarityThreshold",
                                     "LearnHandFramesCount", "LearnObjectFramesCount", "LearnHandSeconds",
                                     "LearnObjectSeconds"};
  std::ifstream file(g_settingsFile);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  int found = 0;
  for (const char* key : keys) {
    if (text.find(std::string(key) + "=") != std::string::npos)
      found++;
    else
      Fail(std::string("the settings file lacks ") + key);
  }
  std::printf("settings saved: %s (%d keys)\n", g_settingsFile.c_str(), found);
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(DemoApp);

int main(int argc, char** argv) {
  if (argc > 1) g_screens = argv[1];
  wxFileName::Mkdir(wxString::FromUTF8(g_screens.c_str()), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  // Only the screenshot folder is ours; the wizard sees no arguments.
  int wxArgc = 1;
  const int status = wxEntry(wxArgc, argv);
  if (status != 0) return status;
  CheckSettingsFile();
  return g_failed ? 1 : 0;
}
