// The capture holder and its thread with the test camera: switching and stopping
// cameras, where the frames go, a failing page ending the thread and a failing camera
// started again until it delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "CaptureHolder.h"
#include "FrameRecorder.h"
#include "GuiTest.h"
#include "TestCameras.h"
#include "WxCaught.h"

using Kestrel::DeviceManager::wxCamera;
using Kestrel::DeviceManager::wxCameraMan;

namespace {

class CaptureHolderTest : public ::testing::Test {
 protected:
  CaptureHolderTest()
      : cameras_(std::string(TwoCameras()) +
                 "camera Broken\nformat 16 16 30\nframe 16 16\nentry StartCapturing -5\nentry StopCapturing 0\n"
                 "entry GetFrame 0\n"),
        holder_(std::make_unique<CaptureHolder>()) {}
  ~CaptureHolderTest() override { holder_.reset(); }

  wxCamera* Camera(int index) { return wxCameraMan::GetCameras()->Get(index); }
  void Install(FrameCallback callback, void* userData) {
    wxMutexLocker lock(holder_->Mutex);
    holder_->SetFrameCallback(callback, userData);
  }
  static bool WaitFor(const std::function<bool()>& done) { return KGuiTest::PumpUntil(done, 3000); }

  TestCameras cameras_;
  // Declared before the holder, so the capture has stopped before it goes.
  FrameRecorder recorder_;
  std::unique_ptr<CaptureHolder> holder_;
};

TEST_F(CaptureHolderTest, AnotherCameraStartsOnlyAfterTheOldThreadAndCameraStopped) {
  Install(&FrameRecorder::Callback, &recorder_);
  holder_->SetCamera(Camera(0));
  ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= 3; }));
  cameras_.ClearLog();

  holder_->SetCamera(Camera(1));
  // Stop, then start: the old camera was stopped before the new one started.
  EXPECT_EQ(cameras_.Log(), (std::vector<std::string>{"StopCapturing", "StartCapturing"}));
  size_t before = recorder_.Count();
  ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= before + 3; }));
  // The old thread had ended when SetCamera returned: no frame of the old camera follows.
  std::vector<uint32_t> widths = recorder_.Widths();
  for (size_t i = before; i < widths.size(); ++i) EXPECT_EQ(widths[i], 48u) << "frame " << i;
  EXPECT_EQ(holder_->GetCamera(), Camera(1));

  HKObject hImage = nullptr;
  EXPECT_EQ(CameraGetFrame(Camera(0)->GetHandle(), &hImage), -7) << "the old camera still captures";
}

TEST_F(CaptureHolderTest, ACallbackInstalledBeforeTheCameraGetsTheFirstFrame) {
  Install(&FrameRecorder::Callback, &recorder_);
  holder_->SetCamera(Camera(0));
  ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= 2; }));
  EXPECT_EQ(recorder_.Numbers()[0], 1);
  EXPECT_EQ(recorder_.Numbers()[1], 2);
}

// Takes the holder mutex on the capture thread, as a learning page does when it
// finishes, and removes itself after three frames.
struct SelfRemovingCallback {
  CaptureHolder* holder;
  std::atomic<int> calls{0};
  std::atomic<int> lockFailures{0};
  static void Call(Kestrel::Images::wxKImage*, void* userData) {
    auto* self = static_cast<SelfRemovingCallback*>(userData);
    if (self->holder->Mutex.Lock() != wxMUTEX_NO_ERROR) {
      ++self->lockFailures;
      return;
    }
    if (++self->calls == 3) self->holder->SetFrameCallback(nullptr, nullptr);
    self->holder->Mutex.Unlock();
  }
};

TEST_F(CaptureHolderTest, CallbacksRunOutsideTheHolderMutexAndMayRemoveThemselves) {
  SelfRemovingCallback callback{holder_.get()};
  Install(&SelfRemovingCallback::Call, &callback);
  holder_->SetCamera(Camera(0));
  ASSERT_TRUE(WaitFor([&] { return callback.calls >= 3; }));
  KGuiTest::PumpEvents(150);
  EXPECT_EQ(callback.calls, 3);
  EXPECT_EQ(callback.lockFailures, 0);
  holder_->Stop();
}

TEST_F(CaptureHolderTest, WithoutACallbackFramesAreStillFetchedAndFreed) {
  holder_->SetCamera(Camera(0));
  KGuiTest::PumpEvents(100);
  Install(&FrameRecorder::Callback, &recorder_);
  ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= 2; })) << "the thread did not survive a stretch without callback";

  // A failing fetch while nobody listens starts the camera anew: so it was fetching.
  Install(nullptr, nullptr);
  cameras_.ClearLog();
  cameras_.Control("fail -5\n");
  EXPECT_TRUE(WaitFor([&] { return !cameras_.Log().empty(); })) << "no fetch without a callback";
  cameras_.Control("");
}

TEST_F(CaptureHolderTest, AFetchWithoutAnImageIsSkippedAndTheCaptureGoesOn) {
  cameras_.Control("noframe\n");
  Install(&FrameRecorder::Callback, &recorder_);
  holder_->SetCamera(Camera(0));
  KGuiTest::PumpEvents(150);
  EXPECT_EQ(recorder_.Count(), 0u);
  cameras_.Control("");
  EXPECT_TRUE(WaitFor([&] { return recorder_.Count() >= 2; })) << "the thread ended on an empty fetch";
}

