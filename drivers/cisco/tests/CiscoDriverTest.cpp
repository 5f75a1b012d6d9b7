// VcdCisco through the device manager against the camera emulator: the HTTP login and
// logout, the RTSP variant on port 554, and the refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CameraEmulator.h"
#include "IpCameraSandbox.h"
#include "ManagerCycles.h"
#include "KParameter.h"
#include "PeerProcess.h"
#include "RtspSession.h"
#include "TestData.h"

namespace {

using IpCameraTest::CameraEmulator;
using IpCameraTest::DriverSandbox;
using IpCameraTest::FirstFrame;
using IpCameraTest::GrabFrame;
using IpCameraTest::StandardErrorOf;

const std::string kUa = "User-Agent: Kestrelon Vcd IP Camera driver (proprietary RTSP/RTP implementation 1.0)\r\n";

DriverSandbox NewSandbox() { return DriverSandbox(CISCO_DRIVER, "VcdCiscoIpCameras.ini"); }

std::string HttpUrl(const CameraEmulator& camera, const char* scheme = "http") {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(camera.HttpPort());
}

// The "raw" request paths the emulator logged over HTTP, in order.
std::vector<std::string> HttpPaths(CameraEmulator* camera) {
  std::vector<std::string> paths;
  for (const std::string& line : camera->Find({"\"kind\": \"http\""})) {
    size_t at = line.find("\"raw\": \"");
    paths.push_back(line.substr(at + 8, line.find('"', at + 8) - at - 8));
  }
  return paths;
}

// The RTSP request texts the emulator logged, in order (JSON escapes of CR LF undone).
std::vector<std::string> RtspTexts(CameraEmulator* camera) {
  std::vector<std::string> texts;
  for (const std::string& line : camera->Find({"\"kind\": \"rtsp\""})) {
    size_t at = line.find("\"text\": \"");
    std::string text = line.substr(at + 9, line.find("\", \"time\"") - at - 9);
    std::string plain;
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        char c = text[++i];
        plain += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
      } else {
        plain += text[i];
      }
    }
    texts.push_back(plain);
  }
  return texts;
}

bool Root() { return geteuid() == 0; }
#define REQUIRE_PORT_554()                                                          \
  if (!Root()) GTEST_SKIP() << "the camera emulator needs root for RTSP port 554"

TEST(CiscoDriver, ListGivesCamerasWithoutLogins) {
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList(
      "http://127.0.0.1:8080/ admin secret 1 front\n"
      "rtsp://127.0.0.1/no-web\n"
      "https://operator:hidden@10.0.0.7 admin secret\n",
      0600);
  ASSERT_EQ(sandbox.Start(), K_OK);
  std::vector<std::string> want = {"[0] Cisco http://127.0.0.1:8080", "[1] Cisco https://10.0.0.7"};
  EXPECT_EQ(sandbox.Ids(), want);
}

// A list that holds passwords must be private to its owner, as ssh asks of a private
// key; one without passwords may stay readable.
TEST(CiscoDriver, ListWithPasswordsThatOthersCanReadIsRefused) {
  struct Case {
    std::string text;
    mode_t mode;
    bool refused;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080 admin secret 1 Front\n", 0644, true},
      {"http://127.0.0.1:8080 admin secret 1 Front\n", 0640, true},
      {"http://127.0.0.1:8080\nhttp://operator:hidden@127.0.0.1:8081\n", 0604, true},
      {"http://127.0.0.1:8080 admin secret 1 Front\n", 0600, false},
      {"http://127.0.0.1:8080 admin\nhttp://operator@127.0.0.1:8081\n", 0644, false},
  };
  for (const Case& c : cases) {
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(c.text, c.mode);
    std::string errors = StandardErrorOf([&] { ASSERT_EQ(sandbox.Start(), K_OK); });
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", (unsigned)c.mode);
    EXPECT_EQ(sandbox.Ids().empty(), c.refused) << c.text << mode;
    if (c.refused) {
      EXPECT_NE(errors.find(std::string("Permissions ") + mode + " for 'VcdCiscoIpCameras.ini' are too open"),
                std::string::npos)
          << errors;
      EXPECT_EQ(errors.find("secret"), std::string::npos);
      EXPECT_EQ(errors.find("hidden"), std::string::npos);
    } else {
      EXPECT_EQ(errors.find("Permissions"), std::string::npos) << errors;
    }
  }
}

