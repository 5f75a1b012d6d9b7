// Probing fake devices: which nodes become cameras, their sizes, default and Id.
#include <functional>

#include "V4lFixture.h"

namespace V4lTest {
namespace {

using SizeList = std::vector<std::pair<int, int>>;

// Runs the probe over fake devices and checks which become cameras, with which sizes, default and
// name, and in what state the devices are left. Each test sets up its fakes, probes once and then
// reads the cameras and the fakes' counters. This list holds the sizes expected from a device that
// grants everything, in the order in which they must be listed.
const SizeList kAllSizes = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {960, 720}, {1280, 960}};

// A device that takes only these sizes, and is at the last of them.
void Grant(FakeV4lDevice& device, const std::set<std::pair<uint32_t, uint32_t>>& sizes) {
  device.sizes = sizes;
  // The set is ordered by width and then height, so its last entry is the largest: 1280x960 for
  // {1280x960, 352x288}. The set must not be empty.
  device.width = sizes.rbegin()->first;
  device.height = sizes.rbegin()->second;
}

struct ProbeCase {
  const char* what;
  std::function<void(FakeV4lDevice&)> setUp;
  SizeList sizes;
  // The size the camera must be set to after probing, before the host has chosen one.
  std::pair<int, int> current;
  int apiVersion;
};

class V4lProbe : public V4lFixture, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(V4lProbe, ListsGrantedSizesAndPicksTheDefault) {
  const ProbeCase& c = GetParam();
  FakeV4lDevice& device = fakes_.Add("/dev/video0");
  c.setUp(device);
  ASSERT_EQ(Probe(), 0);
  Camera* camera = OnlyCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Sizes(camera), c.sizes);
  EXPECT_EQ(camera->CurrentVideoFormat.Width, c.current.first);
  EXPECT_EQ(camera->CurrentVideoFormat.Height, c.current.second);
  EXPECT_EQ(camera->CurrentVideoFormat.FrameRate, -1.0f);
  EXPECT_EQ(V4lData(camera)->ApiVersion, c.apiVersion);
  // Probing opens the device but must not keep it: no descriptor stays in the camera, and the fake
  // counts none open.
  EXPECT_EQ(V4lData(camera)->Fd, -1);
  EXPECT_EQ(device.openFds, 0) << "probing leaves the device closed";
  // Operations the driver does not offer must be null, as the host can only tell from the pointer.
  EXPECT_EQ(camera->GetGain, nullptr);
  EXPECT_EQ(camera->RefreshVideoFormat, nullptr);
  EXPECT_NE(camera->ApplyVideoFormat, nullptr);
}

// 640x480 is the default wherever it is granted, even next to 1280x960; in the other cases the
// largest granted size is. A device that rounds every request to 640x480 must list that size once
// and not once per request. In the last case the second interface answers but has no usable pixel
// format, so the camera must come up through the first.
INSTANTIATE_TEST_SUITE_P(
    Devices, V4lProbe,
    ::testing::Values(
        ProbeCase{"v2_every_size", [](FakeV4lDevice&) {}, kAllSizes, {640, 480}, 2},
        ProbeCase{"v2_two_sizes", [](FakeV4lDevice& d) { Grant(d, {{1280, 960}, {352, 288}}); },
                  {{352, 288}, {1280, 960}}, {1280, 960}, 2},
        ProbeCase{"v2_rounds_every_size", [](FakeV4lDevice& d) { d.roundTo = std::make_pair(640u, 480u); },
                  {{640, 480}}, {640, 480}, 2},
        ProbeCase{"v2_small_sizes_largest_wins", [](FakeV4lDevice& d) { Grant(d, {{176, 144}, {320, 240}, {160, 120}}); },
                  {{160, 120}, {176, 144}, {320, 240}}, {320, 240}, 2},
        ProbeCase{"v1_every_size",
                  [](FakeV4lDevice& d) {
                    d.speaksVersion2 = false;
                    d.speaksVersion1 = true;
                  },
                  kAllSizes, {640, 480}, 1},
        ProbeCase{"v2_without_pixel_formats_falls_back_to_v1",
                  [](FakeV4lDevice& d) {
                    d.speaksVersion1 = true;
                    d.pixelFormats.clear();
                    d.pixelFormat = V4L2_PIX_FMT_MJPEG;
                    Grant(d, {{352, 288}});
                  },
                  {{352, 288}}, {352, 288}, 1}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.what); });

