// Logging in to a camera: the URL's login never in a request line, Basic and Digest
// answers to 401 challenges, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base64.h"
#include "RtpTestPackets.h"
#include "RtspLogin.h"
#include "RtspNet.h"
#include "RtspSession.h"
#include "ScriptedRtspServer.h"

using RtpTest::ScriptedRtspServer;
using RtpTest::Step;

namespace {

std::string Reply(const std::string& status, int cseq, const std::string& headers = "", const std::string& body = "") {
  std::string r = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers;
  if (!body.empty()) r += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

const std::string kSdp = "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:track1\r\n";

std::vector<Step> ChallengedOpening(const std::vector<std::string>& challenges) {
  std::vector<Step> script;
  int cseq = 1;
  for (const std::string& c : challenges) script.push_back({{Reply("401 Unauthorized", cseq++, c)}});
  script.push_back({{Reply("200 OK", cseq++)}});
  script.push_back({{Reply("200 OK", cseq++, "", kSdp)}});
  script.push_back({{Reply("200 OK", cseq++, "Session: 9\r\n")}});
  return script;
}

// The value of a header in a request, "" without it.
std::string HeaderOf(const std::string& request, const std::string& name) {
  size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return request.substr(at, request.find("\r\n", at) - at);
}

// A Digest parameter's value, without its quotes.
std::string ParamOf(const std::string& value, const std::string& name) {
  size_t at = value.find(" " + name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  if (value[at] == '"') return value.substr(at + 1, value.find('"', at + 1) - at - 1);
  return value.substr(at, value.find(',', at) - at);
}

TEST(RtspLogin, DigestResponsesOfTheRfcExamples) {
  using Kestrel::Rtsp::DigestChallenge;
  struct Case {
    DigestChallenge challenge;
    const char *user, *password, *method, *uri, *cnonce, *response;
  };
  const std::string nonce7616 = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
  const std::string opaque7616 = "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS";
  const Case cases[] = {
      // RFC 2617, 3.5.
      {{"testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "5ccc069c403ebaf9f0171e9517f40e41", "", "auth"},
       "Mufasa", "Circle Of Life", "GET", "/dir/index.html", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
      // RFC 7616, 3.9.1, with MD5 and with SHA-256.
      {{"http-auth@example.org", nonce7616, opaque7616, "MD5", "auth"}, "Mufasa", "Circle of Life", "GET",
       "/dir/index.html", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", "8ca523f5e9506fed4657c9700eebdbec"},
      {{"http-auth@example.org", nonce7616, opaque7616, "SHA-256", "auth"}, "Mufasa", "Circle of Life", "GET",
       "/dir/index.html", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
  };
  for (const Case& c : cases) {
    std::string value =
        Kestrel::Rtsp::DigestAuthorization(c.challenge, c.user, c.password, c.method, c.uri, c.cnonce, 1);
    EXPECT_EQ(ParamOf(value, "response"), c.response) << c.challenge.Algorithm;
    EXPECT_EQ(ParamOf(value, "opaque"), c.challenge.Opaque);
    EXPECT_EQ(ParamOf(value, "nc"), "00000001");
    EXPECT_EQ(ParamOf(value, "uri"), c.uri);
  }
  DigestChallenge unknown{"r", "n", "", "SHA-512-256", ""};
  EXPECT_EQ(Kestrel::Rtsp::DigestAuthorization(unknown, "u", "p", "GET", "/", "c", 1), "");
}

TEST(RtspLogin, Base64OfTheRfcExamples) {
  const char* const cases[][2] = {{"", ""},         {"f", "Zg=="},     {"fo", "Zm8="},        {"foo", "Zm9v"},
                                  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(Kestrel::Rtsp::Base64Encode(c[0]), c[1]);
}

TEST(RtspLogin, UrlWithoutUserInfo) {
  const char* const cases[][2] = {
      {"rtsp://admin:secret@10.0.0.1:554/live", "rtsp://10.0.0.1:554/live"},
      {"rtsp://a@b:c@10.0.0.1/x@y", "rtsp://10.0.0.1/x@y"},
      {"rtsp://10.0.0.1/a@b", "rtsp://10.0.0.1/a@b"},
      {"rtsp://10.0.0.1?u=a@b", "rtsp://10.0.0.1?u=a@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Kestrel::Rtsp::UrlWithoutUserInfo(c[0]), c[1]);
  Kestrel::Rtsp::UrlAuthority a;
  ASSERT_TRUE(Kestrel::Rtsp::ParseUrlAuthority("rtsp://us%20er:p%40ss:w%zz@h/x", &a));
  EXPECT_TRUE(a.HasUser);
  EXPECT_EQ(a.User, "us er");
  EXPECT_EQ(a.Password, "p@ss:w%zz");
}

// Basic: the login goes in the header the camera asked for, on that request and every
// later one, and never into a request line.
TEST(RtspLogin, BasicChallengeIsAnsweredOutsideTheRequestLine) {
  ScriptedRtspServer server(ChallengedOpening({"WWW-Authenticate: Basic realm=\"cam\"\r\n"}));
  std::string plain = server.Url();
  std::string url = "rtsp://us%20er:p%40ss@" + plain.substr(7);
  RtspSession* s = nullptr;
  ASSERT_EQ(RtspSessionOpenWithTimeout(url.c_str(), 0, 2000, &s), 0) << RtpTest::LastMessage();
  EXPECT_STREQ(s->Url, plain.c_str());
  RtspSessionFree(s);
  const std::vector<std::string>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(HeaderOf(requests[0], "Authorization"), "");
  for (size_t i = 1; i < requests.size(); ++i)
    EXPECT_EQ(HeaderOf(requests[i], "Authorization"), "Basic " + Kestrel::Rtsp::Base64Encode("us er:p@ss")) << i;
  for (const std::string& r : requests) {
    EXPECT_EQ(r.substr(0, r.find("\r\n")).find("us"), std::string::npos) << r;
    EXPECT_EQ(r.find("p@ss"), std::string::npos) << r;
    EXPECT_EQ(r.find("p%40ss"), std::string::npos) << r;
  }
}

// A login with a URL as long as a session takes (with room for the relative control
// joined to it): the request carries the URL twice (the request line and the digest
// URI) and still goes out whole.
TEST(RtspLogin, DigestOfTheLongestUrlGoesOutWhole) {
  ScriptedRtspServer server(ChallengedOpening({"WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n"}));
  const size_t chars = RTSP_MAX_URL_CHARS - std::string("/track1").size();
  std::string plain = server.Url("/" + std::string(chars - server.Url("").size() - 1, 'p'));
  std::string url = "rtsp://user:pw@" + plain.substr(7);
  RtspSession* s = nullptr;
  ASSERT_EQ(RtspSessionOpenWithTimeout(url.c_str(), 0, 2000, &s), 0) << RtpTest::LastMessage();
  RtspSessionFree(s);
  const std::vector<std::string>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_GT(requests[1].size(), 2048u);
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "OPTIONS " + plain + " RTSP/1.0");
  EXPECT_EQ(ParamOf(HeaderOf(requests[1], "Authorization"), "uri"), plain);
}

// Digest as RFC 7616 has it: the camera's realm, nonce, opaque and algorithm come back,
// the nonce count grows per request, and a nonce the camera calls stale is replaced.
TEST(RtspLogin, DigestChallengeWithStaleNonce) {
  ScriptedRtspServer server(ChallengedOpening({
      "WWW-Authenticate: Basic realm=\"cam\"\r\n"
      "WWW-Authenticate: Digest realm=\"cam \\\"one\\\"\", nonce=\"n1\", qop=\"auth,auth-int\", "
      "algorithm=SHA-256, opaque=\"op\"\r\n",
      "WWW-Authenticate: Digest realm=\"cam \\\"one\\\"\", nonce=\"n2\", qop=\"auth\", algorithm=SHA-256, "
      "opaque=\"op\", stale=TRUE\r\n"}));
  std::string url = "rtsp://user:pw@" + server.Url().substr(7);
  RtspSession* s = nullptr;
  ASSERT_EQ(RtspSessionOpenWithTimeout(url.c_str(), 0, 2000, &s), 0) << RtpTest::LastMessage();
  RtspSessionFree(s);
  const std::vector<std::string>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  struct Want { const char* nonce; const char* nc; };
  const Want wants[] = {{"n1", "00000001"}, {"n2", "00000001"}, {"n2", "00000002"}, {"n2", "00000003"}};
  std::vector<std::string> cnonces;
  for (size_t i = 1; i < requests.size(); ++i) {
    std::string value = HeaderOf(requests[i], "Authorization");
    ASSERT_EQ(value.rfind("Digest ", 0), 0u) << value;
    EXPECT_EQ(ParamOf(value, "username"), "user");
    EXPECT_NE(value.find("realm=\"cam \\\"one\\\"\""), std::string::npos) << value;
    EXPECT_EQ(ParamOf(value, "nonce"), wants[i - 1].nonce);
    EXPECT_EQ(ParamOf(value, "nc"), wants[i - 1].nc);
    EXPECT_EQ(ParamOf(value, "qop"), "auth");
    EXPECT_EQ(ParamOf(value, "algorithm"), "SHA-256");
    EXPECT_EQ(ParamOf(value, "opaque"), "op");
    EXPECT_EQ(ParamOf(value, "response").size(), 64u);
    // The digest URI is the request's own URL, without the login.
    std::string line = requests[i].substr(0, requests[i].find("\r\n"));
    EXPECT_EQ(line, requests[i].substr(0, line.find(' ')) + " " + ParamOf(value, "uri") + " RTSP/1.0");
    cnonces.push_back(ParamOf(value, "cnonce"));
    EXPECT_EQ(requests[i].find("pw"), std::string::npos);
  }
  EXPECT_NE(cnonces[0], cnonces[1]);
  EXPECT_NE(cnonces[1], cnonces[2]);
}

// A login the camera refuses again is not tried a third time; a challenge this client
// cannot answer, or one met without a login, fails the open with its reason.
TEST(RtspLogin, RefusedAndUnanswerableChallenges) {
  const std::string refused = "The camera refused the user name and password of the URL";
  struct Case {
    std::string userInfo;
    std::vector<std::string> challenges;
    size_t requests;
    std::string message;
  };
  const Case cases[] = {
      {"user:wrong@", {"WWW-Authenticate: Digest realm=\"r\", nonce=\"a\"\r\n",
                       "WWW-Authenticate: Digest realm=\"r\", nonce=\"b\"\r\n"}, 2, refused},
      {"user:wrong@", {"WWW-Authenticate: Basic realm=\"r\"\r\n", "WWW-Authenticate: Basic realm=\"r\"\r\n"}, 2,
       refused},
      {"user:pw@", {"WWW-Authenticate: Negotiate\r\n"}, 1, refused},
      {"user:pw@", {"WWW-Authenticate: Digest realm=\"r\", nonce=\"a\", algorithm=SHA-512-256\r\n"}, 1, refused},
      {"user:pw@", {"WWW-Authenticate: Digest realm=\"r\", nonce=\"a\", qop=\"auth-conf\"\r\n"}, 1, refused},
      {"user:pw@", {"WWW-Authenticate: Digest realm=\"r\x01\", nonce=\"a\"\r\n"}, 1, refused},
      {"", {"WWW-Authenticate: Basic realm=\"r\"\r\n"}, 1,
       "The camera asks for a user name and password the URL does not hold"},
  };
  for (const Case& c : cases) {
    std::vector<Step> script;
    int cseq = 1;
    for (const std::string& challenge : c.challenges)
      script.push_back({{Reply("401 Unauthorized", cseq++, challenge)}});
    ScriptedRtspServer server(script);
    std::string url = "rtsp://" + c.userInfo + server.Url().substr(7);
    RtspSession* s = nullptr;
    EXPECT_EQ(RtspSessionOpenWithTimeout(url.c_str(), 0, 1000, &s), -1) << c.challenges[0];
    EXPECT_EQ(RtpTest::LastMessage(), c.message) << c.challenges[0];
    EXPECT_EQ(server.Received(), (int)c.requests) << c.challenges[0];
  }
  // A user name that would end its header is refused before anything is sent.
  ScriptedRtspServer server({});
  std::string url = "rtsp://a%0D%0AX-Injected:%201:pw@" + server.Url().substr(7);
  RtspSession* s = nullptr;
  EXPECT_EQ(RtspSessionOpenWithTimeout(url.c_str(), 0, 1000, &s), -1);
  EXPECT_EQ(server.Received(), 0);
}

}  // namespace
