// The wizard's demonstration: the program's own application, started as usual, then
// walked along the guided path as a person would click it, on the test camera that
// lives in the Vcd/ folder beside this driver. The camera films the generated scene:
// a static background, then a skin-coloured hand moving over it, then the hand holding
// the box; the scene changes through the camera's control file as the pages move on.
// Every page is saved as a screenshot in the folder given as the first argument and
// probed for its pictures; the learned object is named "box", and the recognition page
// must label it on the object itself. At the end Exit is clicked, the exit question is
// answered Yes and the settings file is checked.
//
//   litesample_demo <screenshot folder>
//
// Exit status 0 when the whole path ran and every check held, 77 (skipped) without the
// test data's box.png.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stopwatch.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "ChildWindows.h"
#include "ImageView.h"
#include "LearnPageEvent.h"
#include "LiteSample.h"
#include "MainFrameImpl.h"
#include "OBSampleApp.h"
#include "WizardPages.h"
#include "wxDataDirectory.h"

namespace {

std::string g_screens = "demo";
std::string g_controlFile;
std::string g_settingsFile;
bool g_failed = false;

void Fail(const std::string& what) {
  std::printf("FAILED: %s\n", what.c_str());
  g_failed = true;
}

// The test camera: one camera whose formats include 320 x 240 at two rates, with the
// set-up page's parameters, filming the generated scene; the control file switches
// the scene's phase while the capture runs.
void ConfigureTestCamera(const std::string& folder) {
  const std::string config = folder + "/camera.conf";
  g_controlFile = folder + "/camera.control";
  std::ofstream(config) << "control " << g_controlFile << "\n"
                        << "camera Scene camera\n"
                           "format 640 480 30\nformat 320 240 15\nformat 320 240 30\ncurrent 640 480 30\n"
                           "frame 320 240\nscene background\n"
                           "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\n"
                           "entry ApplyVideoFormat 0\n"
                           "entry GetAutomaticSettings 0\nentry SetAutomaticSettings 0\n"
                           "entry GetGain 0\nentry SetGain 0\nentry GetGainMin 0\nentry GetGainMax 0\n"
                           "entry GetExposure 0\nentry SetExposure 0\nentry GetExposureMin 0\n"
                           "entry GetExposureMax 0\n"
                           "value AutomaticSettings 1\nvalue Gain 20\nvalue GainMin 0\nvalue GainMax 100\n"
                           "value Exposure 300\nvalue ExposureMin 100\nvalue ExposureMax 900\n";
  setenv("KESTREL_TEST_DRIVER_CONFIG", config.c_str(), 1);
}

// What the person in front of the camera does now: the driver reads it before every frame.
void SceneBecomes(const char* phase) {
  const std::string temp = g_controlFile + ".new";
  std::ofstream(temp) << "phase " << phase << "\n";
  std::rename(temp.c_str(), g_controlFile.c_str());
  std::printf("scene: %s\n", phase);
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

bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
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

// Every picture of the page shows on the screenshot: the drawn pictures over the page's
// colour, the live camera views over their grey.
void ProbePictures(const wxImage& screen, wxWindow* page, const std::string& name) {
  for (wxStaticBitmap* picture : FindChildWindows<wxStaticBitmap>(page)) {
    if (!picture->GetBitmap().IsOk()) continue;  // a place kept free, as the camera list's
    if (!Drawn(screen, picture->GetScreenRect(), page->GetBackgroundColour()))
      Fail("no picture drawn on " + name + " at its picture control");
  }
  for (ImageView* view : FindChildWindows<ImageView>(page))
    if (!Drawn(screen, view->GetScreenRect().Deflate(8), wxColour(128, 128, 128)))
      Fail("no camera picture drawn on " + name + " in its view");
}

wxButton* FindButton(wxWindow* page, const char* label) {
  for (wxButton* button : FindChildWindows<wxButton>(page))
    if (button->GetLabel() == label) return button;
  return nullptr;
}

// Answers "Model id" with "box" and the exit question with Yes, as the person taking
// the demonstration would: the name typed into the dialog's field and OK clicked.
class DialogAnswers : public wxModalDialogHook {
 public:
  DialogAnswers() { Register(); }
  ~DialogAnswers() override { Unregister(); }
  int modelIdAsked = 0;
  bool exitAsked = false;

 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
      if (box->GetMessage() == "Nothing was learned. Would you like to try again ?") {
        // What the engine made of the held object, told rather than tried again forever.
        Fail("the engine learned nothing from the held object; asked \"" +
             std::string(box->GetMessage().utf8_str()) + "\": No");
        return wxID_NO;
      }
      if (box->GetMessage() != "Are you sure you want to exit ?") return wxID_NONE;
      std::printf("asked \"%s\": Yes\n", static_cast<const char*>(box->GetMessage().utf8_str()));
      exitAsked = true;
      return wxID_YES;
    }
    auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
    if (!entry || entry->GetTitle() != "Model id") return wxID_NONE;
    modelIdAsked++;
    // Inside the dialog's own modal loop, once it is on screen.
    entry->CallAfter([entry] {
      PumpUntil([entry] { return entry->IsShownOnScreen(); }, 5000);
      Pump(200);
      entry->SetValue("box");
      std::printf("asked \"Model id\": box\n");
      Click(entry->FindWindow(wxID_OK));
      if (!PumpUntil([entry] { return !entry->IsModal(); }, 5000)) {
        Fail("the \"Model id\" dialog stayed open after OK");
        entry->EndModal(wxID_CANCEL);
      }
    });
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}
};

