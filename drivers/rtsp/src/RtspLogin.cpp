/*
 * Turns a camera's 401 reply into the Authorization header of the requests that follow.
 * TakeChallenge splits the reply into challenges, picks a Digest one it can answer or else Basic,
 * and stores the choice in the RtspLogin. AuthorizationLine reads that state when a request is
 * built; for Digest it advances the nonce count and has DigestAuthorization compute the hashes.
 * Until TakeChallenge has succeeded once, AuthorizationLine yields an empty string.
 */
#include "RtspLogin.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/random.h>

#include <atomic>
#include <vector>

#include "Base64.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace {

struct Hash {
  bool Sha256 = false;
  bool Session = false;  // the "-sess" form: the first hash also covers both nonces
};

// Names compare without regard to case, and an empty name, which stands for a missing algorithm
// parameter, counts as MD5. On an unknown name hash is left untouched.
bool HashOfAlgorithm(const std::string& name, Hash* hash) {
  static const struct { const char* Name; Hash Value; } kKnown[] = {
      {"", {false, false}},       {"MD5", {false, false}},       {"MD5-sess", {false, true}},
      {"SHA-256", {true, false}}, {"SHA-256-sess", {true, true}},
  };
  for (const auto& known : kKnown)
    if (strcasecmp(name.c_str(), known.Name) == 0) {
      *hash = known.Value;
      return true;
    }
  return false;
}

// Two digits per byte, high half first: 0xA7 gives "a7". The lower case matters, since Digest's
// output is hashed again as text.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// The lower-case hex digest of text.
std::string Digest(const Hash& hash, const std::string& text) {
  uint8_t value[32];
  if (!hash.Sha256) {
    av_md5_sum(value, (const uint8_t*)text.data(), text.size());
    return Hex(value, 16);
  }
  struct AVSHA* sha = av_sha_alloc();
  if (!sha) return "";
  av_sha_init(sha, 256);
  av_sha_update(sha, (const uint8_t*)text.data(), text.size());
  av_sha_final(sha, value);
  av_free(sha);
  return Hex(value, 32);
}

// A quoted-string of RFC 7230: quotes and backslashes escaped.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

struct Challenge {
  std::string Scheme;
  std::vector<std::pair<std::string, std::string>> Params;  // names in lower case
  // The first parameter of that name wins when a challenge repeats one. name must be given in
  // lower case, and the pointer holds only while Params is unchanged.
  const std::string* Find(const char* name) const {
    for (const auto& p : Params)
      if (p.first == name) return &p.second;
    return nullptr;
  }
};

// One challenge's auth-params: name=token or name="quoted string", comma-separated.
void ParseParams(const char* p, Challenge* out) {
  // Each round takes one parameter: realm="a\"b", nonce=xy yields realm with the value a"b, then
  // nonce with xy. A comma inside quotes belongs to the value.
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    if (!*p) return;
    std::string name;
    while (*p && *p != '=' && *p != ',' && *p != ' ' && *p != '\t') name += (char)tolower((unsigned char)*p++);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '=') continue;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    std::string value;
    if (*p == '"') {
      for (++p; *p && *p != '"'; ++p) {
        // A backslash gives way to the character after it, undoing what Quoted does; one that ends
        // the text is kept.
        if (*p == '\\' && p[1]) ++p;
        value += *p;
      }
      if (*p == '"') ++p;
    } else {
      while (*p && *p != ',' && *p != ' ' && *p != '\t') value += *p++;
    }
    out->Params.emplace_back(name, value);
  }
}

// The challenges of the reply's WWW-Authenticate header lines, one per line.
std::vector<Challenge> ChallengesOf(const std::string& reply) {
  static const char kName[] = "www-authenticate:";
  std::vector<Challenge> all;
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find('\n', start);
    if (end == std::string::npos) end = reply.size();
    std::string line = reply.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;  // the end of the headers
    if (strncasecmp(line.c_str(), kName, sizeof kName - 1) != 0) continue;
    const char* p = line.c_str() + sizeof kName - 1;
    while (*p == ' ' || *p == '\t') ++p;
    Challenge c;
    while (*p && *p != ' ' && *p != '\t') c.Scheme += *p++;
    ParseParams(p, &c);
    all.push_back(c);
  }
  return all;
}

// A Digest challenge this client can answer: realm and nonce present, an algorithm it
// knows, a protection it offers, and values that can go back into a header.
bool TakeDigest(const Challenge& c, Kestrel::Rtsp::DigestChallenge* out) {
  const std::string* realm = c.Find("realm");
  const std::string* nonce = c.Find("nonce");
  if (!realm || !nonce) return false;
  // Filled apart from *out, so a challenge turned down halfway leaves the caller's copy as it was.
  Kestrel::Rtsp::DigestChallenge d;
  d.Realm = *realm;
  d.Nonce = *nonce;
  if (const std::string* opaque = c.Find("opaque")) d.Opaque = *opaque;
  if (const std::string* algorithm = c.Find("algorithm")) d.Algorithm = *algorithm;
  Hash hash;
  if (!HashOfAlgorithm(d.Algorithm, &hash)) return false;
  if (const std::string* qop = c.Find("qop")) {
    // A list such as "auth,auth-int": plain auth when offered, since no request has a body.
    std::string list = "," + *qop + ",";
    // Each entry ends up between two commas: "auth-int, auth" becomes ",auth-int,,auth,". The
    // search for ",auth," then cannot match the start of "auth-int".
    for (char& ch : list) if (ch == ' ' || ch == '\t') ch = ',';
    if (list.find(",auth,") != std::string::npos) d.Qop = "auth";
    else if (list.find(",auth-int,") != std::string::npos) d.Qop = "auth-int";
    else return false;
  }
  const std::string* stale = c.Find("stale");
  d.Stale = stale && strcasecmp(stale->c_str(), "true") == 0;
  if (HasControlCharacter(d.Realm) || HasControlCharacter(d.Nonce) || HasControlCharacter(d.Opaque) ||
      HasControlCharacter(d.Algorithm))
    return false;
  *out = d;
  return true;
}

