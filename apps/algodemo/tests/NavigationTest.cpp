// The walk through a source: navigation commands, the image number, playback, status
// texts, unreadable pictures, and failures of handlers reported without ending the program.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/spinctrl.h>
#include <wx/filefn.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "EngineWork.h"
#include "GuiTest.h"
#include "KTypes.h"
#include "MainWindowFixture.h"
#include "ImageLoader.h"
#include "OBEngineParameters.h"
#include "OBSampleApp.h"
#include "OBView.h"
#include "OptionsDlg.h"
#include "Task.h"
#include "TourDriving.h"
#include "wxExceptionDlg.h"
#include "wxKException.h"
#include "wxKParameters.h"

namespace {

using AlgoTest::MainWindowTest;
using Frm = OBSampleFrm;

const char* const kUntouched = "untouched";

void Command(Frm* frame, int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(frame);
  frame->ProcessWindowEvent(event);
}

void ImageNumber(Frm* frame, wxEventType type, const char* text) {
  wxCommandEvent event(type, Frm::ID_IMAGE_NUMBER);
  event.SetString(text);
  event.SetEventObject(frame->GetImageNumber());
  frame->GetImageNumber()->GetEventHandler()->ProcessEvent(event);
}

TEST_F(MainWindowTest, NavigationMovesWithinTheSourceAndIgnoresWhatLeadsNowhere) {
  Frm* frame = Open();
  const wxArrayString pictures = WritePictures(3);
  EnterMode(Frm::PENDING_RECOGNIZE, pictures);
  ASSERT_EQ(frame->GetCurrentIndex(), 0);
  EXPECT_EQ(Status(0), "No objects found");
  EXPECT_EQ(Status(1), wxString::Format("(1 / 3) %s", pictures[0]));
  EXPECT_EQ(frame->GetImageNumber()->GetCount(), 3u);

  struct Step {
    const char* what;
    int from;
    std::function<void(Frm*)> act;
    int expected;  // -1: nothing happens (the status line is not rewritten)
  };
  auto typed = [](const char* text) { return [text](Frm* f) { ImageNumber(f, wxEVT_TEXT_ENTER, text); }; };
  const Step steps[] = {
      {"Next", 0, [](Frm* f) { Command(f, Frm::ID_NEXT); }, 1},
      {"Next at the end", 2, [](Frm* f) { Command(f, Frm::ID_NEXT); }, -1},
      {"Previous", 2, [](Frm* f) { Command(f, Frm::ID_PREVIOUS); }, 1},
      {"Previous at 0", 0, [](Frm* f) { Command(f, Frm::ID_PREVIOUS); }, -1},
      {"number 3", 0, typed("3"), 2},
      {"number 0", 1, typed("0"), -1},
      {"number -3", 1, typed("-3"), -1},
      {"number abc", 1, typed("abc"), -1},
      {"the current number", 1, typed("2"), -1},
      {"number 999", 0, typed("999"), 2},
      {"list entry 2", 0, [](Frm* f) { ImageNumber(f, wxEVT_COMBOBOX, "2"); }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    frame->GoTo(step.from);
    frame->GetStatusBar()->SetStatusText(kUntouched, 1);
    step.act(frame);
    if (step.expected < 0) {
      EXPECT_EQ(frame->GetCurrentIndex(), step.from);
      EXPECT_EQ(Status(1), kUntouched);
    } else {
      EXPECT_EQ(frame->GetCurrentIndex(), step.expected);
      EXPECT_EQ(Status(1), wxString::Format("(%d / 3) %s", step.expected + 1, pictures[step.expected]));
      EXPECT_EQ(frame->GetImageNumber()->GetValue(), wxString::Format("%d", step.expected + 1));
    }
  }

  // Back to idle: nothing to walk, and a walk shows that nothing is loaded.
  ASSERT_TRUE(frame->Reset(false));
  frame->GetStatusBar()->SetStatusText(kUntouched, 1);
  Command(frame, Frm::ID_NEXT);
  Command(frame, Frm::ID_PREVIOUS);
  ImageNumber(frame, wxEVT_TEXT_ENTER, "2");
  EXPECT_EQ(Status(1), kUntouched);
  frame->GoTo(1);
  EXPECT_EQ(Status(1), "No images loaded");
  EXPECT_EQ(frame->GetView()->GetBitmap(), nullptr);
}

TEST_F(MainWindowTest, PlaybackWrapsFromTheLastPictureToTheFirst) {
  Frm* frame = Open();
  EnterMode(Frm::PENDING_RECOGNIZE, WritePictures(3));
  frame->GoTo(2);
  frame->ProcessCommand(Frm::ID_PLAY);
  EXPECT_TRUE(KGuiTest::PumpUntil([&]() { return frame->GetCurrentIndex() == 0; }, 2000));
  EXPECT_TRUE(KGuiTest::PumpUntil([&]() { return frame->GetCurrentIndex() == 1; }, 2000));
  frame->ProcessCommand(Frm::ID_STOP);
  EXPECT_FALSE(frame->GetPlaybackTimer()->IsRunning());
  const int stoppedAt = frame->GetCurrentIndex();
  KGuiTest::PumpEvents(700);
  EXPECT_EQ(frame->GetCurrentIndex(), stoppedAt);
}

// An unreadable picture is reported once and the walk goes past it: the index and the
// position move on, and playback ticks that fire while the message is open add no more.
TEST_F(MainWindowTest, UnreadablePictureIsReportedOnceAndTheWalkGoesOn) {
  Frm* frame = Open();
  const wxArrayString pictures = WritePictures(3);
  EnterMode(Frm::PENDING_RECOGNIZE, pictures);
  ASSERT_TRUE(wxRemoveFile(pictures[1]));
  wxString message;
  Tour::DialogAnswerer answer([&](wxDialog* dialog) {
    message = Tour::DialogText(dialog);
    // Long enough for two playback ticks inside the message's modal loop.
    KGuiTest::PumpEvents(1200);
    dialog->EndModal(wxID_OK);
  });
  frame->ProcessCommand(Frm::ID_PLAY);
  ASSERT_TRUE(KGuiTest::PumpUntil([&]() { return answer.Shown() == 1; }, 2000));
  ASSERT_TRUE(KGuiTest::PumpUntil([&]() { return frame->GetCurrentIndex() == 2; }, 4000));
  frame->ProcessCommand(Frm::ID_STOP);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_TRUE(message.StartsWith("Failed to load frame. Most likely the file was not found or format is invalid."))
      << message;

  frame->GoTo(1);
  EXPECT_EQ(answer.Shown(), 2);
  EXPECT_EQ(frame->GetCurrentIndex(), 1);
  EXPECT_EQ(Status(0), "Error while loading frame.");
  EXPECT_EQ(Status(1), wxString::Format("(2 / 3) %s", pictures[1]));
  EXPECT_EQ(frame->GetView()->GetTask(), nullptr);
}

// Counts wx assertions (a nested loop told to exit while it does not run) instead of
// showing them.
class AssertionCount {
 public:
  AssertionCount() { previous_ = wxSetAssertHandler(&AssertionCount::Count); count_ = 0; }
  ~AssertionCount() { wxSetAssertHandler(previous_); }
  static int Value() { return count_; }

 private:
  static void Count(const wxString&, int, const wxString&, const wxString&, const wxString&) { ++count_; }
  wxAssertHandler_t previous_;
  static int count_;
};
int AssertionCount::count_ = 0;

// The process's resident memory now, in MB.
long ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}

// An out-of-memory failure while a picture is processed: the work ends, its memory goes
// back, its wait and progress display are over before the exception dialog shows it,
// and no assertion of a nested loop appears. The same for a failure of a handler of the
// window that runs during the wait (a timer here).
TEST_F(MainWindowTest, OutOfMemoryDuringTheWorkIsReportedAfterTheWorkHasEnded) {
  enum { kInTheWork, kInAHandlerDuringTheWait };
  for (const int where : {kInTheWork, kInAHandlerDuringTheWait}) {
    SCOPED_TRACE(where == kInTheWork ? "in the work" : "in a handler during the wait");
    Frm* frame = Open();
    EnterMode(Frm::PENDING_RECOGNIZE, WritePictures(2));
    const long residentBefore = ResidentMegabytes();
    EngineWork::SetBeforeWork([where] {
      // Long enough for the progress display, then 300 MB taken and the failure.
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (where != kInTheWork) return;
      std::vector<char> taken(300u << 20, 1);
      throw Kestrel::wxKException::Create(K_E_OUT_OF_MEMORY, "Out of memory", wxEmptyString, 0, 0);
    });
    const int timerId = wxWindow::NewControlId();
    wxTimer failing(frame, timerId);
    frame->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      throw Kestrel::wxKException::Create(K_E_OUT_OF_MEMORY, "Out of memory", wxEmptyString, 0, 0);
    }, timerId);
    AssertionCount assertions;
    wxString text;
    bool exceptionDialog = false, workRunning = true, progressShown = true;
    Tour::DialogAnswerer answer([&](wxDialog* dialog) {
      auto* shown = dynamic_cast<Kestrel::Gui::wxExceptionDlg*>(dialog);
      exceptionDialog = shown != nullptr;
      workRunning = EngineWork::IsRunning();
      progressShown = EngineWork::IsProgressShown();
      KGuiTest::SaveScreenshot(where == kInTheWork ? "algodemo-out-of-memory-work" : "algodemo-out-of-memory-wait");
      if (shown) text = shown->GetText()->GetValue();
      // Time for ticks of a wait that would still be around.
      KGuiTest::PumpEvents(300);
      if (shown)
        Tour::ClickWindow(shown->GetContinueButton());
      else
        dialog->EndModal(wxID_CANCEL);
    });
    if (where == kInAHandlerDuringTheWait) failing.StartOnce(350);
    frame->ProcessCommand(Frm::ID_NEXT);
    EngineWork::SetBeforeWork(nullptr);
    KGuiTest::PumpEvents(300);
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_TRUE(exceptionDialog);
    EXPECT_NE(text.Find("Out of memory"), wxNOT_FOUND) << text;
    EXPECT_FALSE(workRunning) << "reported inside the wait";
    EXPECT_FALSE(progressShown) << "the progress display was still up";
    EXPECT_EQ(AssertionCount::Value(), 0);
    EXPECT_LT(ResidentMegabytes() - residentBefore, 100) << "the work's memory was not given back";
    // The window still answers.
    frame->GetLayoutManager().GetPane("embedded_help").Hide();
    EXPECT_TRUE(frame->ProcessCommand(Frm::ID_HOW_TO));
    EXPECT_TRUE(frame->GetLayoutManager().GetPane("embedded_help").IsShown());
    Discard();
  }
}