// The whole exchange, with a password and channel values that need encoding in a query.
TEST(CiscoDriver, LoginStreamAndLogoutRequests) {
  REQUIRE_PORT_554();
  CameraEmulator camera({"--rtsp-port", "554", "--user", "ad min", "--password", "p&ss+w%rd"});
  if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3, port 554)";
  DriverSandbox sandbox = NewSandbox();
  // A list field cannot hold a blank, so the login comes from the camera's parameters.
  sandbox.WriteList(HttpUrl(camera) + "\n");
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject hCamera = sandbox.Camera(0);
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_IP_USER_NAME, L"ad min"), K_OK);
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_IP_PASSWORD, L"p&ss+w%rd"), K_OK);
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_IP_CHANNEL_ID, L"7"), K_OK);
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_IP_CHANNEL_NAME, L"Front"), K_OK);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK) << IpCameraTest::LastMessage();
  KResult r = 0;
  EXPECT_EQ(FirstFrame(hCamera, &r).Width, 640u);
  EXPECT_EQ(r, K_OK);
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);

  std::vector<std::string> http = HttpPaths(&camera);
  std::vector<std::string> wantHttp = {
      "/System.xml?version=1.0&action=login&userName=ad%20min&password=p%26ss%2Bw%25rd",
      "/StreamingSetting.xml?version=1.0&action=getStreamingSetting&sessionID=S3ss10n",
      "/SRTPKeySetting.xml?version=1.0&action=get&sessionID=S3ss10n",
      "/System.xml?version=1.0&action=logout&sessionID=S3ss10n",
  };
  EXPECT_EQ(http, wantHttp);
  EXPECT_EQ(camera.Find({"CameraMan-agent/1.0"}).size(), 4u);

  const std::string stream =
      "rtsp://127.0.0.1/StreamingSetting?version=1.0&action=getRTSPStream&sessionID=S3ss10n&ChannelID=7&ChannelName=Front";
  std::vector<std::string> rtsp = RtspTexts(&camera);
  ASSERT_GE(rtsp.size(), 5u);
  EXPECT_EQ(rtsp[0], "OPTIONS " + stream + "/ RTSP/1.0\r\nCSeq: 1\r\n" + kUa + "\r\n");
  EXPECT_EQ(rtsp[1], "DESCRIBE " + stream + " RTSP/1.0\r\nCSeq: 2\r\n" + kUa + "Accept: application/sdp\r\n\r\n");
  EXPECT_EQ(rtsp[2].substr(0, rtsp[2].find("\r\n")), "SETUP " + stream + "/track1 RTSP/1.0");
  EXPECT_NE(rtsp[2].find("Transport: RTP/AVP;unicast;client_port="), std::string::npos);
  EXPECT_EQ(rtsp[3], "PLAY " + stream + "/ RTSP/1.0\r\nCSeq: 4\r\nSession: 7788\r\nRange: npt=0.000-\r\n" + kUa + "\r\n");
  EXPECT_EQ(rtsp.back().substr(0, rtsp.back().find("\r\nUser-Agent")),
            "TEARDOWN " + stream + "/ RTSP/1.0\r\nCSeq: " + std::to_string(rtsp.size()) +
                "\r\nSession: 7788\r\nRange: npt=0.000-");
  // The password reached the camera's login only.
  for (const std::string& line : camera.Log())
    if (line.find("action=login") == std::string::npos) {
      EXPECT_EQ(line.find("p%26ss"), std::string::npos) << line;
    }
  for (const std::string& id : sandbox.Ids()) EXPECT_EQ(id.find("p&ss"), std::string::npos);
}

