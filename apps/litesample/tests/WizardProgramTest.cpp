// The whole program on the test camera's scene, walked as a person would: Next clicked
// on every page, the "Model id" dialog typed into, the window closed through the X
// server as a window manager closes it, and the camera told through its control file
// to stop delivering or to fail. The frame keeps one size on every page, also under a
// window manager; the exit question holds object learning, so no two dialogs ever
// stand open together; a camera that stops or fails is told on the page and shown again
// when it delivers, and a learning page without frames can be left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "wxFrameWatch.h"
#include "GuiTest.h"
#include "ChildWindows.h"
#include "ImageView.h"
#include "KLifecycle.h"
#include "LearningScene.h"
#include "MainFrameImpl.h"
#include "OBSampleApp.h"
#include "TestCameras.h"
#include "WizardPages.h"
#include "WizardSettings.h"
#include "WindowManager.h"
#include "WizardTestSupport.h"

namespace {

using KGuiTest::PumpEvents;
using KGuiTest::PumpUntil;

const char kWindowTitle[] = "Orbiscan Technology Sample Lite";

// The scene camera with the formats and settings the camera pages offer.
const char kSceneCamera[] =
    "camera Scene camera\n"
    "format 640 480 30\nformat 320 240 30\ncurrent 640 480 30\n"
    "frame 320 240\nscene background\n"
    "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n"
    "entry GetAutomaticSettings 0\nentry SetAutomaticSettings 0\n"
    "entry GetGain 0\nentry SetGain 0\nentry GetGainMin 0\nentry GetGainMax 0\n"
    "entry GetExposure 0\nentry SetExposure 0\nentry GetExposureMin 0\nentry GetExposureMax 0\n"
    "value AutomaticSettings 1\nvalue Gain 20\nvalue GainMin 0\nvalue GainMax 100\n"
    "value Exposure 300\nvalue ExposureMin 100\nvalue ExposureMax 900\n";

// Every modal dialog of the run: how many stand open at once, and the answers a person
// gives. The exit question is answered by `onExitQuestion` (it must end the dialog);
// "Model id" gets the next name typed in and OK clicked.
class DialogWatch : public wxModalDialogHook {
 public:
  DialogWatch() { Register(); }
  ~DialogWatch() override { Unregister(); }

  std::function<void(wxDialog*)> onExitQuestion;
  std::vector<wxString> names{"box"};
  int open = 0;
  int mostOpen = 0;
  std::vector<wxString> asked;  // title or message of every dialog, in order

 protected:
  int Enter(wxDialog* dialog) override {
    mostOpen = std::max(mostOpen, ++open);
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
      asked.push_back(box->GetMessage());
      if (box->GetMessage() == "Are you sure you want to exit ?" && onExitQuestion) {
        // Inside the question's own loop, as a person sitting in front of it.
        dialog->CallAfter([this, dialog] { onExitQuestion(dialog); });
        return wxID_NONE;
      }
      return wxID_NO;
    }
    auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
    if (!entry) return wxID_NONE;
    asked.push_back(entry->GetTitle());
    entry->CallAfter([this, entry] {
      PumpUntil([entry] { return entry->IsShownOnScreen(); }, 5000);
      PumpEvents(200);
      entry->SetValue(names.empty() ? wxString("box") : names.front());
      if (!names.empty()) names.erase(names.begin());
      KGuiTest::ClickAt(entry->FindWindow(wxID_OK)->GetScreenRect());
    });
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { --open; }
};

class WizardProgramTest : public ::testing::Test {
 protected:
  WizardProgramTest() : cameras_(kSceneCamera) {}

