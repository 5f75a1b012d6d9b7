#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "RtpTestPackets.h"
#include "RtspNet.h"
#include "RtspSession.h"
#include "ScriptedRtspServer.h"
#include "SdpTrack.h"

using RtpTest::ScriptedRtspServer;
using RtpTest::Step;

namespace {

const std::string kUa = "User-Agent: Kestrelon Vcd IP Camera driver (proprietary RTSP/RTP implementation 1.0)\r\n";

std::string Ok(int cseq, const std::string& headers = "", const std::string& body = "") {
  std::string r = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers;
  if (!body.empty()) r += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

const std::string kH264Sdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Session\r\nt=0 0\r\n"
    "m=audio 0 RTP/AVP 0\r\na=control:audio\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;profile-level-id=42C01E;sprop-parameter-sets=Z0LA,aMuM\r\n"
    "a=control:stream=0\r\n";

std::vector<Step> OpeningScript(const std::string& sdp, const std::string& setupHeaders) {
  return {{{Ok(1, "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n")}},
          {{Ok(2, "Content-Base: rtsp://127.0.0.1/cam/\r\n", sdp)}},
          {{Ok(3, setupHeaders)}}};
}

TEST(RtspSession, FullSessionSendsExactRequests) {
  std::vector<Step> script = OpeningScript(
      kH264Sdp, "Transport: RTP/AVP;unicast;client_port=5324-5325;server_port=6970-6971\r\nSession: 4Fe2;timeout=60\r\n");
  script.push_back({{Ok(4)}});
  script.push_back({{Ok(5)}});
  script.push_back({{Ok(6)}});
  ScriptedRtspServer server(script);
  RtspSession* s = nullptr;
  ASSERT_EQ(RtspSessionOpen(server.Url().c_str(), 0, &s), 0) << RtpTest::LastMessage();
  int32_t clientPort = 0, pt = 0, serverRtp = 0;
  RtspSessionGetClientPort(s, &clientPort);
  RtspSessionGetPayloadType(s, &pt);
  RtspSessionGetServerRtpPort(s, &serverRtp);
  EXPECT_EQ(pt, 96);
  EXPECT_EQ(serverRtp, 6970);
  EXPECT_EQ(clientPort % 2, 0);
  EXPECT_STREQ(s->SessionId, "4Fe2");
  EXPECT_EQ(s->ServerPort, server.Port());
  char map[128];
  EXPECT_EQ(RtspSessionGetRtpMap(s, nullptr), 10);
  EXPECT_EQ(RtspSessionGetRtpMap(s, map), 0);
  EXPECT_STREQ(map, "H264/90000");
  EXPECT_EQ(RtspSessionGetFmtp(s, nullptr), (int)strlen("packetization-mode=1;profile-level-id=42C01E;sprop-parameter-sets=Z0LA,aMuM"));
  char* reply = nullptr;
  EXPECT_EQ(RtspPlay(s, &reply), 0);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::string(reply), Ok(4));
  free(reply);
  EXPECT_EQ(RtspOptions(s, nullptr), 0);
  EXPECT_EQ(RtspTeardown(s, nullptr), 0);
  RtspSessionFree(s);

  std::string url = server.Url();
  std::string cp = std::to_string(clientPort);
  std::vector<std::string> expected = {
      "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 1\r\n" + kUa + "\r\n",
      "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 2\r\n" + kUa + "Accept: application/sdp\r\n\r\n",
      // The relative control is resolved against Content-Base.
      "SETUP rtsp://127.0.0.1/cam/stream=0 RTSP/1.0\r\nCSeq: 3\r\n" + kUa + "Transport: RTP/AVP;unicast;client_port=" +
          cp + "-" + std::to_string(clientPort + 1) + "\r\n\r\n",
      // After SETUP every request names the session, and CSeq keeps growing.
      "PLAY " + url + " RTSP/1.0\r\nCSeq: 4\r\n" + kUa + "Session: 4Fe2\r\n\r\n",
      "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 5\r\n" + kUa + "Session: 4Fe2\r\n\r\n",
      "TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 6\r\n" + kUa + "Session: 4Fe2\r\n\r\n",
  };
  EXPECT_EQ(server.Requests(), expected);
}

TEST(RtspSession, OnlyTheExactOkStatusLineIsAccepted) {
  struct Case { std::string status; int result; };
  const Case cases[] = {{"RTSP/1.0 200 OK\r\n", 0}, {"RTSP/1.0 200 Ok\r\n", -1}, {"RTSP/1.1 200 OK\r\n", -1},
                        {"RTSP/1.0 454 Session Not Found\r\n", -1}, {"HTTP/1.0 200 OK\r\n", -1}};
  for (const Case& c : cases) {
    ScriptedRtspServer server({{{c.status + "CSeq: 1\r\n\r\n"}}, {{}, Step::Close}});
    RtspSession* s = nullptr;
    EXPECT_EQ(RtspSessionOpenWithTimeout(server.Url().c_str(), 0, 1000, &s), -1) << c.status;  // DESCRIBE finds the door shut
    EXPECT_EQ(RtpTest::LastMessage(), "Could not perform RTSP query") << c.status;
    if (c.result == 0) EXPECT_EQ(server.Requests().size(), 2u) << "DESCRIBE followed an accepted OPTIONS";
    else EXPECT_EQ(server.Requests().size(), 1u) << c.status;
  }
}

TEST(RtspSession, ReplyInSegmentsIsReadToItsContentLength) {
  std::string describe = Ok(2, "Content-Base: rtsp://127.0.0.1/cam/\r\n", kH264Sdp);
  size_t headerEnd = describe.find("\r\n\r\n") + 4;
  std::vector<Step> script = OpeningScript(kH264Sdp, "Session: 77\r\n");
  // Headers split inside the blank line, the body in three pieces.
  script[1].Segments = {describe.substr(0, headerEnd - 2), describe.substr(headerEnd - 2, 2),
                        describe.substr(headerEnd, 40), describe.substr(headerEnd + 40, 30), describe.substr(headerEnd + 70)};
  ScriptedRtspServer server(script);
  RtspSession* s = nullptr;
  ASSERT_EQ(RtspSessionOpen(server.Url().c_str(), 0, &s), 0) << RtpTest::LastMessage();
  EXPECT_STREQ(s->ControlUrl, "rtsp://127.0.0.1/cam/stream=0");
  RtspSessionFree(s);
}

// The keep-alive pace follows the timeout a server announces after the session id.
TEST(RtspSession, SessionTimeoutIsTakenFromTheSessionHeader) {
  struct Case { const char* header; const char* id; int32_t timeout; };
  const Case cases[] = {
      {"Session: 77;timeout=4\r\n", "77", 4},
      {"Session: 77; timeout=4\r\n", "77", 4},
      {"Session: 77\r\n", "77", 0},
      {"Session: 77;timeout=x\r\n", "77", 0},
  };
  for (const Case& c : cases) {
    ScriptedRtspServer server(OpeningScript(kH264Sdp, c.header));
    RtspSession* s = nullptr;
    ASSERT_EQ(RtspSessionOpen(server.Url().c_str(), 0, &s), 0) << c.header << RtpTest::LastMessage();
    EXPECT_STREQ(s->SessionId, c.id) << c.header;
    EXPECT_EQ(s->SessionTimeoutS, c.timeout) << c.header;
    RtspSessionFree(s);
  }
}

TEST(RtspSession, ControlUrlResolution) {
  struct Case { std::string contentBase, control, setupUrl; };
  const Case cases[] = {
      {"Content-Base: rtsp://10.0.0.9/base/\r\n", "rtsp://10.0.0.9/other/trackID=1", "rtsp://10.0.0.9/other/trackID=1"},
      {"Content-Base: rtsp://10.0.0.9/base/\r\n", "track1", "rtsp://10.0.0.9/base/track1"},
      {"Content-Base: rtsp://10.0.0.9/base\r\n", "*", "rtsp://10.0.0.9/base"},
      {"", "track1", "<url>/track1"},
      {"Content-Base: not a url\r\n", "track1", "<url>/track1"},
  };
  for (const Case& c : cases) {
    std::string sdp = "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:" + c.control + "\r\n";
    std::vector<Step> script = OpeningScript(sdp, "Session: 1\r\n");
    script[1].Segments = {Ok(2, c.contentBase, sdp)};
    ScriptedRtspServer server(script);
    RtspSession* s = nullptr;
    ASSERT_EQ(RtspSessionOpen(server.Url().c_str(), 0, &s), 0) << c.control << ": " << RtpTest::LastMessage();
    RtspSessionFree(s);
    std::string expected = c.setupUrl;
    if (expected.rfind("<url>", 0) == 0) expected = server.Url() + expected.substr(5);
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[2].substr(0, server.Requests()[2].find(" RTSP/1.0")), "SETUP " + expected) << c.control;
  }
}

