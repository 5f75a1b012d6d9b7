// VcdPixord against cameras that misbehave or ask for a login: a trickling server holds
// neither start nor stop past the session's bound, a FIFO named like the list does not
// hold the manager, and a URL's login answers GStreamer's Basic and Digest challenges
// without ever standing in a request line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "IpCameraSandbox.h"
#include "PeerProcess.h"
#include "RtspSession.h"
#include "ScriptedRtspServer.h"

namespace {

using IpCameraTest::DriverSandbox;
using IpCameraTest::FirstFrame;
using IpCameraTest::GrabFrame;
using RtpTest::ScriptedRtspServer;
using RtpTest::Step;
using Clock = std::chrono::steady_clock;

DriverSandbox NewSandbox() { return DriverSandbox(PIXORD_DRIVER, "VcdPixordIpCameras.ini"); }

std::string Ok(int cseq, const std::string& headers = "", const std::string& body = "") {
  std::string r = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers;
  if (!body.empty()) r += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

// Answers the opening and PLAY at once (a 2 s session timeout, so the keep-alive goes
// out after 1 s), then trickles every later reply a byte each half second.
std::vector<Step> TricklingAfterPlay() {
  const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:track1\r\n";
  std::vector<Step> script = {{{Ok(1)}}, {{Ok(2, "", sdp)}}, {{Ok(3, "Session: 5;timeout=2\r\n")}}, {{Ok(4)}}};
  for (int cseq = 5; cseq < 8; ++cseq) script.push_back({{Ok(cseq)}, Step::Reply, 500});
  return script;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The real bound of RTSP_DEFAULT_TIMEOUT_MS, once for each place a trickle could hold.
TEST(PixordSession, TricklingServerHoldsNeitherStartNorStop) {
  const double bound = RTSP_DEFAULT_TIMEOUT_MS / 1000.0;
  {
    // The first reply trickles: the start fails within the bound.
    ScriptedRtspServer server({{{Ok(1)}, Step::Reply, 500}});
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(server.Url() + "\n");
    ASSERT_EQ(sandbox.Start(), K_OK);
    auto start = Clock::now();
    EXPECT_LT(CameraStartCapturing(sandbox.Camera(0)), 0);
    EXPECT_LT(SecondsSince(start), bound + 1.0);
  }
  {
    // The keep-alive's reply trickles: the stream ends with an error once the
    // keep-alive has used its bound, well before the silence bound would end it (which
    // also ends the wait for the error, were the bound not kept).
    ScriptedRtspServer server(TricklingAfterPlay());
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(server.Url() + "\n");
    ASSERT_EQ(sandbox.Start(), K_OK);
    HKObject camera = sandbox.Camera(0);
    ASSERT_EQ(CameraStartCapturing(camera), K_OK) << IpCameraTest::LastMessage();
    KResult r = K_OK;
    while (r == K_OK) GrabFrame(camera, &r);
    auto ended = Clock::now();
    EXPECT_EQ(r, -7);
    ASSERT_GE(server.Received(), 5) << "the keep-alive went out";
    const double afterKeepAlive = std::chrono::duration<double>(ended - server.ReceivedAt(4)).count();
    EXPECT_LT(afterKeepAlive, bound + 1.5) << "the stream ended this long after the keep-alive went out";
    auto stop = Clock::now();
    EXPECT_EQ(CameraStopCapturing(camera), K_OK);
    EXPECT_LT(SecondsSince(stop), 0.5) << "the shut connection takes no TEARDOWN";
  }
  {
    // A stop while the keep-alive waits for its trickled reply returns within the bound.
    ScriptedRtspServer server(TricklingAfterPlay());
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(server.Url() + "\n");
    ASSERT_EQ(sandbox.Start(), K_OK);
    HKObject camera = sandbox.Camera(0);
    ASSERT_EQ(CameraStartCapturing(camera), K_OK) << IpCameraTest::LastMessage();
    ASSERT_TRUE(server.WaitForRequests(5)) << "the keep-alive went out";
    auto stop = Clock::now();
    const double sinceKeepAlive = std::chrono::duration<double>(stop - server.ReceivedAt(4)).count();
    if (sinceKeepAlive >= bound)
      GTEST_SKIP() << "the machine held the test back " << sinceKeepAlive
                   << " s after the keep-alive, past its bound: the stream had ended by itself";
    EXPECT_EQ(CameraStopCapturing(camera), K_OK);
    EXPECT_LT(SecondsSince(stop), bound + 0.5);
  }
}

// A FIFO named like the list, where the manager looks, would hold the open until
// someone wrote to it; it is passed over at once.
TEST(PixordSession, FifoNamedLikeTheListIsPassedOverAtOnce) {
  for (bool inHome : {false, true}) {
    DriverSandbox sandbox = NewSandbox();
    std::string folder = inHome ? sandbox.Home() + "/.VcdPixord" : sandbox.Work();
    mkdir(folder.c_str(), 0700);
    std::string fifo = folder + "/VcdPixordIpCameras.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto start = Clock::now();
    std::atomic<bool> started{false};
    std::thread releaser([&] {
      // Frees a blocked open after 3 s so a failing test still ends.
      while (!started && SecondsSince(start) < 3.0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    });
    EXPECT_EQ(sandbox.Start(), K_OK);
    started = true;
    EXPECT_LT(SecondsSince(start), 1.0) << (inHome ? "home" : "working directory");
    EXPECT_TRUE(sandbox.Ids().empty());
    releaser.join();
  }
}

// GStreamer's RTSP server behind a relay that prints every request line it passes on.
struct LoggedServer {
  RtpTest::PeerProcess Process;
  int Port = 0;
  explicit LoggedServer(const std::string& method)
      : Process({"/usr/bin/python3", RTSP_TEST_SERVER, "--auth", method, "--user", "viewer", "--password",
                 "se:cr@t", "--log-requests"}) {
    std::string line = Process.Started() ? Process.NextLine() : "";
    if (line.rfind("PORT ", 0) == 0) Port = atoi(line.c_str() + 5);
  }
  // The lines printed so far: "REQUEST <request line>" and "AUTH <scheme>".
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (std::string l = Process.ReadLine(300); !l.empty(); l = Process.ReadLine(100)) lines.push_back(l);
    return lines;
  }
};

class PixordLogin : public ::testing::TestWithParam<std::string> {};

TEST_P(PixordLogin, UrlLoginAnswersTheChallengeAndNeverStandsInARequestLine) {
  LoggedServer server(GetParam());
  if (server.Port == 0) GTEST_SKIP() << "GStreamer's RTSP server did not start (see deps/drivers.list)";
  const std::string scheme = GetParam() == "digest" ? "Digest" : "Basic";
  DriverSandbox sandbox = NewSandbox();
  std::string host = "127.0.0.1:" + std::to_string(server.Port);
  sandbox.WriteList("rtsp://viewer:se%3Acr%40t@" + host + "/jpeg\nrtsp://viewer:wrong@" + host + "/jpeg\n", 0600);
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject camera = sandbox.Camera(0);
  ASSERT_EQ(CameraStartCapturing(camera), K_OK) << IpCameraTest::LastMessage();
  KResult r = K_OK;
  EXPECT_EQ(FirstFrame(camera, &r).Width, 640u);
  EXPECT_EQ(r, K_OK);
  EXPECT_EQ(CameraStopCapturing(camera), K_OK);

  HKObject wrong = sandbox.Camera(1);
  EXPECT_LT(CameraStartCapturing(wrong), 0);

  std::vector<std::string> log = server.Log();
  int requests = 0, answered = 0;
  std::vector<std::string> methods;
  for (const std::string& line : log) {
    if (line.rfind("REQUEST ", 0) == 0) {
      requests++;
      methods.push_back(line.substr(8, line.find(' ', 8) - 8));
      EXPECT_EQ(line.find("viewer"), std::string::npos) << line;
      EXPECT_EQ(line.find("cr"), std::string::npos) << line;
      EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
      EXPECT_EQ(line.find('@'), std::string::npos) << line;
      EXPECT_NE(line.find(" rtsp://" + host + "/jpeg"), std::string::npos) << line;
    } else if (line == "AUTH " + scheme) {
      answered++;
    } else {
      ADD_FAILURE() << "unexpected " << line;
    }
  }
  for (const char* method : {"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"})
    EXPECT_NE(std::find(methods.begin(), methods.end(), method), methods.end()) << method;
  // The first camera's requests after the first challenge carry the login, and the
  // second camera's wrong one is sent once and not again.
  EXPECT_GE(answered, 4);
  EXPECT_LT(answered, requests);
}

INSTANTIATE_TEST_SUITE_P(GStreamer, PixordLogin, ::testing::Values("basic", "digest"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace

namespace {

// The list's longest URLs and a long control reach the camera whole; a SETUP reply
// that answers with RTP over the RTSP connection fails the start at once, saying so,
// instead of a start that then waits for packets that never come.
TEST(PixordSession, LongUrlsReachTheCameraAndAnotherTransportFailsTheStart) {
  const std::string control = "rtsp://127.0.0.1/" + std::string(300 - 17, 'c');
  const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:" + control + "\r\n";
  struct Case {
    std::string transport;
    KResult result;
    std::string message;
  };
  const Case cases[] = {
      {"Transport: RTP/AVP;unicast;server_port=7000-7001\r\n", K_OK, ""},
      {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", -1,
       "The camera answered SETUP with the transport \"RTP/AVP/TCP;unicast;interleaved=0-1\", not the RTP over UDP "
       "unicast to port "},
  };
  for (const Case& c : cases) {
    ScriptedRtspServer server(
        {{{Ok(1)}}, {{Ok(2, "", sdp)}}, {{Ok(3, c.transport + "Session: 5\r\n")}}, {{Ok(4)}}, {{Ok(5)}}});
    std::string url = server.Url("/" + std::string(1023 - server.Url("").size() - 1, 'u'));
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(url + "\n");
    ASSERT_EQ(sandbox.Start(), K_OK);
    HKObject camera = sandbox.Camera(0);
    auto start = Clock::now();
    EXPECT_EQ(CameraStartCapturing(camera), c.result) << c.transport;
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_EQ(IpCameraTest::LastMessage().substr(0, c.message.size()), c.message);
    if (c.result == K_OK) {
      EXPECT_EQ(CameraStopCapturing(camera), K_OK);
    }
    sandbox.Stop();
    const std::vector<std::string>& requests = server.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "OPTIONS " + url + " RTSP/1.0");
    EXPECT_EQ(requests[2].substr(0, requests[2].find("\r\n")), "SETUP " + control + " RTSP/1.0");
    if (c.result == K_OK) {
      ASSERT_EQ(requests.size(), 5u);
      EXPECT_EQ(requests[3].substr(0, requests[3].find("\r\n")), "PLAY " + url + " RTSP/1.0");
      EXPECT_EQ(requests[4].substr(0, requests[4].find("\r\n")), "TEARDOWN " + url + " RTSP/1.0");
    }
  }
}

}  // namespace
