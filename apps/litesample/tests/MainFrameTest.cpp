// The wizard frame with the program's information pages and recording test pages in
// the other steps: its size, step list and description, the order in which pages are
// deactivated and activated, closing with the user's answer, and its menus.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/sizer.h>
#include <wx/menu.h>

#include "CaptureHolder.h"
#include "ExplainPageImpl.h"
#include "FrameRecorder.h"
#include "GuiTest.h"
#include "MainFrameImpl.h"
#include "OptionsDlgImpl.h"
#include "TestCameras.h"
#include "Thrown.h"
#include "WelcomePageImpl.h"
#include "WizardTestSupport.h"
#include "wxAboutBox.h"

namespace {

using KGuiTest::ModalAnswer;
using KGuiTest::PumpEvents;
using KGuiTest::PumpUntil;

// The RecordingPage instantiations share this one log and append to it in call order, so comparing
// the whole vector checks the order across pages and also rules out extra calls. SetUp empties it
// before the frame is built.
std::vector<std::string> g_pageLog;
// The frames the active test page received, when a capture runs.
FrameRecorder g_pageFrames;
// Called in every Deactivate, before the page lets its callback go.
std::function<void()> g_onDeactivate;

void InstallPageCallback(FrameCallback callback) {
  // Without a capture holder the pages just log. MainFrameCaptureTest makes a holder before the
  // frame is built, which is what turns this function on.
  if (!g_captureHolder) return;
  // The lock lasts until the function returns, so the callback and its data pointer change under
  // one hold of the mutex.
  wxMutexLocker lock(g_captureHolder->Mutex);
  // The recorder is handed over together with a callback; removing the callback passes null for
  // both.
  g_captureHolder->SetFrameCallback(callback, callback ? &g_pageFrames : nullptr);
}

// A page that records its activations, with whether it was visible at that moment, and
// like a live page takes the camera's frames while it is active.
template <int Index, int Width, int Height>
class RecordingPage : public wxPanel, public IWizardPage {
 public:
  explicit RecordingPage(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(Width, Height)) {
    // GetEffectiveMinSize takes this minimum into account, and the size test reads the page's need
    // from there. Page 3, for example, asks for 760 by 560.
    SetMinSize(wxSize(Width, Height));
  }
  void Activate() override {
    Record("activate");
    InstallPageCallback(&FrameRecorder::Callback);
  }
  // The entry is logged first, so g_onDeactivate runs with it already in the log and with the
  // frame callback still installed.
  void Deactivate() override {
    Record("deactivate");
    if (g_onDeactivate) g_onDeactivate();
    InstallPageCallback(nullptr);
  }

 private:
  void Record(const char* what) {
    // IsShown reads the page's own flag and not whether its parents are visible, so the entry
    // needs no event handling to be right. RecordingPage<3, 760, 560> writes "3 activate shown",
    // for instance.
    g_pageLog.push_back(std::to_string(Index) + " " + what + (IsShown() ? " shown" : " hidden"));
  }
};

// The program's three information pages; test pages elsewhere, the largest at step 3.
const WizardPageTable kTestPages = {
    &CreateWizardPage<WelcomePageImpl>,
    &CreateWizardPage<RecordingPage<1, 300, 200>>,
    &CreateWizardPage<RecordingPage<2, 320, 240>>,
    &CreateWizardPage<RecordingPage<3, 760, 560>>,
    &CreateWizardPage<RecordingPage<4, 200, 100>>,
    &CreateWizardPage<ExplainHandLearningPageImpl>,
    &CreateWizardPage<RecordingPage<6, 400, 300>>,
    &CreateWizardPage<ExplainObjectLearningPageImpl>,
    &CreateWizardPage<RecordingPage<8, 400, 300>>,
    &CreateWizardPage<RecordingPage<9, 640, 480>>,
};

// Each test gets a fresh frame over kTestPages, published as g_wizard, with no page shown. A test
// may destroy or replace the frame itself, since frame_ follows the window's lifetime.
class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pageLog.clear();
    // Created with new because wxWidgets frees a top-level window through Destroy, not through an
    // owner in the test.
    frame_ = new MainFrameImpl(kTestPages);
    g_wizard = frame_;
    frame_->Show();
    // Waits up to 3 seconds for the window to appear, then handles events for a little longer so
    // that the first layout and paint are done before the test body.
    PumpUntil([this] { return frame_->IsShownOnScreen(); }, 3000);
    PumpEvents(100);
  }
  void TearDown() override {
    // After a confirmed exit the weak reference is already null and there is nothing left to
    // destroy.
    if (frame_) frame_->Destroy();
    // Destroy on a top-level window just schedules the deletion; it happens while events are
    // handled. That is why g_wizard is cleared after this and not before.
    PumpEvents(50);
    g_wizard = nullptr;
  }
  // Asks to close as a page's Cancel button does; `box` answers.
  void CloseAnswering(const LiteTest::MessageBoxAnswer&) {
    // The parameter is not read. It obliges the caller to have built the answer before the close
    // is requested, because the question comes up during that call.
    g_wizard->Close();
    PumpEvents(100);
  }

  // Becomes null by itself when the window is deleted, which is how tests wait for the frame to be
  // gone.
  wxWeakRef<MainFrameImpl> frame_;
};