// The IP_ parameters replace the list line's login only when all four are set.
TEST(CiscoDriver, ParametersWinOnlyWhenAllFourAreSet) {
  REQUIRE_PORT_554();
  CameraEmulator camera({"--rtsp-port", "554", "--user", "param", "--password", "pw"});
  if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3, port 554)";
  DriverSandbox sandbox = NewSandbox();
  // The URL's own login and port stay out of the RTSP host, which keeps port 554.
  sandbox.WriteList("http://web:login@127.0.0.1:" + std::to_string(camera.HttpPort()) + " listed listedpw 1 Line\n",
                    0600);
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject hCamera = sandbox.Camera(0);
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_IP_USER_NAME, L"param"), K_OK);
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_IP_PASSWORD, L"pw"), K_OK);
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_IP_CHANNEL_ID, L"2"), K_OK);
  // Three set: the list line's values go out, and this emulator refuses them.
  EXPECT_LT(CameraStartCapturing(hCamera), 0);
  ASSERT_EQ(KObjectSetParameter(hCamera, CAMERA_PARAM_IP_CHANNEL_NAME, L""), K_OK);
  EXPECT_EQ(CameraStartCapturing(hCamera), K_OK) << IpCameraTest::LastMessage();
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
  std::vector<std::string> logins = camera.Find({"action=login"});
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_NE(logins[0].find("userName=listed&password=listedpw"), std::string::npos);
  EXPECT_NE(logins[1].find("userName=param&password=pw"), std::string::npos);
  EXPECT_EQ(camera.Find({"\"DESCRIBE rtsp://127.0.0.1/StreamingSetting?version=1.0&action=getRTSPStream&sessionID=S3ss10n&ChannelID=2&ChannelName= RTSP"}).size(), 1u);
}

// The driver is loaded, used and unloaded again at every refresh of the camera list:
// each load starts its own core and HTTP library, each unload ends them.
TEST(CiscoDriver, CapturesAfterReloading) {
  REQUIRE_PORT_554();
  CameraEmulator camera({"--rtsp-port", "554"});
  if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3, port 554)";
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList(HttpUrl(camera) + " admin secret 1 Front\n", 0600);
  for (int round = 0; round < 3; round++) {
    ASSERT_EQ(sandbox.Start(), K_OK);
    HKObject hCamera = sandbox.Camera(0);
    ASSERT_EQ(CameraStartCapturing(hCamera), K_OK) << "round " << round << ": " << IpCameraTest::LastMessage();
    KResult r = 0;
    EXPECT_EQ(FirstFrame(hCamera, &r).Width, 640u) << "round " << round;
    // The last round leaves the camera capturing: releasing the manager stops it.
    if (round < 2) {
      EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
    }
    sandbox.Stop();
  }
  EXPECT_EQ(camera.Find({"action=login"}).size(), 3u);
  EXPECT_EQ(camera.Find({"action=logout"}).size(), 3u);
  EXPECT_EQ(camera.Find({"\"TEARDOWN\""}).size(), 3u);
}

// What FramesInTwoSeconds gives when no emulator ran: another program held port 554
// (another test run beside this one), or python3 is missing.
const int kNoEmulator = -2;
// What it gives when the emulator ran but the capture did not start.
const int kNoCapture = -1;

// The pictures a capture from an emulator started with these options gets in two
// seconds, or one of the two values above; each call waits for the next one.
int FramesInTwoSeconds(const std::vector<std::string>& options) {
  CameraEmulator camera(options);
  if (!camera.Running()) return kNoEmulator;
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList(HttpUrl(camera) + " admin secret 1 Front\n", 0600);
  if (sandbox.Start() != K_OK) return kNoCapture;
  HKObject hCamera = sandbox.Camera(0);
  if (CameraStartCapturing(hCamera) != K_OK) return kNoCapture;
  KResult r = 0;
  int frames = FirstFrame(hCamera, &r).Width == 640u ? 1 : 0;
  int failures = 1 - frames;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2); std::chrono::steady_clock::now() < end;) {
    if (GrabFrame(hCamera, &r).Width == 640u) frames++;
    else failures++;
  }
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
  EXPECT_EQ(failures, 0) << "last result " << r;
  return frames;
}

