// Packets as the receiver hands them to its reorder buffer and source follower, for
// the tests of those two.
#pragma once

#include <stdlib.h>

#include <vector>

#include "RtpReorderBuffer.h"

namespace RtpTest {

// A packet of length bytes (at least its header), zero but for its numbers.
inline Kestrel::Rtsp::RtpArrival Arrival(uint16_t sequence, int64_t ms, int32_t length = 100,
                                         uint32_t timestamp = 0, uint32_t ssrc = 0) {
  Kestrel::Rtsp::RtpArrival a;
  a.Packet = (RtpPacketHeader*)calloc(1, (size_t)length);
  a.Packet->SequenceNumber = sequence;
  a.Packet->Timestamp = timestamp;
  a.Packet->Ssrc = ssrc;
  a.Length = length;
  a.ArrivalMs = ms;
  return a;
}

// The sequence numbers released, the packets freed.
inline std::vector<int> Numbers(std::vector<Kestrel::Rtsp::RtpArrival>* out) {
  std::vector<int> numbers;
  for (const Kestrel::Rtsp::RtpArrival& a : *out) {
    numbers.push_back(a.Packet->SequenceNumber);
    free(a.Packet);
  }
  out->clear();
  return numbers;
}

}  // namespace RtpTest
