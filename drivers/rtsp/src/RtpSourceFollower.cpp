#include "RtpSourceFollower.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "RtpDigest.h"

namespace Kestrel {
namespace Rtsp {

namespace {

// Pauses are remembered for one to two periods of this length, so a camera that sends
// a frame a second is not taken for gone between its frames, while one long stall
// does not hold back a restart for ever.
const int64_t kPausePeriodMs = 10000;

// Packets sent back to back arrive within this long of each other.
const int64_t kSameInstantMs = 2;

// Puts the lowest number kept first, whatever the order the packets came in, so the
// reorder buffer starts there when it starts afresh.
void LowestFirst(std::deque<RtpArrival>* packets) {
  uint16_t first = packets->front().Packet->SequenceNumber;
  auto lowest = std::min_element(packets->begin(), packets->end(), [first](const RtpArrival& a, const RtpArrival& b) {
    return (int16_t)(a.Packet->SequenceNumber - first) < (int16_t)(b.Packet->SequenceNumber - first);
  });
  std::iter_swap(packets->begin(), lowest);
}

// What follows the fixed header, for telling another packet of its number from a copy.
uint64_t Digest(const RtpArrival& a) {
  return RtpDigest((const uint8_t*)a.Packet + sizeof(RtpPacketHeader), a.Length - (int)sizeof(RtpPacketHeader));
}

// Each packet followed by the further packets of its number, in the order they came,
// as they would have gone on had they not waited; those whose number has none there
// come last.
std::deque<RtpArrival> WithCopies(std::deque<RtpArrival>* packets, std::deque<RtpArrival>* copies) {
  std::deque<RtpArrival> all;
  all.swap(*packets);
  if (copies->empty()) return all;
  std::vector<RtpArrival> byNumber(copies->begin(), copies->end());
  copies->clear();
  auto number = [](const RtpArrival& a) { return a.Packet->SequenceNumber; };
  std::stable_sort(byNumber.begin(), byNumber.end(),
                   [&](const RtpArrival& a, const RtpArrival& b) { return number(a) < number(b); });
  std::vector<bool> placed(byNumber.size(), false);
  std::deque<RtpArrival> ordered;
  for (const RtpArrival& a : all) {
    ordered.push_back(a);
    auto same = std::equal_range(byNumber.begin(), byNumber.end(), a, [&](const RtpArrival& x, const RtpArrival& y) {
      return number(x) < number(y);
    });
    for (auto c = same.first; c != same.second; ++c) {
      if (placed[(size_t)(c - byNumber.begin())]) continue;
      placed[(size_t)(c - byNumber.begin())] = true;
      ordered.push_back(*c);
    }
  }
  for (size_t i = 0; i < byNumber.size(); ++i)
    if (!placed[i]) ordered.push_back(byNumber[i]);
  return ordered;
}

}  // namespace

void RtpSourceFollower::Line::Clear() {
  for (const RtpArrival& a : Waiting) free(a.Packet);
  for (const RtpArrival& a : Copies) free(a.Packet);
  *this = Line();
}

void RtpSourceFollower::Line::Reset(int port) {
  Clear();
  Used = true;
  Port = port;
}

void RtpSourceFollower::Line::Note(int64_t nowMs) {
  if (Packets == 0) FirstMs = nowMs;
  if (Packets == 0 || nowMs - PeriodStartMs >= kPausePeriodMs) {
    PreviousLongestPauseMs = Packets == 0 ? 0 : LongestPauseMs;
    LongestPauseMs = 0;
    PeriodStartMs = nowMs;
  }
  if (Packets > 0) LongestPauseMs = std::max(LongestPauseMs, nowMs - LastMs);
  BeforeLastMs = LastMs;
  LastMs = nowMs;
  ++Packets;
}

void RtpSourceFollower::Line::Keep(const RtpArrival& arrival) {
  Waiting.push_back(arrival);
  WaitingBytes += arrival.Length;
  Trim();
}

// Past the bounds the oldest packets go, each number with its copies.
void RtpSourceFollower::Line::Trim() {
  while ((int)Waiting.size() > kMaxWaitingPackets || WaitingBytes > kMaxWaitingBytes) {
    const uint16_t number = Waiting.front().Packet->SequenceNumber;
    WaitingBytes -= Waiting.front().Length;
    free(Waiting.front().Packet);
    Waiting.pop_front();
    if (!Copies.empty()) DropCopiesOf(number);
  }
}

void RtpSourceFollower::Line::DropCopiesOf(uint16_t number) {
  auto gone = std::stable_partition(Copies.begin(), Copies.end(),
                                    [number](const RtpArrival& a) { return a.Packet->SequenceNumber != number; });
  for (auto a = gone; a != Copies.end(); ++a) {
    WaitingBytes -= a->Length;
    free(a->Packet);
  }
  Copies.erase(gone, Copies.end());
}

// A further packet of a number waiting aside. One with the payload of a packet of
// the number that waits takes that one's place: it brings the picture nothing new
// but its header, and a forger's, numbered where the stream is going, comes before
// the stream's own (a copy the network made changes nothing). One unlike every
// packet of the number that waits is kept beside them, up to kCopies in all. False
// when nothing of the number waits (it went on already) or enough do.
bool RtpSourceFollower::Line::KeepCopy(const RtpArrival& arrival) {
  const uint16_t number = arrival.Packet->SequenceNumber;
  auto first = std::find_if(Waiting.begin(), Waiting.end(),
                            [number](const RtpArrival& a) { return a.Packet->SequenceNumber == number; });
  if (first == Waiting.end()) return false;
  const uint64_t digest = Digest(arrival);
  RtpArrival* same = Digest(*first) == digest ? &*first : nullptr;
  int packets = 1;
  for (RtpArrival& c : Copies) {
    if (c.Packet->SequenceNumber != number) continue;
    ++packets;
    if (!same && Digest(c) == digest) same = &c;
  }
  if (same) {
    WaitingBytes += arrival.Length - same->Length;
    free(same->Packet);
    *same = arrival;
    return true;
  }
  if (packets >= kCopies) return false;
  Copies.push_back(arrival);
  WaitingBytes += arrival.Length;
  Trim();
  return true;
}

int64_t RtpSourceFollower::Line::LongestRecentPauseMs() const {
  return std::max(LongestPauseMs, PreviousLongestPauseMs);
}

int64_t RtpSourceFollower::Line::GoneAfterMs() const { return std::max(kGoneMs, 3 * LongestRecentPauseMs()); }

int64_t RtpSourceFollower::Line::StoppedAfterMs() const { return std::max(kStoppedMs, 2 * LongestRecentPauseMs()); }

RtpSourceFollower::~RtpSourceFollower() {
  ClearJumps();
  followed_.Clear();
  for (Line& c : candidates_) c.Clear();
}

void RtpSourceFollower::ClearJumps() {
  for (Line& line : jumps_) line.Clear();
  jumps_.clear();
}

// Whether a line aside lies just ahead of the followed numbering, where the
// stream's next packets land after a little loss, as the reorder buffer would have
// held them.
bool RtpSourceFollower::JustAhead(const Line& line) const {
  const uint16_t highest = followed_.Window.Highest();
  for (const RtpArrival& a : line.Waiting)
    if ((uint16_t)(a.Packet->SequenceNumber - highest) > RtpSequenceWindow::kMaxMisorder) return false;
  return !line.Waiting.empty();
}

// Whether a line aside goes on a numbering that went on beside the followed one for
// longer than the followed one may pause: a forger's in the camera's name, never a
// jump of the camera's, however long the camera then stalls.
bool RtpSourceFollower::WentOnBeside(const Line& line) const {
  if (line.Beside < 0) return false;
  const GivenUp& g = besides_[line.Beside];
  return g.LastMs - g.FirstMs >= kStoppedMs;
}

// A line aside given up as the followed numbering went on is remembered, with the
// numbering it went on, if any.
void RtpSourceFollower::GiveUp(const Line& line) {
  GivenUp* g = line.Beside >= 0 ? &besides_[line.Beside] : nullptr;
  if (!g) {
    g = &besides_[0];
    for (GivenUp& b : besides_)
      if (!b.Used || (g->Used && b.LastMs < g->LastMs)) g = &b;
    const int slot = (int)(g - besides_);
    for (Line& other : jumps_)
      if (other.Beside == slot) other.Beside = -1;
    *g = GivenUp();
    g->Used = true;
    g->FirstMs = line.FirstMs;
  }
  g->Window = line.Window;
  g->LastMs = followed_.LastMs;
}

// Whether the lines aside went on once the followed numbering had stopped: a packet
// of theirs came after it had been silent long enough, or the stream moved through
// more than one numbering far from its own. A burst sent just after one of the
// stream's packets, and the stream stalled, does neither; nor do bursts just ahead,
// which wait until the stream's numbering passes them, however many there are when
// the stream pauses.
bool RtpSourceFollower::WentOnAfterStop() const {
  int numberings = 0;
  for (const Line& line : jumps_) {
    if (WentOnBeside(line)) continue;
    if (line.LastMs - followed_.LastMs >= followed_.StoppedAfterMs()) return true;
    numberings += (int)line.Waiting.size() >= kJumpConfirmation && !JustAhead(line);
  }
  return numberings >= 2;
}

// When a line aside may be taken, by the followed numbering's silence; -1 while it
// may not. A numbering that went on, several packets in a row, once the followed one
// has stopped; a line just ahead, or one that went on but nothing after it (the
// stream's last packets after a jump), only once the followed stream is gone, so a
// burst sent just before a short stall of the stream does not go on. Three or more
// just ahead that the followed numbering went on below after they came are a burst
// beside the stream, and wait for it however long it pauses: its next packets pass
// them by, or join them and show it went on there.
int64_t RtpSourceFollower::TakeTime(const Line& line, bool wentOn) const {
  if (WentOnBeside(line)) return -1;
  const bool inARow = (int)line.Waiting.size() >= kJumpConfirmation;
  if (wentOn && inARow) return followed_.LastMs + followed_.StoppedAfterMs();
  const bool justAhead = JustAhead(line);
  if (inARow && justAhead && line.FirstMs < followed_.LastMs) return -1;
  if (inARow || justAhead) return followed_.LastMs + followed_.GoneAfterMs();
  return -1;
}

int64_t RtpSourceFollower::JumpDeadline() const {
  const bool wentOn = WentOnAfterStop();
  int64_t deadline = -1;
  for (const Line& line : jumps_) {
    int64_t at = TakeTime(line, wentOn);
    if (at >= 0 && (deadline < 0 || at < deadline)) deadline = at;
  }
  return deadline;
}

// When the reorder buffer's gap may be given up: at its bound once the followed
// stream has gone on past the packets waiting for it, and otherwise only once the
// stream is gone. It has gone on when it sent a packet of another picture than the
// one that has waited longest (as a stream does a picture period after a loss), or
// any packet once the bound had passed. Packets that came together and then the
// stream paused do not show it, however far apart they came: they may be a forger's,
// numbered just ahead of the stream's next ones with the clock of its latest picture,
// and the stream fills the gap itself when it goes on. The packets that arrive as it
// goes on are taken before the gap is judged.
int64_t RtpSourceFollower::GapDeadline() const {
  const RtpArrival* waiting = reorder_.LongestWaiting();
  if (!waiting) return -1;
  const int64_t gap = reorder_.Deadline();
  const bool anotherPicture = followed_.Window.LastTimestamp() != waiting->Packet->Timestamp;
  if (anotherPicture || followed_.LastMs >= gap) return gap;
  return std::max(gap, followed_.LastMs + followed_.GoneAfterMs());
}

int64_t RtpSourceFollower::NextDeadline() const {
  int64_t gap = GapDeadline(), jump = JumpDeadline();
  if (gap < 0 || jump < 0) return std::max(gap, jump);
  return std::min(gap, jump);
}

bool RtpSourceFollower::HasCandidates() const {
  for (const Line& c : candidates_)
    if (c.Used) return true;
  return false;
}

void RtpSourceFollower::Stamp(std::vector<RtpArrival>* out, size_t from) const {
  for (size_t i = from; i < out->size(); ++i) {
    (*out)[i].Stream = stream_;
    (*out)[i].Packet->SequenceNumber = (uint16_t)((*out)[i].Packet->SequenceNumber + followed_.Renumbering);
  }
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

// A packet of the followed port into the followed numbering and the reorder buffer;
// when the numbering went on, the lines aside are looked at again.
RtpSourceFollower::Verdict RtpSourceFollower::Follow(const RtpArrival& arrival, std::vector<RtpArrival>* out) {
  uint16_t highest = followed_.Window.Highest(), number = arrival.Packet->SequenceNumber;
  Verdict verdict = FollowOne(arrival, out);
  if (followed_.Window.Highest() != highest) Settle(number, out);
  // Behind what went on already: a numbering the stream moved to may land there by
  // chance, so the packet waits aside with its own; the stream's next packet passes
  // it by when it was only late.
  if (verdict == kLate && (int16_t)(number - highest) < 0) return Jump(arrival, out);
  return verdict;
}

RtpSourceFollower::Verdict RtpSourceFollower::FollowOne(const RtpArrival& arrival, std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  switch (followed_.Window.Judge(h->Ssrc, h->SequenceNumber, h->Timestamp)) {
    case RtpSequenceWindow::kDuplicate:
      return FurtherCopy(arrival, out) ? kFollowed : kDuplicate;
    case RtpSequenceWindow::kOutside:
      return kLate;
    case RtpSequenceWindow::kTaken:
      break;
  }
  const uint16_t number = h->SequenceNumber;  // before it is renumbered on its way out
  const int64_t arrivalMs = arrival.ArrivalMs;
  size_t from = out->size();
  bool taken = reorder_.Push(arrival, out);
  Stamp(out, from);
  if (!taken) return kLate;
  // Only a packet taken shows the stream goes on: one behind what went out already
  // may be another numbering's that happens to land there, and must not keep a
  // stream that moved on alive, nor lengthen its pauses.
  followed_.Note(arrivalMs);
  Remember(arrival, number);
  return kFollowed;
}

void RtpSourceFollower::Remember(const RtpArrival& arrival, uint16_t number) {
  Taken& t = taken_[number % kTakenKept];
  t.Used = true;
  t.Number = number;
  t.Copies = 1;
  t.Digests[0] = Digest(arrival);
}

// A further packet of a number taken goes on when it differs from every one of it
// that went on, up to kCopies of them; false when it is a copy, or enough went on.
bool RtpSourceFollower::FurtherCopy(const RtpArrival& arrival, std::vector<RtpArrival>* out) {
  if (!CountCopy(arrival)) return false;
  size_t from = out->size();
  reorder_.PushCopy(arrival, out);
  Stamp(out, from);
  return true;
}

// Whether a further packet of a number taken may go on: it differs from every one of
// it that went on, and fewer than kCopies did. It is then counted among them.
bool RtpSourceFollower::CountCopy(const RtpArrival& arrival) {
  Taken& t = taken_[arrival.Packet->SequenceNumber % kTakenKept];
  if (!t.Used || t.Number != arrival.Packet->SequenceNumber || t.Copies >= kCopies) return false;
  const uint64_t digest = Digest(arrival);
  for (int i = 0; i < t.Copies; ++i)
    if (t.Digests[i] == digest) return false;
  t.Digests[t.Copies++] = digest;
  return true;
}

void RtpSourceFollower::ForgetTaken() {
  for (Taken& t : taken_) t = Taken();
}

// Whether the packet is the next of the numbering left when the current one took
// over, its clock advanced by about the time that passed since: the stream goes on
// after a stall.
bool RtpSourceFollower::Resumes(const RtpPacketHeader* h, int64_t nowMs) const {
  if (!left_.Used) return false;
  const RtpSequenceWindow& w = left_.Window;
  uint16_t ahead = (uint16_t)(h->SequenceNumber - w.Highest());
  if (ahead == 0 || ahead > kJumpSpread || !w.SameClock(h->Ssrc, h->Timestamp)) return false;
  // Its clock never goes back, and runs ahead of the silence only as far as a sender
  // that was behind before the stall, or short of time, can leave it.
  int64_t silentMs = nowMs - left_.LastMs;
  int64_t clockMs = (int64_t)(int32_t)(h->Timestamp - w.LastTimestamp()) / 90;
  int64_t slack = std::max(kResumeClockSlackMs, silentMs);
  return silentMs < kForgetMs && clockMs >= 0 && clockMs <= silentMs + slack;
}

// The numbering left goes on where it stopped, renumbered to follow what went on
// meanwhile; what waited of the other goes on first.
void RtpSourceFollower::Resume(std::vector<RtpArrival>* out) {
  size_t from = out->size();
  reorder_.Flush(out);
  Stamp(out, from);
  uint16_t handedOut = (uint16_t)(followed_.Window.Highest() + followed_.Renumbering);
  followed_.Window = left_.Window;
  followed_.Renumbering = (uint16_t)(handedOut - left_.Window.Highest());
  left_ = Left();
  ForgetTaken();
}

// The followed numbering went on with the number taken. A line aside far from it
// was a stray's. In a line just ahead, a packet of the number taken was a forger's,
// numbered where the stream was going, and goes; those the numbering has passed
// came early, and take their places now.
void RtpSourceFollower::Settle(uint16_t taken, std::vector<RtpArrival>* out) {
  std::vector<RtpArrival> passed;
  for (auto line = jumps_.begin(); line != jumps_.end();) {
    bool far = false;
    if (SettleLine(&*line, taken, &passed, &far)) {
      ++line;
    } else {
      if (far) GiveUp(*line);
      line->Clear();
      line = jumps_.erase(line);
    }
  }
  for (const RtpArrival& a : passed) {
    Verdict v = FollowOne(a, out);
    if (v == kDuplicate || v == kLate) free(a.Packet);
  }
}

// One line's part of Settle: the packets passed are added to passed; false when
// nothing of the line is left.
bool RtpSourceFollower::SettleLine(Line* line, uint16_t taken, std::vector<RtpArrival>* passed, bool* farOut) {
  const uint16_t highest = followed_.Window.Highest();
  bool far = false;
  for (const RtpArrival& a : line->Waiting) {
    uint16_t ahead = (uint16_t)(a.Packet->SequenceNumber - highest);
    uint16_t behind = (uint16_t)(highest - a.Packet->SequenceNumber);
    far = far || (ahead > RtpSequenceWindow::kMaxMisorder && behind > RtpSequenceWindow::kMaxMisorder);
  }
  *farOut = far;
  line->WaitingBytes = 0;
  std::deque<RtpArrival> passedHere[2];  // of the line's first packets, and of its copies
  std::deque<RtpArrival>* lists[2] = {&line->Waiting, &line->Copies};
  for (int list = 0; list < 2; ++list) {
    std::deque<RtpArrival> kept;
    for (const RtpArrival& a : *lists[list]) {
      if (far || a.Packet->SequenceNumber == taken) {
        free(a.Packet);
      } else if ((int16_t)(a.Packet->SequenceNumber - highest) < 0) {
        passedHere[list].push_back(a);
      } else {
        kept.push_back(a);
        line->WaitingBytes += a.Length;
      }
    }
    lists[list]->swap(kept);
  }
  for (const RtpArrival& a : WithCopies(&passedHere[0], &passedHere[1])) passed->push_back(a);
  return !line->Waiting.empty();
}

// The line aside whose numbering the packet is near, the newest first, or a new one.
RtpSourceFollower::Line* RtpSourceFollower::JumpLineFor(const RtpPacketHeader* h) {
  for (auto line = jumps_.rbegin(); line != jumps_.rend(); ++line)
    if (line->Window.Near(h->Ssrc, h->SequenceNumber, h->Timestamp, kJumpSpread)) return &*line;
  if ((int)jumps_.size() >= kMaxJumpLines) {
    jumps_.front().Clear();
    jumps_.pop_front();
  }
  jumps_.emplace_back();
  Line& line = jumps_.back();
  line.Reset(followed_.Port);
  for (int i = 0; i < kBesideKept; ++i)
    if (besides_[i].Used && besides_[i].Window.Near(h->Ssrc, h->SequenceNumber, h->Timestamp, kJumpSpread))
      line.Beside = i;
  return &line;
}

// A packet of the followed stream's SSRC and clock more than a step ahead of its
// numbering or far from it: kept aside with those of its own numbering, and taken
// with them once they went on and the followed numbering stopped.
RtpSourceFollower::Verdict RtpSourceFollower::Jump(const RtpArrival& arrival, std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  Line* line = JumpLineFor(h);
  if (line->Window.Judge(h->Ssrc, h->SequenceNumber, h->Timestamp) == RtpSequenceWindow::kDuplicate)
    return line->KeepCopy(arrival) ? kWaiting : kDuplicate;
  line->Note(arrival.ArrivalMs);
  line->Keep(arrival);
  // All lines aside together hold no more than one waiting stream may.
  int64_t bytes = 0;
  for (const Line& l : jumps_) bytes += l.WaitingBytes;
  while (jumps_.size() > 1 && bytes > kMaxWaitingBytes && &jumps_.front() != line) {
    bytes -= jumps_.front().WaitingBytes;
    jumps_.front().Clear();
    jumps_.pop_front();
  }
  TakeJumpsIfStopped(arrival.ArrivalMs, out);
  return kWaiting;
}

// Once the followed numbering has stopped, the lines aside that may be taken are, in
// the order they began, up to the latest of them: the stream has moved through
// them. Lines before the latest that may not were strays'; later ones go on waiting.
void RtpSourceFollower::TakeJumpsIfStopped(int64_t nowMs, std::vector<RtpArrival>* out) {
  if (jumps_.empty() || nowMs - followed_.LastMs < followed_.StoppedAfterMs()) return;
  const bool wentOn = WentOnAfterStop();
  auto mayTake = [&](const Line& line) {
    int64_t at = TakeTime(line, wentOn);
    return at >= 0 && nowMs >= at;
  };
  // Judged before any is taken: taking one moves the followed numbering on.
  std::vector<bool> may;
  for (const Line& line : jumps_) may.push_back(mayTake(line));
  auto latest = std::find(may.rbegin(), may.rend(), true);
  if (latest == may.rend()) return;
  size_t count = (size_t)(may.rend() - latest);
  std::deque<Line> taken;
  for (size_t i = 0; i < count; ++i) {
    taken.emplace_back();
    std::swap(taken.back(), jumps_.front());
    jumps_.pop_front();
  }
  // The stream moves through its numberings one after another: once one is taken, a
  // later one that had stopped while that one still went on is a stray's. A later one
  // numbered behind it that went on no longer than its pauses has not shown the
  // stream moved there (strays numbered behind the stream, sent right after its
  // latest packet, have not): it waits aside, where the taken numbering's next
  // packets pass it by, or it goes on.
  bool tookOne = false;
  int64_t tookLastMs = 0, tookPauseMs = 0;
  uint16_t tookHighest = 0;
  std::deque<Line> undecided;
  for (size_t i = 0; i < count; ++i) {
    const bool behind = (int16_t)(taken[i].Window.Highest() - tookHighest) < 0;
    if (!may[i] || (tookOne && taken[i].LastMs < tookLastMs)) {
      taken[i].Clear();
    } else if (tookOne && behind && taken[i].LastMs - tookLastMs <= tookPauseMs) {
      undecided.emplace_back();
      std::swap(undecided.back(), taken[i]);
    } else {
      tookOne = true;
      tookLastMs = taken[i].LastMs;
      tookPauseMs = std::max(kSameInstantMs, taken[i].LongestRecentPauseMs());
      tookHighest = taken[i].Window.Highest();
      TakeJump(&taken[i], nowMs, out);
      taken[i].Clear();
    }
  }
  while (!undecided.empty()) {
    jumps_.emplace_front();
    std::swap(jumps_.front(), undecided.back());
    undecided.pop_back();
  }
}

// The followed stream has moved to a numbering kept aside. A jump within its window
// moves the window on and the gap is waited for as any other; a new numbering follows
// what waits of the old one, renumbered to go on from it.
void RtpSourceFollower::TakeJump(Line* line, int64_t nowMs, std::vector<RtpArrival>* out) {
  std::deque<RtpArrival> packets, copies;
  packets.swap(line->Waiting);
  copies.swap(line->Copies);
  line->Clear();
  left_.Used = true;
  left_.Window = followed_.Window;
  left_.LastMs = followed_.LastMs;
  for (const RtpArrival& a : packets) followed_.Note(a.ArrivalMs);
  LowestFirst(&packets);
  const RtpPacketHeader* lowest = packets.front().Packet;
  if (!followed_.Window.Fits(lowest->Ssrc, lowest->SequenceNumber, lowest->Timestamp)) {
    ForgetTaken();
    size_t from = out->size();
    reorder_.Flush(out);
    Stamp(out, from);
    followed_.Renumbering =
        (uint16_t)(followed_.Window.Highest() + followed_.Renumbering + 1 - lowest->SequenceNumber);
    followed_.Window = RtpSequenceWindow();
  }
  // Each number's packets one after another, the first taken and the rest going on
  // as further packets of it, as they would have had they not waited; so do the
  // line's packets of a number the followed numbering took already.
  size_t from = out->size();
  bool tookOne = false;
  for (const RtpArrival& a : WithCopies(&packets, &copies)) {
    const RtpPacketHeader* h = a.Packet;
    const uint16_t number = h->SequenceNumber;  // before it is renumbered on its way out
    switch (followed_.Window.Judge(h->Ssrc, h->SequenceNumber, h->Timestamp)) {
      case RtpSequenceWindow::kTaken:
        tookOne = true;
        if (reorder_.Push(a, out)) Remember(a, number);
        else free(a.Packet);
        break;
      case RtpSequenceWindow::kDuplicate:
        if (CountCopy(a)) reorder_.PushCopy(a, out);
        else free(a.Packet);
        break;
      case RtpSequenceWindow::kOutside:
        free(a.Packet);
        break;
    }
  }
  if (tookOne) reorder_.Expire(nowMs, out);
  Stamp(out, from);
}

// Packets kept aside into the reorder buffer in the order given, then what waited
// too long by now goes on; those it cannot take are freed.
void RtpSourceFollower::PushKept(std::deque<RtpArrival>* packets, int64_t nowMs, std::vector<RtpArrival>* out) {
  size_t from = out->size();
  for (const RtpArrival& a : *packets)
    if (!reorder_.Push(a, out)) free(a.Packet);
  reorder_.Expire(nowMs, out);
  Stamp(out, from);
}

RtpSourceFollower::Verdict RtpSourceFollower::Offer(int port, const RtpArrival& arrival,
                                                    std::vector<RtpArrival>* out) {
  const RtpPacketHeader* h = arrival.Packet;
  if (!followed_.Used) {
    followed_.Reset(port);
    ++stream_;
  }
  if (port != followed_.Port) return Wait(port, arrival, out);
  // The numbering left, which the one taken over may lie just ahead of, resumes.
  if (Resumes(h, arrival.ArrivalMs)) {
    Resume(out);
    return Follow(arrival, out);
  }
  if (followed_.Packets > 0 && !followed_.Window.Continues(h->Ssrc, h->SequenceNumber, h->Timestamp)) {
    // Ahead of the followed numbering by more than a step, or far from it: the
    // stream's own SSRC and clock may have moved on; anything else is another stream's.
    if (followed_.Window.SameClock(h->Ssrc, h->Timestamp)) return Jump(arrival, out);
    return Wait(port, arrival, out);
  }
  return Follow(arrival, out);
}

void RtpSourceFollower::SwitchTo(Line* candidate, int64_t nowMs, std::vector<RtpArrival>* out) {
  // What the stream left behind goes on first, as its own.
  size_t from = out->size();
  reorder_.Flush(out);
  Stamp(out, from);
  ClearJumps();
  left_ = Left();
  ForgetTaken();
  for (GivenUp& g : besides_) g = GivenUp();
  std::swap(followed_, *candidate);  // the old stream may come back: it waits in the slot
  ++stream_;
  std::deque<RtpArrival> waiting;
  waiting.swap(followed_.Waiting);
  followed_.WaitingBytes = 0;
  LowestFirst(&waiting);
  PushKept(&waiting, nowMs, out);
}

// Whether a waiting stream went on after the followed one's last packet: one packet
// of its numbering since, or two when it went on beside the followed one for a while
// before (one alone may then be a forger's, sent just before each of the followed
// stream's packets, as that stream goes on after a pause).
bool RtpSourceFollower::WentOnSince(const Line& c) const {
  if (followed_.LastMs - c.FirstMs >= kStoppedMs) return c.BeforeLastMs > followed_.LastMs;
  return c.LastMs > followed_.LastMs;
}

// A waiting stream takes over once the followed one has stopped, if it has gone on
// since.
void RtpSourceFollower::TakeOverIfGone(int64_t nowMs, std::vector<RtpArrival>* out) {
  if (!followed_.Used || nowMs - followed_.LastMs < followed_.GoneAfterMs()) return;
  Line* best = nullptr;
  for (Line& c : candidates_)
    if (c.Used && c.Packets >= 2 && !c.Waiting.empty() && WentOnSince(c) && (!best || c.LastMs > best->LastMs))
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
  int64_t gap = GapDeadline();
  if (gap >= 0 && gap <= nowMs) reorder_.Expire(nowMs, out);
  Stamp(out, from);
  TakeJumpsIfStopped(nowMs, out);
  for (Line& c : candidates_)
    if (c.Used && nowMs - c.LastMs > kForgetMs) c.Clear();
  TakeOverIfGone(nowMs, out);
  if (followedUndecodable) TakeOverFromUndecodable(nowMs, out);
}

}  // namespace Rtsp
}  // namespace Kestrel
