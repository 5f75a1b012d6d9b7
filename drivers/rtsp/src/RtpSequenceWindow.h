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

  // Judges one packet and, when it is taken, moves the window. The first packet
  // judged starts the line.
  Verdict Judge(uint32_t ssrc, uint16_t sequence, uint32_t timestamp);
  uint32_t Ssrc() const { return ssrc_; }

 private:
  void Start(uint32_t ssrc, uint16_t sequence, uint32_t timestamp);
  bool TimestampFits(uint32_t timestamp) const;

  bool started_ = false;
  uint32_t ssrc_ = 0;
  uint16_t highest_ = 0;        // highest sequence number taken
  uint64_t seen_[2] = {0, 0};   // bit i: highest_ - i was taken
  uint32_t timestamp_ = 0;      // timestamp of the last packet taken
};

}  // namespace Rtsp
}  // namespace Kestrel