// An emulator started with these options and the other sender's, where that sender
// sends first and goes on sending: the capture's pictures come from the camera, as
// nearly as many as the same emulator gives without the other sender on the same
// machine just before (the camera sends 30 a second, a busy machine lets a capture
// have fewer, and the two runs are not at the same instant: two thirds, as 40 of 60).
// Port 554 may be taken by another program between the two emulators: either one
// not starting skips the case, and either capture not starting fails it.
void ExpectTheCamerasFrames(const std::vector<std::string>& options, const std::string& other, const char* who) {
  const char* noEmulator = "the camera emulator did not start (python3, port 554)";
  const int alone = FramesInTwoSeconds(options);
  if (alone == kNoEmulator) GTEST_SKIP() << noEmulator;
  ASSERT_GE(alone, 0) << "the capture without " << who << " did not start";
  std::vector<std::string> attacked = options;
  attacked.push_back(other);
  const int frames = FramesInTwoSeconds(attacked);
  if (frames == kNoEmulator) GTEST_SKIP() << noEmulator << " for the run beside " << who;
  ASSERT_GE(frames, 0) << "the capture beside " << who << " did not start";
  printf("frames in 2 s with %s first: %d, without: %d\n", who, frames, alone);
  if (alone == 0) GTEST_SKIP() << "the machine could not carry the stream: the capture without " << who << " got nothing";
  EXPECT_GE(frames, (int)ceil(2.0 / 3 * alone)) << "of " << alone << " without " << who;
}

// Without a server_port in the SETUP reply any port of the camera's host may be the
// camera's. A stranger there that sends first does not take the stream.
TEST(CiscoDriver, AStrangerSendingFirstDoesNotTakeTheStream) {
  REQUIRE_PORT_554();
  ExpectTheCamerasFrames({"--rtsp-port", "554", "--no-server-port"}, "--stranger-first", "a stranger");
}

// With a server_port, a forger sending from that very port, just before each of the
// camera's packets, does not take the stream either.
TEST(CiscoDriver, AForgerSendingFirstFromTheCamerasPortDoesNotTakeTheStream) {
  REQUIRE_PORT_554();
  ExpectTheCamerasFrames({"--rtsp-port", "554"}, "--forger-first", "a forger");
}

// A camera whose RTSP side trickles its replies once the stream runs holds the stop no
// longer than the session's bound, and the logout still follows. The keep-alive goes
// out a second after the start (half the 2 s session timeout) and holds the capture
// thread while its reply trickles: whether a picture came before it depends on how
// soon the emulator's sender starts, which a busy machine delays, so none is asked
// for. What is judged is a stop asked for while the keep-alive waits.
TEST(CiscoDriver, TricklingKeepAliveHoldsTheStopNoLongerThanTheBound) {
  REQUIRE_PORT_554();
  CameraEmulator camera({"--rtsp-port", "554", "--timeout", "2", "--trickle-after-play"});
  if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3, port 554)";
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList(HttpUrl(camera) + " admin secret 1 Front\n", 0600);
  ASSERT_EQ(sandbox.Start(), K_OK);
  HKObject hCamera = sandbox.Camera(0);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK) << IpCameraTest::LastMessage();
  // The opening OPTIONS and then the keep-alive, whose reply trickles.
  std::vector<std::string> options = camera.WaitFor({"\"OPTIONS\""}, 2);
  ASSERT_EQ(options.size(), 2u);
  auto stop = std::chrono::steady_clock::now();
  // The emulator stamps its log on the same monotonic clock.
  const double sinceKeepAlive = std::chrono::duration<double>(stop.time_since_epoch()).count() -
                                IpCameraTest::LogTime(options[1]);
  if (sinceKeepAlive >= RTSP_DEFAULT_TIMEOUT_MS / 1000.0)
    GTEST_SKIP() << "the machine held the test back " << sinceKeepAlive
                 << " s after the keep-alive, past its bound: the stream had ended by itself";
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);
  auto took = std::chrono::steady_clock::now() - stop;
  printf("the stop asked %.2f s after the keep-alive took %.2f s\n", sinceKeepAlive,
         std::chrono::duration<double>(took).count());
  EXPECT_LT(took, std::chrono::milliseconds(RTSP_DEFAULT_TIMEOUT_MS + 500));
  EXPECT_EQ(camera.Find({"action=logout"}).size(), 1u);
}

