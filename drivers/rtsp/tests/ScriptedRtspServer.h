// A scripted RTSP responder on 127.0.0.1: accepts one connection and, for each step,
// reads one request (up to its empty line), keeps it, and sends the step's reply in
// the segments given. A step may also stay silent, close the connection, or trickle
// its reply one byte at a time. It stops serving when the client goes, or after 5 s
// without a byte from it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"

namespace RtpTest {

struct Step {
  std::vector<std::string> Segments;  // sent one by one with a short pause between
  enum { Reply, Silent, Close } Action = Reply;
  int TrickleMs = 0;  // when not 0: every byte alone, this long after the one before
};

class ScriptedRtspServer {
 public:
  explicit ScriptedRtspServer(std::vector<Step> steps) : steps_(std::move(steps)) {
    listener_ = BindLoopback(SOCK_STREAM, 0);
    port_ = LocalPort(listener_);
    listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedRtspServer() {
    shutdown(listener_, SHUT_RDWR);
    if (client_ >= 0) shutdown(client_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    if (client_ >= 0) close(client_);
  }
  int Port() const { return port_; }
  std::string Url(const std::string& path = "/cam") const { return "rtsp://127.0.0.1:" + std::to_string(port_) + path; }
  // Requests received so far; valid once the client is done.
  const std::vector<std::string>& Requests() const { return requests_; }
  // How many requests have come so far; safe while the client runs.
  int Received() const { return received_; }
  // Waits until count requests have come, for as long as the server serves: a
  // request the client sends on its own schedule may come late on a busy machine.
  // Whether they came.
  bool WaitForRequests(int count) {
    while (serving_ && received_ < count) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return received_ >= count;
  }
  // When the request of this index (from 0) came in full; valid once it has come.
  std::chrono::steady_clock::time_point ReceivedAt(int index) {
    std::lock_guard<std::mutex> lock(timesMutex_);
    return receivedAt_[(size_t)index];
  }

 private:
  void Serve() {
    ServeSteps();
    serving_ = false;
  }

  void ServeSteps() {
    client_ = accept(listener_, nullptr, nullptr);
    if (client_ < 0) return;
    timeval tv = {5, 0};
    setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    for (const Step& step : steps_) {
      std::string request;
      char c;
      while (request.find("\r\n\r\n") == std::string::npos && recv(client_, &c, 1, 0) == 1) request += c;
      if (request.empty()) return;
      requests_.push_back(request);
      {
        std::lock_guard<std::mutex> lock(timesMutex_);
        receivedAt_.push_back(std::chrono::steady_clock::now());
      }
      received_++;
      if (step.Action == Step::Close) {
        shutdown(client_, SHUT_RDWR);
        return;
      }
      if (step.Action == Step::Silent) continue;
      for (const std::string& s : step.Segments) {
        if (step.TrickleMs) {
          if (!Trickle(s, step.TrickleMs)) return;
          continue;
        }
        send(client_, s.data(), s.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
    }
    // Wait for the client to go away before the connection is torn down.
    char c;
    while (recv(client_, &c, 1, 0) > 0) {}
  }

  // False once the client has gone (or the server is being torn down).
  bool Trickle(const std::string& text, int pauseMs) {
    for (char c : text) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      if (send(client_, &c, 1, MSG_NOSIGNAL) != 1) return false;
    }
    return true;
  }

  std::vector<Step> steps_;
  std::vector<std::string> requests_;
  int listener_ = -1, port_ = 0;
  std::atomic<int> client_{-1};
  std::atomic<int> received_{0};
  std::atomic<bool> serving_{true};
  std::mutex timesMutex_;
  std::vector<std::chrono::steady_clock::time_point> receivedAt_;
  std::thread thread_;
};

}  // namespace RtpTest
