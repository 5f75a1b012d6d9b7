// A short digest of what a packet holds, to tell another packet of a number from a
// copy of the first: its length and every byte, which a copy the network made repeats
// and a forger's other payload does not, however much of the packet's own it keeps.
// Four lanes of eight bytes at a time, so a whole packet costs about what its first 64
// bytes one at a time did.
#pragma once

#include <stdint.h>
#include <string.h>

namespace Kestrel {
namespace Rtsp {

inline uint64_t RtpDigestMix(uint64_t lane, uint64_t word) {
  lane = (lane ^ word) * 0x9E3779B97F4A7C15ull;
  return lane ^ (lane >> 29);
}

inline uint64_t RtpDigest(const uint8_t* bytes, int length) {
  uint64_t lane[4] = {1469598103934665603ull ^ (uint64_t)length, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull,
                      0xA4093822299F31D0ull};
  int at = 0;
  for (; at + 32 <= length; at += 32) {
    for (int i = 0; i < 4; ++i) {
      uint64_t word;
      memcpy(&word, bytes + at + 8 * i, 8);
      lane[i] = RtpDigestMix(lane[i], word);
    }
  }
  uint64_t digest = lane[0];
  for (int i = 1; i < 4; ++i) digest = RtpDigestMix(digest, lane[i]);
  for (; at < length; ++at) digest = (digest ^ bytes[at]) * 1099511628211ull;
  return RtpDigestMix(digest, (uint64_t)length);
}

}  // namespace Rtsp
}  // namespace Kestrel