// Starts that must fail, and what the camera saw of them.
TEST(CiscoDriver, RefusedStartsLogOutAgain) {
  REQUIRE_PORT_554();
  struct Case {
    std::vector<std::string> options;
    bool loggedIn;     // a login succeeded, so a logout must follow
    bool rtspReached;  // the RTSP side was asked at all
    std::string message;  // how the failure's text begins
  };
  const std::string badValue = "The session or channel holds characters a request cannot carry";
  const Case cases[] = {
      {{"--no-content-base"}, true, true, "No Content-Base in the DESCRIBE reply"},
      {{"--session-id", "a b"}, true, false, badValue},
      {{"--session-id", "a\x01z"}, true, false, badValue},
      {{"--user", "someone-else"}, false, false, "Login failed: the camera refused the user name and password"},
      {{"--transport", "RTP/AVP/TCP;unicast;interleaved=0-1"}, true, true,
       "The camera answered SETUP with the transport \"RTP/AVP/TCP;unicast;interleaved=0-1\", not the RTP over UDP "
       "unicast to port "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"--rtsp-port", "554"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    CameraEmulator camera(options);
    if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3, port 554)";
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(HttpUrl(camera) + " admin secret 1 Front\n", 0600);
    ASSERT_EQ(sandbox.Start(), K_OK);
    HKObject hCamera = sandbox.Camera(0);
    EXPECT_LT(CameraStartCapturing(hCamera), 0) << c.options.back();
    EXPECT_EQ(IpCameraTest::LastMessage().substr(0, c.message.size()), c.message) << c.options.back();
    KBool capturing = 1;
    CameraIsCapturing(hCamera, &capturing);
    EXPECT_FALSE(capturing);
    EXPECT_EQ(camera.Find({"action=logout"}).size(), c.loggedIn ? 1u : 0u) << c.options.back();
    EXPECT_EQ(!camera.Find({"\"kind\": \"rtsp\""}).empty(), c.rtspReached) << c.options.back();
  }
}

// A login that fails says why: the camera refused the values (or an empty password),
// answered with an error or a redirect, or there was no user name to send at all.
TEST(CiscoDriver, LoginFailuresSayWhy) {
  CameraEmulator target({});
  if (!target.Running()) GTEST_SKIP() << "the camera emulator did not start (python3)";
  const std::string refused = "Login failed: the camera refused the user name";
  struct Case {
    std::vector<std::string> options;
    std::string fields;  // after the URL on the list line
    std::string message;
  };
  const Case cases[] = {
      {{"--user", "someone-else"}, " admin secret 1 Front", refused + " and password"},
      {{}, " admin", refused + " with an empty password"},
      {{"--login-status", "500"}, " admin secret 1 Front", "Login failed: the camera answered it with HTTP status 500"},
      {{"--login-status", "404"}, " admin secret", "Login failed: the camera answered it with HTTP status 404"},
      {{"--login-redirect", HttpUrl(target) + "/System.xml?action=login"}, " admin secret 1 Front",
       "Login failed: the camera answered it with a redirect (HTTP 302), which is not followed"},
      {{}, "", "Login failed: no user name is set (list line or IP_UserName)"},
  };
  for (const Case& c : cases) {
    CameraEmulator camera(c.options);
    ASSERT_TRUE(camera.Running());
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(HttpUrl(camera) + c.fields + "\n", 0600);
    ASSERT_EQ(sandbox.Start(), K_OK);
    EXPECT_EQ(CameraStartCapturing(sandbox.Camera(0)), -1) << c.message;
    EXPECT_EQ(IpCameraTest::LastMessage(), c.message);
    // Without a user name nothing is sent; otherwise the login went out once.
    EXPECT_EQ(camera.Find({"action=login"}).size(), c.fields.empty() ? 0u : 1u) << c.message;
  }
}

