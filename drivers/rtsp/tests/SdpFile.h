// The SDP file ffmpeg's RTP muxer writes once it starts sending: the tests wait for
// it to read the H.264 fmtp line the decoder is made from.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "PeerProcess.h"

namespace RtpTest {

// The value of the "a=fmtp:96" line, or "" when there is none.
inline std::string FmtpOf(const std::string& sdp) {
  size_t at = sdp.find("a=fmtp:96 ");
  if (at == std::string::npos) return "";
  size_t end = sdp.find_first_of("\r\n", at);
  return sdp.substr(at + 10, end - at - 10);
}

// Waits up to five seconds for path to hold an fmtp line; its value, or "".
inline std::string WaitForFmtp(const std::string& path) {
  std::string fmtp;
  for (int i = 0; i < 100 && fmtp.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fmtp = FmtpOf(ReadWholeFile(path));
  }
  return fmtp;
}

}  // namespace RtpTest