std::string ClientNonce() {
  uint8_t bytes[16] = {};
  if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) {
    // No entropy to be had: a nonce that still changes per request.
    static std::atomic<uint32_t> counter{0};
    uint32_t n = ++counter;
    memcpy(bytes, &n, sizeof n);
  }
  return Hex(bytes, sizeof bytes);
}

}  // namespace

RtspLogin::~RtspLogin() {
  // explicit_bzero, unlike memset, is not optimized away although the memory is not read again.
  if (!Password.empty()) explicit_bzero(&Password[0], Password.size());
}

namespace Kestrel {
namespace Rtsp {

std::string DigestAuthorization(const DigestChallenge& c, const std::string& user, const std::string& password,
                                const char* method, const char* uri, const std::string& clientNonce,
                                uint32_t nonceCount) {
  Hash hash;
  if (!HashOfAlgorithm(c.Algorithm, &hash)) return "";
  std::string secret = user + ":" + c.Realm + ":" + password;
  std::string ha1 = Digest(hash, secret);
  explicit_bzero(&secret[0], secret.size());
  if (hash.Session) ha1 = Digest(hash, ha1 + ":" + c.Nonce + ":" + clientNonce);
  // ha2 ties the response to this method and URL, so uri must be the same text as in the request
  // line. With auth-int the hash of the body joins in, here that of an empty one.
  std::string ha2 = Digest(hash, std::string(method) + ":" + uri + (c.Qop == "auth-int" ? ":" + Digest(hash, "") : ""));
  char count[16];
  // Eight hex digits: a count of 10 is written 0000000a. The same text goes into the hash and into
  // nc=, or the camera would compute a different response.
  snprintf(count, sizeof count, "%08x", nonceCount);
  // Without a qop the hash covers only ha1, nonce and ha2; the count and client nonce stay out of
  // it, and out of the header below.
  std::string response = c.Qop.empty() ? Digest(hash, ha1 + ":" + c.Nonce + ":" + ha2)
                                       : Digest(hash, ha1 + ":" + c.Nonce + ":" + count + ":" + clientNonce + ":" +
                                                          c.Qop + ":" + ha2);
  std::string value = "Digest username=" + Quoted(user) + ", realm=" + Quoted(c.Realm) + ", nonce=" + Quoted(c.Nonce) +
                      ", uri=" + Quoted(uri);
  if (!c.Algorithm.empty()) value += ", algorithm=" + c.Algorithm;
  if (!c.Qop.empty()) value += ", qop=" + c.Qop + ", nc=" + count + ", cnonce=" + Quoted(clientNonce);
  value += ", response=" + Quoted(response);
  if (!c.Opaque.empty()) value += ", opaque=" + Quoted(c.Opaque);
  return value;
}

bool TakeChallenge(RtspLogin* login, const std::string& reply) {
  bool haveDigest = false, haveBasic = false;
  DigestChallenge digest;
  for (const Challenge& c : ChallengesOf(reply)) {
    // The first usable Digest challenge is kept and later ones are skipped; one that TakeDigest
    // turns down does not stop the search.
    if (!haveDigest && strcasecmp(c.Scheme.c_str(), "Digest") == 0) haveDigest = TakeDigest(c, &digest);
    if (strcasecmp(c.Scheme.c_str(), "Basic") == 0) haveBasic = true;
  }
  if (!haveDigest && !haveBasic) return false;
  // Only a Digest nonce that ran out is worth a second try with the same login.
  if (login->Answered != RtspLogin::kNone && !(haveDigest && digest.Stale)) return false;
  login->Answered = haveDigest ? RtspLogin::kDigest : RtspLogin::kBasic;
  login->Digest = digest;
  // The count belongs to the nonce, so it restarts with each challenge taken. AuthorizationLine
  // raises it before use, which makes the first request count as 1.
  login->NonceCount = 0;
  return true;
}

std::string AuthorizationLine(RtspLogin* login, const char* method, const char* uri) {
  if (login->Answered == RtspLogin::kBasic) {
    std::string pair = login->User + ":" + login->Password;
    std::string line = "Authorization: Basic " + Base64Encode(pair) + "\r\n";
    explicit_bzero(&pair[0], pair.size());
    return line;
  }
  if (login->Answered == RtspLogin::kDigest) {
    // A new client nonce and a higher count go into each Digest line, so with a qop even a
    // repeated request gets a new response value.
    std::string value = DigestAuthorization(login->Digest, login->User, login->Password, method, uri, ClientNonce(),
                                            ++login->NonceCount);
    return value.empty() ? "" : "Authorization: " + value + "\r\n";
  }
  return "";
}

}  // namespace Rtsp
}  // namespace Kestrel
