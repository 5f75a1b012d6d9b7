// A UDP relay between an RTP sender and the receiver under test that damages the
// stream the way a network does: it drops, duplicates and reorders datagrams, and
// mixes in stray packets from the same address and port, driven by a seeded
// generator so a failure repeats.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"

namespace RtpTest {

struct Damage {
  double Drop = 0, Duplicate = 0, Reorder = 0;  // chances per datagram
  // Chance per datagram that a stray follows it: the stream's RTP version, payload
  // type and SSRC with a random sequence number, timestamp and payload.
  double Stray = 0;
};

class RtpRelay {
 public:
  RtpRelay(int toPort, Damage damage, unsigned seed) : toPort_(toPort), damage_(damage), rng_(seed) {
    // The sender also sends RTCP to the next port up, so both must be ours.
    for (int attempt = 0; attempt < 100 && inPort_ == 0; ++attempt) {
      int a = BoundSocket(0), port = LocalPort(a);
      int b = port % 2 == 0 ? BoundSocket(port + 1) : -1;
      if (b >= 0) {
        in_ = a;
        rtcp_ = b;
        inPort_ = port;
      } else {
        close(a);
      }
    }
    out_ = BoundSocket(0);
    outPort_ = LocalPort(out_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RtpRelay() {
    stop_ = true;
    thread_.join();
    close(in_);
    close(rtcp_);
    close(out_);
  }
  int InPort() const { return inPort_; }    // where the sender sends
  int OutPort() const { return outPort_; }  // where the receiver sees datagrams come from
  int Forwarded() const { return forwarded_; }
  int Strays() const { return strays_; }
  int Dropped() const { return dropped_; }

 private:
  static int BoundSocket(int port) {
    int fd = BindLoopback(SOCK_DGRAM, port);
    int bytes = 4 * 1024 * 1024;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    return fd;
  }
  void Forward(const std::vector<uint8_t>& d) {
    sockaddr_in a = LoopbackAddress(toPort_);
    sendto(out_, d.data(), d.size(), 0, (sockaddr*)&a, sizeof a);
    ++forwarded_;
  }
  void SendStray(const std::vector<uint8_t>& after) {
    if (after.size() < 12) return;
    std::uniform_int_distribution<int> byte(0, 255), length(4, 1200);
    std::vector<uint8_t> d(12 + length(rng_));
    for (uint8_t& b : d) b = (uint8_t)byte(rng_);
    d[0] = 0x80;
    d[1] = (uint8_t)((d[1] & 0x80) | (after[1] & 0x7F));
    std::copy(after.begin() + 8, after.begin() + 12, d.begin() + 8);
    Forward(d);
    --forwarded_;
    ++strays_;
  }
  void Serve() {
    std::vector<uint8_t> held;
    std::uniform_real_distribution<double> chance(0, 1);
    while (!stop_) {
      pollfd p[2] = {{in_, POLLIN, 0}, {rtcp_, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      if (p[1].revents & POLLIN) {  // RTCP is swallowed
        char sink[2048];
        recv(rtcp_, sink, sizeof sink, 0);
      }
      if (!(p[0].revents & POLLIN)) continue;
      std::vector<uint8_t> d(65536);
      ssize_t n = recv(in_, d.data(), d.size(), 0);
      if (n <= 0) continue;
      d.resize((size_t)n);
      if (chance(rng_) < damage_.Drop) {
        ++dropped_;
        continue;
      }
      if (held.empty() && chance(rng_) < damage_.Reorder) {
        held = d;  // goes out after the next one
        continue;
      }
      Forward(d);
      if (chance(rng_) < damage_.Duplicate) Forward(d);
      // Drawn only when asked for, so the other damage repeats as it always did.
      if (damage_.Stray > 0 && chance(rng_) < damage_.Stray) SendStray(d);
      if (!held.empty()) {
        Forward(held);
        held.clear();
      }
    }
  }

  int toPort_;
  Damage damage_;
  std::mt19937 rng_;
  int in_ = -1, rtcp_ = -1, out_ = -1, inPort_ = 0, outPort_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> forwarded_{0}, dropped_{0}, strays_{0};
  std::thread thread_;
};

}  // namespace RtpTest
