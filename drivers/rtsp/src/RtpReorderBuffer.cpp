/*
 * Keeps packets sorted by their wrapping distance ahead of next_ and hands them on once the
 * numbering reaches them. Push and PushCopy insert and then drain the front through
 * ReleaseInOrder, while the size bounds, Expire and Flush move next_ past a gap with SkipGap. A
 * released packet belongs to whoever holds out; Clear frees only what still waits.
 */
#include "RtpReorderBuffer.h"

#include <stdlib.h>

#include <algorithm>

namespace Kestrel {
namespace Rtsp {

namespace {

// Distances at or past half the numbering are behind, not ahead.
const uint16_t kBehind = 0x8000;

}  // namespace

void RtpReorderBuffer::ReleaseInOrder(std::vector<RtpArrival>* out) {
  size_t released = 0;
  while (released < held_.size()) {
    uint16_t number = held_[released].Packet->SequenceNumber;
    // Further packets of the number just released go with it.
    bool copy = released > 0 && number == (uint16_t)(next_ - 1);
    // With 7, 7 and 9 held and next_ at 7, both 7s go, next_ becomes 8 and 9 stays.
    if (number != next_ && !copy) break;
    out->push_back(held_[released]);
    heldBytes_ -= held_[released].Length;
    if (!copy) ++next_;
    ++released;
  }
  held_.erase(held_.begin(), held_.begin() + released);
}

void RtpReorderBuffer::SkipGap(std::vector<RtpArrival>* out) {
  if (held_.empty()) return;
  // The front's distance becomes zero, so at least one packet goes and the loops that call this
  // end.
  next_ = held_.front().Packet->SequenceNumber;
  ReleaseInOrder(out);
}

bool RtpReorderBuffer::Push(const RtpArrival& arrival, std::vector<RtpArrival>* out) {
  if (!started_) {
    started_ = true;
    next_ = arrival.Packet->SequenceNumber;
  }
  uint16_t distance = Distance(arrival);
  // The subtraction wraps: with next_ at 65535, number 1 is 2 ahead, while 65534 gives 65535 and
  // is behind.
  if (distance >= kBehind) return false;
  auto at = std::lower_bound(held_.begin(), held_.end(), distance,
                             [this](const RtpArrival& a, uint16_t d) { return Distance(a) < d; });
  if (at != held_.end() && Distance(*at) == distance) return false;  // the same number twice
  held_.insert(at, arrival);
  heldBytes_ += arrival.Length;
  ReleaseInOrder(out);
  while ((int)held_.size() > kMaxPackets || heldBytes_ > kMaxBytes) SkipGap(out);
  return true;
}

void RtpReorderBuffer::PushCopy(const RtpArrival& arrival, std::vector<RtpArrival>* out) {
  uint16_t distance = Distance(arrival);
  // Until a Push has set next_, it marks no place to wait for, so the copy goes straight on.
  if (!started_ || distance >= kBehind) {
    out->push_back(arrival);
    return;
  }
  auto at = std::upper_bound(held_.begin(), held_.end(), distance,
                             [this](uint16_t d, const RtpArrival& a) { return d < Distance(a); });
  held_.insert(at, arrival);
  heldBytes_ += arrival.Length;
  ReleaseInOrder(out);
}

const RtpArrival* RtpReorderBuffer::LongestWaiting() const {
  // held_ is ordered by number, not by arrival, so the longest waiting packet may be anywhere in
  // it.
  if (held_.empty()) return nullptr;
  return &*std::min_element(held_.begin(), held_.end(),
                            [](const RtpArrival& a, const RtpArrival& b) { return a.ArrivalMs < b.ArrivalMs; });
}

int64_t RtpReorderBuffer::Deadline() const {
  return held_.empty() ? -1 : LongestWaiting()->ArrivalMs + kMaxWaitMs;
}

void RtpReorderBuffer::Expire(int64_t nowMs, std::vector<RtpArrival>* out) {
  while (!held_.empty() && Deadline() <= nowMs) SkipGap(out);
}

void RtpReorderBuffer::Flush(std::vector<RtpArrival>* out) {
  while (!held_.empty()) SkipGap(out);
  started_ = false;
}

void RtpReorderBuffer::Clear() {
  for (const RtpArrival& a : held_) free(a.Packet);
  held_.clear();
  heldBytes_ = 0;
}

}  // namespace Rtsp
}  // namespace Kestrel