// The number in the Id counts the cameras found, so the device at node 2 becomes [1]. Its name is
// cut after 32 characters, which ends it in "ch".
TEST_F(V4lProbe, NamesCamerasByTheirCountAndTriesTheSecondNodeName) {
  fakes_.Add("/dev/video0").name = "First";
  fakes_.Add("/dev/v4l/video2").name = "A name longer than thirty-two characters here";
  ASSERT_EQ(Probe(), 0);
  std::vector<Camera*> cameras = Cameras();
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_STREQ(cameras[0]->Id, L"[0] First");
  EXPECT_STREQ(cameras[1]->Id, L"[1] A name longer than thirty-two ch");
  EXPECT_STREQ(V4lData(cameras[1])->DevicePath, "/dev/v4l/video2");
}

// Each device lacks one thing the driver needs: streaming, a pixel format it handles, a size it
// asks for, or an answer to the window query. None may become a camera, yet the probe as a whole
// still returns 0.
TEST_F(V4lProbe, DropsDevicesItCannotDrive) {
  fakes_.Add("/dev/video0").capabilities = V4L2_CAP_VIDEO_CAPTURE;  // no streaming
  FakeV4lDevice& noFormat = fakes_.Add("/dev/video1");
  noFormat.pixelFormats.clear();
  // The current format is changed as well, so that the device is not left on a usable one that it
  // no longer lists.
  noFormat.pixelFormat = V4L2_PIX_FMT_MJPEG;
  FakeV4lDevice& noSize = fakes_.Add("/dev/video2");
  Grant(noSize, {{100, 100}});
  FakeV4lDevice& noWindow = fakes_.Add("/dev/video3");
  noWindow.speaksVersion2 = false;
  noWindow.speaksVersion1 = true;
  noWindow.failingRequests = {VIDIOCGWIN};
  fakes_.Add("/dev/video4");  // beyond the four nodes probed

  testing::internal::CaptureStdout();
  ASSERT_EQ(Probe(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(devices_.Count, 0);
  // Comparing the whole output also shows that the other three devices are dropped without a
  // message.
  EXPECT_EQ(out, "Failed to query window\n");
  EXPECT_EQ(fakes_.Add("/dev/video4").openCount, 0);
  for (const char* path : {"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3"})
    EXPECT_EQ(fakes_.Add(path).openFds, 0) << path;
}

// The device works, but 100x100 is not a size the probe asks for, so there is nothing to choose as
// the default. The reason is left in the last error while the probe still returns 0.
TEST_F(V4lProbe, AMissingDefaultIsRecorded) {
  Grant(fakes_.Add("/dev/video0"), {{100, 100}});
  ASSERT_EQ(Probe(), 0);
  EXPECT_EQ(devices_.Count, 0);
  EXPECT_EQ(LastErrorText(), L"Failed to select default video format");
}

// Trying out sizes changes the device's own settings, which other programs would find altered, so
// the probe has to put them back.
TEST_F(V4lProbe, RestoresTheFormatTheDeviceHad) {
  for (bool version1 : {false, true}) {
    std::string path = version1 ? "/dev/video1" : "/dev/video0";
    FakeV4lDevice& device = fakes_.Add(path);
    device.speaksVersion1 = version1;
    device.speaksVersion2 = !version1;
    device.width = 176;
    device.height = 144;
    // YUYV is offered besides the current grey. The driver prefers it, so a format that was not
    // restored would show.
    device.pixelFormats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_GREY};
    device.pixelFormat = V4L2_PIX_FMT_GREY;
  }
  ASSERT_EQ(Probe(), 0);
  ASSERT_EQ(devices_.Count, 2);
  for (const char* path : {"/dev/video0", "/dev/video1"}) {
    FakeV4lDevice& device = fakes_.Add(path);
    EXPECT_EQ(device.width, 176u) << path;
    EXPECT_EQ(device.height, 144u) << path;
    EXPECT_EQ(device.pixelFormat, V4L2_PIX_FMT_GREY) << path;
  }
}

TEST_F(V4lProbe, WaitsOnceForABusyDevice) {
  // Identification opens each device once; the size listing then finds it busy.
  FakeV4lDevice& once = fakes_.Add("/dev/video0");
  // The first open succeeds and the next one is refused once: the driver sleeps, tries again and
  // gets the device.
  once.busyAfter = 1;
  once.busyOpens = 1;
  FakeV4lDevice& stuck = fakes_.Add("/dev/video1");
  stuck.busyAfter = 1;
  // Two refusals outlast the single retry, so this device is dropped.
  stuck.busyOpens = 2;
  ASSERT_EQ(Probe(), 0);
  ASSERT_EQ(devices_.Count, 1);
  EXPECT_STREQ(V4lData(Cameras()[0])->DevicePath, "/dev/video0");
  // One sleep for each device; a second wait for the stuck one would make three.
  EXPECT_EQ(fakes_.Sleeps(), 2);
}

}  // namespace
}  // namespace V4lTest
