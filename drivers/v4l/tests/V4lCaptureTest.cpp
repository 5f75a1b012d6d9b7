// Capturing from fake devices: set-up, frames of every handled format against their
// references, and the failures of each step.
#include <fcntl.h>

#include <functional>

#include "ColourReference.h"
#include "V4lFixture.h"

namespace V4lTest {
namespace {

// Drives the driver's start, get-frame and stop calls against a fake device that is configured
// before the probe or changed after the start. Started() adds the device, probes it and starts its
// one camera; GetFrame() then pulls frames, and the fake's lastFrame holds the raw bytes from
// which the expected picture is computed. Device() goes back to the same fake by its path, to
// inject a fault or to look at its open descriptors, mappings and queue. The parameterised suites
// below share this set-up and differ in the stage at which they interfere.
class V4lCapture : public V4lFixture {
 protected:
  // A probed and started camera on /dev/video0, set up by `setUp` first.
  Camera* Started(const std::function<void(FakeV4lDevice&)>& setUp) {
    FakeV4lDevice& device = fakes_.Add("/dev/video0");
    setUp(device);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a pointer. A failed start therefore still hands back the
    // camera; null means that the probe did not leave exactly one.
    EXPECT_EQ(Probe(), 0);
    Camera* camera = OnlyCamera();
    if (!camera) return nullptr;
    EXPECT_EQ(V4lCameraStartCapturing(camera), 0);
    return camera;
  }
  FakeV4lDevice& Device() { return fakes_.Add("/dev/video0"); }
  // A device that takes only this size, and is at it.
  static void Grant(FakeV4lDevice& device, uint32_t width, uint32_t height) {
    // Limiting what is granted does not move the device, so its current size is set as well;
    // otherwise it would still be at the 320x240 it begins with.
    device.sizes = {{width, height}};
    device.width = width;
    device.height = height;
  }
};

struct StreamCase {
  const char* what;
  uint32_t pixelFormat;
  uint32_t width, height, rowPadding;
};

class V4lStream : public V4lCapture, public ::testing::WithParamInterface<StreamCase> {};

// The expected picture is rebuilt for each frame from the bytes the fake has just delivered. As
// the fake's pattern changes with the frame number, a repeated or stale buffer shows up as a
// difference.
TEST_P(V4lStream, ConvertsEveryFrameLikeTheReference) {
  const StreamCase& c = GetParam();
  Camera* camera = Started([&](FakeV4lDevice& d) {
    d.pixelFormats = {c.pixelFormat};
    d.pixelFormat = c.pixelFormat;
    // Rounding every request to the case's size lets 161x121 through. A device that merely granted
    // such a size would yield no camera, since the probe asks for a fixed list of sizes.
    d.roundTo = std::make_pair(c.width, c.height);
    d.width = c.width;
    d.height = c.height;
    d.rowPadding = c.rowPadding;
  });
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Device().openFlags & O_ACCMODE, O_RDWR);
  // For a streaming device this is three bytes per pixel whatever the format, grey included:
  // 640x480 grey expects 921600, although its picture has 307200 bytes.
  EXPECT_EQ(V4lData(camera)->FrameSize, int32_t(c.width * 3 * c.height));
  for (int n = 0; n < 3; n++) {
    Frame frame = GetFrame(camera);
    ASSERT_EQ(frame.result, 0);
    ASSERT_TRUE(frame.present);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    const std::vector<uint8_t>& src = Device().lastFrame;
    // The stride comes from the device and not from the width, so that the references step over
    // the row padding just as the driver has to.
    size_t stride = Device().BytesPerLine();
    std::vector<uint8_t> expected;
    switch (c.pixelFormat) {
      case V4L2_PIX_FMT_YUYV: expected = ReferenceYuyv(src.data(), stride, c.width, c.height); break;
      case V4L2_PIX_FMT_YVU420: expected = ReferencePlanar(src.data(), stride, c.width, c.height, true); break;
      // RGB and grey are copied without conversion, row by row. In the padded RGB case 160 * 3 =
      // 480 bytes are taken from each row and the 8 bytes of padding are left out.
      default: {
        uint32_t bytes = c.pixelFormat == V4L2_PIX_FMT_GREY ? 1 : 3;
        for (uint32_t y = 0; y < c.height; y++)
          expected.insert(expected.end(), src.begin() + y * stride, src.begin() + y * stride + c.width * bytes);
      }
    }
    EXPECT_EQ(frame.format, c.pixelFormat == V4L2_PIX_FMT_GREY ? kpfGrayscale : kpfRgb);
    // Copies are exact ('RGB3' is already R, G, B); conversions within two levels.
    int tolerance = c.pixelFormat == V4L2_PIX_FMT_GREY || c.pixelFormat == V4L2_PIX_FMT_RGB24 ? 0 : 2;
    EXPECT_LE(MaxDifference(frame.pixels, expected), tolerance) << "frame " << n;
    // All four granted buffers must be queued again after every frame; one kept back each time
    // would leave the device with none after four frames.
    EXPECT_EQ(Device().queue.size(), 4u) << "the buffer goes back to the device";
  }
  // Stopping must undo the whole set-up: streaming off, every buffer unmapped and the descriptor
  // closed.
  EXPECT_EQ(V4lCameraStopCapturing(camera), 0);
  EXPECT_EQ(Device().openFds, 0);
  EXPECT_EQ(Device().mapped, 0);
  EXPECT_FALSE(Device().streaming);
}

// The padded cases catch a stride worked out from the width alone. The odd size 161x121 leaves a
// last column and row without a partner for the chroma they would share. The text in `what`
// becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, V4lStream,
    ::testing::Values(StreamCase{"yuyv", V4L2_PIX_FMT_YUYV, 320, 240, 0},
                      StreamCase{"yuyv_padded_rows", V4L2_PIX_FMT_YUYV, 352, 288, 64},
                      StreamCase{"yuyv_odd_size", V4L2_PIX_FMT_YUYV, 161, 121, 0},
                      StreamCase{"yv12", V4L2_PIX_FMT_YVU420, 320, 240, 0},
                      StreamCase{"yv12_padded_rows", V4L2_PIX_FMT_YVU420, 176, 144, 16},
                      StreamCase{"yv12_odd_size", V4L2_PIX_FMT_YVU420, 161, 121, 0},
                      StreamCase{"rgb3", V4L2_PIX_FMT_RGB24, 320, 240, 0},
                      StreamCase{"rgb3_padded_rows", V4L2_PIX_FMT_RGB24, 160, 120, 8},
                      StreamCase{"grey", V4L2_PIX_FMT_GREY, 640, 480, 0},
                      StreamCase{"grey_padded_rows", V4L2_PIX_FMT_GREY, 176, 144, 12}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.what); });

