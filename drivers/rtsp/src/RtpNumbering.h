// The sequence numbers of the packets a depacketiser is given, extended past the
// 16-bit wrap, so that its pictures are ordered by the stream's numbering and not by
// its clock: a camera's clock may step back or ahead while its numbering goes on.
// Whichever of two numbers is nearer the other ahead is the later one, as RFC 3550
// judges them. A number further behind the highest one given than a late packet can
// be is a new numbering (another stream followed, or a restart), which goes on after
// everything before it.
#pragma once

#include <stdint.h>

#include "RtpSequenceWindow.h"

namespace Kestrel {
namespace Rtsp {

class RtpNumbering {
 public:
  // The extended number of a packet numbered sequence.
  int64_t Extend(uint16_t sequence) {
    if (!started_) {
      started_ = true;
      highest_ = sequence;
      highestSequence_ = sequence;
      return highest_;
    }
    int16_t step = (int16_t)(sequence - highestSequence_);
    if (step < -(int)RtpSequenceWindow::kMaxMisorder) step = 1;  // a new numbering, from here
    int64_t extended = highest_ + step;
    if (step > 0) {
      highest_ = extended;
      highestSequence_ = sequence;
    }
    return extended;
  }
  // The next number given starts the numbering afresh.
  void Reset() { started_ = false; }

 private:
  bool started_ = false;
  int64_t highest_ = 0;           // the highest number given, extended
  uint16_t highestSequence_ = 0;  // as it came
};

}  // namespace Rtsp
}  // namespace Kestrel
