// The learning page base with the test camera: targets of frames and seconds, the
// finish event, the pictures it shows, and a stop while a frame waits at the gate.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "CaptureHolder.h"
#include "GuiTest.h"
#include "RecordingWizard.h"
#include "ScriptedLearnPage.h"
#include "TestCameras.h"

using Kestrel::DeviceManager::wxCameraMan;
using Step = ScriptedLearnPage::Step;

namespace {

// A clock the test moves: seconds after a fixed start, advanced by the script.
std::atomic<int> g_fakeSeconds{0};
wxDateTime FakeClock() { return wxDateTime(static_cast<time_t>(1700000000 + g_fakeSeconds.load())); }

class LearnPageTest : public ::testing::Test {
 protected:
  LearnPageTest() : cameras_("camera Desk\nformat 40 30 30\nframe 40 30\nentry StartCapturing 0\n"
                             "entry StopCapturing 0\nentry GetFrame 0\n") {
    g_captureHolder = std::make_unique<CaptureHolder>();
    g_wizard = &wizard_;
    frame_ = new wxFrame(nullptr, wxID_ANY, "learn", wxPoint(0, 0), wxDefaultSize);
    page_ = new ScriptedLearnPage(frame_);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page_, 1, wxEXPAND);
    frame_->SetSizerAndFit(sizer);
    frame_->Show();
    KGuiTest::PumpEvents(100);
  }
  ~LearnPageTest() override {
    page_->Deactivate();
    g_captureHolder->SetCamera(nullptr);
    KGuiTest::PumpEvents(50);
    frame_->Destroy();
    KGuiTest::PumpEvents(50);
    g_captureHolder.reset();
    g_wizard = nullptr;
    LearnPageImpl::SetClock(nullptr);
  }

  void StartCamera() { g_captureHolder->SetCamera(wxCameraMan::GetCameras()->Get(0)); }
  // Pumps until the page finished, then a little longer for the frame events behind it.
  bool RunUntilFinished() {
    bool finished = KGuiTest::PumpUntil([&] { return page_->Finished > 0; }, 5000);
    KGuiTest::PumpEvents(100);
    return finished;
  }

  TestCameras cameras_;
  RecordingWizard wizard_;
  wxFrame* frame_;
  ScriptedLearnPage* page_;
};

TEST_F(LearnPageTest, AFrameTargetEndsOnTheLastAcceptedFrameAndCountsOnlyAcceptedOnes) {
  page_->FrameTarget = 50;
  page_->Script = [](int call) { return Step{call % 3 != 2}; };  // every third frame rejected
  page_->Activate();
  EXPECT_EQ(page_->Gauge()->GetRange(), 50);
  StartCamera();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(page_->Finished, 1);
  EXPECT_EQ(page_->AcceptedAtFinish, 50);
  // The run ended with the 50th accepted frame: no frame was processed after it.
  EXPECT_EQ(page_->Calls, 74);
  EXPECT_EQ(page_->Gauge()->GetValue(), 50);
}

TEST_F(LearnPageTest, RejectedFramesNeitherCountNorMoveTheGaugeAndNeverFinish) {
  page_->FrameTarget = 10;
  page_->Script = [](int call) { return Step{call < 3}; };
  page_->Activate();
  StartCamera();
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return page_->Calls >= 40; }, 5000));
  KGuiTest::PumpEvents(50);
  EXPECT_EQ(page_->Gauge()->GetValue(), 3);
  EXPECT_EQ(page_->Finished, 0);

  // Deactivated in the middle of a run: the frames stop reaching the page, unfinished.
  page_->Deactivate();
  KGuiTest::PumpEvents(50);
  int calls = page_->Calls;
  KGuiTest::PumpEvents(150);
  EXPECT_EQ(page_->Calls, calls);
  EXPECT_EQ(page_->Finished, 0);
}

TEST_F(LearnPageTest, WithoutTargetLearningEndsOnlyWhenTheStepFinishesIt) {
  page_->Script = [](int call) { return Step{true, call == 30}; };
  page_->Activate();
  StartCamera();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(page_->Finished, 1);
  EXPECT_EQ(page_->Calls, 31);
  EXPECT_EQ(page_->Gauge()->GetRange(), 100);
}

TEST_F(LearnPageTest, ASecondsTargetCountsWholeSecondsOfAcceptedFramesOnly) {
  struct Case {
    const char* name;
    int secondsPerStep;
    bool everyOtherRejected;
    int acceptedAtFinish, calls, gauge;
  };
  const Case cases[] = {
      // The seconds before a rejected frame do not count: 10 accepted frames of 1 s.
      {"one second a step, every other frame rejected", 1, true, 10, 19, 100},
      // 3, 6, 9, 12 s: the last value, 120, is past the range and leaves the gauge at 90.
      {"three seconds a step", 3, false, 4, 4, 90},
  };
  LearnPageImpl::SetClock(FakeClock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_fakeSeconds = 0;
    page_->SecondsTarget = 10;
    page_->Finished = 0;
    page_->Script = [c](int call) {
      g_fakeSeconds += c.secondsPerStep;
      return Step{!c.everyOtherRejected || call % 2 == 0};
    };
    page_->Activate();
    EXPECT_EQ(page_->Gauge()->GetRange(), 100);
    EXPECT_EQ(page_->Gauge()->GetValue(), 0);
    StartCamera();
    ASSERT_TRUE(RunUntilFinished());
    EXPECT_EQ(page_->Finished, 1);
    EXPECT_EQ(page_->AcceptedAtFinish, c.acceptedAtFinish);
    EXPECT_EQ(page_->Calls, c.calls);
    EXPECT_EQ(page_->Gauge()->GetValue(), c.gauge);
    page_->Deactivate();
    g_captureHolder->SetCamera(nullptr);
    KGuiTest::PumpEvents(50);
  }
}

