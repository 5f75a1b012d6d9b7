// VcdPixord through the device manager: its camera list, and live capture from
// GStreamer's RTSP server on loopback.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "CameraEmulator.h"
#include "IpCameraSandbox.h"
#include "ManagerCycles.h"
#include "PeerProcess.h"

namespace {

using IpCameraTest::DriverSandbox;
using IpCameraTest::FirstFrame;
using IpCameraTest::GrabFrame;
using Clock = std::chrono::steady_clock;

DriverSandbox NewSandbox() { return DriverSandbox(PIXORD_DRIVER, "VcdPixordIpCameras.ini"); }

// URLs of any length up to the line bound give cameras, shown whole; a longer line is
// left out with a word naming the list and the line.
TEST(PixordDriver, ListGivesOneCameraPerValidLine) {
  DriverSandbox sandbox = NewSandbox();
  std::string longest = "rtsp://127.0.0.1/" + std::string(1023 - 17, 'x');
  sandbox.WriteList(
      "rtsp://127.0.0.1:8554/h264/\n"
      "http://127.0.0.1/other\n"
      "rtsp://admin:secret@127.0.0.1/jpeg and a comment\n"
      "rtsp://127.0.0.1/" + std::string(200, 'x') + "\n" +
      longest + "\n" + longest + "y\n",
      0600);
  std::string errors = IpCameraTest::StandardErrorOf([&] { ASSERT_EQ(sandbox.Start(), K_OK); });
  std::vector<std::string> want = {"[0] PiXORD rtsp://127.0.0.1:8554/h264", "[1] PiXORD rtsp://127.0.0.1/jpeg",
                                   "[2] PiXORD rtsp://127.0.0.1/" + std::string(200, 'x'), "[3] PiXORD " + longest};
  EXPECT_EQ(sandbox.Ids(), want);
  EXPECT_EQ(errors,
            "Camera list 'VcdPixordIpCameras.ini', line 6, is left out: the line is longer than 1023 characters\n");
  // The login stays in the list for the camera but is never shown.
  for (const std::string& id : sandbox.Ids()) EXPECT_EQ(id.find("secret"), std::string::npos);
}

// A URL's password logs in to the camera: a list holding one is refused while group or
// others can read it, as for VcdCisco; without passwords it may stay readable.
TEST(PixordDriver, ListWithPasswordsThatOthersCanReadIsRefused) {
  struct Case {
    const char* text;
    mode_t mode;
    bool refused;
  } cases[] = {
      {"rtsp://127.0.0.1/h264\nrtsp://admin:secret@127.0.0.1/jpeg\n", 0644, true},
      {"rtsp://admin:secret@127.0.0.1/jpeg\n", 0640, true},
      {"rtsp://admin:secret@127.0.0.1/jpeg\n", 0600, false},
      {"rtsp://127.0.0.1/h264\nrtsp://viewer@127.0.0.1/jpeg\n", 0644, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(c.text, c.mode);
    ASSERT_EQ(sandbox.Start(), K_OK);
    EXPECT_EQ(sandbox.Ids().empty(), c.refused) << std::oct << c.mode;
  }
}

TEST(PixordDriver, ListThatOthersCanChangeIsNotRead) {
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList("rtsp://127.0.0.1/h264\n", 0666);
  sandbox.Start();
  EXPECT_TRUE(sandbox.Ids().empty());
}

// The search goes on past a list it does not trust (others could change it) to the
// next place, as the README says; a trusted list that keeps passwords readable is
// refused, and the search stops there.
TEST(PixordDriver, SearchPassesOverUntrustedListsOnly) {
  struct Case {
    std::string workList;
    mode_t mode;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"rtsp://127.0.0.1/work\n", 0664, {"[0] PiXORD rtsp://127.0.0.1/home"}},
      {"rtsp://127.0.0.1/work\n", 0646, {"[0] PiXORD rtsp://127.0.0.1/home"}},
      {"rtsp://127.0.0.1/work\n", 0644, {"[0] PiXORD rtsp://127.0.0.1/work"}},
      {"rtsp://admin:secret@127.0.0.1/work\n", 0644, {}},
  };
  for (const Case& c : cases) {
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(c.workList, c.mode);
    std::string home = sandbox.Home() + "/.VcdPixord";
    mkdir(home.c_str(), 0700);
    std::ofstream(home + "/VcdPixordIpCameras.ini") << "rtsp://127.0.0.1/home\n";
    IpCameraTest::StandardErrorOf([&] { ASSERT_EQ(sandbox.Start(), K_OK); });
    EXPECT_EQ(sandbox.Ids(), c.ids) << c.workList << std::oct << c.mode;
  }
}

TEST(PixordDriver, DeadCameraFailsTheStartWithinTheClientsBound) {
  DriverSandbox sandbox = NewSandbox();
  // A port nobody listens on: the connect is refused at once.
  sandbox.WriteList("rtsp://127.0.0.1:1/h264\n");
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject camera = sandbox.Camera(0);
  auto start = Clock::now();
  EXPECT_LT(CameraStartCapturing(camera), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  KBool capturing = 1;
  CameraIsCapturing(camera, &capturing);
  EXPECT_FALSE(capturing);
}

// Starts GStreamer's server with the given session timeout; its port, or 0.
int StartServer(RtpTest::PeerProcess* server) {
  if (!server->Started()) return 0;
  std::string line = server->NextLine();
  if (line.rfind("PORT ", 0) != 0) return 0;
  return atoi(line.c_str() + 5);
}

struct LiveCase {
  const char* Mount;
};
void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.Mount; }

class PixordLive : public ::testing::TestWithParam<LiveCase> {};

// A GetFrame right after the start waits for the first picture; frames keep coming
// past three session timeouts (only keep-alives hold the session); stop and a new
// start give frames again.
TEST_P(PixordLive, FramesPastTheSessionTimeoutAndAfterRestart) {
  RtpTest::PeerProcess server({"/usr/bin/python3", RTSP_TEST_SERVER, "--timeout", "4"});
  int port = StartServer(&server);
  if (port == 0) GTEST_SKIP() << "GStreamer's RTSP server did not start (see deps/drivers.list)";
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList("rtsp://127.0.0.1:" + std::to_string(port) + GetParam().Mount + "\n");
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject camera = sandbox.Camera(0);

  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(CameraStartCapturing(camera), K_OK) << "round " << round;
    KResult r = 0;
    IpCameraTest::FrameSize first = FirstFrame(camera, &r);
    EXPECT_EQ(r, K_OK);
    EXPECT_EQ(first.Width, 640u) << "round " << round;
    EXPECT_EQ(first.Height, 480u);
    // The first round runs three session timeouts long.
    auto end = Clock::now() + std::chrono::seconds(round == 0 ? 13 : 2);
    int frames = 0, failures = 0;
    auto lastSecond = end - std::chrono::seconds(1);
    int framesInLastSecond = 0;
    while (Clock::now() < end) {
      IpCameraTest::FrameSize size = GrabFrame(camera, &r);
      if (r != K_OK || size.Width != 640u) failures++;
      else frames++;
      if (Clock::now() >= lastSecond && size.Width) framesInLastSecond++;
    }
    // Every call gave a picture: a session the server had dropped would leave calls
    // returning without one. The rate itself is the benchmark's to measure; on a busy
    // machine the encoder falls behind.
    EXPECT_EQ(failures, 0) << "round " << round;
    EXPECT_GT(frames, round == 0 ? 13 * 3 : 2 * 3);
    EXPECT_GT(framesInLastSecond, 0) << "the session was still served at the end";
    EXPECT_EQ(CameraStopCapturing(camera), K_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(GStreamer, PixordLive, ::testing::Values(LiveCase{"/h264"}, LiveCase{"/jpeg"}),
                         [](const ::testing::TestParamInfo<LiveCase>& i) { return std::string(i.param.Mount + 1); });

}  // namespace

namespace {

// When the camera stops sending, keep-alives go on at half the session timeout in wall
// time, a waiting GetFrame returns without an image, and after the silence bound the
// stream ends and GetFrame reports it.
TEST(PixordDriver, SilentCameraIsKeptAliveThenEnds) {
  IpCameraTest::CameraEmulator camera({"--timeout", "4"});
  if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3)";
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList("rtsp://127.0.0.1:" + std::to_string(camera.RtspPort()) + "/cam\n");
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject hCamera = sandbox.Camera(0);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  KResult r = 0;
  EXPECT_EQ(FirstFrame(hCamera, &r).Width, 640u);
  EXPECT_EQ(r, K_OK);

  camera.StopRtp();
  auto stopped = Clock::now();
  int emptyFrames = 0;
  for (;;) {
    IpCameraTest::FrameSize size = GrabFrame(hCamera, &r);
    if (r != K_OK) break;
    if (size.Width == 0) emptyFrames++;
    ASSERT_LT(Clock::now() - stopped, std::chrono::seconds(20)) << "the stream never ended";
  }
  double silence = std::chrono::duration<double>(Clock::now() - stopped).count();
  EXPECT_EQ(r, -7);
  EXPECT_GE(emptyFrames, 1) << "a GetFrame without pictures returns after its bound";
  EXPECT_GT(silence, 9.0);
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);

  // Keep-alives every 2 s (half of the announced 4 s) through the silence.
  std::vector<std::string> stops = camera.Find({"\"stopped\""});
  ASSERT_EQ(stops.size(), 1u);
  std::vector<double> keepAlives;
  for (const std::string& line : camera.Find({"\"OPTIONS\""}))
    if (IpCameraTest::LogTime(line) > IpCameraTest::LogTime(stops[0])) keepAlives.push_back(IpCameraTest::LogTime(line));
  ASSERT_GE(keepAlives.size(), 4u);
  for (size_t i = 1; i < keepAlives.size(); i++) EXPECT_NEAR(keepAlives[i] - keepAlives[i - 1], 2.0, 0.6);
  EXPECT_EQ(camera.Find({"\"TEARDOWN\""}).size(), 1u);
}

}  // namespace

