// A short digest of what a packet holds, to tell a second packet of a number from a
// copy of the first: its length and its first bytes (FNV-1a), which a copy the
// network made repeats and a forger's other payload does not.
#pragma once

#include <stdint.h>

#include <algorithm>

namespace Kestrel {
namespace Rtsp {

inline uint64_t RtpDigest(const uint8_t* bytes, int length) {
  uint64_t digest = 1469598103934665603ull ^ (uint64_t)length;
  for (int i = 0; i < std::min(length, 64); ++i) digest = (digest ^ bytes[i]) * 1099511628211ull;
  return digest;
}

}  // namespace Rtsp
}  // namespace Kestrel