// A task whose key handler fails, as an engine call inside one would.
class FailingKeyTask : public Task {
 public:
  bool OnKey(wxKeyEvent&) override {
    throw Kestrel::wxKException::Create(-50, "the engine refused the key", wxEmptyString, 0, 0);
  }
  void SetImage(int, Kestrel::Images::wxKImage*) override {}
  int GetImageCount() override { return 0; }
  ShapeList* GetShapes() override { return nullptr; }
};

// The view's own handlers do not pass through the main window's dispatch: what leaves
// them reaches the application, which reports it the same way and keeps running.
TEST_F(MainWindowTest, FailureInAViewHandlerIsReportedByTheApplication) {
  Frm* frame = Open();
  FailingKeyTask task;
  frame->GetView()->SetTask(&task);
  wxAppConsole* runner = wxApp::GetInstance();
  auto program = std::make_unique<OBSampleApp>();
  wxApp::SetInstance(runner);  // the runner's application stays the one in charge
  bool exceptionDialog = false;
  Tour::DialogAnswerer answer([&](wxDialog* dialog) {
    exceptionDialog = dynamic_cast<Kestrel::Gui::wxExceptionDlg*>(dialog) != nullptr;
    dialog->EndModal(Kestrel::Gui::wxExceptionDlg::ContinueResult);
  });
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = 'A';
  key.SetEventObject(frame->GetView());
  bool reported = false;
  try {
    frame->GetView()->GetEventHandler()->ProcessEvent(key);
    ADD_FAILURE() << "the task's failure did not leave the view's handler";
  } catch (...) {
    reported = program->OnExceptionInMainLoop();
  }
  frame->GetView()->SetTask(nullptr);
  program.reset();
  wxApp::SetInstance(runner);
  EXPECT_TRUE(reported);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_TRUE(exceptionDialog);
}

}  // namespace

