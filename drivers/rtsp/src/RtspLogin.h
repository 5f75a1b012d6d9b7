// Logging in to an RTSP camera: the user and password a camera URL carries, and the
// Authorization header that answers the camera's 401 challenge, Basic (RFC 7617) or
// Digest (RFC 7616 with MD5 or SHA-256, also in RFC 2617's and RFC 2069's forms).
#pragma once

#include <stdint.h>

#include <string>

namespace Kestrel {
namespace Rtsp {

struct DigestChallenge {
  std::string Realm, Nonce, Opaque;
  std::string Algorithm;  // as the camera named it; empty means MD5
  std::string Qop;        // the protection chosen: "auth", "auth-int" or "" (RFC 2069)
  bool Stale = false;
};

// RFC 7616's Authorization value for one request, with the client nonce given (the
// RFC's examples fix it); "" for an algorithm this client does not know.
std::string DigestAuthorization(const DigestChallenge& challenge, const std::string& user, const std::string& password,
                                const char* method, const char* uri, const std::string& clientNonce,
                                uint32_t nonceCount);

}  // namespace Rtsp
}  // namespace Kestrel

// What a session needs to log in; its destructor wipes the password.
struct RtspLogin {
  enum Scheme { kNone, kBasic, kDigest };
  std::string User, Password;
  Scheme Answered = kNone;  // the challenge requests now answer, kNone before the first 401
  Kestrel::Rtsp::DigestChallenge Digest;
  uint32_t NonceCount = 0;
  ~RtspLogin();
};

namespace Kestrel {
namespace Rtsp {

// Takes the strongest challenge of a 401 reply's WWW-Authenticate headers (Digest
// before Basic). False when it holds none this client can answer, or when requests
// already carried a login and the camera refused it without calling its nonce stale:
// then the user or the password is wrong and asking again would not help.
bool TakeChallenge(RtspLogin* login, const std::string& reply);

// The "Authorization: ...\r\n" line of a request, "" before any challenge.
std::string AuthorizationLine(RtspLogin* login, const char* method, const char* uri);

}  // namespace Rtsp
}  // namespace Kestrel