// Holds a learning page's "finished" event until its screenshot is saved: the unpaced
// test camera lets the background page learn in a few frames, before anything could be
// read back from the screen. The page then goes on exactly as it would have.
class LearningEndHold : public wxEventFilter {
 public:
  LearningEndHold() { wxEvtHandler::AddFilter(this); }
  ~LearningEndHold() override { wxEvtHandler::RemoveFilter(this); }

  void Arm(wxWindow* page) {
    page_ = page;
    held_.reset();
  }
  bool Holding() const { return held_ != nullptr; }
  void Release() {
    if (held_) wxQueueEvent(page_, held_.release());
    page_ = nullptr;
  }
  int FilterEvent(wxEvent& event) override {
    if (!page_ || held_ || event.GetEventType() != wxEVT_LEARN_PAGE || event.GetId() != ID_LEARN_FINISHED)
      return Event_Skip;
    held_.reset(event.Clone());
    return Event_Processed;
  }

 private:
  wxWindow* page_ = nullptr;
  std::unique_ptr<wxEvent> held_;
};

class GuidedPath {
 public:
  explicit GuidedPath(MainFrameImpl* frame) : frame_(frame) {}

  bool Walk() {
    PumpUntil([this] { return frame_->IsShownOnScreen(); }, 5000);
    return Reach(kWelcomePage) && Next(kWelcomePage) &&  //
           ChooseCamera() && Next(kCameraSelectPage) &&  //
           Reach(kCameraSetupPage) && Next(kCameraSetupPage) &&
           Reach(kFixateCameraPage) && KeepBackground() && Learn(kFixateCameraPage, kLearnBackgroundPage, 30000) &&
           Reach(kExplainHandLearningPage) && (SceneBecomes("hand"), true) &&
           Learn(kExplainHandLearningPage, kLearnHandPage, 40000) &&  //
           Reach(kExplainObjectLearningPage) && (SceneBecomes("object"), true) &&
           Learn(kExplainObjectLearningPage, kLearnObjectPage, 60000) && Recognise() && ExitByButton();
  }

  DialogAnswers answers;

