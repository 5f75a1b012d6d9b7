// RTP packets as the receiver hands them on (header in host order), built for tests.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "KError.h"
#include "RtpReceiver.h"

namespace RtpTest {

using Bytes = std::vector<uint8_t>;

struct Packet {
  std::vector<uint32_t> Storage;  // aligned for the header
  int32_t Length = 0;
  const RtpPacketHeader* Header() const { return (const RtpPacketHeader*)Storage.data(); }
};

inline Packet Make(const Bytes& payload, bool marker = false, uint16_t sequence = 0, uint32_t timestamp = 0,
                   uint8_t payloadType = 96) {
  Packet p;
  p.Length = (int32_t)(sizeof(RtpPacketHeader) + payload.size());
  p.Storage.assign((size_t)(p.Length + 3) / 4, 0);
  RtpPacketHeader h = {0x80, (uint8_t)((marker ? 0x80 : 0) | payloadType), sequence, timestamp, 0x1234};
  memcpy(p.Storage.data(), &h, sizeof h);
  if (!payload.empty()) memcpy((uint8_t*)p.Storage.data() + sizeof h, payload.data(), payload.size());
  return p;
}

// The last error's message, narrowed.
inline std::string LastMessage() {
  char text[1024] = "";
  if (KErrorGetLast()) KErrorGetMessageA(KErrorGetLast(), text);
  return text;
}

}  // namespace RtpTest