  void SetUp() override {
    // Every walk here learns the scene's object.
    LITE_REQUIRE_HELD_OBJECT();
    const char* home = std::getenv("HOME");
    savedHome_ = home ? home : "";
    setenv("HOME", KTest::TempDir().c_str(), 1);
    started_ = true;
    frame_ = StartWizardProgram();
    ASSERT_TRUE(frame_);
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }, 5000));
    PumpEvents(300);
    // Short runs: the hand in 12 frames, the object in 6.
    g_settings.UseImageCount = true;
    g_settings.LearnHandFramesCount = 12;
    g_settings.LearnObjectFramesCount = 6;
  }
  void TearDown() override {
    if (!started_) return;  // skipped before the program started
    if (frame_) {
      LiteTest::MessageBoxAnswer yes(wxID_YES);
      frame_->Close();
      PumpUntil([this] { return !frame_; }, 5000);
    }
    StopWizardProgram();
    KCoreInitialize();
    setenv("HOME", savedHome_.c_str(), 1);
  }

  int Current() const {
    for (int index = 0; index < kWizardPageCount; index++)
      if (frame_->GetPage(index) == frame_->GetCurrentPage()) return index;
    return -1;
  }
  bool Reach(int index, int timeoutMs = kSceneTimeoutMs) {
    return PumpUntil([&] { return frame_ && Current() == index; }, timeoutMs);
  }
  wxButton* Button(int index, const char* label) const {
    for (wxButton* button : FindChildWindows<wxButton>(frame_->GetPage(index)))
      if (button->GetLabel() == label) return button;
    return nullptr;
  }
  // Clicks `label` on page `index` and waits for page `next`.
  void Click(int index, const char* label, int next) {
    ASSERT_EQ(Current(), index);
    wxButton* button = Button(index, label);
    ASSERT_TRUE(button) << label << " on step " << kWizardStepNames[index];
    KGuiTest::ClickAt(button->GetScreenRect());
    ASSERT_TRUE(Reach(next)) << label << " on step " << kWizardStepNames[index] << " did not lead to step "
                             << kWizardStepNames[next] << "; the wizard is on " << Current();
  }
  // From the welcome page along the wizard's steps to page `last` (at most the
  // recognition page), each page passed as a person would; `onPage` looks at every page
  // reached but the learning pages, which end by themselves.
  void WalkTo(int last, const std::function<void(int)>& onPage = [](int) {}) {
    ASSERT_TRUE(Reach(kWelcomePage));
    onPage(kWelcomePage);
    for (int index = kWelcomePage; index < last;) {
      if (index == kExplainHandLearningPage) cameras_.Control("phase hand\n");
      if (index == kExplainObjectLearningPage) cameras_.Control("phase object\n");
      // The live pages show the camera first, as a person waits to see it.
      if (index == kCameraSetupPage || index == kFixateCameraPage) PumpUntil([&] { return LiveViews(index); }, 5000);
      const bool toLearning = index + 1 == kLearnBackgroundPage || index + 1 == kLearnHandPage ||
                              index + 1 == kLearnObjectPage;
      // A learning page moves on by itself, often before it could be looked at.
      const int next = toLearning && index + 1 < last ? index + 2 : index + 1;
      ASSERT_NO_FATAL_FAILURE(Click(index, "&Next", next));
      index = next;
      PumpEvents(100);
      onPage(index);
    }
  }
  // Every picture view of page `index` shows a live camera picture.
  bool LiveViews(int index) const {
    std::vector<ImageView*> views = FindChildWindows<ImageView>(frame_->GetPage(index));
    for (ImageView* view : views)
      if (!view->GetImage().IsOk() || !view->IsLive()) return false;
    return !views.empty();
  }
  ImageView* View(int index, size_t which = 0) const { return FindChildWindows<ImageView>(frame_->GetPage(index)).at(which); }
  // The window closed as the window manager's close box closes it.
  void CloseThroughWindowManager() {
    const std::string script = std::string(KESTREL_GUI_TESTING_DIR) + "/close-window.py";
    ASSERT_EQ(std::system(("python3 '" + script + "' '^" + kWindowTitle + "$'").c_str()), 0);
  }

  void WalkCheckingTheFrameSize(const std::string& shots);

  // The room every page leaves around its groups and controls.
  static constexpr int kGroupMargin = 4;
  TestCameras cameras_;
  wxWeakRef<MainFrameImpl> frame_;

 private:
  std::string savedHome_;
  bool started_ = false;
};

