/*
 * Runs the camera wrappers against a driver whose cameras come from a text file, so each test
 * decides which cameras exist and what their entries answer. A test writes that file with
 * Configure before it calls wxCameraMan::Initialize, then works with the wrappers in the
 * collection. The collection and its reference count are shared by the whole process, so the
 * fixture gives back leftover references after each test. The driver's log shows when the manager
 * beneath the wrappers is really released, which the wrappers alone cannot tell.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KCore.h"
#include "TestData.h"
#include "WxCaught.h"
#include "wxCameraMan.h"
#include "wxKParameters.h"

using namespace Kestrel;
using namespace Kestrel::DeviceManager;
using KGuiTest::CatchWx;
using KGuiTest::ClassName;

namespace {

// The test driver in the runner's Vcd/ plays the cameras its configuration file
// describes, and logs its Initialize and Uninitialize calls.
class WxCameras : public ::testing::Test {
 protected:
  // The path goes into the environment before any Initialize, so that the driver can find it. The
  // configuration file itself does not exist until the test calls Configure.
  void SetUp() override {
    root_ = KTest::TempDir();
    config_ = root_ + "/driver.conf";
    log_ = root_ + "/driver.log";
    setenv("KESTREL_TEST_DRIVER_CONFIG", config_.c_str(), 1);
  }
  // A test may end, or stop at a failed assertion, with references still held, so this loops until
  // the list is gone: after two unmatched Initialize calls it runs twice. Without it the next test
  // would meet this test's cameras.
  void TearDown() override {
    while (wxCameraMan::GetCameras()) wxCameraMan::Uninitialize();
    unsetenv("KESTREL_TEST_DRIVER_CONFIG");
  }
  // Each call replaces the whole file, the log line included. The temporary stream closes at the
  // end of the statement, so the text is on disk before Initialize can read it.
  void Configure(const std::string& lines) { std::ofstream(config_) << "log " << log_ << "\n" << lines; }
  // Counts the lines that end with the given text, so anything may stand before it. Case counts:
  // "Initialize" does not match a line ending in "Uninitialize". A log that does not exist yet
  // gives 0.
  int LogCount(const std::string& what) const {
    std::ifstream in(log_);
    int n = 0;
    for (std::string line; std::getline(in, line);)
      if (line.size() >= what.size() && line.compare(line.size() - what.size(), what.size(), what) == 0) n++;
    return n;
  }
  // Takes a reference that TearDown gives back. The camera belongs to the collection, so the
  // pointer is good until the last Uninitialize. The count is checked with EXPECT because a fatal
  // assertion cannot be used in a function that returns a value.
  wxCamera* OnlyCamera() {
    wxCameraMan::Initialize();
    EXPECT_EQ(wxCameraMan::GetCameras()->GetCount(), 1);
    return wxCameraMan::GetCameras()->Get(0);
  }

  std::string root_, config_, log_;
};

// The lines after a camera line describe that camera, up to the next one. A format is width,
// height and frame rate, so "64 48 15" reads back as Width 64 and FrameRate 15.0f.
const char kTwoCameras[] =
    "camera Front\nformat 32 24 30\nformat 64 48 15\ncurrent 32 24 30\nframe 32 24\n"
    "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\n"
    "camera Back\nformat 32 24 30\ncurrent 32 24 30\n";

TEST_F(WxCameras, OnlyTheFirstInitializeBuildsTheListAndTheLastFreesIt) {
  Configure(kTwoCameras);
  EXPECT_EQ(wxCameraMan::GetCameras(), nullptr);
  wxCameraMan::Initialize();
  wxCameraMan::CameraCollection* cameras = wxCameraMan::GetCameras();
  ASSERT_NE(cameras, nullptr);
  ASSERT_EQ(cameras->GetCount(), 2);
  wxCamera* front = cameras->Get(0);
  wxCamera* back = cameras->Get(1);
  EXPECT_EQ(front->GetId(), "[0] Front");
  EXPECT_EQ(back->GetId(), "[1] Back");
  EXPECT_FALSE(front->IsClaimed());

  // The second call just adds a reference. Collection and wrappers must stay the same objects, or
  // pointers taken after the first call would dangle.
  wxCameraMan::Initialize();
  EXPECT_EQ(wxCameraMan::GetCameras(), cameras);
  EXPECT_EQ(cameras->Get(0), front);
  EXPECT_EQ(cameras->Get(1), back);

  // Kept because the wrapper itself is gone after the last Uninitialize, while the handle is still
  // needed to ask the camera beneath it.
  HKObject hFront = front->GetHandle();
  wxCameraMan::Uninitialize();
  EXPECT_EQ(wxCameraMan::GetCameras(), cameras);
  EXPECT_EQ(LogCount("Uninitialize"), 0);

  // With a reference of its own the manager keeps its cameras: freeing the list and
  // its wrappers must leave them alive (ASan would see a freed one).
  ASSERT_EQ(CameraManInitialize(), 0);
  wxCameraMan::Uninitialize();
  EXPECT_EQ(wxCameraMan::GetCameras(), nullptr);
  KChar id[32] = {};
  // The result is the length without the terminator: 4 characters for "[0] " and 5 for "Front"
  // make 9.
  EXPECT_EQ(CameraGetIdW(hFront, id), 9);
  EXPECT_EQ(std::wstring(id), L"[0] Front");
  EXPECT_EQ(LogCount("Uninitialize"), 0);
  CameraManUninitialize();
  EXPECT_EQ(LogCount("Uninitialize"), 1);
}

TEST_F(WxCameras, UninitializeWithoutReferencesStillReleasesTheManager) {
  Configure(kTwoCameras);
  // A reference taken past the wrappers: the wrappers' count stays 0.
  ASSERT_EQ(CameraManInitialize(), 0);
  // With no list to free, the call must still go through to the manager, whose single reference it
  // gives back; the driver's log shows it.
  wxCameraMan::Uninitialize();
  EXPECT_EQ(wxCameraMan::GetCameras(), nullptr);
  EXPECT_EQ(LogCount("Uninitialize"), 1);
  // Nothing is counted below zero: the next Initialize builds the list again.
  wxCameraMan::Initialize();
  ASSERT_NE(wxCameraMan::GetCameras(), nullptr);
  EXPECT_EQ(wxCameraMan::GetCameras()->GetCount(), 2);
  wxCameraMan::Uninitialize();
  EXPECT_EQ(wxCameraMan::GetCameras(), nullptr);
}

TEST_F(WxCameras, FramesBelongToTheCallerAndNoFrameIsNotAFailure) {
  Configure(kTwoCameras);
  wxCameraMan::Initialize();
  wxCamera* camera = wxCameraMan::GetCameras()->Get(0);
  KGuiTest::WxCaught idle = CatchWx([&] { camera->GetFrame(); });
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->GetCode(), K_E_INVALID_OPERATION);
  EXPECT_EQ(idle->GetMessage(), "Capturing is not started");

  camera->StartCapturing();
  // The caller has to delete the frame, hence the unique_ptr.
  std::unique_ptr<Images::wxKImage> frame(camera->GetFrame());
  ASSERT_TRUE(frame);
  EXPECT_EQ(ClassName(frame.get()), "wxKRgbImage");
  EXPECT_TRUE(frame->IsClaimed());
  EXPECT_EQ(frame->GetWidth(), 32u);
  EXPECT_EQ(frame->GetHeight(), 24u);
  // The camera does list 64 by 48 at 15, so the refusal comes from the running capture and not
  // from the format.
  KGuiTest::WxCaught busy = CatchWx([&] { camera->SetCurrentVideoFormat(CameraVideoFormat{64, 48, 15}); });
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->GetCode(), K_E_INVALID_OPERATION);
  camera->StopCapturing();
  // The list has to go first: while a reference is held, another Initialize would keep the old
  // cameras and the new configuration would have no effect.
  wxCameraMan::Uninitialize();

  Configure("camera Dark\nformat 32 24 30\ncurrent 32 24 30\nnoframe\n"
            "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\n");
  wxCamera* dark = OnlyCamera();
  dark->StartCapturing();
  // Capturing is on but there is no picture yet: that is a null result, where asking an idle
  // camera throws.
  EXPECT_EQ(dark->GetFrame(), nullptr);
  dark->StopCapturing();
}

TEST_F(WxCameras, VideoFormatsAreListedAndChosen) {
  Configure(kTwoCameras);
  wxCameraMan::Initialize();
  wxCamera* camera = wxCameraMan::GetCameras()->Get(0);
  // Asked with a null buffer, the call just returns the count, which sizes the vector for the
  // second call.
  int32_t count = camera->GetVideoFormats(nullptr);
  ASSERT_EQ(count, 2);
  std::vector<CameraVideoFormat> formats(static_cast<size_t>(count));
  EXPECT_EQ(camera->GetVideoFormats(formats.data()), 2);
  EXPECT_EQ(formats[1].Width, 64);
  EXPECT_EQ(formats[1].FrameRate, 15.0f);
  camera->SetCurrentVideoFormat(formats[1]);
  CameraVideoFormat current = camera->GetCurrentVideoFormat();
  EXPECT_EQ(current.Width, 64);
  EXPECT_EQ(current.Height, 48);
}

TEST_F(WxCameras, AnEmptyIdReadsAsEmptyAndTheWrapperNeverFreesTheCamera) {
  HKObject hCamera = nullptr;
  ASSERT_EQ(CameraCreate(&hCamera), 0);
  delete new wxCamera(hCamera);
  wxCamera camera(hCamera);  // still alive after the first wrapper went (ASan would see)
  EXPECT_EQ(camera.GetId(), "");
  // Checks that something is thrown, whatever its class or code.
  EXPECT_TRUE(CatchWx([&] { camera.StartCapturing(); }));
  hCamera->Owner = nullptr;  // a camera owns itself; undone so that it can be freed
  KObjectFree(hCamera);
}

// What the driver said reaches the program: the class of its code and its own words.
TEST_F(WxCameras, AFailingStartThrowsTheDriversCodeAndText) {
  Configure("camera Busy\nformat 32 24 30\nentry StartCapturing -14\nentry StopCapturing 0\nentry GetFrame 0\n"
            "errortext The camera is in use by another program\n");
  wxCamera* camera = OnlyCamera();
  // The driver's -14 must arrive as K_E_IO, with the driver's sentence as the message instead of a
  // general one.
  KGuiTest::ExpectThrown(CatchWx([&] { camera->StartCapturing(); }), "wxKIOException", K_E_IO,
                         "The camera is in use by another program", "");
}

TEST_F(WxCameras, CameraParametersThroughTheTypedHelpers) {
  Configure("camera Lens\nformat 32 24 30\ncurrent 32 24 30\n"
            "entry GetGain 0\nentry SetGain 0\nentry GetGainMin 0\nentry GetGainMax 0\n"
            "value Gain 4\nvalue GainMin 1\nvalue GainMax 9\n");
  wxCamera* camera = OnlyCamera();
  EXPECT_EQ(wxKGetStringParameter(camera, CAMERA_PARAM_IP_USER_NAME), "");
  EXPECT_EQ(wxKSetStringParameter(camera, CAMERA_PARAM_IP_USER_NAME, L"operator \u00e9"), 0);
  // The accented letter shows that text outside ASCII survives the way in and back.
  EXPECT_EQ(wxKGetStringParameter(camera, CAMERA_PARAM_IP_USER_NAME), L"operator \u00e9");
  wxKSetStringParameter(camera, CAMERA_PARAM_IP_USER_NAME, "");
  EXPECT_EQ(wxKGetStringParameter(camera, CAMERA_PARAM_IP_USER_NAME), "");

  EXPECT_EQ(wxKGetUInt32Parameter(camera, CAMERA_PARAM_GAIN), 4u);
  wxKSetUInt32Parameter(camera, CAMERA_PARAM_GAIN, 7);
  EXPECT_EQ(wxKGetUInt32Parameter(camera, CAMERA_PARAM_GAIN), 7u);
  EXPECT_EQ(wxKGetUInt32Parameter(camera, CAMERA_PARAM_GAIN_MIN), 1u);
  // The configuration gives GainMin a getter but no setter. The write must throw and leave the
  // value at 1.
  KGuiTest::WxCaught readOnly = CatchWx([&] { wxKSetUInt32Parameter(camera, CAMERA_PARAM_GAIN_MIN, 2); });
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly->GetCode(), -101);
  EXPECT_EQ(ClassName(readOnly.get()), "wxKParameterReadOnlyException");
  EXPECT_EQ(wxKGetUInt32Parameter(camera, CAMERA_PARAM_GAIN_MIN), 1u);

  wxKSetBoolParameter(camera, CAMERA_PARAM_MIRROR_HORIZONTAL, true);
  EXPECT_TRUE(wxKGetBoolParameter(camera, CAMERA_PARAM_MIRROR_HORIZONTAL));
}

}  // namespace
