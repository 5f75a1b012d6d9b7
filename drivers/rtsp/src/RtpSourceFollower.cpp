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

// The waiting stream of that port and SSRC, or a new record for it in a free slot or
// the one heard from least recently.
RtpSourceFollower::Line* RtpSourceFollower::CandidateFor(int port, uint32_t ssrc) {
  Line* slot = nullptr;
  for (Line& c : candidates_) {
    if (c.Used && c.Port == port && c.Window.Ssrc() == ssrc) return &c;
    if (!slot || (slot->Used && (!c.Used || c.LastMs < slot->LastMs))) slot = &c;
  }
  slot->Reset(port);
  return slot;
}

RtpSourceFollower::Verdict RtpSourceFollower::Wait(int port, const RtpArrival& arrival,
                                                   std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  Line* c = CandidateFor(port, h->Ssrc);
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

RtpSourceFollower::Verdict RtpSourceFollower::Offer(int port, const RtpArrival& arrival,
                                                    std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  size_t from = out->size();
  if (!followed_.Used) {
    followed_.Reset(port);
    ++stream_;
  }
  if (port != followed_.Port) return Wait(port, arrival, out);
  switch (followed_.Window.Judge(h->Ssrc, h->SequenceNumber, h->Timestamp)) {
    case RtpSequenceWindow::kDuplicate:
      return kDuplicate;
    case RtpSequenceWindow::kOutside:
      return Wait(port, arrival, out);
    case RtpSequenceWindow::kTaken:
      break;
  }
  followed_.Note(arrival.ArrivalMs);
  bool taken = reorder_.Push(arrival, out);
  Stamp(out, from);
  return taken ? kFollowed : kLate;
}

void RtpSourceFollower::SwitchTo(Line* candidate, int64_t nowMs, std::vector<RtpArrival>* out) {
  // What the stream left behind goes on first, as its own.
  size_t from = out->size();
  reorder_.Flush(out);
  Stamp(out, from);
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