// Walks to the recognition page, checking on every page that the frame kept its size,
// that the page has the room it needs inside the client area with a margin around every
// group and control, and that the heading stands whole; then that the recognition view
// is at least 640 x 480. Screenshots are named after `shots`.
void WizardProgramTest::WalkCheckingTheFrameSize(const std::string& shots) {
  const wxSize started = frame_->GetSize();
  std::vector<wxSize> sizes;
  frame_->Bind(wxEVT_SIZE, [&](wxSizeEvent& event) {
    if (event.GetSize() != started) sizes.push_back(event.GetSize());
    event.Skip();
  });
  DialogWatch dialogs;
  WalkTo(kRecognitionPage, [&](int index) {
    PumpEvents(200);
    EXPECT_EQ(frame_->GetSize(), started) << "on step " << kWizardStepNames[index];
    wxWindow* page = frame_->GetPage(index);
    const wxSize need = page->GetSizer()->GetMinSize();
    EXPECT_GE(page->GetSize().GetWidth(), need.GetWidth()) << kWizardStepNames[index];
    EXPECT_GE(page->GetSize().GetHeight(), need.GetHeight()) << kWizardStepNames[index];
    EXPECT_TRUE(wxRect(frame_->GetClientSize()).Contains(page->GetRect())) << kWizardStepNames[index];
    // Every group and control keeps a margin from the step list and the window's edges.
    const wxRect inner = wxRect(page->GetClientSize()).Deflate(kGroupMargin);
    for (wxWindow* child : page->GetChildren()) {
      if (!child->IsShown()) continue;
      EXPECT_TRUE(inner.Contains(child->GetRect()))
          << kWizardStepNames[index] << ": " << child->GetName() << " \"" << child->GetLabel() << "\" at "
          << child->GetRect().x << "," << child->GetRect().y << " " << child->GetRect().width << "x"
          << child->GetRect().height << " in a page of " << page->GetClientSize().x << "x"
          << page->GetClientSize().y;
    }
    // The heading stands whole inside the frame.
    wxStaticText* heading = frame_->StepDescription();
    const wxSize text = heading->GetTextExtent(heading->GetLabel());
    EXPECT_GE(heading->GetSize().GetWidth(), text.GetWidth()) << kWizardStepNames[index];
    EXPECT_GE(heading->GetSize().GetHeight(), text.GetHeight()) << kWizardStepNames[index];
    EXPECT_LE(heading->GetScreenRect().GetRight(), frame_->GetScreenRect().GetRight())
        << kWizardStepNames[index];
    KGuiTest::SaveScreenshot(shots + std::to_string(index));
  });
  EXPECT_TRUE(sizes.empty()) << "the frame was resized " << sizes.size() << " times, first to "
                              << sizes[0].GetWidth() << " x " << sizes[0].GetHeight() << " from "
                              << started.GetWidth() << " x " << started.GetHeight();
  ASSERT_EQ(Current(), kRecognitionPage);
  const wxSize view = View(kRecognitionPage)->GetClientSize();
  EXPECT_GE(view.GetWidth(), 640);
  EXPECT_GE(view.GetHeight(), 480);
}

TEST_F(WizardProgramTest, TheFrameKeepsOneSizeOnEveryPageAndTheRecognitionViewIsAtLeast640By480) {
  WalkCheckingTheFrameSize("litesample-program-size-");
}

// The same under a real window manager, whose decorations take room from the frame
// once it is on screen.
class WizardProgramUnderWindowManagerTest : public WizardProgramTest {
 protected:
  void SetUp() override {
    if (!KGuiTest::WindowManager::Installed()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(windowManager_.Start()) << "openbox did not come up";
    WizardProgramTest::SetUp();
  }
  void TearDown() override {
    WizardProgramTest::TearDown();
    windowManager_.Stop();
  }

  KGuiTest::WindowManager windowManager_;
};

TEST_F(WizardProgramUnderWindowManagerTest, TheFrameHoldsTheLargestPageWholeWhateverTheDecorationsTake) {
  // Decorated: the outer frame is taller than its client area and menu bar.
  const int aroundClient = frame_->GetSize().GetHeight() - frame_->GetClientSize().GetHeight();
  ASSERT_GT(aroundClient, frame_->GetMenuBar()->GetSize().GetHeight()) << "openbox did not decorate the frame";
  WalkCheckingTheFrameSize("litesample-window-manager-size-");
}

TEST_F(WizardProgramTest, TheExitQuestionHoldsObjectLearningSoNoSecondDialogOpensOverIt) {
  DialogWatch dialogs;
  ASSERT_NO_FATAL_FAILURE(WalkTo(kExplainObjectLearningPage));
  cameras_.Control("phase object\n");
  int gaugeWhileAsked = -1, gaugeAfterWaiting = -1;
  bool cameraLiveWhileAsked = false;
  dialogs.onExitQuestion = [&](wxDialog* question) {
    // Far longer than the six frames take, while the question stands.
    wxGauge* gauge = FindChildWindows<wxGauge>(frame_->GetPage(kLearnObjectPage)).at(0);
    PumpEvents(300);
    gaugeWhileAsked = gauge->GetValue();
    ImageView* camera = View(kLearnObjectPage, 1);
    const wxImage before = camera->GetImage();
    PumpEvents(4000);
    gaugeAfterWaiting = gauge->GetValue();
    cameraLiveWhileAsked = camera->IsLive() && camera->GetImage().IsOk() && !camera->GetImage().IsSameAs(before);
    KGuiTest::SaveScreenshot("litesample-exit-question-over-object-learning");
    // No, as a person answers it: the question's own keyboard shortcut.
    const std::string no = "xdotool search --name '^Confirm exit$' windowfocus --sync key --clearmodifiers alt+n";
    EXPECT_EQ(std::system(no.c_str()), 0);
    if (!PumpUntil([question] { return !question->IsModal(); }, 5000)) {
      ADD_FAILURE() << "the exit question did not take No";
      question->EndModal(wxID_NO);
    }
  };
  ASSERT_NO_FATAL_FAILURE(Click(kExplainObjectLearningPage, "&Next", kLearnObjectPage));
  ASSERT_NO_FATAL_FAILURE(CloseThroughWindowManager());
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.asked.empty(); }, 5000)) << "closing asked nothing";
  ASSERT_TRUE(Reach(kRecognitionPage)) << "after No the object was not learned and named";

  EXPECT_EQ(dialogs.asked, (std::vector<wxString>{"Are you sure you want to exit ?", "Model id"}));
  EXPECT_EQ(dialogs.mostOpen, 1) << "two dialogs stood open at once";
  EXPECT_EQ(gaugeAfterWaiting, gaugeWhileAsked) << "learning went on behind the question";
  EXPECT_LT(gaugeAfterWaiting, 6);
  EXPECT_TRUE(cameraLiveWhileAsked) << "the camera picture froze behind the question";
  EXPECT_TRUE(frame_) << "the wizard closed although the answer was No";
}

