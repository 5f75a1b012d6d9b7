#include "RtpSequenceWindow.h"

namespace Kestrel {
namespace Rtsp {

namespace {

// RFC 3550's bounds: how far ahead a gap and how far behind a late packet may be.
const uint16_t kMaxDropout = 3000;
const uint16_t kMaxMisorder = 100;
// Ten seconds of the 90 kHz video clock either way: a stream that pauses longer ends
// the capture for silence anyway.
const int64_t kMaxTimestampStep = 10 * 90000;

}  // namespace

void RtpSequenceWindow::Start(uint32_t ssrc, uint16_t sequence, uint32_t timestamp) {
  started_ = true;
  ssrc_ = ssrc;
  highest_ = sequence;
  seen_[0] = 1;
  seen_[1] = 0;
  timestamp_ = timestamp;
}

bool RtpSequenceWindow::TimestampFits(uint32_t timestamp) const {
  int64_t step = (int32_t)(timestamp - timestamp_);
  return step <= kMaxTimestampStep && step >= -kMaxTimestampStep;
}

RtpSequenceWindow::Verdict RtpSequenceWindow::Judge(uint32_t ssrc, uint16_t sequence, uint32_t timestamp) {
  if (!started_) {
    Start(ssrc, sequence, timestamp);
    return kTaken;
  }
  uint16_t ahead = (uint16_t)(sequence - highest_);
  uint16_t behind = (uint16_t)(highest_ - sequence);
  bool inWindow = ssrc == ssrc_ && (ahead < kMaxDropout || behind <= kMaxMisorder) && TimestampFits(timestamp);
  if (!inWindow) return kOutside;
  if (ahead == 0) return kDuplicate;
  if (ahead < kMaxDropout) {
    // Shift the record of taken numbers up to the new highest.
    if (ahead >= 128) {
      seen_[0] = seen_[1] = 0;
    } else if (ahead >= 64) {
      seen_[1] = seen_[0] << (ahead - 64);
      seen_[0] = 0;
    } else {
      seen_[1] = (seen_[1] << ahead) | (seen_[0] >> (64 - ahead));
      seen_[0] <<= ahead;
    }
    seen_[0] |= 1;
    highest_ = sequence;
  } else if (behind < 128) {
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
