// Puts the packets of one stream back in sequence order before they are depacketised.
// A packet that comes before a lower-numbered one waits for it, but only so long: the
// packets waiting are bounded in number, in bytes and in time, and past any bound the
// gap is given up and what follows it goes on. So a packet that is late by a few
// places still takes its place, one that is lost delays the packets after it by the
// time bound at most and costs only its own picture, and a packet that arrives in
// order while nothing waits goes on at once.
#pragma once

#include <stdint.h>

#include <vector>

#include "RtpReceiver.h"

namespace Kestrel {
namespace Rtsp {

// A received packet (malloc'd, owned by whoever holds the record), when it came, and
// the number of the stream it was released for (RtpSourceFollower's).
struct RtpArrival {
  RtpPacketHeader* Packet = nullptr;
  int32_t Length = 0;
  int64_t ArrivalMs = 0;
  uint32_t Stream = 0;
};

class RtpReorderBuffer {
 public:
  static constexpr int kMaxPackets = 128;
  static constexpr int32_t kMaxBytes = 1024 * 1024;
  static constexpr int64_t kMaxWaitMs = 100;

  RtpReorderBuffer() = default;
  RtpReorderBuffer(const RtpReorderBuffer&) = delete;
  RtpReorderBuffer& operator=(const RtpReorderBuffer&) = delete;
  ~RtpReorderBuffer() { Clear(); }

  // Takes the packet over and appends to out, in order, what may go on now. False
  // (the packet stays the caller's) when its place has gone by already: the gap it
  // would fill was given up, or the packet is a stray far behind.
  bool Push(const RtpArrival& arrival, std::vector<RtpArrival>* out);
  // A further packet of a number taken (bounded by the caller): right after those of
  // it still waiting, at once when they have gone on.
  void PushCopy(const RtpArrival& arrival, std::vector<RtpArrival>* out);
  // Gives up gaps waited for kMaxWaitMs by now.
  void Expire(int64_t nowMs, std::vector<RtpArrival>* out);
  // Everything waiting, in order, gaps given up; the next packet starts afresh.
  void Flush(std::vector<RtpArrival>* out);
  // When the oldest waiting packet's wait ends; -1 when nothing waits.
  int64_t Deadline() const;
  // The packet that has waited longest, still the buffer's; null when nothing waits.
  const RtpArrival* LongestWaiting() const;
  bool Empty() const { return held_.empty(); }

 private:
  uint16_t Distance(const RtpArrival& a) const { return (uint16_t)(a.Packet->SequenceNumber - next_); }
  void ReleaseInOrder(std::vector<RtpArrival>* out);
  void SkipGap(std::vector<RtpArrival>* out);
  void Clear();

  bool started_ = false;
  uint16_t next_ = 0;               // the sequence number that may go on next
  std::vector<RtpArrival> held_;    // ahead of next_, by distance from it
  int32_t heldBytes_ = 0;
};

}  // namespace Rtsp
}  // namespace Kestrel