// URLs of any length up to RTSP_MAX_URL_CHARS go out whole: the camera's, a long
// relative or absolute control, a long Content-Base. A longer one is refused with its
// cause, never cut to name another stream.
TEST(RtspSession, LongUrlsGoOutWholeOrAreRefused) {
  const size_t max = RTSP_MAX_URL_CHARS;
  const std::string far = "rtsp://10.0.0.9/";
  struct Case {
    size_t urlChars;          // the camera's URL, 0: a short one
    std::string contentBase;  // the header's value, "" for none
    std::string control;
    std::string setupUrl;     // "" when the open must fail
    std::string message;
  };
  const Case cases[] = {
      {max, far + "base/", std::string(300, 'c'), far + "base/" + std::string(300, 'c'), ""},
      {0, "", far + std::string(max - far.size(), 'a'), far + std::string(max - far.size(), 'a'), ""},
      {0, far + std::string(max - far.size() - 4, 'b'), "t=1", far + std::string(max - far.size() - 4, 'b') + "/t=1",
       ""},
      {0, "", far + std::string(max + 1 - far.size(), 'a'), "",
       "The video track's control URL is longer than 1023 characters"},
      {0, far + std::string(max + 1 - far.size(), 'b'), "t", "",
       "The camera's Content-Base is longer than 1023 characters"},
      {0, far + std::string(max - far.size() - 3, 'b'), "t=1", "",
       "The video track's control URL joined to its base is longer than 1023 characters"},
  };
  for (const Case& c : cases) {
    std::string sdp = "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:" + c.control + "\r\n";
    std::vector<Step> script = OpeningScript(sdp, "Session: 1\r\n");
    script[1].Segments = {Ok(2, c.contentBase.empty() ? "" : "Content-Base: " + c.contentBase + "\r\n", sdp)};
    ScriptedRtspServer server(script);
    std::string url = server.Url();
    if (c.urlChars) url = server.Url("/" + std::string(c.urlChars - server.Url("").size() - 1, 'u'));
    RtspSession* s = nullptr;
    KResult r = RtspSessionOpen(url.c_str(), 0, &s);
    RtspSessionFree(s);
    if (c.setupUrl.empty()) {
      EXPECT_EQ(r, -1) << c.control.size();
      EXPECT_EQ(RtpTest::LastMessage(), c.message);
      EXPECT_EQ(server.Requests().size(), 2u) << "no SETUP went out";
      continue;
    }
    ASSERT_EQ(r, 0) << RtpTest::LastMessage();
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[0].substr(0, server.Requests()[0].find(" RTSP/1.0")), "OPTIONS " + url);
    EXPECT_EQ(server.Requests()[2].substr(0, server.Requests()[2].find(" RTSP/1.0")), "SETUP " + c.setupUrl);
  }
  // A URL too long for the session is refused before anything is sent.
  ScriptedRtspServer server({});
  std::string url = server.Url("/" + std::string(max - server.Url("").size(), 'u'));
  RtspSession* s = nullptr;
  EXPECT_EQ(RtspSessionOpen(url.c_str(), 0, &s), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "The camera's URL is longer than 1023 characters");
}

