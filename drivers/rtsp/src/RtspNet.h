// Socket plumbing of the RTSP client and the RTP receiver: URL authority parsing,
// name resolution through getaddrinfo and time-bounded connects.
#pragma once

#include <netinet/in.h>
#include <stdint.h>

#include <string>

namespace Kestrel {
namespace Rtsp {

struct UrlAuthority {
  std::string Host;  // without the brackets of an IPv6 literal
  int32_t Port = 0;  // 0 when the URL names none
  bool HasUser = false;  // the URL holds "user[:password]@"
  std::string User, Password;  // percent-decoded
};

// Splits "scheme://[user[:password]@]host[:port]/path" (or a bare "host[:port]/path").
// False when the host is empty or the port is not a number from 1 to 65535.
bool ParseUrlAuthority(const char* url, UrlAuthority* out);

// The URL without any "user[:password]@" before its host: the form that may be sent,
// shown or logged.
std::string UrlWithoutUserInfo(const char* url);

// True when text holds no blank, CR, LF or other control character, so it can stand in
// a request line or header without changing the request.
bool IsSafeProtocolText(const char* text);

// True when text holds no control character, so it can stand in a header's value
// (blanks allowed) without ending the header or the request.
bool IsSafeHeaderText(const char* text);

// Connects a TCP socket to host:port within timeoutMs and gives it send and receive
// timeouts of timeoutMs. Returns the socket, or -1 with errorText set to the failure's
// text ("Could not create socket" or "Could not connect to the server").
int ConnectBounded(const std::string& host, int32_t port, int32_t timeoutMs, const wchar_t** errorText);

// The first IPv4 address of host (a name or a dotted address), in network order.
bool ResolveIpv4(const std::string& host, in_addr* out);

}  // namespace Rtsp
}  // namespace Kestrel
