// Which packets belong to the stream being received, judged by SSRC, sequence number
// and timestamp as RFC 3550 (appendix A.1) judges a source: packets a little late or
// after a gap are taken, duplicates and packets far outside the window are not. A
// stream that really restarts (new SSRC, new numbering) is taken on once two of its
// packets arrive in sequence, so a stray packet alone never moves the window.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Rtsp {

class RtpSequenceWindow {
 public:
  enum Verdict { kTaken, kDuplicate, kOutside };

  // Judges one packet and, when it is taken, moves the window.
  Verdict Judge(uint32_t ssrc, uint16_t sequence, uint32_t timestamp);

 private:
  void Restart(uint32_t ssrc, uint16_t sequence, uint32_t timestamp);
  bool TimestampFits(uint32_t timestamp) const;
  bool OnProbation(uint32_t ssrc, uint16_t sequence);

  bool started_ = false;
  uint32_t ssrc_ = 0;
  uint16_t highest_ = 0;        // highest sequence number taken
  uint64_t seen_[2] = {0, 0};   // bit i: highest_ - i was taken
  uint32_t timestamp_ = 0;      // timestamp of the last packet taken
  bool candidate_ = false;      // a packet outside the window that may start a new stream
  uint32_t candidateSsrc_ = 0;
  uint16_t candidateSequence_ = 0;
};

}  // namespace Rtsp
}  // namespace Kestrel