TEST_F(MainFrameTest, IsTitledAndSizedForItsLargestPageWithNoPageShownYet) {
  EXPECT_EQ(frame_->GetTitle(), "Orbiscan Technology Sample Lite");
  EXPECT_EQ(frame_->GetIcon().GetSize(), wxSize(32, 32));
  EXPECT_EQ(frame_->GetCurrentPage(), nullptr);
  for (int i = 0; i < kWizardPageCount; i++) EXPECT_FALSE(frame_->GetPage(i)->IsShown()) << i;
  // Page 3 is the largest test page, but an information page could need more, so its size is a
  // lower bound and not an exact match.
  EXPECT_GE(frame_->GetLargestPageSize().GetWidth(), 760);
  EXPECT_GE(frame_->GetLargestPageSize().GetHeight(), 560);

  // Whichever page comes, it gets at least the room it asks for, without the frame
  // changing size again once the first page is on screen.
  frame_->ShowPage(0);
  PumpEvents(20);
  // Taken after page 0 is up, since the frame may still change size for its first page. From here
  // on the size has to stay the same.
  const wxSize frameSize = frame_->GetSize();
  for (int i = 0; i < kWizardPageCount; i++) {
    frame_->ShowPage(i);
    PumpEvents(20);
    const wxSize need = frame_->GetPage(i)->GetEffectiveMinSize();
    const wxSize got = frame_->GetPage(i)->GetSize();
    EXPECT_GE(got.GetWidth(), need.GetWidth()) << "page " << i;
    EXPECT_GE(got.GetHeight(), need.GetHeight()) << "page " << i;
    EXPECT_EQ(frame_->GetSize(), frameSize) << "page " << i;
  }
}

TEST_F(MainFrameTest, InformationPagesKeepTheirTextAndPicturesHoweverOftenShown) {
  // A first round of showing, then the pages are looked at on the second.
  for (int index : {kWelcomePage, kExplainHandLearningPage, kExplainObjectLearningPage, kRecognitionPage}) {
    // Each information page is followed by another page here, and the recognition page comes last.
    // So every one of them has been shown and left once before the second round looks at it.
    frame_->ShowPage(index);
    PumpEvents(20);
  }
  {
    for (int index : {kWelcomePage, kExplainHandLearningPage, kExplainObjectLearningPage}) {
      frame_->ShowPage(index);
      // Longer than in the first round, because the screenshot needs the page painted and not just
      // laid out.
      PumpEvents(150);
      wxWindow* page = frame_->GetPage(index);
      const std::string shot = KGuiTest::SaveScreenshot("litesample-frame-page" + std::to_string(index));
      const wxImage screen = KGuiTest::LoadScreenshot(shot);
      ASSERT_TRUE(screen.IsOk()) << "no screenshot";
      int pictures = 0;
      for (wxWindow* child : page->GetChildren()) {
        // GetChildren lists direct children, so a picture nested in a panel of its own would not
        // be counted.
        auto* picture = dynamic_cast<wxStaticBitmap*>(child);
        if (!picture) continue;
        pictures++;
        EXPECT_TRUE(picture->IsShownOnScreen());
        // A picture that failed to draw would leave the page's background colour in its rectangle,
        // so a difference from that colour is the sign that it is there.
        EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, picture->GetScreenRect(), page->GetBackgroundColour()))
            << "page " << index << ": a picture is blank on screen";
      }
      EXPECT_EQ(pictures, index == kWelcomePage ? 1 : 2) << "page " << index;
      // The search starts at the page, so a window of the same name elsewhere in the frame cannot
      // be picked by mistake.
      auto* text = dynamic_cast<wxHtmlWindow*>(wxWindow::FindWindowByName("htmlWindow", page));
      ASSERT_TRUE(text);
      EXPECT_GT(text->ToText().Trim().length(), 40u) << "page " << index;
      // The step list on the left shows its light blue page.
      EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, frame_->StepList()->GetScreenRect(), *wxWHITE));
    }
  }
}

