// The SDP file ffmpeg's RTP muxer writes once it starts sending: the tests wait for
// it to read the H.264 fmtp line the decoder is made from.
#pragma once

#include <string>

#include "PeerProcess.h"

namespace RtpTest {

// The value of the "a=fmtp:96" line, or "" when there is none. A line not yet ended
// is not taken: the file may be read while ffmpeg still writes it.
inline std::string FmtpOf(const std::string& sdp) {
  size_t at = sdp.find("a=fmtp:96 ");
  if (at == std::string::npos) return "";
  size_t end = sdp.find_first_of("\r\n", at);
  if (end == std::string::npos) return "";
  return sdp.substr(at + 10, end - at - 10);
}

// Waits for the sender to write an fmtp line to path, for as long as it runs; its
// value, or "" when the sender ended without one.
inline std::string WaitForFmtp(PeerProcess& sender, const std::string& path) {
  std::string fmtp;
  sender.WaitUntil([&] { return !(fmtp = FmtpOf(ReadWholeFile(path))).empty(); });
  return fmtp;
}

}  // namespace RtpTest
