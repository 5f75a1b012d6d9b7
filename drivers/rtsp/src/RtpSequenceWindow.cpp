/*
 * Judges packets against one numbering, remembering which of the last 128 numbers were taken.
 * Judge starts the line on its first call, then rejects through Fits, and otherwise shifts the
 * record forward or marks a late number's bit. Duplicates and rejected packets change no state.
 */
#include "RtpSequenceWindow.h"

namespace Kestrel {
namespace Rtsp {

void RtpSequenceWindow::Start(uint32_t ssrc, uint16_t sequence, uint32_t timestamp) {
  started_ = true;
  ssrc_ = ssrc;
  highest_ = sequence;
  seen_[0] = 1;
  seen_[1] = 0;
  timestamp_ = timestamp;
}

bool RtpSequenceWindow::TimestampsNear(uint32_t a, uint32_t b) {
  int64_t step = (int32_t)(a - b);
  return step <= kMaxTimestampStep && step >= -kMaxTimestampStep;
}

bool RtpSequenceWindow::Fits(uint32_t ssrc, uint16_t sequence, uint32_t timestamp) const {
  // Both differences wrap: from 65535 to 2, ahead is 3 and behind is 65533.
  uint16_t ahead = (uint16_t)(sequence - highest_);
  uint16_t behind = (uint16_t)(highest_ - sequence);
  return started_ && ssrc == ssrc_ && (ahead < kMaxDropout || behind <= kMaxMisorder) &&
         TimestampsNear(timestamp, timestamp_);
}

RtpSequenceWindow::Verdict RtpSequenceWindow::Judge(uint32_t ssrc, uint16_t sequence, uint32_t timestamp) {
  if (!started_) {
    Start(ssrc, sequence, timestamp);
    return kTaken;
  }
  if (!Fits(ssrc, sequence, timestamp)) return kOutside;
  uint16_t ahead = (uint16_t)(sequence - highest_);
  uint16_t behind = (uint16_t)(highest_ - sequence);
  if (ahead == 0) return kDuplicate;
  if (ahead < kMaxDropout) {
    // Shift the record of taken numbers up to the new highest.
    if (ahead >= 128) {
      seen_[0] = seen_[1] = 0;
    } else if (ahead >= 64) {
      seen_[1] = seen_[0] << (ahead - 64);
      seen_[0] = 0;
    } else {
      // ahead is 1 to 63 here, so neither shift reaches the word's full 64 bits, which would be
      // undefined.
      seen_[1] = (seen_[1] << ahead) | (seen_[0] >> (64 - ahead));
      seen_[0] <<= ahead;
    }
    seen_[0] |= 1;
    highest_ = sequence;
  } else if (behind < 128) {
    // A number 70 behind is bit 6 of the second word.
    uint64_t& word = seen_[behind / 64];
    uint64_t bit = (uint64_t)1 << (behind % 64);
    if (word & bit) return kDuplicate;
    word |= bit;
  }
  timestamp_ = timestamp;
  return kTaken;
}

}  // namespace Rtsp
}  // namespace Kestrel