TEST_F(MainFrameTest, StepListNamesEveryStepWithOnlyTheCurrentOneInBold) {
  for (int current = 0; current < kWizardPageCount; current++) {
    frame_->ShowPage(current);
    EXPECT_EQ(frame_->StepDescription()->GetLabel(), kWizardStepDescriptions[current]);
    const wxString shown = frame_->StepList()->ToText();
    // ToText drops the markup, so the names are looked up in the window's text and the bold in the
    // HTML for the same step.
    const wxString html = MainFrameImpl::StepListHtml(current);
    for (int step = 0; step < kWizardPageCount; step++) {
      EXPECT_NE(shown.Find(kWizardStepNames[step]), wxNOT_FOUND) << step;
      // Both tags are part of the search, so the whole name has to be bold. With step 0 current,
      // "<b>Welcome</b>" is found and "<b>Choose camera</b>" is not.
      const bool bold = html.Find(wxString("<b>") + kWizardStepNames[step] + "</b>") != wxNOT_FOUND;
      EXPECT_EQ(bold, step == current) << "step " << step << " while " << current << " is current";
    }
  }
  frame_->ShowPage(0);
  EXPECT_EQ(frame_->StepDescription()->GetLabel(), "Introduction");
  // The exact text for one step also fixes what the loop does not look at: the order of the steps,
  // the background colour and the line breaks.
  EXPECT_EQ(MainFrameImpl::StepListHtml(0),
            "<html><head><title>Steps</title></head><body bgcolor=\"#afeeee\">\n<ul>\n<li><b>Welcome</b>\n"
            "<li>Choose camera\n<li>Camera setup\n<li>Fixate camera\n<li>Learn background\n"
            "<li>Explain hand learning\n<li>Learn hand\n<li>Explain object learning\n<li>Learn object\n"
            "<li>Recognize\n</ul>\n</body></html>\n");
}

TEST_F(MainFrameTest, ShowPageDeactivatesTheOldPageBeforeActivatingTheNewOneEvenTheSame) {
  frame_->ShowPage(1);
  frame_->ShowPage(3);
  frame_->ShowPage(3);
  // The log is compared without handling events first, so these calls must happen inside ShowPage
  // itself. "shown" in the deactivate entries means the old page is still visible at that moment,
  // and in the activate entries that the new one already is. Showing page 3 again gives a full
  // pair and is not skipped.
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"1 activate shown", "1 deactivate shown", "3 activate shown",
                                                 "3 deactivate shown", "3 activate shown"}));
  EXPECT_FALSE(frame_->GetPage(1)->IsShown());
  EXPECT_TRUE(frame_->GetPage(3)->IsShown());
  EXPECT_EQ(frame_->GetCurrentPage(), frame_->GetPage(3));
}

TEST_F(MainFrameTest, AStepWithoutAPageIsRefusedAndTheCurrentPageStays) {
  WizardPageTable pages = kTestPages;
  // A copy of the table with a hole at step 2; kTestPages itself stays as it is for the other
  // tests.
  pages[2] = nullptr;
  // SetUp's frame had no page shown, so replacing it adds nothing to the log.
  frame_->Destroy();
  frame_ = new MainFrameImpl(pages);
  g_wizard = frame_;
  // This second frame is not shown, yet the log says "shown", because the page's own flag is what
  // gets recorded.
  frame_->ShowPage(1);
  EXPECT_TRUE(KTest::CatchThrown<Kestrel::wxKException>([&] { frame_->ShowPage(2); }));
  EXPECT_EQ(frame_->GetCurrentPage(), frame_->GetPage(1));
  // The single entry shows that the step was refused before page 1 was deactivated, not that page
  // 1 was activated again afterwards.
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"1 activate shown"}));
}

