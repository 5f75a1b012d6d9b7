// Which packets belong to one line of numbering, judged by SSRC, sequence number and
// timestamp as RFC 3550 (appendix A.1) judges a source: packets a little late or after
// a gap are taken, duplicates and packets far outside the window are not. Whether a
// packet outside is a new stream to follow is for RtpSourceFollower to judge.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Rtsp {

class RtpSequenceWindow {
 public:
  enum Verdict { kTaken, kDuplicate, kOutside };

  // RFC 3550's bounds: how far ahead a gap and how far behind a late packet may be.
  static constexpr uint16_t kMaxDropout = 3000;
  static constexpr uint16_t kMaxMisorder = 100;
  // Ten seconds of the 90 kHz video clock either way: a stream that pauses longer ends
  // the capture for silence anyway.
  static constexpr int64_t kMaxTimestampStep = 10 * 90000;

  // Judges one packet and, when it is taken, moves the window. The first packet
  // judged starts the line.
  Verdict Judge(uint32_t ssrc, uint16_t sequence, uint32_t timestamp);
  uint32_t Ssrc() const { return ssrc_; }
  // Whether Judge would take the packet or call it a duplicate, without moving the
  // window.
  bool Fits(uint32_t ssrc, uint16_t sequence, uint32_t timestamp) const;
  // Whether the packet is of this line's SSRC and clock and numbered no further than
  // distance from the highest number taken, either way.
  bool Near(uint32_t ssrc, uint16_t sequence, uint32_t timestamp, uint16_t distance) const {
    uint16_t ahead = (uint16_t)(sequence - highest_), behind = (uint16_t)(highest_ - sequence);
    return SameClock(ssrc, timestamp) && (ahead <= distance || behind <= distance);
  }
  // How far ahead of the highest number taken a packet goes on with the line at once:
  // the next one, or the one after a packet lost or swapped with its neighbour.
  static constexpr uint16_t kMaxStepAhead = 2;
  // Whether the packet fits without a jump: no further behind the highest number
  // taken than a late packet may be, nor further ahead than a step. Further ahead,
  // where Fits may still hold, the stream's next packets land after a burst of loss,
  // and an early packet after more reordering; so do a forger's packets numbered
  // where the stream's next ones will be, and now and then a stray whose SSRC,
  // number and clock happen to fit. What comes next tells them apart.
  bool Continues(uint32_t ssrc, uint16_t sequence, uint32_t timestamp) const {
    uint16_t ahead = (uint16_t)(sequence - highest_), behind = (uint16_t)(highest_ - sequence);
    return SameClock(ssrc, timestamp) && (ahead <= kMaxStepAhead || behind <= kMaxMisorder);
  }
  // Whether the packet is of this line's SSRC and clock, whatever its number.
  bool SameClock(uint32_t ssrc, uint32_t timestamp) const {
    return started_ && ssrc == ssrc_ && TimestampsNear(timestamp, timestamp_);
  }
  uint16_t Highest() const { return highest_; }
  uint32_t LastTimestamp() const { return timestamp_; }

 private:
  void Start(uint32_t ssrc, uint16_t sequence, uint32_t timestamp);
  static bool TimestampsNear(uint32_t a, uint32_t b);

  bool started_ = false;
  uint32_t ssrc_ = 0;
  uint16_t highest_ = 0;        // highest sequence number taken
  uint64_t seen_[2] = {0, 0};   // bit i: highest_ - i was taken
  uint32_t timestamp_ = 0;      // timestamp of the last packet taken
};

}  // namespace Rtsp
}  // namespace Kestrel