// The list's long URLs and a long streaming URL (a long session id and channel name,
// which the camera's Content-Base repeats) reach the camera whole.
TEST(CiscoDriver, LongUrlsReachTheCameraWhole) {
  REQUIRE_PORT_554();
  const std::string sessionId(100, 'S'), channel(100, 'C');
  CameraEmulator camera({"--rtsp-port", "554", "--session-id", sessionId});
  if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3, port 554)";
  const std::string fields = " admin secret 7 " + channel;
  std::string base = HttpUrl(camera) + "/";
  base += std::string(1023 - base.size() - fields.size(), 'p');
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList(base + fields + "\n", 0600);
  ASSERT_EQ(sandbox.Start(), K_OK);
  ASSERT_EQ(sandbox.Ids(), std::vector<std::string>{"[0] Cisco " + base});
  HKObject hCamera = sandbox.Camera(0);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK) << IpCameraTest::LastMessage();
  KResult r = 0;
  EXPECT_EQ(FirstFrame(hCamera, &r).Width, 640u);
  EXPECT_EQ(CameraStopCapturing(hCamera), K_OK);

  std::string path = base.substr(HttpUrl(camera).size());
  std::vector<std::string> http = HttpPaths(&camera);
  ASSERT_EQ(http.size(), 4u);
  EXPECT_EQ(http[0], path + "/System.xml?version=1.0&action=login&userName=admin&password=secret");
  const std::string stream = "rtsp://127.0.0.1/StreamingSetting?version=1.0&action=getRTSPStream&sessionID=" +
                             sessionId + "&ChannelID=7&ChannelName=" + channel;
  std::vector<std::string> rtsp = RtspTexts(&camera);
  ASSERT_GE(rtsp.size(), 4u);
  EXPECT_EQ(rtsp[2].substr(0, rtsp[2].find("\r\n")), "SETUP " + stream + "/track1 RTSP/1.0");
  EXPECT_EQ(rtsp[3].substr(0, rtsp[3].find("\r\n")), "PLAY " + stream + "/ RTSP/1.0");
}

// Logins go only to http and https peers, follow no redirect and take no endless reply.
TEST(CiscoDriver, LoginTransfersAreBounded) {
  CameraEmulator target({});
  if (!target.Running()) GTEST_SKIP() << "the camera emulator did not start (python3)";
  struct Case {
    std::vector<std::string> options;  // empty: no emulator, the URL alone
    std::string url;
    KResult result;
  };
  const Case cases[] = {
      {{}, "file://localhost/etc/hostname?http", -21},
      {{}, "ftp://127.0.0.1/http", -21},
      {{"--login-redirect", HttpUrl(target) + "/System.xml?action=login"}, "", -1},
      {{"--login-padding", "2000000"}, "", -21},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CameraEmulator> camera;
    std::string url = c.url;
    if (!c.options.empty()) {
      camera.reset(new CameraEmulator(c.options));
      ASSERT_TRUE(camera->Running());
      url = HttpUrl(*camera);
    }
    DriverSandbox sandbox = NewSandbox();
    sandbox.WriteList(url + " admin secret 1 Front\n", 0600);
    ASSERT_EQ(sandbox.Start(), K_OK);
    EXPECT_EQ(CameraStartCapturing(sandbox.Camera(0)), c.result) << url;
  }
  // The redirect was not followed.
  EXPECT_TRUE(target.Find({"\"kind\": \"http\""}).empty());
}

// A camera whose certificate nobody vouches for is not logged in to.
TEST(CiscoDriver, SelfSignedHttpsPeerIsRefused) {
  CameraEmulator camera({"--https"});
  if (!camera.Running()) GTEST_SKIP() << "the camera emulator did not start (python3, openssl)";
  DriverSandbox sandbox = NewSandbox();
  sandbox.WriteList(HttpUrl(camera, "https") + " admin secret 1 Front\n", 0600);
  ASSERT_EQ(sandbox.Start(), K_OK);
  EXPECT_EQ(CameraStartCapturing(sandbox.Camera(0)), -21);
  EXPECT_TRUE(camera.Find({"\"kind\": \"http\""}).empty());
}

}  // namespace

namespace {

TEST(CiscoDriver, ManagerCyclesLeakNothing) {
  IpCameraTest::ExpectManagerCyclesLeakNothing(CISCO_DRIVER, "VcdCiscoIpCameras.ini",
                                               "http://127.0.0.1:1 admin secret 1 Front\n");
}

}  // namespace