// A SETUP reply is refused, with its cause, when it names no usable session or
// answers the request for RTP over UDP unicast with another transport: the session
// would then wait for packets that never come.
TEST(RtspSession, SetupFaults) {
  const std::string otherTransport = "The camera answered SETUP with the transport \"";
  struct Case { std::string setupHeaders, message; };
  const Case cases[] = {
      {"", "No Session in the SETUP reply"},
      {"Transport: RTP/AVP;unicast;client_port=5000-5001\r\n", "No Session in the SETUP reply"},
      {"Session: \r\n", "The SETUP reply's Session holds no usable session id"},
      {"Session: a b\r\n", "The SETUP reply's Session holds no usable session id"},
      {"Session: " + std::string(128, '7') + "\r\n", "The SETUP reply's session id is longer than 127 characters"},
      {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 1\r\n",
       otherTransport + "RTP/AVP/TCP;unicast;interleaved=0-1\""},
      {"Transport: RTP/AVP;unicast;interleaved=0-1\r\nSession: 1\r\n",
       otherTransport + "RTP/AVP;unicast;interleaved=0-1\""},
      {"Transport: RTP/AVP;multicast;destination=232.1.1.1;port=5000-5001\r\nSession: 1\r\n",
       otherTransport + "RTP/AVP;multicast;destination=232.1.1.1;port=5000-5001\""},
      {"Transport: RTP/SAVP;unicast;client_port=5000-5001\r\nSession: 1\r\n",
       otherTransport + "RTP/SAVP;unicast;client_port=5000-5001\""},
  };
  for (const Case& c : cases) {
    ScriptedRtspServer server(OpeningScript(kH264Sdp, c.setupHeaders));
    RtspSession* s = nullptr;
    EXPECT_EQ(RtspSessionOpen(server.Url().c_str(), 0, &s), -1) << c.setupHeaders;
    EXPECT_EQ(s, nullptr);
    std::string message = RtpTest::LastMessage();
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.setupHeaders;
    if (c.message.rfind(otherTransport, 0) == 0) {
      EXPECT_NE(message.find(", not the RTP over UDP unicast to port "), std::string::npos) << message;
      EXPECT_NE(message.find(" that was asked for"), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
}

// The transports that are what was asked for, however the camera writes them.
TEST(RtspSession, SetupTransportsAsAsked) {
  struct Case { std::string transport; int32_t serverRtpPort; };
  const Case cases[] = {
      {"Transport: RTP/AVP;unicast;client_port=5000-5001;server_port=7000-7001\r\n", 7000},
      {"Transport: RTP/AVP/UDP;unicast;server_port=7002-7003;ssrc=1234ABCD\r\n", 7002},
      {"transport: rtp/avp;UNICAST;Server_Port=7004-7005;mode=\"PLAY\"\r\n", 7004},
      {"Transport: RTP/AVP\r\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    ScriptedRtspServer server(OpeningScript(kH264Sdp, c.transport + "Session: 1\r\n"));
    RtspSession* s = nullptr;
    ASSERT_EQ(RtspSessionOpen(server.Url().c_str(), 0, &s), 0) << c.transport << RtpTest::LastMessage();
    int32_t port = -1;
    RtspSessionGetServerRtpPort(s, &port);
    EXPECT_EQ(port, c.serverRtpPort) << c.transport;
    RtspSessionFree(s);
  }
}

TEST(RtspSession, SilentOrClosedServersFailInTime) {
  signal(SIGPIPE, SIG_DFL);  // a send into a closed connection must not raise it
  for (auto action : {Step::Silent, Step::Close}) {
    ScriptedRtspServer server({{{}, action}, {{}, action}});
    auto start = std::chrono::steady_clock::now();
    RtspSession* s = nullptr;
    EXPECT_EQ(RtspSessionOpenWithTimeout(server.Url().c_str(), 0, 300, &s), -1);
    EXPECT_EQ(RtpTest::LastMessage(), "Could not perform RTSP query");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  // Sending on a connection the peer has reset fails instead of killing the process.
  ScriptedRtspServer server({{{Ok(1)}}, {{}, Step::Close}});
  RtspSession* s = nullptr;
  EXPECT_EQ(RtspSessionOpenWithTimeout(server.Url().c_str(), 0, 300, &s), -1);
}

// A camera that trickles its reply, each byte well inside any bound per read, cannot
// stretch an exchange past the session's bound, whichever reply of the opening it is.
TEST(RtspSession, TrickledRepliesFailWithinTheBound) {
  for (size_t trickled = 0; trickled < 3; ++trickled) {
    std::vector<Step> script = OpeningScript(kH264Sdp, "Session: 1\r\n");
    script[trickled].TrickleMs = 100;
    ScriptedRtspServer server(script);
    auto start = std::chrono::steady_clock::now();
    RtspSession* s = nullptr;
    EXPECT_EQ(RtspSessionOpenWithTimeout(server.Url().c_str(), 0, 600, &s), -1) << "reply " << trickled;
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(RtpTest::LastMessage(), "Could not perform RTSP query");
    EXPECT_GE(elapsed, std::chrono::milliseconds(550)) << "reply " << trickled;
    EXPECT_LT(elapsed, std::chrono::milliseconds(1200)) << "reply " << trickled;
  }
}

// A reply larger than RTSP_MAX_REPLY_BYTES, by its headers or by the body it declares,
// fails as soon as that shows, not at the deadline.
TEST(RtspSession, RepliesBeyondTheSizeBoundFailAtOnce) {
  std::string endlessHeaders = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n";
  while (endlessHeaders.size() <= RTSP_MAX_REPLY_BYTES + 2048)
    endlessHeaders += "X-Padding: " + std::string(100, 'p') + "\r\n";
  const std::string cases[] = {
      endlessHeaders,
      "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: " + std::to_string(RTSP_MAX_REPLY_BYTES + 1) + "\r\n\r\n",
      "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: -5\r\n\r\n",
  };
  for (const std::string& reply : cases) {
    ScriptedRtspServer server({{{reply}}});
    auto start = std::chrono::steady_clock::now();
    RtspSession* s = nullptr;
    EXPECT_EQ(RtspSessionOpenWithTimeout(server.Url().c_str(), 0, 3000, &s), -1) << reply.substr(0, 60);
    EXPECT_EQ(RtpTest::LastMessage(), "Could not perform RTSP query");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << reply.substr(0, 60);
  }
}

// An exchange cut short leaves the rest of its reply unread, which would be taken for
// the next reply: the connection is shut and later requests fail at once. A TEARDOWN
// given less time than the session's bound keeps to it.
TEST(RtspSession, ExchangeCutShortShutsTheConnection) {
  std::vector<Step> script = OpeningScript(kH264Sdp, "Session: 1\r\n");
  script.push_back({{Ok(4)}, Step::Reply, 100});
  ScriptedRtspServer server(script);
  RtspSession* s = nullptr;
  ASSERT_EQ(RtspSessionOpenWithTimeout(server.Url().c_str(), 0, 500, &s), 0) << RtpTest::LastMessage();
  EXPECT_EQ(s->Connected, 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RtspOptions(s, nullptr), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(s->Connected, 0);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(RtspTeardown(s, nullptr), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Failed to send data");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  RtspSessionFree(s);
  EXPECT_EQ(server.Received(), 4);

  script = OpeningScript(kH264Sdp, "Session: 1\r\n");
  script.push_back({{Ok(4)}, Step::Reply, 100});
  ScriptedRtspServer slow(script);
  ASSERT_EQ(RtspSessionOpenWithTimeout(slow.Url().c_str(), 0, 5000, &s), 0) << RtpTest::LastMessage();
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(RtspTeardownWithin(s, 300, nullptr), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  EXPECT_EQ(s->TimeoutMs, 5000);
  RtspSessionFree(s);
}

TEST(RtspSession, ConnectFaults) {
  // A port nobody listens on: a listener opened and closed again.
  int port;
  { ScriptedRtspServer gone({}); port = gone.Port(); }
  struct Case { std::string url; const char* message; };
  const Case cases[] = {
      {"rtsp://127.0.0.1:" + std::to_string(port) + "/x", "Could not connect to the server"},
      {"rtsp://no-such-host.invalid/x", "Could not connect to the server"},
      {"rtsp://127.0.0.1:99999/x", "Could not connect to the server"},
      {"rtsp://127.0.0.1/x\r\nInjected: 1", "Could not connect to the server"},
      {"rtsp://" + std::string(130, 'a') + "/x", "Could not connect to the server"},
  };
  for (const Case& c : cases) {
    RtspSession* s = nullptr;
    EXPECT_EQ(RtspSessionOpenWithTimeout(c.url.c_str(), 0, 1000, &s), -1) << c.url;
    EXPECT_EQ(RtpTest::LastMessage(), c.message) << c.url;
  }
}

TEST(RtspUrl, AuthorityParsing) {
  struct Case { const char* url; bool ok; const char* host; int port; };
  const Case cases[] = {
      {"rtsp://cam.local/live", true, "cam.local", 0}, {"rtsp://10.0.0.5:8554/a/b", true, "10.0.0.5", 8554},
      {"rtsp://user:pw@10.0.0.5:80/", true, "10.0.0.5", 80}, {"rtsp://[::1]:9000/x", true, "::1", 9000},
      {"rtsp://a@b:c%40d@h/x@y", true, "h", 0},
      {"10.1.2.3/x", true, "10.1.2.3", 0},        {"rtsp://:554/x", false, "", 0},
      {"rtsp://h:0/x", false, "", 0},             {"rtsp://h:12a/x", false, "", 0},
  };
  for (const Case& c : cases) {
    Kestrel::Rtsp::UrlAuthority a;
    ASSERT_EQ(Kestrel::Rtsp::ParseUrlAuthority(c.url, &a), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(a.Host, c.host);
    EXPECT_EQ(a.Port, c.port);
  }
}

TEST(RtspFindHeader, CaseInsensitiveValueToLineEnd) {
  const char text[] = "RTSP/1.0 200 OK\r\ncontent-BASE: rtsp://a/b/\r\nSession:  12;x\nCSeq: 3";
  char buffer[16];
  EXPECT_EQ(RtspFindHeader(text, "Content-Base:", buffer, sizeof buffer), 11);
  EXPECT_STREQ(buffer, "rtsp://a/b/");
  EXPECT_EQ(RtspFindHeader(text, "session:", buffer, sizeof buffer), 5);  // stops at a bare LF
  EXPECT_STREQ(buffer, " 12;x");
  EXPECT_EQ(RtspFindHeader(text, "CSeq:", buffer, 2), 1);
  EXPECT_STREQ(buffer, "3");
  EXPECT_EQ(RtspFindHeader(text, "Transport:", buffer, sizeof buffer), -1);
  // Without a blank on its own line the value starts after the name, never on the next line.
  EXPECT_EQ(RtspFindHeader("Session:77\r\nCSeq: 4\r\n", "Session:", buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "77");
  EXPECT_EQ(RtspFindHeader(nullptr, "x", buffer, 4), -100);
  EXPECT_EQ(RtspFindHeader(text, "x", nullptr, 4), -100);
}

TEST(SdpCopyField, StartAndStopCharacters) {
  char buffer[8];
  EXPECT_EQ(SdpCopyField("rtpmap:96 H264/90000", ' ', '/', buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "H264");
  EXPECT_EQ(SdpCopyField("abcdefghijk", 255, 0, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(SdpCopyField("nothing", ':', 0, buffer, sizeof buffer), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Malformed SDP parameter");
}

TEST(Sdp, VideoTrackChoice) {
  const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\nv=0\r\n";
  struct Case { std::string sdp; int pt; const char* rtpmap; std::string control; const char* message; };
  const Case cases[] = {
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 x\r\na=control:a\r\n"
       "m=video 0 RTP/AVP 97\r\na=control:v\r\na=rtpmap:97 H264/90000\r\na=fmtp:97 y\r\n", 97, "H264/90000", "v", ""},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=fmtp:96 x\r\na=control:a\r\n"
       "m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\na=control:rtsp://h/j/track2\r\n", 26, "JPEG/90000", "rtsp://h/j/track2", ""},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:a\r\n", -1, "", "", "Could not find sutable SDP track"},
      {"m=video 0 RTP/AVP 26\r\na=control:track1\r\n", 26, "JPEG/90000", "track1", ""},
      {"m=video 0 RTP/AVP 26\na=control:t\n", 26, "JPEG/90000", "t", ""},
      {"m=video 0 RTP/AVP 26\r\na=control:bad track\r\n", -1, "", "", "Could not find sutable SDP track"},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:960 H264/90000\r\na=fmtp:96 x\r\na=control:a\r\n", -1, "", "", "Could not find sutable SDP track"},
      {"m=videos 0 RTP/AVP 26\r\na=control:t\r\n", -1, "", "", "Could not find sutable SDP track"},
      // A control too long to hold passes its track over; another track may still serve.
      {"m=video 0 RTP/AVP 26\r\na=control:" + std::string(1024, 'l') + "\r\nm=video 0 RTP/AVP 26\r\na=control:t\r\n",
       26, "JPEG/90000", "t", ""},
      {"m=video 0 RTP/AVP 26\r\na=control:" + std::string(1023, 'l') + "\r\n", 26, "JPEG/90000",
       std::string(1023, 'l'), ""},
      {"m=video 0 RTP/AVP 26\r\na=control:" + std::string(1024, 'l') + "\r\n", -1, "", "",
       "The video track's control URL is longer than 1023 characters"},
  };
  for (const Case& c : cases) {
    std::string text = head + c.sdp;
    Kestrel::Rtsp::SdpVideoTrack t;
    KResult r = Kestrel::Rtsp::SdpSelectVideoTrack(&text[0], &t);
    if (c.pt < 0) {
      EXPECT_EQ(r, -1) << c.sdp;
      EXPECT_EQ(RtpTest::LastMessage(), c.message) << c.sdp;
      continue;
    }
    ASSERT_EQ(r, 0) << c.sdp;
    EXPECT_EQ(t.PayloadType, c.pt);
    EXPECT_STREQ(t.RtpMap, c.rtpmap);
    EXPECT_EQ(std::string(t.Control), c.control);
  }
  for (std::string noBody : {std::string("RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n"), head.substr(0, head.size() - 2) + "v=0"}) {
    Kestrel::Rtsp::SdpVideoTrack t;
    EXPECT_EQ(Kestrel::Rtsp::SdpSelectVideoTrack(&noBody[0], &t), -1);
    EXPECT_EQ(RtpTest::LastMessage(), "Could not parse SDP packet");
  }
}

TEST(Sdp, NextLineSplitsInPlace) {
  char text[] = "v=0\r\nm=video 1\nlast";
  char *line = nullptr, *value = nullptr;
  char* next = SdpNextLine(text, &line, &value);
  EXPECT_STREQ(line, "v");
  EXPECT_STREQ(value, "0");
  next = SdpNextLine(next, &line, &value);
  EXPECT_STREQ(value, "video 1");
  EXPECT_STREQ(next, "last");
  EXPECT_EQ(SdpNextLine(next, nullptr, nullptr), nullptr);
}

}  // namespace