// Ends the capture before the callback's locals of a loop round go.
struct StopAtEnd {
  CaptureHolder* holder;
  ~StopAtEnd() {
    KGuiTest::WxCaught ignored = KGuiTest::CatchWx([&] { holder->Stop(); });
  }
};

// A callback that fails as a page's engine step would.
void ThrowingCallback(Kestrel::Images::wxKImage*, void* userData) {
  ++*static_cast<std::atomic<int>*>(userData);
  throw Kestrel::wxKException::Create(-5, "engine step failed", wxEmptyString, 0, 0);
}

TEST_F(CaptureHolderTest, AThrowingCallbackEndsTheThreadAndStopJoinsAtOnce) {
  std::atomic<int> thrown{0};
  StopAtEnd stopFirst{holder_.get()};
  Install(&ThrowingCallback, &thrown);
  holder_->SetCamera(Camera(0));
  ASSERT_TRUE(WaitFor([&] { return thrown >= 1; }));
  KGuiTest::PumpEvents(300);
  EXPECT_EQ(thrown, 1) << "frames still arrive";

  cameras_.ClearLog();
  wxStopWatch watch;
  KGuiTest::WxCaught caught = KGuiTest::CatchWx([&] { holder_->Stop(); });
  EXPECT_FALSE(caught) << caught->GetMessage();
  EXPECT_LT(watch.Time(), 1000);
  EXPECT_EQ(cameras_.Log(), std::vector<std::string>{"StopCapturing"});
  EXPECT_EQ(holder_->GetCamera(), Camera(0));
}

TEST_F(CaptureHolderTest, AFailingFetchRestartsTheCameraAtABoundedPaceUntilItDeliversAgain) {
  StopAtEnd stopFirst{holder_.get()};
  Install(&FrameRecorder::Callback, &recorder_);
  holder_->SetCamera(Camera(0));
  ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= 1; }));

  cameras_.Control("fail -3\n");
  KGuiTest::PumpEvents(100);
  cameras_.ClearLog();
  const size_t failedAt = recorder_.Count();
  KGuiTest::PumpEvents(1300);
  EXPECT_EQ(recorder_.Count(), failedAt) << "frames came from a failing camera";
  // Stopped and started again about twice a second, never without pause.
  const std::vector<std::string> restarts = cameras_.Log();
  ASSERT_GE(restarts.size(), 2u) << "the failing camera was not started again";
  EXPECT_LE(restarts.size(), 8u);
  for (const std::string& call : restarts) EXPECT_TRUE(call == "StopCapturing" || call == "StartCapturing") << call;

  // Delivering again: frames come back, numbered from the new start.
  cameras_.Control("");
  ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= failedAt + 2; })) << "no frame after the camera recovered";
  EXPECT_EQ(recorder_.Numbers()[failedAt], 1);

  // A stop while the camera fails still joins at once and stops the camera.
  cameras_.Control("fail -3\n");
  KGuiTest::PumpEvents(200);
  cameras_.ClearLog();
  wxStopWatch watch;
  KGuiTest::WxCaught caught = KGuiTest::CatchWx([&] { holder_->Stop(); });
  EXPECT_FALSE(caught) << caught->GetMessage();
  EXPECT_LT(watch.Time(), 400) << "the stop waited out the 500 ms pause between retries";
  ASSERT_FALSE(cameras_.Log().empty());
  EXPECT_EQ(cameras_.Log().back(), "StopCapturing");
}

TEST_F(CaptureHolderTest, AFailedStartKeepsTheCameraAndLeavesNoThreadToWaitFor) {
  KGuiTest::WxCaught caught = KGuiTest::CatchWx([&] { holder_->SetCamera(Camera(2)); });
  ASSERT_TRUE(caught);
  EXPECT_EQ(caught->GetCode(), -5);
  EXPECT_EQ(holder_->GetCamera(), Camera(2));

  wxStopWatch watch;
  holder_->Stop();
  holder_->SetCamera(nullptr);
  EXPECT_LT(watch.Time(), 1000);
  EXPECT_EQ(holder_->GetCamera(), nullptr);

  // The holder still captures from a working camera afterwards.
  Install(&FrameRecorder::Callback, &recorder_);
  holder_->SetCamera(Camera(0));
  EXPECT_TRUE(WaitFor([&] { return recorder_.Count() >= 1; }));
}

TEST_F(CaptureHolderTest, ReloadingCamerasForgetsTheCameraAndLoadsTheDriversAgain) {
  holder_->SetCamera(Camera(0));
  KGuiTest::PumpEvents(50);
  cameras_.ClearLog();

  holder_->ReloadCameras();
  EXPECT_EQ(holder_->GetCamera(), nullptr);
  std::vector<std::string> log = cameras_.Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "StopCapturing");
  auto at = [&](const std::string& call) { return std::find(log.begin(), log.end(), call) - log.begin(); };
  // Every old camera is freed and the driver unloaded before it is loaded again.
  EXPECT_LT(at("Free [0] Left"), at("Uninitialize"));
  EXPECT_LT(at("Free [1] Right"), at("Uninitialize"));
  EXPECT_LT(at("Uninitialize"), at("unloaded"));
  EXPECT_LT(at("unloaded"), at("Initialize"));
  EXPECT_LT(at("Initialize"), static_cast<long>(log.size()));

  ASSERT_EQ(wxCameraMan::GetCameras()->GetCount(), 3);
  Install(&FrameRecorder::Callback, &recorder_);
  holder_->SetCamera(Camera(1));
  ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= 1; }));
  EXPECT_EQ(recorder_.Widths()[0], 48u);
}

}  // namespace
