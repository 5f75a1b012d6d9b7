/*
 * Takes camera URLs apart and opens the sockets to the hosts they name. Both URL functions find
 * the authority through AuthorityBounds: one cuts the login out of the URL, the other splits the
 * authority into login, host and port. ConnectBounded resolves a host and tries its addresses in
 * turn, each through ConnectWithin, and hands back a blocking socket with I/O timeouts that the
 * caller must close.
 */
#include "RtspNet.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

namespace Kestrel {
namespace Rtsp {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 3986 percent-decoding; a '%' without two hex digits stands as it is.
std::string PercentDecoded(const std::string& text) {
  // Decoded characters are not scanned again: "%2541" becomes "%41", not "A". A '%' too close to
  // the end for two digits is copied unchanged.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
    int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += (char)(high * 16 + low);
    i += 2;
  }
  return out;
}

// Where the authority of url starts and ends.
void AuthorityBounds(const char* url, size_t* start, size_t* end) {
  const char* scheme = strstr(url, "://");
  *start = scheme ? (size_t)(scheme - url) + 3 : 0;
  *end = *start + strcspn(url + *start, "/?#");
}

}  // namespace

std::string UrlWithoutUserInfo(const char* url) {
  size_t start, end;
  AuthorityBounds(url, &start, &end);
  std::string text = url;
  // Searching backwards from the authority's last character passes over an '@' in the path or
  // query.
  size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
  if (at != std::string::npos && at >= start && at < end) text.erase(start, at + 1 - start);
  return text;
}

bool ParseUrlAuthority(const char* url, UrlAuthority* out) {
  size_t start, end;
  AuthorityBounds(url, &start, &end);
  std::string authority(url + start, url + end);
  // The last '@' ends the login and the first ':' in it ends the user name: "u:p@q:r@h:554" gives
  // user "u", password "p@q:r", host "h" and port 554. Decoding comes after the split, so an
  // encoded '@' or ':' does not act as a separator.
  size_t at = authority.rfind('@');
  out->HasUser = at != std::string::npos;
  out->User.clear();
  out->Password.clear();
  if (out->HasUser) {
    std::string userInfo = authority.substr(0, at);
    size_t colon = userInfo.find(':');
    out->User = PercentDecoded(userInfo.substr(0, colon));
    if (colon != std::string::npos) out->Password = PercentDecoded(userInfo.substr(colon + 1));
    explicit_bzero(&userInfo[0], userInfo.size());
    authority.erase(0, at + 1);
  }
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    // The brackets keep the address's own colons apart from the port's: "[::1]:8554" gives host
    // "::1" and port 8554.
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    out->Host = authority.substr(1, close - 1);
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      portText = rest.substr(1);
    }
  } else {
    size_t colon = authority.find(':');
    out->Host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (out->Host.empty() || !IsSafeProtocolText(out->Host.c_str())) return false;
  out->Port = 0;
  if (!portText.empty()) {
    // At most five digits reach atoi, so the number cannot overflow before the range check.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
    int port = atoi(portText.c_str());
    if (port < 1 || port > 65535) return false;
    out->Port = port;
  }
  return true;
}

bool IsSafeProtocolText(const char* text) {
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
    if (*p <= 0x20 || *p == 0x7F) return false;
  return true;
}

bool IsSafeHeaderText(const char* text) {
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
    if (*p < 0x20 || *p == 0x7F) return false;
  return true;
}

static void SetIoTimeouts(int fd, int32_t timeoutMs) {
  timeval tv;
  // 1500 ms becomes 1 s and 500000 us. timeoutMs must be above 0, since a zero timeval means
  // waiting without limit.
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A non-blocking connect waited for with poll, so an address that never answers
// costs timeoutMs and not the kernel's minutes of SYN retries.
static bool ConnectWithin(int fd, const sockaddr* address, socklen_t length, int32_t timeoutMs) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  int r = connect(fd, address, length);
  if (r < 0 && errno != EINPROGRESS) return false;
  if (r < 0) {
    pollfd p = {fd, POLLOUT, 0};
    int n;
    do n = poll(&p, 1, timeoutMs); while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    // poll also reports the socket writable when the connect failed; SO_ERROR tells the two apart.
    int error = 0;
    socklen_t errorLength = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) < 0 || error != 0) return false;
  }
  // Back to blocking mode, so that later sends and receives wait as SetIoTimeouts lets them.
  return fcntl(fd, F_SETFL, flags) == 0;
}

int ConnectBounded(const std::string& host, int32_t port, int32_t timeoutMs, const wchar_t** errorText) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  *errorText = L"Could not connect to the server";
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = list; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      *errorText = L"Could not create socket";
      continue;
    }
    if (ConnectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutMs)) break;
    *errorText = L"Could not connect to the server";
    close(fd);
    fd = -1;
  }
  // The list must outlive the loop, because each connect reads its address from it.
  freeaddrinfo(list);
  if (fd >= 0) SetIoTimeouts(fd, timeoutMs);
  return fd;
}

bool ResolveIpv4(const std::string& host, in_addr* out) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing each address once per type; no socket is
  // opened here.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  *out = ((const sockaddr_in*)list->ai_addr)->sin_addr;
  freeaddrinfo(list);
  return true;
}

}  // namespace Rtsp
}  // namespace Kestrel
