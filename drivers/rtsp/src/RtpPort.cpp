// Local RTP port probing. The system picks the port (its ephemeral ports are drawn at
// random), so a stranger cannot guess where a camera's stream arrives; the probe keeps
// the even RTP port and the odd RTCP port above it bound until the receiver takes the
// sockets over, so no other program or session takes them between SETUP and bind.
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "KFlat.h"
#include "RtpPort.h"
#include "RtpReceiver.h"

namespace {

// Each attempt costs two binds; the system's range holds thousands of free pairs, so
// running out of attempts means the ports are exhausted.
const int kPairAttempts = 64;

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

struct Probe {
  int RtpSocket;
  int RtcpSocket;
  int64_t Ticket;
};

// Port -> its bound sockets, for ports probed and not yet taken.
std::map<int, Probe>& Table() {
  static std::map<int, Probe> table;
  return table;
}

int64_t lastTicket = 0;  // guarded by TableMutex

// A UDP socket bound to any local address and port (0: one the system picks), or -1.
int BoundSocket(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons((uint16_t)port);
  if (bind(fd, (const sockaddr*)&address, sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in address;
  socklen_t length = sizeof address;
  if (getsockname(fd, (sockaddr*)&address, &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// One try at an even/odd pair around the port the system picks: true and both
// sockets, or false with nothing left open.
bool TryPair(int* pPort, int* pRtp, int* pRtcp) {
  int first = BoundSocket(0);
  if (first < 0) return false;
  int port = PortOf(first);
  bool even = port % 2 == 0;
  int rtp = even ? port : port - 1;
  int other = port > 1 && rtp + 1 < 65536 ? BoundSocket(even ? port + 1 : port - 1) : -1;
  if (other < 0) {
    close(first);
    return false;
  }
  *pPort = rtp;
  *pRtp = even ? first : other;
  *pRtcp = even ? other : first;
  return true;
}

}  // namespace

KResult RtpProbePort(int32_t* pPort) {
  int64_t ticket = 0;
  return Kestrel::Rtsp::ProbePortWithTicket(pPort, &ticket);
}

void RtpReleasePort(int32_t port) {
  int rtcp = -1;
  int fd = Kestrel::Rtsp::TakeProbedSocket(port, &rtcp);
  if (fd >= 0) close(fd);
  if (rtcp >= 0) close(rtcp);
}

namespace Kestrel {
namespace Rtsp {

int TakeProbedSocket(int port, int* pRtcpSocket) {
  *pRtcpSocket = -1;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(port);
  if (it == Table().end()) return -1;
  int fd = it->second.RtpSocket;
  *pRtcpSocket = it->second.RtcpSocket;
  Table().erase(it);
  return fd;
}

KResult ProbePortWithTicket(int32_t* pPort, int64_t* pTicket) {
  if (!pPort) return Flat::FailNull(L"pPort");
  std::lock_guard<std::mutex> lock(TableMutex());
  for (int attempt = 0; attempt < kPairAttempts; ++attempt) {
    int port = 0, rtp = -1, rtcp = -1;
    if (!TryPair(&port, &rtp, &rtcp)) continue;
    Table()[port] = Probe{rtp, rtcp, ++lastTicket};
    *pPort = port;
    *pTicket = lastTicket;
    return K_OK;
  }
  return Flat::Fail(K_E_FAILED, L"Failed to probe socket for RTP stream");
}

void ReleaseProbe(int32_t port, int64_t ticket) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(port);
  if (it == Table().end() || it->second.Ticket != ticket) return;
  close(it->second.RtpSocket);
  close(it->second.RtcpSocket);
  Table().erase(it);
}

}  // namespace Rtsp
}  // namespace Kestrel
