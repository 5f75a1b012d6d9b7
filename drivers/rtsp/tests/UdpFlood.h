// A stranger flooding a port on 127.0.0.1 with one short datagram, as fast as its
// socket takes them, from a port of its own until it is destroyed. At that rate the
// receiver's buffer fills now and then and the camera's own packets are lost, as on a
// real flood, so long runs of nothing but the stranger's datagrams arrive.
#pragma once

#include <stdint.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"

namespace RtpTest {

class UdpFlood {
 public:
  UdpFlood(int toPort, std::vector<uint8_t> datagram) : datagram_(std::move(datagram)) {
    thread_ = std::thread([this, toPort] {
      int fd = BindLoopback(SOCK_DGRAM, 0);
      sockaddr_in to = LoopbackAddress(toPort);
      while (!stop_)
        if (sendto(fd, datagram_.data(), datagram_.size(), 0, (sockaddr*)&to, sizeof to) > 0) ++sent_;
      close(fd);
    });
  }
  ~UdpFlood() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Sent() const { return sent_; }

 private:
  std::vector<uint8_t> datagram_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

}  // namespace RtpTest