namespace {

// Confirmed options reach the engine's thresholds and the current picture is processed
// again with them; cancelled ones change nothing.
TEST_F(MainWindowTest, ConfirmedOptionsSetTheThresholdsAndProcessThePictureAgain) {
  Frm* frame = Open();
  EnterMode(Frm::PENDING_RECOGNIZE, WritePictures(2));
  frame->GoTo(1);
  struct Case {
    int button;
    int matching;
    bool processedAgain;
  } cases[] = {{wxID_CANCEL, 4321, false}, {wxID_OK, 12345, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const double before = Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD);
    frame->GetStatusBar()->SetStatusText(kUntouched, 1);
    Tour::DialogAnswerer answer([&](wxDialog* dialog) {
      auto* options = dynamic_cast<OptionsDlg*>(dialog);
      ASSERT_NE(options, nullptr);
      options->MatchingSpin()->SetValue(c.matching);
      Tour::ClickWindow(options->FindWindow(c.button));
    });
    frame->ProcessCommand(Frm::ID_OPTIONS);
    ASSERT_EQ(answer.Shown(), 1);
    const double after = Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD);
    if (c.processedAgain) {
      EXPECT_EQ(after, c.matching);
      EXPECT_EQ(Status(1), wxString::Format("(2 / 2) %s", frame->GetSource()->GetName(1)));
    } else {
      EXPECT_EQ(after, before);
      EXPECT_EQ(Status(1), kUntouched);
    }
  }
}

}  // namespace