TEST_F(MainFrameTest, NoToTheExitQuestionKeepsThePageActive) {
  frame_->ShowPage(1);
  LiteTest::MessageBoxAnswer box(wxID_NO);
  CloseAnswering(box);
  ASSERT_EQ(box.messages.size(), 1u);
  EXPECT_EQ(box.messages[0], "Are you sure you want to exit ?");
  EXPECT_EQ(box.captions[0], "Confirm exit");
  // An assertion and not an expectation, because the lines below dereference the frame.
  ASSERT_TRUE(frame_);
  EXPECT_EQ(frame_->GetCurrentPage(), frame_->GetPage(1));
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"1 activate shown"}));
}

TEST_F(MainFrameTest, YesToTheExitQuestionDeactivatesThePageAndDestroysTheFrame) {
  frame_->ShowPage(6);
  LiteTest::MessageBoxAnswer box(wxID_YES);
  CloseAnswering(box);
  EXPECT_EQ(box.messages.size(), 1u);
  // The deletion is deferred, so events are handled until the weak reference turns null.
  EXPECT_TRUE(PumpUntil([this] { return !frame_; }, 2000)) << "the frame is still there";
  // Read after the frame is gone, so it covers the destruction too: the page is deactivated once
  // for the close and not a second time.
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"6 activate shown", "6 deactivate shown"}));
}

// The frame over a running capture: the test camera captures while page 1 is current.
class MainFrameCaptureTest : public MainFrameTest {
 protected:
  MainFrameCaptureTest() : cameras_(TwoCameras()) {}
  void SetUp() override {
    // The holder has to exist before a page is activated, or InstallPageCallback would return
    // early and page 1 would get no frames.
    g_captureHolder = std::make_unique<CaptureHolder>();
    MainFrameTest::SetUp();
    g_captureHolder->SetCamera(Kestrel::DeviceManager::wxCameraMan::GetCameras()->Get(0));
    frame_->ShowPage(1);
    // Proves that the capture runs before a test starts, so a later lack of frames is due to the
    // close.
    ASSERT_TRUE(FramesArrive());
    // Drops the calls made while starting, so CameraStopped sees just what happens during the
    // test.
    cameras_.ClearLog();
  }
  void TearDown() override {
    // Comes first because the hook may refer to locals of the test body, which has returned by
    // now, and destroying the frame could still deactivate a page.
    g_onDeactivate = nullptr;
    MainFrameTest::TearDown();
    // The holder goes after the frame, so a page deactivated during the destruction can still take
    // its callback out.
    g_captureHolder.reset();
  }
  static bool FramesArrive() {
    // g_pageFrames is not emptied between tests, so arrival is measured against the count at the
    // call: with 7 frames recorded, it waits for 10.
    const size_t before = g_pageFrames.Count();
    return PumpUntil([before] { return g_pageFrames.Count() >= before + 3; }, 3000);
  }
  bool CameraStopped() const {
    for (const std::string& call : cameras_.Log())
      if (call == "StopCapturing") return true;
    return false;
  }

  // Built before SetUp and destroyed after TearDown, so the test cameras outlive the holder that
  // captures from them.
  TestCameras cameras_;
};

TEST_F(MainFrameCaptureTest, NoKeepsThePageActiveAndTheCameraCapturing) {
  LiteTest::MessageBoxAnswer box(wxID_NO);
  CloseAnswering(box);
  EXPECT_EQ(box.messages.size(), 1u);
  ASSERT_TRUE(frame_);
  EXPECT_EQ(frame_->GetCurrentPage(), frame_->GetPage(1));
  // The page being current is not enough: new frames must still reach its callback after the
  // refusal.
  EXPECT_TRUE(FramesArrive()) << "the page no longer receives frames";
  EXPECT_FALSE(CameraStopped());
  EXPECT_EQ(g_captureHolder->GetCamera(), Kestrel::DeviceManager::wxCameraMan::GetCameras()->Get(0));
}

