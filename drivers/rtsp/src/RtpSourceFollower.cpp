#include "RtpSourceFollower.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

namespace Kestrel {
namespace Rtsp {

namespace {

// Pauses are remembered for one to two periods of this length, so a camera that sends
// a frame a second is not taken for gone between its frames, while one long stall
// does not hold back a restart for ever.
const int64_t kPausePeriodMs = 10000;

}  // namespace

void RtpSourceFollower::Line::Clear() {
  for (const RtpArrival& a : Waiting) free(a.Packet);
  *this = Line();
}

void RtpSourceFollower::Line::Reset(int port) {
  Clear();
  Used = true;
  Port = port;
}

void RtpSourceFollower::Line::Note(int64_t nowMs) {
  if (Packets == 0 || nowMs - PeriodStartMs >= kPausePeriodMs) {
    PreviousLongestPauseMs = Packets == 0 ? 0 : LongestPauseMs;
    LongestPauseMs = 0;
    PeriodStartMs = nowMs;
  }
  if (Packets > 0) LongestPauseMs = std::max(LongestPauseMs, nowMs - LastMs);
  LastMs = nowMs;
  ++Packets;
}

void RtpSourceFollower::Line::Keep(const RtpArrival& arrival) {
  Waiting.push_back(arrival);
  WaitingBytes += arrival.Length;
  while ((int)Waiting.size() > kMaxWaitingPackets || WaitingBytes > kMaxWaitingBytes) {
    WaitingBytes -= Waiting.front().Length;
    free(Waiting.front().Packet);
    Waiting.pop_front();
  }
}

int64_t RtpSourceFollower::Line::GoneAfterMs() const {
  return std::max(kGoneMs, 3 * std::max(LongestPauseMs, PreviousLongestPauseMs));
}

RtpSourceFollower::~RtpSourceFollower() {
  DropJump();
  followed_.Clear();
  for (Line& c : candidates_) c.Clear();
}

bool RtpSourceFollower::HasCandidates() const {
  for (const Line& c : candidates_)
    if (c.Used) return true;
  return false;
}

void RtpSourceFollower::Stamp(std::vector<RtpArrival>* out, size_t from) const {
  for (size_t i = from; i < out->size(); ++i) (*out)[i].Stream = stream_;
}

void RtpSourceFollower::DropJump() {
  free(jump_.Packet);
  jump_ = RtpArrival();
}

// The waiting stream whose numbering the packet fits, or a new record for it in a free
// slot or the one heard from least recently. Matching by numbering, not by port and
// SSRC alone, keeps strays of one SSRC from wiping the record of a stream that goes on.
RtpSourceFollower::Line* RtpSourceFollower::CandidateFor(int port, const RtpPacketHeader* h) {
  Line* slot = nullptr;
  for (Line& c : candidates_) {
    if (c.Used && c.Port == port && c.Window.Fits(h->Ssrc, h->SequenceNumber, h->Timestamp)) return &c;
    if (!slot || (slot->Used && (!c.Used || c.LastMs < slot->LastMs))) slot = &c;
  }
  slot->Reset(port);
  return slot;
}

RtpSourceFollower::Verdict RtpSourceFollower::Wait(int port, const RtpArrival& arrival,
                                                   std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  Line* c = CandidateFor(port, h);
  RtpSequenceWindow::Verdict verdict = c->Window.Judge(h->Ssrc, h->SequenceNumber, h->Timestamp);
  if (verdict == RtpSequenceWindow::kDuplicate) return kDuplicate;
  if (verdict == RtpSequenceWindow::kOutside) {
    // Not the numbering this record follows: a new one starts with this packet.
    c->Reset(port);
    c->Window.Judge(h->Ssrc, h->SequenceNumber, h->Timestamp);
  }
  c->Note(arrival.ArrivalMs);
  c->Keep(arrival);
  TakeOverIfGone(arrival.ArrivalMs, out);
  return kWaiting;
}

// A packet of the followed port into the followed numbering and the reorder buffer.
RtpSourceFollower::Verdict RtpSourceFollower::Follow(const RtpArrival& arrival, std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  switch (followed_.Window.Judge(h->Ssrc, h->SequenceNumber, h->Timestamp)) {
    case RtpSequenceWindow::kDuplicate:
      return kDuplicate;
    case RtpSequenceWindow::kOutside:  // a jump kept aside that the clock has left behind
      return kLate;
    case RtpSequenceWindow::kTaken:
      break;
  }
  followed_.Note(arrival.ArrivalMs);
  size_t from = out->size();
  bool taken = reorder_.Push(arrival, out);
  Stamp(out, from);
  // A jump the numbering has now reached was a stray's: the stream's own packet of
  // that number came, or will come, in order.
  if (jump_.Packet && (int16_t)(jump_.Packet->SequenceNumber - followed_.Window.Highest()) <= 0) DropJump();
  return taken ? kFollowed : kLate;
}

// A jump ahead of the followed numbering: kept aside until a packet near it confirms
// it, when both are taken in order; a later lone jump replaces it.
RtpSourceFollower::Verdict RtpSourceFollower::Jump(const RtpArrival& arrival, std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  if (!jump_.Packet || !RtpSequenceWindow::Near(h->Ssrc, h->SequenceNumber, h->Timestamp, jump_.Packet->Ssrc,
                                                jump_.Packet->SequenceNumber, jump_.Packet->Timestamp)) {
    DropJump();
    jump_ = arrival;
    return kWaiting;
  }
  RtpArrival first = jump_;
  jump_ = RtpArrival();
  if (Follow(first, out) != kFollowed) free(first.Packet);
  return Follow(arrival, out);
}

RtpSourceFollower::Verdict RtpSourceFollower::Offer(int port, const RtpArrival& arrival,
                                                    std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  if (!followed_.Used) {
    followed_.Reset(port);
    ++stream_;
  }
  if (port != followed_.Port) return Wait(port, arrival, out);
  if (followed_.Packets > 0 && !followed_.Window.Fits(h->Ssrc, h->SequenceNumber, h->Timestamp))
    return Wait(port, arrival, out);
  if (followed_.Window.IsJump(h->Ssrc, h->SequenceNumber, h->Timestamp)) return Jump(arrival, out);
  return Follow(arrival, out);
}

void RtpSourceFollower::SwitchTo(Line* candidate, int64_t nowMs, std::vector<RtpArrival>* out) {
  // What the stream left behind goes on first, as its own.
  size_t from = out->size();
  reorder_.Flush(out);
  Stamp(out, from);
  DropJump();
  std::swap(followed_, *candidate);  // the old stream may come back: it waits in the slot
  ++stream_;
  std::deque<RtpArrival> waiting;
  waiting.swap(followed_.Waiting);
  followed_.WaitingBytes = 0;
  // From the lowest number kept, whatever the order the packets came in.
  uint16_t first = waiting.front().Packet->SequenceNumber;
  auto lowest = std::min_element(waiting.begin(), waiting.end(), [first](const RtpArrival& a, const RtpArrival& b) {
    return (int16_t)(a.Packet->SequenceNumber - first) < (int16_t)(b.Packet->SequenceNumber - first);
  });
  std::iter_swap(waiting.begin(), lowest);
  from = out->size();
  for (const RtpArrival& a : waiting)
    if (!reorder_.Push(a, out)) free(a.Packet);
  reorder_.Expire(nowMs, out);
  Stamp(out, from);
}

// A waiting stream takes over once the followed one has stopped, if it has gone on
// since: at least two packets of its numbering, the latest after the followed
// stream's last.
void RtpSourceFollower::TakeOverIfGone(int64_t nowMs, std::vector<RtpArrival>* out) {
  if (!followed_.Used || nowMs - followed_.LastMs < followed_.GoneAfterMs()) return;
  Line* best = nullptr;
  for (Line& c : candidates_)
    if (c.Used && c.Packets >= 2 && !c.Waiting.empty() && c.LastMs > followed_.LastMs &&
        (!best || c.LastMs > best->LastMs))
      best = &c;
  if (best) SwitchTo(best, nowMs, out);
}

// A followed stream that gave no picture in its trial gives way to a waiting stream
// that still goes on; that one is tried in turn.
void RtpSourceFollower::TakeOverFromUndecodable(int64_t nowMs, std::vector<RtpArrival>* out) {
  Line* best = nullptr;
  for (Line& c : candidates_)
    if (c.Used && c.Packets >= 2 && !c.Waiting.empty() && nowMs - c.LastMs < c.GoneAfterMs() &&
        (!best || c.Packets > best->Packets))
      best = &c;
  if (best) SwitchTo(best, nowMs, out);
}

void RtpSourceFollower::Tick(int64_t nowMs, bool followedUndecodable, std::vector<RtpArrival>* out) {
  size_t from = out->size();
  reorder_.Expire(nowMs, out);
  Stamp(out, from);
  for (Line& c : candidates_)
    if (c.Used && nowMs - c.LastMs > kForgetMs) c.Clear();
  TakeOverIfGone(nowMs, out);
  if (followedUndecodable) TakeOverFromUndecodable(nowMs, out);
}

}  // namespace Rtsp
}  // namespace Kestrel