// The device lists its formats in the reverse of the driver's order and is already set to grey, so
// neither the first entry nor the current format may decide. YUYV is not offered, which leaves the
// second choice to win.
TEST_F(V4lCapture, PrefersYuyvThenYv12ThenRgb3ThenGrey) {
  Camera* camera = Started([](FakeV4lDevice& d) {
    d.pixelFormats = {V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_YVU420};
    d.pixelFormat = V4L2_PIX_FMT_GREY;
  });
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(V4lData(camera)->PixelFormat, uint32_t(V4L2_PIX_FMT_YVU420));
}

struct Version1Case {
  const char* what;
  uint16_t palette;
  // The raw bytes of one frame at 320x240, unlike the streaming case, where the expected FrameSize
  // counts three bytes per pixel.
  int32_t frameSize;
};

class V4lRead : public V4lCapture, public ::testing::WithParamInterface<Version1Case> {};

TEST_P(V4lRead, ReadsAndConvertsFramesOfThePalette) {
  const Version1Case& c = GetParam();
  Camera* camera = Started([&](FakeV4lDevice& d) {
    // With the second interface switched off the frames come through read(), and the device is
    // opened for reading only.
    d.speaksVersion2 = false;
    d.speaksVersion1 = true;
    d.palettes = {c.palette};
    Grant(d, 320, 240);
  });
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Device().openFlags & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(V4lData(camera)->FrameSize, c.frameSize);
  for (int n = 0; n < 2; n++) {
    Frame frame = GetFrame(camera);
    ASSERT_EQ(frame.result, 0);
    ASSERT_TRUE(frame.present);
    const std::vector<uint8_t>& src = Device().lastFrame;
    // Checked before the loops below, which step through the bytes in threes or by plane and rely
    // on a complete frame.
    ASSERT_EQ(src.size(), size_t(c.frameSize));
    std::vector<uint8_t> expected = src;
    int tolerance = 0;
    if (c.palette == VIDEO_PALETTE_RGB24) {
      // This palette is B, G, R.
      for (size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
    } else if (c.palette == VIDEO_PALETTE_YUV420P) {
      // Here U comes before V, hence false where the YVU420 case passes true, and this interface
      // is held to its own set of coefficients.
      expected = ReferencePlanar(src.data(), 320, 320, 240, false, kVersion1Coefficients);
      tolerance = 2;
    }
    EXPECT_EQ(frame.format, c.palette == VIDEO_PALETTE_GREY ? kpfGrayscale : kpfRgb);
    EXPECT_LE(MaxDifference(frame.pixels, expected), tolerance);
  }
}

// At 320x240 there are 76800 pixels: one byte each for grey, one and a half for 4:2:0 (115200) and
// three for RGB (230400).
INSTANTIATE_TEST_SUITE_P(Palettes, V4lRead,
                         ::testing::Values(Version1Case{"grey", VIDEO_PALETTE_GREY, 76800},
                                           Version1Case{"yuv420p", VIDEO_PALETTE_YUV420P, 115200},
                                           Version1Case{"rgb24", VIDEO_PALETTE_RGB24, 230400}),
                         [](const ::testing::TestParamInfo<Version1Case>& info) {
                           return std::string(info.param.what);
                         });

// The camera is probed while 640x480 is still granted, and the device changes afterwards. The
// start then has its chosen size refused and must take the maximum the device reports, updating
// the camera's current format to match.
TEST_F(V4lCapture, Version1FallsBackToTheMaximumSize) {
  FakeV4lDevice& device = fakes_.Add("/dev/video0");
  device.speaksVersion2 = false;
  device.speaksVersion1 = true;
  ASSERT_EQ(Probe(), 0);
  Camera* camera = OnlyCamera();
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->CurrentVideoFormat.Width, 640);
  // From now on the device takes nothing but its maximum.
  device.maxWidth = 800;
  device.maxHeight = 600;
  // The present size is neither the chosen one nor the maximum, so 800x600 can only be reached by
  // a request from the driver.
  device.width = 1;
  device.height = 1;
  device.sizes = {{800, 600}};
  ASSERT_EQ(V4lCameraStartCapturing(camera), 0);
  EXPECT_EQ(camera->CurrentVideoFormat.Width, 800);
  EXPECT_EQ(camera->CurrentVideoFormat.Height, 600);
  // One byte per pixel, since the fake's default palette is grey.
  EXPECT_EQ(V4lData(camera)->FrameSize, 800 * 600);
  Frame frame = GetFrame(camera);
  EXPECT_EQ(frame.width, 800u);
  EXPECT_EQ(frame.height, 600u);
}

