// VcdPixord through the device manager while another port of the camera's host
// floods the capture's RTP port with short datagrams: every GetFrame still gives a
// picture. The port is found the way an attacker on the machine could, among the
// sockets the capture opened.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "IpCameraSandbox.h"
#include "PeerProcess.h"
#include "UdpFlood.h"

namespace {

using Clock = std::chrono::steady_clock;

// The local ports of this process's UDP sockets over IPv4.
std::set<int> OwnUdpPorts() {
  std::set<std::string> inodes;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(fds)) {
      char target[64] = "";
      std::string link = std::string("/proc/self/fd/") + e->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      std::string t(target, n > 0 ? (size_t)n : 0);
      if (t.rfind("socket:[", 0) == 0) inodes.insert(t.substr(8, t.size() - 9));
    }
    closedir(fds);
  }
  std::set<int> ports;
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    size_t colon = local.find(':');
    if (colon != std::string::npos && inodes.count(inode)) ports.insert((int)strtol(local.c_str() + colon + 1, nullptr, 16));
  }
  return ports;
}

// The even port of a pair the capture opened, or 0.
int NewRtpPort(const std::set<int>& before, const std::set<int>& after) {
  for (int port : after)
    if (port % 2 == 0 && !before.count(port) && after.count(port + 1) && !before.count(port + 1)) return port;
  return 0;
}

TEST(PixordFlood, DatagramsFromAnotherPortDoNotEndTheCapture) {
  RtpTest::PeerProcess server({"/usr/bin/python3", RTSP_TEST_SERVER});
  std::string line = server.Started() ? server.NextLine() : "";
  if (line.rfind("PORT ", 0) != 0) GTEST_SKIP() << "GStreamer's RTSP server did not start (see deps/drivers.list)";
  IpCameraTest::DriverSandbox sandbox(PIXORD_DRIVER, "VcdPixordIpCameras.ini");
  sandbox.WriteList("rtsp://127.0.0.1:" + line.substr(5) + "/jpeg\n");
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject camera = sandbox.Camera(0);

  std::set<int> before = OwnUdpPorts();
  ASSERT_EQ(CameraStartCapturing(camera), K_OK);
  KResult r = 0;
  EXPECT_EQ(IpCameraTest::FirstFrame(camera, &r).Width, 640u);
  int rtpPort = NewRtpPort(before, OwnUdpPorts());
  ASSERT_GT(rtpPort, 0) << "no new even/odd pair of ports";

  RtpTest::UdpFlood flood(rtpPort, {0x80, 26, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF});
  int frames = 0, failures = 0;
  for (auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end;) {
    IpCameraTest::FrameSize size = IpCameraTest::GrabFrame(camera, &r);
    if (r != K_OK || size.Width != 640u) failures++;
    else frames++;
  }
  flood.Stop();
  EXPECT_EQ(CameraStopCapturing(camera), K_OK);
  EXPECT_GT(flood.Sent(), 10000);
  EXPECT_EQ(failures, 0) << "last result " << r;
  EXPECT_GT(frames, 3 * 3);
}

}  // namespace
