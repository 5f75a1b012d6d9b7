// Local RTP port probing. A probed port stays bound until its receiver takes the
// socket over, so no other program or session takes it between SETUP and bind.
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

const int kFirstPort = 5324;
const int kLastPort = 6550;

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

struct Probe {
  int Socket;
  int64_t Ticket;
};

// Port -> its bound socket, for ports probed and not yet taken.
std::map<int, Probe>& Table() {
  static std::map<int, Probe> table;
  return table;
}

int64_t lastTicket = 0;  // guarded by TableMutex

bool BindAny(int fd, int port) {
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons((uint16_t)port);
  return bind(fd, (const sockaddr*)&address, sizeof address) == 0;
}

}  // namespace

KResult RtpProbePort(int32_t* pPort) {
  int64_t ticket = 0;
  return Kestrel::Rtsp::ProbePortWithTicket(pPort, &ticket);
}

void RtpReleasePort(int32_t port) {
  int fd = Kestrel::Rtsp::TakeProbedSocket(port);
  if (fd >= 0) close(fd);
}

namespace Kestrel {
namespace Rtsp {

int TakeProbedSocket(int port) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(port);
  if (it == Table().end()) return -1;
  int fd = it->second.Socket;
  Table().erase(it);
  return fd;
}

KResult ProbePortWithTicket(int32_t* pPort, int64_t* pTicket) {
  if (!pPort) return Flat::FailNull(L"pPort");
  std::lock_guard<std::mutex> lock(TableMutex());
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Flat::Fail(K_E_FAILED, L"Failed to initialize socket for RTP stream");
  for (int port = kFirstPort; port <= kLastPort; port += 2) {
    if (Table().count(port) || !BindAny(fd, port)) continue;
    Table()[port] = Probe{fd, ++lastTicket};
    *pPort = port;
    *pTicket = lastTicket;
    return K_OK;
  }
  close(fd);
  return Flat::Fail(K_E_FAILED, L"Failed to probe socket for RTP stream");
}

void ReleaseProbe(int32_t port, int64_t ticket) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(port);
  if (it == Table().end() || it->second.Ticket != ticket) return;
  close(it->second.Socket);
  Table().erase(it);
}

}  // namespace Rtsp
}  // namespace Kestrel