// `result` and `image` describe only the call that meets the fault. A result of 0 without an image
// means that no frame was ready, which is not an error.
struct FrameFault {
  const char* what;
  std::function<void(FakeV4lDevice&)> inject;
  int result;
  bool image;
};

class V4lFrameFault : public V4lCapture, public ::testing::WithParamInterface<FrameFault> {};

TEST_P(V4lFrameFault, GivesItsResultAndTheNextFrameStillComes) {
  const FrameFault& c = GetParam();
  Camera* camera = Started([](FakeV4lDevice&) {});
  ASSERT_NE(camera, nullptr);
  // One good frame first, so that whatever happens next is due to the injected fault and not to
  // the start.
  ASSERT_TRUE(GetFrame(camera).present);
  uint32_t delivered = Device().frameNumber;
  c.inject(Device());
  Frame frame = GetFrame(camera);
  EXPECT_EQ(frame.result, c.result);
  EXPECT_EQ(frame.present, c.image);
  // When nothing was ready, the device must not have lost a frame or a buffer to the attempt.
  if (!c.image && c.result == 0) {
    EXPECT_EQ(Device().frameNumber, delivered) << "no frame was taken from the device";
    EXPECT_EQ(Device().queue.size(), 4u);
  }
  // These two faults stay on until they are cleared, whereas the others are counters that run out
  // by themselves.
  Device().dequeueBadIndex = false;
  Device().bytesUsedShort = 0;
  Frame next = GetFrame(camera);
  EXPECT_EQ(next.result, 0);
  EXPECT_TRUE(next.present);
}