 private:
  int CurrentIndex() const {
    for (int index = 0; index < kWizardPageCount; index++)
      if (frame_->GetPage(index) == frame_->GetCurrentPage()) return index;
    return -1;
  }
  bool WaitFor(int index) {
    wxWindow* page = frame_->GetPage(index);
    if (page && PumpUntil([this, page] { return frame_->GetCurrentPage() == page; }, 10000)) return true;
    Fail(std::string("the wizard did not reach step \"") + kWizardStepNames[index] + "\"; it shows step " +
         std::to_string(CurrentIndex()));
    return false;
  }
  // Waits for page `index` to be the current one and for its first camera pictures, then
  // saves and probes its screenshot.
  bool Reach(int index) {
    if (!WaitFor(index)) return false;
    std::vector<ImageView*> views = FindChildWindows<ImageView>(frame_->GetPage(index));
    PumpUntil(
        [&views] {
          for (ImageView* view : views)
            if (!view->GetImage().IsOk()) return false;
          return true;
        },
        5000);
    Shoot(index);
    return true;
  }
  void Shoot(int index, const char* suffix = "") {
    char name[80];
    std::snprintf(name, sizeof name, "%02d-%s%s", index, kWizardStepNames[index], suffix);
    for (char* c = name; *c; c++)
      if (*c == ' ') *c = '-';
    std::string path;
    const wxImage screen = Screenshot(name, &path);
    if (path.empty()) {
      Fail(std::string("no screenshot of ") + name);
      return;
    }
    std::printf("screenshot %s\n", path.c_str());
    ProbePictures(screen, frame_->GetPage(index), name);
  }
  bool ClickButton(int index, const char* label) {
    wxButton* button = FindButton(frame_->GetPage(index), label);
    if (!button) {
      Fail(std::string("no ") + label + " button on step \"" + kWizardStepNames[index] + "\"");
      return false;
    }
    Click(button);
    return true;
  }
  bool Next(int index) { return ClickButton(index, "&Next"); }

  // The camera list offers the test camera with its 320 x 240 format recommended.
  bool ChooseCamera() {
    if (!Reach(kCameraSelectPage)) return false;
    std::vector<wxListBox*> lists = FindChildWindows<wxListBox>(frame_->GetPage(kCameraSelectPage));
    wxString camera, format;
    for (wxListBox* list : lists) {
      const wxString chosen = list->GetStringSelection();
      if (chosen.Contains(" x ")) format = chosen;
      else if (!chosen.empty()) camera = chosen;
    }
    std::printf("camera \"%s\", format \"%s\"\n", static_cast<const char*>(camera.utf8_str()),
                static_cast<const char*>(format.utf8_str()));
    if (!camera.EndsWith("Scene camera")) Fail("the test camera is not the chosen one");
    if (!format.StartsWith("320 x 240 @  30 (recommended)")) Fail("320 x 240 is not the recommended format");
    return true;
  }
  // The fixed camera's picture of the empty scene, to find the object against later.
  bool KeepBackground() {
    std::vector<ImageView*> views = FindChildWindows<ImageView>(frame_->GetPage(kFixateCameraPage));
    if (views.size() != 1 || !views[0]->GetImage().IsOk()) {
      Fail("the fixate-camera page shows no camera picture");
      return false;
    }
    background_ = views[0]->GetImage().Copy();
    return true;
  }
  // Next on page `from` starts learning page `index`, which runs by itself; it is shot
  // once it has learned, then it moves on.
  bool Learn(int from, int index, int timeoutMs) {
    wxWindow* page = frame_->GetPage(index);
    hold_.Arm(page);
    if (!Next(from) || !WaitFor(index)) return false;
    if (!PumpUntil([this] { return hold_.Holding(); }, timeoutMs)) {
      // The engine's result as it stands, rather than a page moved on by hand.
      std::vector<wxGauge*> gauges = FindChildWindows<wxGauge>(page);
      Fail(std::string("step \"") + kWizardStepNames[index] + "\" did not finish on the scene: gauge at " +
           (gauges.empty() ? std::string("?")
                           : std::to_string(gauges[0]->GetValue()) + " of " + std::to_string(gauges[0]->GetRange())));
      hold_.Arm(nullptr);
      return false;
    }
    Shoot(index);
    hold_.Release();
    return PumpUntil([this, page] { return frame_->GetCurrentPage() != page; }, 5000);
  }
  bool Recognise() {
    if (answers.modelIdAsked == 0) Fail("\"Model id\" was not asked");
    if (!Reach(kRecognitionPage)) return false;
    std::vector<ImageView*> views = FindChildWindows<ImageView>(frame_->GetPage(kRecognitionPage));
    if (views.size() != 1) {
      Fail("the recognition page has no view");
      return false;
    }
    ImageView* view = views[0];
    if (!PumpUntil([view] { return !view->Labels.empty(); }, 15000)) {
      Fail("nothing was recognised on the object scene");
      return false;
    }
    const ImageLabel label = view->Labels[0];
    Shoot(kRecognitionPage, "-recognised");
    std::printf("recognised: %s (%d) at (%.0f, %.0f)\n", static_cast<const char*>(label.Name.utf8_str()),
                label.Score, label.X, label.Y);
    if (label.Name != "box") Fail("the label does not name the box");
    if (label.Score <= 0) Fail("the box's score is not positive");
    if (!OnTheObject(view->GetImage(), label)) Fail("the label is not on the held object");
    return true;
  }
  // Where the label stands, the picture differs from the empty scene: the object is there.
  bool OnTheObject(const wxImage& picture, const ImageLabel& label) const {
    const int x = static_cast<int>(label.X), y = static_cast<int>(label.Y);
    if (!picture.IsOk() || picture.GetSize() != background_.GetSize()) return false;
    if (x < 2 || y < 2 || x >= picture.GetWidth() - 2 || y >= picture.GetHeight() - 2) return false;
    int differing = 0;
    for (int dy = -2; dy <= 2; dy++)
      for (int dx = -2; dx <= 2; dx++)
        differing += std::abs(picture.GetRed(x + dx, y + dy) - background_.GetRed(x + dx, y + dy)) +
                         std::abs(picture.GetGreen(x + dx, y + dy) - background_.GetGreen(x + dx, y + dy)) +
                         std::abs(picture.GetBlue(x + dx, y + dy) - background_.GetBlue(x + dx, y + dy)) >
                     30;
    return differing > 12;
  }
  bool ExitByButton() {
    if (!ClickButton(kRecognitionPage, "&Exit")) return false;
    if (!PumpUntil([this] { return answers.exitAsked; }, 3000)) {
      Fail("the exit question was not asked");
      return false;
    }
    return true;
  }