namespace {

// A GetFrame waiting on another thread (as capture threads of the programs do) wakes
// when the camera is stopped, and the stop waits for it before freeing anything.
TEST(PixordDriver, StopWakesAWaitingGetFrame) {
  IpCameraTest::CameraEmulator camera({});
  if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3)";
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList("rtsp://127.0.0.1:" + std::to_string(camera.RtspPort()) + "/cam\n");
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject hCamera = sandbox.Camera(0);
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
    KResult r = 0;
    ASSERT_EQ(FirstFrame(hCamera, &r).Width, 640u);
    camera.StopRtp();
    KResult waited = 1;
    std::thread grabber([&] {
      auto begin = Clock::now();
      KResult result = K_OK;
      // While the camera is silent each call returns empty after its bound; the stop ends them.
      do {
        GrabFrame(hCamera, &result);
      } while (result == K_OK && Clock::now() - begin < std::chrono::seconds(30));
      waited = result;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto stopCalled = Clock::now();
    // Under the sanitizers, a stop that freed what the waiting call still uses shows here.
    EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
    auto stopReturned = Clock::now();
    grabber.join();
    EXPECT_LT(waited, 0) << "round " << round;
    EXPECT_LT(stopReturned - stopCalled, std::chrono::seconds(3));
  }
}

}  // namespace

namespace {

TEST(PixordDriver, ManagerCyclesLeakNothing) {
  IpCameraTest::ExpectManagerCyclesLeakNothing(PIXORD_DRIVER, "VcdPixordIpCameras.ini", "rtsp://127.0.0.1:1/h264\n");
}

}  // namespace