// EAGAIN and a timeout end the call with 0 and no image. Interruptions are retried inside the same
// call, even two in a row, so the image still arrives. A failed select, an index outside the
// buffers and a frame one byte short give -1.
INSTANTIATE_TEST_SUITE_P(
    Faults, V4lFrameFault,
    ::testing::Values(FrameFault{"dequeue_again", [](FakeV4lDevice& d) { d.dequeueAgain = 1; }, 0, false},
                      FrameFault{"select_timeout", [](FakeV4lDevice& d) { d.selectTimeouts = 1; }, 0, false},
                      FrameFault{"select_interrupted", [](FakeV4lDevice& d) { d.selectInterrupts = 2; }, 0, true},
                      FrameFault{"dequeue_interrupted", [](FakeV4lDevice& d) { d.dequeueInterrupts = 1; }, 0, true},
                      FrameFault{"select_error", [](FakeV4lDevice& d) { d.selectErrors = 1; }, -1, false},
                      FrameFault{"unknown_buffer_index", [](FakeV4lDevice& d) { d.dequeueBadIndex = true; }, -1,
                                 false},
                      FrameFault{"short_frame", [](FakeV4lDevice& d) { d.bytesUsedShort = 1; }, -1, false}),
    [](const ::testing::TestParamInfo<FrameFault>& info) { return std::string(info.param.what); });

// The camera is at 640x480 YUYV, so a frame needs 614400 bytes but each mapped buffer holds
// 614398. The start succeeds all the same; the frame is refused when it is fetched, and its buffer
// still goes back to the queue.
TEST_F(V4lCapture, NeverReadsPastAShortBuffer) {
  Camera* camera = Started([](FakeV4lDevice& d) { d.bufferShort = 2; });
  ASSERT_NE(camera, nullptr);
  Frame frame = GetFrame(camera);
  EXPECT_EQ(frame.result, -1);
  EXPECT_FALSE(frame.present);
  EXPECT_EQ(LastErrorText(), L"The device delivered a frame shorter than its format");
  EXPECT_EQ(Device().queue.size(), 4u);
}

TEST_F(V4lCapture, Version1ReadFailures) {
  struct {
    const char* what;
    std::function<void(FakeV4lDevice&)> inject;
    int result;
  } cases[] = {
      {"gone", [](FakeV4lDevice& d) { d.readErrno = ENODEV; }, -7},
      {"io_error", [](FakeV4lDevice& d) { d.readErrno = EIO; }, -1},
      {"short_read", [](FakeV4lDevice& d) { d.shortRead = true; }, -1},
      {"interrupted", [](FakeV4lDevice& d) { d.readInterrupts = 3; }, 0},
  };
  // One device per case, as a read error set on a fake stays on. Four cases just fill the four
  // nodes that are probed; a fifth would not be found.
  for (int i = 0; i < int(std::size(cases)); i++) {
    std::string path = "/dev/video" + std::to_string(i);
    FakeV4lDevice& device = fakes_.Add(path);
    device.speaksVersion2 = false;
    device.speaksVersion1 = true;
  }
  ASSERT_EQ(Probe(), 0);
  std::vector<Camera*> cameras = Cameras();
  ASSERT_EQ(cameras.size(), std::size(cases));
  for (size_t i = 0; i < cameras.size(); i++) {
    ASSERT_EQ(V4lCameraStartCapturing(cameras[i]), 0);
    // Injected after the start, so that only the read meets the fault. The index pairs camera and
    // path because the probe lists the cameras in node order.
    cases[i].inject(fakes_.Add("/dev/video" + std::to_string(i)));
    Frame frame = GetFrame(cameras[i]);
    EXPECT_EQ(frame.result, cases[i].result) << cases[i].what;
    EXPECT_EQ(frame.present, cases[i].result == 0) << cases[i].what;
  }
}

struct StartFault {
  const char* what;
  std::function<void(FakeV4lDevice&)> inject;
  // The exact text expected on standard output; an empty string means that the step must fail
  // without printing.
  const char* output;
};

class V4lStartFault : public V4lCapture, public ::testing::WithParamInterface<StartFault> {};