  MainFrameImpl* frame_;
  LearningEndHold hold_;
  wxImage background_;
};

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
      wxWeakRef<wxWindow> alive(frame);
      GuidedPath path(frame);
      if (!path.Walk() && alive) {
        // Ended as the user would end a wizard that is stuck: Cancel, or the close box.
        wxButton* cancel = frame->GetCurrentPage() ? FindButton(frame->GetCurrentPage(), "&Cancel") : nullptr;
        if (cancel) Click(cancel);
        else g_wizard->Close();
        Pump(300);
        if (alive) frame->Destroy();
      }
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

// The hand of the test camera's scene holds box.png of the shared test data, which the
// camera reads from $KESTREL_TEST_DATA (else the working folder): without it the hand
// comes alone and nothing could be learned, so the walk is not begun.
bool HeldObjectFound() {
  const char* data = std::getenv("KESTREL_TEST_DATA");
  const std::string folder = data && *data ? data : ".";
  if (std::ifstream(folder + "/box.png")) return true;
  std::printf("test data 'box.png' not found in %s (set KESTREL_TEST_DATA): the demonstration needs the "
              "object the hand holds, and is skipped\n",
              folder.c_str());
  return false;
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(DemoApp);

int main(int argc, char** argv) {
  // Line by line, so a reader of a pipe sees how far the path got.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!HeldObjectFound()) return 77;
  if (argc > 1) g_screens = argv[1];
  wxFileName::Mkdir(wxString::FromUTF8(g_screens.c_str()), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  char folder[] = "/tmp/litesample-demo.XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("mkdtemp");
    return 1;
  }
  ConfigureTestCamera(folder);
  // Only the screenshot folder is ours; the wizard sees no arguments.
  int wxArgc = 1;
  const int status = wxEntry(wxArgc, argv);
  std::remove((std::string(folder) + "/camera.control").c_str());
  std::remove((std::string(folder) + "/camera.conf").c_str());
  std::remove(folder);
  if (status != 0) {
    std::printf("the wizard ended with status %d\n", status);
    return status;
  }
  CheckSettingsFile();
  return g_failed ? 1 : 0;
}
