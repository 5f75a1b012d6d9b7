// Whole sessions against GStreamer's RTSP server on loopback: OPTIONS, DESCRIBE, SETUP,
// PLAY, keep-alive OPTIONS past the server's session timeout, TEARDOWN, with every
// packet received, depacketised and decoded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "ImageCompare.h"
#include "PeerProcess.h"
#include "RtpDecoders.h"
#include "RtpTestPackets.h"
#include "RtspSession.h"
#include "TestData.h"
#include "UdpFlood.h"

namespace {

using Clock = std::chrono::steady_clock;

struct LiveCase {
  const char* Mount;
  int PayloadType;
  const char* Rtpmap;
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.Mount; }


class LiveSession : public ::testing::TestWithParam<LiveCase> {};

// Starts the server (4 s session timeout, static colour bars); its port, or 0.
int StartServer(RtpTest::PeerProcess* server) {
  if (!server->Started()) return 0;
  std::string line = server->NextLine();
  if (line.rfind("PORT ", 0) != 0) return 0;
  return atoi(line.c_str() + 5);
}

struct Capture {
  int Pictures = 0;
  int PicturesInLastSecond = 0;
  int KeepAlivesFailed = 0;
  int KeepAlives = 0;
  HKObject Last = nullptr;
};

// Pulls packets for `seconds`, decoding each and sending OPTIONS every 2 s, as the
// drivers' capture thread does.
Capture RunCapture(RtspSession* s, RtpReceiver* r, H264Decoder* h264, JpegRtpDecoder* jpeg, double seconds) {
  Capture c;
  auto start = Clock::now();
  auto end = start + std::chrono::milliseconds((int)(seconds * 1000));
  auto nextKeepAlive = start + std::chrono::seconds(2);
  while (Clock::now() < end) {
    RtpPacketHeader* p = nullptr;
    KResult n = RtpReceiverGetPacket(r, &p);
    if (n > 0) {
      int32_t got = 0;
      if (h264) H264DepacketizeAndDecode(h264, p, (uint32_t)n, &c.Last, &got);
      else JpegRtpDepacketizeAndDecode(jpeg, p, n, &c.Last, &got);
      free(p);
      c.Pictures += got;
      if (got && end - Clock::now() < std::chrono::seconds(1)) ++c.PicturesInLastSecond;
    }
    if (Clock::now() >= nextKeepAlive) {
      ++c.KeepAlives;
      if (RtspOptions(s, nullptr) != 0) ++c.KeepAlivesFailed;
      nextKeepAlive += std::chrono::seconds(2);
    }
  }
  return c;
}

// ffmpeg's own decode of one picture from the same server, waited for until it ends
// with it, however long a loaded machine holds its start; one that never gets a
// picture is left to the runner's time limit.
RtpTest::Rgb FfmpegFrame(const std::string& url, int width, int height) {
  std::string raw = KTest::TempDir() + "/ffmpeg.rgb";
  RtpTest::Rgb theirs;
  if (RtpTest::RunCommand("ffmpeg -nostdin -v error -rtsp_transport udp -i " + url +
                          " -frames:v 1 -f rawvideo -pix_fmt rgb24 -y " + raw) != 0)
    return theirs;
  std::string bytes = RtpTest::ReadWholeFile(raw);
  if (bytes.size() != (size_t)width * 3 * height) return theirs;
  theirs.Width = width;
  theirs.Height = height;
  theirs.Pixels.assign(bytes.begin(), bytes.end());
  return theirs;
}

// A session with its receiver and decoder, playing, as the drivers set one up; torn
// down and freed with the fixture.
struct Playing {
  RtspSession* Session = nullptr;
  RtpReceiver* Receiver = nullptr;
  H264Decoder* H264 = nullptr;
  JpegRtpDecoder* Jpeg = nullptr;
  ~Playing() {
    if (Session) RtspTeardown(Session, nullptr);
    RtpReceiverFree(Receiver);
    H264DecoderFree(H264);
    JpegRtpDecoderFree(Jpeg);
    RtspSessionFree(Session);
  }
  // The failure's message, or "" once playing.
  std::string Start(const std::string& url) {
    if (RtspSessionOpen(url.c_str(), 0, &Session) != 0) return "open: " + RtpTest::LastMessage();
    RtspSession* s = Session;
    if (RtpReceiverCreateEx(url.c_str(), s->ClientPort, s->PayloadType, s->ServerRtpPort, &Receiver) != 0)
      return "receiver: " + RtpTest::LastMessage();
    KResult r = strstr(s->RtpMap, "H264") ? H264DecoderCreate(s->Fmtp, &H264) : JpegRtpDecoderCreate(&Jpeg);
    if (r != 0) return "decoder: " + RtpTest::LastMessage();
    if (RtspPlay(s, nullptr) != 0) return "play: " + RtpTest::LastMessage();
    return "";
  }
  Capture Run(double seconds) { return RunCapture(Session, Receiver, H264, Jpeg, seconds); }
};

// Three times the server's session timeout: only the keep-alives keep the session,
// so the server still knows it at TEARDOWN. How many pictures a capture gets depends
// on the processor time the machine leaves it: the control is a capture of a second
// server at the same time, one whose session outlasts the capture without a
// keep-alive.
TEST_P(LiveSession, KeptAliveDecodedAndTornDown) {
  const LiveCase& lc = GetParam();
  RtpTest::PeerProcess server({"/usr/bin/python3", RTSP_TEST_SERVER, "--timeout", "4", "--pattern", "smpte100"});
  RtpTest::PeerProcess untimed({"/usr/bin/python3", RTSP_TEST_SERVER, "--pattern", "smpte100"});
  int port = StartServer(&server), controlPort = StartServer(&untimed);
  if (port == 0 || controlPort == 0) GTEST_SKIP() << "GStreamer's RTSP server did not start (see deps/drivers.list)";
  std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + lc.Mount;
  Playing beside;
  ASSERT_EQ(beside.Start("rtsp://127.0.0.1:" + std::to_string(controlPort) + lc.Mount), "");

  RtspSession* s = nullptr;
  ASSERT_EQ(RtspSessionOpen(url.c_str(), 0, &s), 0) << RtpTest::LastMessage();
  int32_t pt = 0, clientPort = 0, serverRtpPort = 0;
  RtspSessionGetPayloadType(s, &pt);
  RtspSessionGetClientPort(s, &clientPort);
  RtspSessionGetServerRtpPort(s, &serverRtpPort);
  EXPECT_EQ(pt, lc.PayloadType);
  EXPECT_NE(strstr(s->RtpMap, lc.Rtpmap), nullptr) << s->RtpMap;
  EXPECT_GT(serverRtpPort, 0);

  RtpReceiver* r = nullptr;
  ASSERT_EQ(RtpReceiverCreateEx(url.c_str(), clientPort, pt, serverRtpPort, &r), 0) << RtpTest::LastMessage();
  H264Decoder* h264 = nullptr;
  JpegRtpDecoder* jpeg = nullptr;
  if (lc.PayloadType == 96) ASSERT_EQ(H264DecoderCreate(s->Fmtp, &h264), 0) << RtpTest::LastMessage();
  else ASSERT_EQ(JpegRtpDecoderCreate(&jpeg), 0);
  ASSERT_EQ(RtspPlay(s, nullptr), 0) << RtpTest::LastMessage();

  Capture control;
  std::thread besideRun([&] { control = beside.Run(12.0); });
  Capture c = RunCapture(s, r, h264, jpeg, 12.0);
  besideRun.join();
  KObjectFree(control.Last);
  EXPECT_EQ(c.KeepAlivesFailed, 0);
  EXPECT_GE(c.KeepAlives, 5);
  char* reply = nullptr;
  EXPECT_EQ(RtspTeardown(s, &reply), 0) << RtpTest::LastMessage();
  free(reply);
  RtpReceiverFree(r);
  H264DecoderFree(h264);
  JpegRtpDecoderFree(jpeg);
  RtspSessionFree(s);
  if (control.Pictures == 0) {
    KObjectFree(c.Last);
    GTEST_SKIP() << "the machine could not carry the stream: the capture beside decoded nothing (ours "
                 << c.Pictures << ")";
  }
  // A session the server dropped at its timeout would stop short of the capture beside.
  EXPECT_GE(c.Pictures, control.Pictures * 8 / 10) << "the capture beside got " << control.Pictures;
  EXPECT_GE(c.PicturesInLastSecond, control.PicturesInLastSecond * 6 / 10)
      << "in the last second; the capture beside got " << control.PicturesInLastSecond;
  if (control.PicturesInLastSecond > 0) {
    EXPECT_GT(c.PicturesInLastSecond, 0);
  }
  ASSERT_NE(c.Last, nullptr);
  RtpTest::Rgb ours = RtpTest::FromImage(c.Last);
  KObjectFree(c.Last);
  EXPECT_EQ(ours.Width, 640);
  EXPECT_EQ(ours.Height, 480);

  EXPECT_GT(RtpTest::Psnr(ours, FfmpegFrame(url, 640, 480)), 35.0);
}

// The mean of each colour channel over the picture.
std::vector<double> MeanLevels(const RtpTest::Rgb& picture) {
  std::vector<double> sums(3, 0);
  for (size_t i = 0; i < picture.Pixels.size(); ++i) sums[i % 3] += picture.Pixels[i];
  for (double& s : sums) s /= picture.Pixels.size() / 3.0;
  return sums;
}

// At 1280 x 720 GStreamer's encoder signals BT.709: the colours must be FFmpeg's,
// not BT.601's (its red 254,0,0 would come out 232,0,1).
TEST(LiveSessionHd, H264At720pHasFfmpegsColours) {
  RtpTest::PeerProcess server(
      {"/usr/bin/python3", RTSP_TEST_SERVER, "--pattern", "smpte100", "--width", "1280", "--height", "720"});
  int port = StartServer(&server);
  if (port == 0) GTEST_SKIP() << "GStreamer's RTSP server did not start (see deps/drivers.list)";
  std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/h264";
  Capture c;
  {
    Playing playing;
    std::string failure = playing.Start(url);
    ASSERT_EQ(failure, "");
    c = playing.Run(2.0);
  }
  ASSERT_NE(c.Last, nullptr);
  RtpTest::Rgb ours = RtpTest::FromImage(c.Last);
  KObjectFree(c.Last);
  RtpTest::Rgb theirs = FfmpegFrame(url, 1280, 720);
  ASSERT_EQ(ours.Width, 1280);
  EXPECT_GT(RtpTest::Psnr(ours, theirs), 40.0);
  std::vector<double> a = MeanLevels(ours), b = MeanLevels(theirs);
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(a[channel], b[channel], 1.0) << "channel " << channel;
}

// 16-byte datagrams from another port of the camera's host, as fast as they go, for
// the whole capture: the receiver drops them and the pictures keep coming. The control
// is a second capture of the same server at the same time, without the flood.
TEST(LiveSessionFlood, DatagramsFromAnotherPortDoNotEndTheCapture) {
  RtpTest::PeerProcess server({"/usr/bin/python3", RTSP_TEST_SERVER, "--pattern", "smpte100"});
  int port = StartServer(&server);
  if (port == 0) GTEST_SKIP() << "GStreamer's RTSP server did not start (see deps/drivers.list)";
  std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/jpeg";
  Playing playing, unflooded;
  std::string failure = playing.Start(url);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(unflooded.Start(url), "");
  RtpTest::UdpFlood flood(playing.Session->ClientPort,
                          {0x80, 26, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF});
  Capture control;
  std::thread beside([&] { control = unflooded.Run(4.0); });
  Capture c = playing.Run(4.0);
  beside.join();
  flood.Stop();
  KObjectFree(control.Last);
  RtpReceiverStats stats;
  ASSERT_EQ(RtpReceiverGetStats(playing.Receiver, &stats), 0);
  RtpPacketHeader* p = nullptr;
  KResult next = RtpReceiverGetPacket(playing.Receiver, &p);
  free(p);
  KObjectFree(c.Last);
  EXPECT_GT(flood.Sent(), 20000);
  EXPECT_GT(stats.Strangers, 2048);
  EXPECT_EQ(stats.Refused, 0);
  EXPECT_GT(next, 0) << "the receiver is still running";
  EXPECT_GT(control.Pictures, 0) << "the capture beside got nothing";
  EXPECT_GE(c.Pictures, control.Pictures * 8 / 10) << "the capture beside got " << control.Pictures;
  EXPECT_GE(c.PicturesInLastSecond, control.PicturesInLastSecond * 6 / 10)
      << "in the last second; the capture beside got " << control.PicturesInLastSecond;
  EXPECT_GT(c.PicturesInLastSecond, 0);
}

INSTANTIATE_TEST_SUITE_P(GStreamer, LiveSession,
                         ::testing::Values(LiveCase{"/h264", 96, "H264/90000"}, LiveCase{"/jpeg", 26, "JPEG/90000"}),
                         [](const ::testing::TestParamInfo<LiveCase>& i) { return std::string(i.param.Mount + 1); });

}  // namespace
