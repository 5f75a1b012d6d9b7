// Sockets on 127.0.0.1 for the test peers: bound (port 0: any free one) and asked
// for their port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RtpTest {

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  return a;
}

// A socket of `type` bound to 127.0.0.1:port, or -1.
inline int BindLoopback(int type, int port) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in a = LoopbackAddress(port);
  if (fd >= 0 && bind(fd, (sockaddr*)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline int LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(fd, (sockaddr*)&a, &n);
  return ntohs(a.sin_port);
}

}  // namespace RtpTest