TEST_P(V4lStartFault, FailsAndReleasesWhatItSetUp) {
  const StartFault& c = GetParam();
  FakeV4lDevice& device = fakes_.Add("/dev/video0");
  ASSERT_EQ(Probe(), 0);
  Camera* camera = OnlyCamera();
  ASSERT_NE(camera, nullptr);
  // The fault comes after the probe, which opens and queries the device too and would otherwise
  // drop it before there was a camera to start.
  c.inject(device);
  testing::internal::CaptureStdout();
  EXPECT_EQ(V4lCameraStartCapturing(camera), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
  EXPECT_EQ(device.openFds, 0);
  EXPECT_EQ(device.mapped, 0);
  EXPECT_FALSE(device.streaming);
  // A failed start must leave the camera as if it had never been started, so that asking it for a
  // frame gives an error and touches no stale descriptor or buffer.
  EXPECT_EQ(V4lData(camera)->Fd, -1);
  EXPECT_EQ(V4lData(camera)->FrameBuffer, nullptr);
  EXPECT_EQ(V4lCameraGetFrame(camera, nullptr, KImageCreateFromData), -1);
}

// The cases follow the order of the set-up, so each has more to release than the one before.
// Failing the third buffer query or the fourth queueing stops halfway through the four buffers,
// which tests the release of a partly filled table. Two busy answers are needed because the probe
// tests show a single one being waited out. The printed numbers are Linux errno values: 22 is
// EINVAL and 12 is ENOMEM.
INSTANTIATE_TEST_SUITE_P(
    Faults, V4lStartFault,
    ::testing::Values(
        StartFault{"busy", [](FakeV4lDevice& d) { d.busyOpens = 2; }, ""},
        StartFault{"no_capabilities", [](FakeV4lDevice& d) { d.failingRequests = {VIDIOC_QUERYCAP}; }, ""},
        StartFault{"no_pixel_format", [](FakeV4lDevice& d) { d.pixelFormats.clear(); d.pixelFormat = V4L2_PIX_FMT_MJPEG; }, ""},
        StartFault{"buffers_refused", [](FakeV4lDevice& d) { d.failingRequests = {VIDIOC_REQBUFS}; }, "errno = 22\n"},
        StartFault{"one_buffer", [](FakeV4lDevice& d) { d.grantBuffers = 1; }, ""},
        StartFault{"buffer_query", [](FakeV4lDevice& d) { d.failAfter[VIDIOC_QUERYBUF] = 2; }, ""},
        StartFault{"mapping", [](FakeV4lDevice& d) { d.mmapFails = true; }, "errno value = 12\n"},
        StartFault{"queueing", [](FakeV4lDevice& d) { d.failAfter[VIDIOC_QBUF] = 3; }, ""},
        StartFault{"stream_on", [](FakeV4lDevice& d) { d.failingRequests = {VIDIOC_STREAMON}; }, ""}),
    [](const ::testing::TestParamInfo<StartFault>& info) { return std::string(info.param.what); });

// The device may grant more buffers than were asked for. Only as many as the driver's table holds
// may be mapped, and the run of twelve frames checks that those go on circulating.
TEST_F(V4lCapture, HoldsAGenerousGrantToTheTable) {
  Camera* camera = Started([](FakeV4lDevice& d) { d.grantBuffers = 16; });
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(V4lData(camera)->BufferCount, uint32_t(V4L_MAX_BUFFERS));
  EXPECT_EQ(Device().mapped, V4L_MAX_BUFFERS);
  for (int n = 0; n < 12; n++) ASSERT_TRUE(GetFrame(camera).present) << n;
}

TEST_F(V4lCapture, StopReportsAFailedStreamOffAndStillReleases) {
  Camera* camera = Started([](FakeV4lDevice&) {});
  ASSERT_NE(camera, nullptr);
  // The unmapping and closing must go ahead although the stream-off fails; the failure shows only
  // in the returned -1.
  Device().failingRequests = {VIDIOC_STREAMOFF};
  EXPECT_EQ(V4lCameraStopCapturing(camera), -1);
  EXPECT_EQ(Device().openFds, 0);
  EXPECT_EQ(Device().mapped, 0);
  Device().failingRequests.clear();
  ASSERT_EQ(V4lCameraStartCapturing(camera), 0);
  EXPECT_TRUE(GetFrame(camera).present);
  // Called while the camera is capturing again, and expected to succeed in that state too.
  EXPECT_EQ(V4lCameraApplyVideoFormat(camera), 0);
}

TEST_F(V4lCapture, StartsAtTheSizeTheHostChose) {
  Camera* camera = Started([](FakeV4lDevice&) {});
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(V4lCameraStopCapturing(camera), 0);
  // The host writes the format straight into the camera while it is stopped; the size reaches the
  // device with the next start. The rate of -1 is the one every listed format carries.
  camera->CurrentVideoFormat = {176, 144, -1.0f};
  ASSERT_EQ(V4lCameraApplyVideoFormat(camera), 0);
  ASSERT_EQ(V4lCameraStartCapturing(camera), 0);
  Frame frame = GetFrame(camera);
  EXPECT_EQ(frame.width, 176u);
  EXPECT_EQ(frame.height, 144u);
  // The device itself must be at the new width, which rules out a larger frame cut down by the
  // driver.
  EXPECT_EQ(Device().width, 176u);
}

}  // namespace
}  // namespace V4lTest
