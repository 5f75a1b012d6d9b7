// The capture thread against the test camera: one frame in flight at a time, stops
// within one wait step, a camera that does not start as one capture-failed event, a
// failing fetch reported once and tried again, and the frame events' ownership of their
// frames.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <wx/stopwatch.h>

#include "CaptureFixture.h"
#include "FrameCapturerThread.h"
#include "GuiTest.h"
#include "KTypes.h"
#include "wxKException.h"

using AlgoTest::CaptureCamera;
using AlgoTest::CaptureReceiver;
using Kestrel::DeviceManager::wxCamera;
using Kestrel::DeviceManager::wxCameraMan;
using KGuiTest::PumpEvents;
using KGuiTest::PumpUntil;

namespace {

class CaptureThread : public ::testing::Test {
 protected:
  void TearDown() override {
    if (thread_) {
      thread_->RequestSilentStop();
      thread_->Wait();
      thread_.reset();
    }
    PumpEvents(20);  // no event outlives the receiver unseen
  }

  // Starts a thread over the only camera of `plan`, posting to `handler`.
  void Start(const std::string& plan, wxEvtHandler* handler) {
    camera_.Configure(plan);
    wxCameraMan::Initialize();
    ASSERT_EQ(wxCameraMan::GetCameras()->GetCount(), 1);
    thread_ = std::make_unique<FrameCapturerThread>(wxCameraMan::GetCameras()->Get(0), handler);
    ASSERT_EQ(thread_->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(thread_->Run(), wxTHREAD_NO_ERROR);
  }
  // Stops (or silently stops) the thread and joins it; the milliseconds that took.
  long StopAndJoin(bool silent) {
    wxStopWatch watch;
    if (silent)
      thread_->RequestSilentStop();
    else
      thread_->RequestStop();
    thread_->Wait();
    long took = watch.Time();
    thread_.reset();
    return took;
  }

  AlgoTest::TestCameraFiles camera_;
  CaptureReceiver receiver_;
  std::unique_ptr<FrameCapturerThread> thread_;
};

// The stop must be seen at the end of the wait step under way; the margin is for a
// loaded machine and the sanitizers; a thread that missed the stop would take steps more.
const long kOneWaitStep = FrameCapturerThread::kWaitStepMilliseconds + 100;

TEST_F(CaptureThread, HoldsOneFrameInFlightUntilItIsConsumed) {
  Start(CaptureCamera("Cam"), &receiver_);
  ASSERT_TRUE(PumpUntil([&] { return receiver_.Count(kFrameReady) == 1; }, 3000));
  PumpEvents(350);
  EXPECT_EQ(receiver_.Count(kFrameReady), 1) << "no second frame before the first is consumed";
  thread_->FrameConsumed();
  ASSERT_TRUE(PumpUntil([&] { return receiver_.Count(kFrameReady) == 2; }, 3000));
  PumpEvents(250);
  ASSERT_EQ(receiver_.Count(kFrameReady), 2);
  EXPECT_EQ(receiver_.events[0].frameNumber, 1);
  EXPECT_EQ(receiver_.events[1].frameNumber, 2) << "nothing fetched while waiting";
  EXPECT_EQ(receiver_.events[0].width, 320u);
  EXPECT_EQ(receiver_.events[0].height, 240u);

  EXPECT_LE(StopAndJoin(false), kOneWaitStep);
  PumpEvents(50);
  EXPECT_EQ(receiver_.Count(kFrameCaptureFinished), 1);
  EXPECT_EQ(receiver_.Count(kFrameCaptureFailed), 0);
  EXPECT_EQ(camera_.Count("StartCapturing"), 1);
  EXPECT_EQ(camera_.Count("StopCapturing"), 1);
}

TEST_F(CaptureThread, ASilentStopEndsWithinOneStepWithTheCameraStoppedAndNoFinishedEvent) {
  Start(CaptureCamera("Cam"), &receiver_);
  ASSERT_TRUE(PumpUntil([&] { return receiver_.Count(kFrameReady) == 1; }, 3000));
  EXPECT_LE(StopAndJoin(true), kOneWaitStep);
  PumpEvents(150);
  EXPECT_EQ(receiver_.events.size(), 1u) << "the one frame, nothing after it";
  EXPECT_EQ(camera_.Count("StopCapturing"), 1);
}

// A camera that does not start: one capture-failed event with the failed call's code and
// message, and nothing after it.
TEST_F(CaptureThread, ACameraThatDoesNotStartIsOneFailedEventWithItsCodeAndMessage) {
  Start(CaptureCamera("Cam", "entry StartCapturing -14\n"), &receiver_);
  thread_->Wait();  // ends by itself
  thread_.reset();
  PumpEvents(50);
  ASSERT_EQ(receiver_.events.size(), 1u);
  EXPECT_EQ(receiver_.events[0].id, kFrameCaptureFailed);
  EXPECT_EQ(receiver_.events[0].code, K_E_IO);
  EXPECT_EQ(receiver_.events[0].message, Kestrel::wxKException::GetDefaultMessage(K_E_IO));
}

// A failing fetch does not end the capture: it is reported once, with the camera's own
// code and text, tried again at a slow pace, and the frames come back when the camera
// delivers again.
TEST_F(CaptureThread, AFailingFetchIsReportedOnceAndTheFramesComeBack) {
  struct Case {
    const char* name;
    std::string errorText;  // the driver's own words, none: its code's
    int code;
    wxString message;
  } cases[] = {
      {"own words", "errortext The sensor does not answer\n", K_E_NULL_REFERENCE, "The sensor does not answer"},
      {"code only", "", K_E_EXTERNAL, Kestrel::wxKException::GetDefaultMessage(K_E_EXTERNAL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureReceiver receiver;
    camera_.Control("fail " + std::to_string(c.code) + "\n");
    Start(CaptureCamera("Cam", c.errorText), &receiver);
    ASSERT_TRUE(PumpUntil([&] { return receiver.Count(kFrameFetchFailed) == 1; }, 3000));
    PumpEvents(3 * FrameCapturerThread::kRetryMilliseconds);
    EXPECT_TRUE(thread_->IsRunning());
    ASSERT_EQ(receiver.events.size(), 1u) << "one report for the whole run of failures";
    EXPECT_EQ(receiver.events[0].code, c.code);
    EXPECT_EQ(receiver.events[0].message, c.message);

    camera_.Control("");
    ASSERT_TRUE(PumpUntil([&] { return receiver.Count(kFrameReady) == 1; }, 3000)) << "the frames come back";
    EXPECT_EQ(receiver.Count(kFrameCaptureFailed), 0);
    // Failing again after a frame is a new run, reported again.
    camera_.Control("fail " + std::to_string(c.code) + "\n");
    thread_->FrameConsumed();
    ASSERT_TRUE(PumpUntil([&] { return receiver.Count(kFrameFetchFailed) == 2; }, 3000));
    EXPECT_LE(StopAndJoin(false), kOneWaitStep) << "a stop is seen within a pause";
    PumpEvents(50);
    EXPECT_EQ(receiver.Count(kFrameCaptureFinished), 1);
    wxCameraMan::Uninitialize();
  }
}

TEST_F(CaptureThread, AFetchWithoutAFramePostsNothing) {
  camera_.Control("noframe\n");
  Start(CaptureCamera("Cam"), &receiver_);
  PumpEvents(300);
  EXPECT_TRUE(receiver_.events.empty());
  camera_.Control("");
  ASSERT_TRUE(PumpUntil([&] { return receiver_.Count(kFrameReady) == 1; }, 3000)) << "the capture goes on";
  EXPECT_EQ(receiver_.Count(kFrameCaptureFailed), 0);
}

// Consumes every frame on the capture thread itself, inside the post: the signal then
// comes before the thread waits, and a lost signal would stall each frame for a wait
// step. The camera does not know its rate, so it delivers each frame at once.
class ConsumingAtOnce : public wxEvtHandler {
 public:
  std::atomic<FrameCapturerThread*> thread{nullptr};
  std::atomic<int> frames{0};
  void QueueEvent(wxEvent* event) override {
    if (event->GetId() == kFrameReady) {
      frames++;
      if (FrameCapturerThread* t = thread.load()) t->FrameConsumed();
    }
    delete event;  // unseen: the frame goes with it
  }
};

TEST_F(CaptureThread, AConsumptionSignalledBeforeTheWaitIsNotLost) {
  ConsumingAtOnce handler;
  camera_.Configure("camera Cam\nformat 320 240 -1\ncurrent 320 240 -1\nframe 320 240\n"
                    "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\n");
  wxCameraMan::Initialize();
  thread_ = std::make_unique<FrameCapturerThread>(wxCameraMan::GetCameras()->Get(0), &handler);
  handler.thread = thread_.get();
  ASSERT_EQ(thread_->Create(), wxTHREAD_NO_ERROR);
  ASSERT_EQ(thread_->Run(), wxTHREAD_NO_ERROR);
  wxStopWatch watch;
  while (handler.frames < 20 && watch.Time() < 5000) wxMilliSleep(5);
  EXPECT_GE(handler.frames.load(), 20);
  EXPECT_LT(watch.Time(), 1000) << "no frame waited for a wait step to pass";
  StopAndJoin(true);  // before the handler goes
}

TEST_F(CaptureThread, QueuedFramesAreReleasedWithTheirHandler) {
  // Under the leak checker: a frame event dropped unseen, with its handler, frees its frame.
  auto* handler = new wxEvtHandler;
  Start(CaptureCamera("Cam"), handler);
  wxStopWatch watch;
  while (camera_.Count("StartCapturing") == 0 && watch.Time() < 3000) wxMilliSleep(5);
  wxMilliSleep(100);  // the first frame is posted and waits
  StopAndJoin(true);
  delete handler;
}

}  // namespace