TEST_F(LearnPageTest, FinishingTwiceOnTheLastFramePostsOneFinishAheadOfThatFrame) {
  page_->FrameTarget = 5;
  page_->Script = [](int call) { return Step{true, call == 4}; };
  page_->Activate();
  StartCamera();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(page_->Finished, 1);
  // The finish event was queued before the fifth frame's event: the completion step
  // saw the gauge of the fourth frame, and the fifth frame was shown after it.
  EXPECT_EQ(page_->GaugeAtFinish, 4);
  EXPECT_EQ(page_->Gauge()->GetValue(), 5);
}

TEST_F(LearnPageTest, ANewActivationStartsAFreshRun) {
  page_->FrameTarget = 5;
  page_->Activate();
  StartCamera();
  ASSERT_TRUE(RunUntilFinished());
  page_->Deactivate();
  EXPECT_EQ(page_->Gauge()->GetValue(), 5);

  page_->Activate();
  EXPECT_EQ(page_->Gauge()->GetValue(), 0);
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return page_->Finished == 2; }, 5000));
  EXPECT_EQ(page_->AcceptedAtFinish, 5);
}

TEST_F(LearnPageTest, TheProcessedViewShowsTheStepsPictureAndIsClearedWithoutOne) {
  HKObject hGray = nullptr;
  ASSERT_GE(KImageCreate(kpfGrayscale, 16, 8, 0, 0.0f, 0.0f, &hGray), 0);
  page_->Processed.reset(Kestrel::Images::wxKImage::FromNewHandle(hGray));
  std::atomic<bool> withPicture{true};
  page_->Script = [&](int) { return Step{true, false, withPicture.load()}; };
  page_->Activate();
  StartCamera();
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return page_->ProcessedView()->GetImage().IsOk(); }, 3000));
  EXPECT_EQ(page_->ProcessedView()->GetImage().GetSize(), wxSize(16, 8));
  EXPECT_EQ(page_->CameraView()->GetImage().GetSize(), wxSize(40, 30));

  withPicture = false;
  EXPECT_TRUE(KGuiTest::PumpUntil([&] { return !page_->ProcessedView()->GetImage().IsOk(); }, 3000));
  EXPECT_EQ(page_->CameraView()->GetImage().GetSize(), wxSize(40, 30));
  page_->Deactivate();
  g_captureHolder->SetCamera(nullptr);
}

TEST_F(LearnPageTest, StoppingWhileAFrameWaitsAtTheGateReturnsPromptly) {
  page_->Activate();
  StartCamera();
  // Nothing is shown while the GUI thread sleeps: the first frame's event stays queued
  // and the second frame, already processed, waits at the gate.
  wxMilliSleep(300);
  EXPECT_EQ(page_->Calls, 2);

  wxStopWatch watch;
  g_captureHolder->Stop();
  EXPECT_LT(watch.Time(), 1000);
}

TEST_F(LearnPageTest, CancelAsksTheWizardToClose) {
  page_->Cancel();
  EXPECT_EQ(wizard_.Closes, 1);
}

}  // namespace

namespace {

TEST_F(LearnPageTest, HeldThePageLearnsNothingAndItsFinishWaitsForResume) {
  page_->FrameTarget = 5;
  page_->Activate();
  page_->Hold();
  StartCamera();
  // Held: frames are shown, none is learned.
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return page_->CameraView()->GetImage().IsOk(); }, 3000))
      << "no camera picture while held";
  KGuiTest::PumpEvents(300);
  EXPECT_EQ(page_->Calls, 0);
  EXPECT_EQ(page_->Gauge()->GetValue(), 0);

  // A run that ends as the hold begins (its last frame was already being learned)
  // runs its completion step only once the page goes on.
  page_->EndRunNow();
  KGuiTest::PumpEvents(500);
  EXPECT_EQ(page_->Finished, 0) << "the completion step ran while the page was held";
  page_->Resume();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(page_->Finished, 1);
  EXPECT_EQ(page_->Calls, 0);
}

TEST_F(LearnPageTest, CancelClickedGoesBackToTheStepBefore) {
  page_->Activate();
  StartCamera();
  KGuiTest::PumpEvents(100);
  KGuiTest::ClickAt(page_->CancelButton()->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !wizard_.Shown.empty(); }, 3000));
  EXPECT_EQ(wizard_.Shown, std::vector<int>{kFixateCameraPage});
  EXPECT_EQ(wizard_.Closes, 0);
}

}  // namespace