TEST_F(MainFrameCaptureTest, YesDeactivatesThePageThenStopsTheCaptureThenCloses) {
  // Starts as true so that the check below also fails if the hook is not called at all.
  bool stoppedBeforeDeactivate = true;
  g_onDeactivate = [&] { stoppedBeforeDeactivate = CameraStopped(); };
  LiteTest::MessageBoxAnswer box(wxID_YES);
  CloseAnswering(box);
  EXPECT_FALSE(stoppedBeforeDeactivate) << "the capture stopped before the page was deactivated";
  EXPECT_TRUE(CameraStopped());
  EXPECT_EQ(g_captureHolder->GetCamera(), nullptr);
  EXPECT_EQ(g_pageLog.back(), "1 deactivate shown");
  EXPECT_TRUE(PumpUntil([this] { return !frame_; }, 2000)) << "the frame is still there";
  // Counted once the frame is gone, so frames that came in during the close do not disturb the
  // comparison.
  const size_t after = g_pageFrames.Count();
  PumpEvents(200);
  EXPECT_EQ(g_pageFrames.Count(), after) << "frames still arrive after the close";
}

TEST_F(MainFrameTest, WelcomePagesCancelThenNoLeavesTheWelcomePageCurrent) {
  frame_->ShowPage(0);
  PumpEvents(200);
  // In place before the click, because the question appears while the click is being handled.
  LiteTest::MessageBoxAnswer box(wxID_NO);
  auto* welcome = static_cast<WelcomePageImpl*>(frame_->GetPage(0));
  KGuiTest::ClickAt(welcome->CancelButton()->GetScreenRect());
  PumpUntil([&] { return !box.messages.empty(); }, 2000);
  // Leaves time for a second question, which the count below would reveal.
  PumpEvents(50);
  EXPECT_EQ(box.messages.size(), 1u);
  ASSERT_TRUE(frame_);
  EXPECT_EQ(frame_->GetCurrentPage(), welcome);
  EXPECT_TRUE(welcome->IsShown());
}

TEST_F(MainFrameTest, AboutListsTheCoreEngineDeviceManagerAndImageLibraries) {
  std::vector<wxString> titles;
  wxString product;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* about = dynamic_cast<Kestrel::Gui::wxAboutBox*>(dialog);
    ASSERT_TRUE(about);
    product = about->GetProductText()->GetLabel();
    wxListCtrl* list = about->GetLibraryList();
    // The titles are copied while the dialog is open, to be compared after the command has
    // returned.
    for (int row = 0; row < list->GetItemCount(); row++) titles.push_back(list->GetItemText(row, 0));
    about->EndModal(wxID_OK);
  });
  // The command is sent straight to the frame with the item's id, so no menu has to be opened on
  // screen.
  wxCommandEvent command(wxEVT_MENU, frame_->AboutItemId());
  frame_->GetEventHandler()->ProcessEvent(command);

  std::vector<wxString> expected;
  // The expected titles come from the libraries' own information functions, so the test holds no
  // copy of them. The vectors are compared whole, so this order is the one the box must list.
  for (auto proc : {Kestrel::Gui::wxKCoreGetInfo, Kestrel::Gui::wxOBGetInfo, Kestrel::Gui::wxCameraManGetInfo,
                    Kestrel::Gui::wxKImagesGetInfo}) {
    KLibraryInfoW info = {};
    proc(&info);
    expected.push_back(wxString(reinterpret_cast<const wchar_t*>(info.Title)));
  }
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_NE(product.Find("Orbiscan Technology Sample Lite"), wxNOT_FOUND) << product;
  EXPECT_EQ(titles, expected);
}

TEST_F(MainFrameTest, OptionsCommandRunsTheOptionsDialog) {
  bool wasOptions = false;
  ModalAnswer answer([&](wxDialog* dialog) {
    wasOptions = dynamic_cast<OptionsDlgImpl*>(dialog) != nullptr;
    // The dialog is ended whatever its type, so a wrong dialog fails the check below instead of
    // leaving the command waiting.
    dialog->EndModal(wxID_CANCEL);
  });
  wxCommandEvent command(wxEVT_MENU, frame_->OptionsItemId());
  frame_->GetEventHandler()->ProcessEvent(command);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_TRUE(wasOptions);
}

}  // namespace
