// Capture through the fake SDK: pixel formats, frames, start and stop failures, the
// frame wait, and the camera's release.
#include <filesystem>

#include "ProsilicaFixture.h"

namespace ProsilicaTest {
namespace {

// Runs the driver's capture entries against the fake SDK and checks both sides: what the driver
// returns, and what the camera's attributes, queue and call log show afterwards. The fixture's
// OneCamera lists a single camera and, when passed true, also starts it; GetFrame collects one
// result with its pixels. Failures are injected by call name through sdk_->Fail and last until the
// test clears them, so the loops below clear them before the next case. Error texts are compared
// exactly.
std::wstring Wide(const char* text) { return std::filesystem::path(text).wstring(); }

using ProsilicaCapture = ProsilicaFixture;

// Byte i of frame n as the fake produces it.
uint8_t Pattern(size_t i, uint32_t n) { return static_cast<uint8_t>(i * 13 + n); }

// One camera format and what should come of it: the image format handed to the host, and the
// format the camera is switched to meanwhile.
struct FormatCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* what;
  const char* pixelFormat;
  KPixelFormat delivered;
  const char* duringCapture;  // the camera's PixelFormat while capturing
};

class ProsilicaFormat : public ProsilicaFixture, public ::testing::WithParamInterface<FormatCase> {};

// Covers a camera's whole life for each format: start, two frames, stop, a second capture, and the
// write-back at release.
TEST_P(ProsilicaFormat, DeliversTheSettledFormatAndRestoresTheCameraAtFree) {
  const FormatCase& c = GetParam();
  int index = sdk_->AddCamera(5, "serial", "camera");
  // Set before OneCamera, because the start sizes its buffer from the camera's attributes.
  sdk_->SetUint32(index, "Width", 64);
  sdk_->SetUint32(index, "Height", 48);
  sdk_->SetEnum(index, "PixelFormat", c.pixelFormat);
  Camera* camera = OneCamera(true);
  ASSERT_NE(camera, nullptr);
  EXPECT_STREQ(sdk_->Enum(index, "PixelFormat"), c.duringCapture);
  // The fake's frames count from 1 and the number shifts every byte, so a stale image from frame 1
  // would not pass as frame 2. Byte 20 of frame 2, for example, is 20 * 13 + 2 = 262, which wraps
  // to 6.
  for (uint32_t n = 1; n <= 2; n++) {
    Frame frame = GetFrame(camera);
    ASSERT_EQ(frame.result, 0) << LastErrorText();
    ASSERT_TRUE(frame.present);
    EXPECT_EQ(frame.format, c.delivered);
    EXPECT_EQ(frame.width, 64u);
    EXPECT_EQ(frame.height, 48u);
    bool patternHolds = true;
    for (size_t i = 0; i < frame.pixels.size(); i++) patternHolds = patternHolds && frame.pixels[i] == Pattern(i, n);
    EXPECT_TRUE(patternHolds) << "frame " << n;
    EXPECT_EQ(sdk_->Queued(index), 1) << "the frame goes back into the queue";
  }
  EXPECT_EQ(ProsilicaCameraStopCapturing(camera), 0);
  // A second capture starts from the format the first one set, and changes nothing
  // about what is written back.
  ASSERT_EQ(ProsilicaCameraStartCapturing(camera), 0) << LastErrorText();
  EXPECT_EQ(GetFrame(camera).format, c.delivered);
  EXPECT_EQ(ProsilicaCameraStopCapturing(camera), 0);
  ReleaseCameras();
  // For a Bayer8 camera the second start read Rgb24. Had it replaced the saved format, Rgb24 would
  // be found here.
  EXPECT_STREQ(sdk_->Enum(index, "PixelFormat"), c.pixelFormat);
}

// Mono16 is delivered as 8-bit gray and the colour formats as Rgb24. The last case spells the
// format in lower case to show that the driver matches names without regard to case, and that the
// original spelling is what is written back.
INSTANTIATE_TEST_SUITE_P(
    PixelFormats, ProsilicaFormat,
    ::testing::Values(FormatCase{"mono8", "Mono8", kpfGrayscale, "Mono8"},
                      FormatCase{"mono16", "Mono16", kpfGrayscale, "Mono8"},
                      FormatCase{"rgb24", "Rgb24", kpfRgb, "Rgb24"},
                      FormatCase{"bayer8", "Bayer8", kpfRgb, "Rgb24"},
                      FormatCase{"bayer16", "Bayer16", kpfRgb, "Rgb24"},
                      FormatCase{"yuv422", "Yuv422", kpfRgb, "Rgb24"},
                      FormatCase{"bgra32", "Bgra32", kpfRgb, "Rgb24"},
                      FormatCase{"case_blind", "bayer8", kpfRgb, "Rgb24"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.what); });

TEST_F(ProsilicaCapture, StartPutsTheCameraInFreeRunningAutomaticMasterMode) {
  int index = sdk_->AddCamera(5, "serial", "camera");
  // Starts from a fixed rate, so that both the switch to Freerun and the rate of -1 are the work
  // of the start.
  sdk_->SetEnum(index, "FrameStartTriggerMode", "FixedRate");
  Camera* camera = OneCamera(true);
  ASSERT_NE(camera, nullptr);
  EXPECT_STREQ(sdk_->Enum(index, "AcquisitionMode"), "Continuous");
  EXPECT_STREQ(sdk_->Enum(index, "FrameStartTriggerMode"), "Freerun");
  EXPECT_STREQ(sdk_->Enum(index, "ExposureMode"), "Auto");
  std::string log = sdk_->Log();
  // Access 2 is the monitor open of discovery and 4 the master open of the start; the close
  // between them must come first.
  EXPECT_NE(log.find("Open 2\nClose\nOpen 4\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Command AcquisitionStart"), std::string::npos);
  EXPECT_EQ(camera->CurrentVideoFormat.FrameRate, -1.0f) << "free running has no fixed rate";
}

TEST_F(ProsilicaCapture, AnUnsupportedFormatFailsTheStart) {
  int index = sdk_->AddCamera(5, "serial", "camera");
  sdk_->SetEnum(index, "PixelFormat", "Jpeg");
  // Listed but not started: discovery does not look at PixelFormat, so the refusal comes from the
  // start alone.
  Camera* camera = OneCamera(false);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(ProsilicaCameraStartCapturing(camera), -1);
  EXPECT_EQ(LastErrorText(), L"Unsupported pixel format");
}

TEST_F(ProsilicaCapture, EachFailingStartStepGivesItsText) {
  // Each pair holds the call to fail and the text expected for it, in the order the start reaches
  // them. An attribute in parentheses limits the failure to that attribute.
  const char* const cases[][2] = {
      {"PvCameraClose", "Prosilica SDK > PvCameraClose() call failed"},
      {"PvCameraOpen", "Prosilica SDK > PvCameraOpen() call failed"},
      {"PvAttrUint32Get(PacketSize)", "Prosilica SDK > PvAttrUint32Get(PacketSize) call failed"},
      {"PvCaptureAdjustPacketSize", "Prosilica SDK > PvCaptureAdjustPacketSize() call failed"},
      {"PvAttrEnumSet(AcquisitionMode)", "Prosilica SDK > PvAttrEnumSet(AcquisitionMode, Continuous) call failed"},
      {"PvAttrEnumSet(FrameStartTriggerMode)",
       "Prosilica SDK > PvAttrEnumSet(FrameStartTriggerMode, Freerun) call failed"},
      {"PvAttrEnumSet(ExposureMode)", "Prosilica SDK > PvAttrEnumSet(ExposureMode, Auto) call failed"},
      {"PvAttrUint32Get(Width)", "Prosilica SDK > PvAttrUint32Get(Width) call failed"},
      {"PvAttrFloat32Get(FrameRate)", "Prosilica SDK > PvAttrFloat32Get(FrameRate) call failed"},
      {"PvAttrEnumGet(PixelFormat)", "Prosilica SDK > PvAttrEnumGet(PixelFormat) call failed"},
      {"PvAttrEnumSet(PixelFormat)", "Prosilica SDK > PvAttrEnumSet(PixelFormat) call failed"},
      {"PvAttrUint32Get(TotalBytesPerFrame)", "Prosilica SDK > PvAttrUint32Get(TotalBytesPerFrame) call failed"},
      {"PvCaptureStart", "Prosilica SDK > PvCaptureStart() call failed"},
      {"PvCaptureQueueFrame", "Prosilica SDK > PvCaptureQueueFrame() call failed"},
      {"PvCommandRun(AcquisitionStart)", "Prosilica SDK > PvCommandRun(AcquisitionStart) call failed"},
  };
  int index = sdk_->AddCamera(5, "serial", "camera");
  sdk_->SetEnum(index, "PixelFormat", "Bayer8");  // so that the format is set at start
  // Not started here, so the first case meets the monitor handle that discovery left open and can
  // fail its close.
  Camera* camera = OneCamera(false);
  ASSERT_NE(camera, nullptr);
  for (const auto& c : cases) {
    sdk_->Fail(c[0]);
    EXPECT_EQ(ProsilicaCameraStartCapturing(camera), -1) << c[0];
    EXPECT_EQ(LastErrorText(), Wide(c[1])) << c[0];
    sdk_->Fail("");
    // Back to a startable camera: what the failed start left behind is undone.
    ProsilicaCameraStopCapturing(camera);
    // A start that got past the format step leaves the camera in Rgb24. Without this reset the
    // later PixelFormat case would find nothing to switch and would not fail.
    sdk_->SetEnum(index, "PixelFormat", "Bayer8");
  }
  // After every step has failed once, the same camera must still start and deliver.
  EXPECT_EQ(ProsilicaCameraStartCapturing(camera), 0) << LastErrorText();
  EXPECT_TRUE(GetFrame(camera).present);
}

TEST_F(ProsilicaCapture, WaitsBoundedAndHandsOutOnlyCompleteFrames) {
  int index = sdk_->AddCamera(5, "serial", "camera");
  // In microseconds: 5000 + 2000000 / 1000 gives the 7000 ms looked for in the log.
  sdk_->SetUint32(index, "ExposureValue", 2000000);  // two seconds
  Camera* camera = OneCamera(true);
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(GetFrame(camera).present);
  EXPECT_NE(std::string(sdk_->Log()).find("Wait 7000"), std::string::npos) << "5 s plus the exposure";

  // The second argument is what the wait returns and the third the status left in the frame. Here
  // the wait itself times out, which is no error: result 0 and no image.
  sdk_->WaitOutcome(1, PV_ERR_TIMEOUT, 0);
  Frame timedOut = GetFrame(camera);
  EXPECT_EQ(timedOut.result, 0);
  EXPECT_FALSE(timedOut.present);
  EXPECT_EQ(sdk_->Queued(index), 1) << "the frame stays queued";

  // The wait succeeds but the frame has missing packets. The driver must drop the image and still
  // queue the frame again, unlike the timeout, where it never left the queue.
  sdk_->WaitOutcome(1, 0, PV_ERR_DATA_MISSING);
  Frame incomplete = GetFrame(camera);
  EXPECT_EQ(incomplete.result, 0);
  EXPECT_FALSE(incomplete.present);
  EXPECT_EQ(sdk_->Queued(index), 1) << "the incomplete frame is queued again";

  Frame next = GetFrame(camera);
  EXPECT_EQ(next.result, 0);
  EXPECT_TRUE(next.present);
}

TEST_F(ProsilicaCapture, FrameFailuresGiveTheirTexts) {
  sdk_->AddCamera(5, "serial", "camera");
  Camera* camera = OneCamera(true);
  ASSERT_NE(camera, nullptr);
  // The two calls fail on either side of making the image. When the wait fails there is none yet;
  // when queuing fails it already exists, and the driver has to free it and clear the pointer.
  for (const char* call : {"PvCaptureWaitForFrameDone", "PvCaptureQueueFrame"}) {
    sdk_->Fail(call);
    Frame frame = GetFrame(camera);
    EXPECT_EQ(frame.result, -1) << call;
    EXPECT_FALSE(frame.present) << call;
    EXPECT_EQ(LastErrorText(), L"Prosilica SDK > " + Wide(call) + L"() call failed");
    sdk_->Fail("");
  }
}

TEST_F(ProsilicaCapture, AFrameLargerThanItsBufferIsRefused) {
  int index = sdk_->AddCamera(5, "serial", "camera");
  Camera* camera = OneCamera(true);
  ASSERT_NE(camera, nullptr);
  // The camera grows behind the driver's back: its frames no longer fit the buffer.
  sdk_->SetUint32(index, "Height", 960);
  Frame frame = GetFrame(camera);
  EXPECT_EQ(frame.result, -1);
  EXPECT_FALSE(frame.present);
}

TEST_F(ProsilicaCapture, StopReportsEachFailureAndStillReleasesTheFrame) {
  // The double space in the AcquisitionStop text matches the driver's own string.
  const char* const cases[][2] = {
      {"PvCaptureQueueClear", "Prosilica SDK > PvCaptureQueueClear() call failed"},
      {"PvCommandRun(AcquisitionStop)", "Prosilica SDK  > PvCommandRun(AcquisitionStop) call failed"},
      {"PvCaptureEnd", "Prosilica SDK > PvCaptureEnd() call failed"},
  };
  sdk_->AddCamera(5, "serial", "camera");
  Camera* camera = OneCamera(false);
  ASSERT_NE(camera, nullptr);
  for (const auto& c : cases) {
    ASSERT_EQ(ProsilicaCameraStartCapturing(camera), 0) << LastErrorText();
    // A frame is fetched first so that a wrapper exists as well as a buffer, and both checks below
    // have something to prove.
    ASSERT_TRUE(GetFrame(camera).present);
    sdk_->Fail(c[0]);
    EXPECT_EQ(ProsilicaCameraStopCapturing(camera), -1) << c[0];
    EXPECT_EQ(LastErrorText(), Wide(c[1])) << c[0];
    // Looks into the driver's own record, as no entry reports whether the frame was released.
    auto* data = static_cast<ProsilicaCameraData*>(camera->DriverData);
    EXPECT_EQ(data->Frame.ImageBuffer, nullptr);
    EXPECT_EQ(data->FrameImage, nullptr);
    sdk_->Fail("");
    // Stops once more without the failure, so the step that was refused is carried out before the
    // next start. The result does not matter here.
    ProsilicaCameraStopCapturing(camera);
  }
}

TEST_F(ProsilicaCapture, FreeReleasesEverythingEvenWhenTheCameraRefuses) {
  // The two calls Free makes on the camera, each refused in turn; the other releases must happen
  // regardless.
  for (const char* call : {"PvAttrEnumSet(PixelFormat)", "PvCameraClose"}) {
    int index = sdk_->AddCamera(5, "serial", "camera");
    sdk_->SetEnum(index, "PixelFormat", "Bayer8");
    Camera* camera = OneCamera(true);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(GetFrame(camera).present);
    sdk_->Fail(call);
    EXPECT_EQ(ProsilicaCameraFree(camera), -1) << call;
    // The attribute form already carries its parentheses, so only the plain call name gets "()"
    // added.
    EXPECT_EQ(LastErrorText(), L"Prosilica SDK > " + Wide(call) +
                                   (std::string(call) == "PvCameraClose" ? L"() call failed" : L" call failed"));
    // The camera record outlives Free, which is what allows these checks.
    EXPECT_EQ(camera->DriverData, nullptr);
    EXPECT_EQ(camera->Id, nullptr);
    EXPECT_EQ(camera->VideoFormats.Items, nullptr);
    sdk_->Fail("");
    // Releases the same camera a second time, which works because its DriverData is already null.
    // Closing the SDK and resetting the fake then lets the next round list a single new camera.
    ReleaseCameras();
    ProsilicaUninitialize();
    sdk_->Reset();
  }
}

}  // namespace
}  // namespace ProsilicaTest