TEST_F(WizardProgramTest, ACameraThatStopsOrFailsIsToldOnThePageAndDeliversThereAgain) {
  DialogWatch dialogs;
  dialogs.names = {"box", "box again"};
  ASSERT_NO_FATAL_FAILURE(WalkTo(kRecognitionPage));
  ImageView* view = View(kRecognitionPage);
  ASSERT_TRUE(PumpUntil([&] { return !view->Labels.empty(); }, kSceneTimeoutMs)) << "the box was not recognised";
  KGuiTest::SaveScreenshot("litesample-recognition-live");

  for (const char* silence : {"noframe\n", "fail -3\n"}) {
    SCOPED_TRACE(silence);
    cameras_.Control(silence);
    EXPECT_TRUE(view->IsLive()) << "marked before the camera could have been missed";
    ASSERT_TRUE(PumpUntil([&] { return !view->IsLive(); }, Kestrel::Gui::FrameWatch::kStaleAfterMs + 2000))
        << "the stopped camera's last picture is still shown as live";
    EXPECT_TRUE(view->Labels.empty()) << "the label of the last frame stayed";
    const wxImage stale = KGuiTest::LoadScreenshot(
        KGuiTest::SaveScreenshot(std::string("litesample-recognition-") + (silence[0] == 'f' ? "failing" : "no-frames")));
    ASSERT_TRUE(stale.IsOk());
    EXPECT_TRUE(LiteTest::NotLiveNoticeShown(stale, view->GetScreenRect())) << "no notice on the view";

    // Frames again: the page is live again and names the box again.
    cameras_.Control("phase object\n");
    EXPECT_TRUE(PumpUntil([&] { return view->IsLive() && !view->Labels.empty(); }, kSceneTimeoutMs));
  }

  // "Learn another" with the camera failing: the object page says so and Cancel leaves it.
  cameras_.Control("fail -3\n");
  ASSERT_NO_FATAL_FAILURE(Click(kRecognitionPage, "&Learn another", kLearnObjectPage));
  ImageView* camera = View(kLearnObjectPage, 1);
  ASSERT_TRUE(PumpUntil([&] { return !camera->IsLive(); }, Kestrel::Gui::FrameWatch::kStaleAfterMs + 2000))
      << "the object page waits without saying the camera is silent";
  EXPECT_FALSE(View(kLearnObjectPage, 0)->IsLive());
  EXPECT_FALSE(camera->GetImage().IsOk()) << "a picture of the earlier visit is shown";
  EXPECT_EQ(FindChildWindows<wxGauge>(frame_->GetPage(kLearnObjectPage)).at(0)->GetValue(), 0);
  const wxImage waiting = KGuiTest::LoadScreenshot(KGuiTest::SaveScreenshot("litesample-learn-object-no-frames"));
  ASSERT_TRUE(waiting.IsOk());
  EXPECT_TRUE(LiteTest::NotLiveNoticeShown(waiting, camera->GetScreenRect()));
  ASSERT_NO_FATAL_FAILURE(Click(kLearnObjectPage, "&Cancel", kExplainObjectLearningPage));

  // The camera delivers again: Next into learning learns the object from its frames.
  cameras_.Control("phase object\n");
  ASSERT_NO_FATAL_FAILURE(Click(kExplainObjectLearningPage, "&Next", kLearnObjectPage));
  EXPECT_TRUE(Reach(kRecognitionPage)) << "learning got no frames from the camera that came back";
  EXPECT_EQ(dialogs.asked.back(), "Model id");
  EXPECT_EQ(dialogs.mostOpen, 1);
}

}  // namespace
