// Which of the RTP streams reaching a receiver is the camera's, and its packets in
// sequence order. A stream here is one line of numbering: a sender port, an SSRC, and
// sequence numbers and timestamps that follow on (RtpSequenceWindow). The stream
// followed keeps its place while its packets still arrive, so forged or stray packets,
// in sequence or not, never displace it. Another stream takes over only once the
// followed one has stopped (nothing of it for longer than its own pauses) and the
// newcomer has gone on meanwhile, as when a camera restarts its stream (two packets
// of its since the followed one's last when it went on beside it before: one alone
// may be a forger's, sent just before the camera's own as the camera goes on after a
// pause); or, when the receiver judges by pictures, once the consumer has had the
// followed stream for a trial without a picture while the other goes on, so a
// stranger that sent first is left for the camera. A stream waiting to take over
// keeps its latest packets and they go on first when it does, so a restart or a late
// start loses nothing.
//
// Packets of the followed stream's port, SSRC and clock that land more than a step
// ahead of its numbering or far from it (a jump after a burst of loss, an early
// packet, a new numbering, or a forger's in the stream's name) wait aside, each
// numbering in a line of its own. They are taken only once the followed numbering
// has stopped and theirs went on after that, several packets in a row (a line just
// ahead, as the reorder buffer would have held it, or one with nothing after it, once
// the followed stream is gone): while the stream's own packets go on coming, nothing
// aside takes over, and a burst sent just before a stall does not either. A run just
// ahead that the stream's numbering went on below waits for it however long it
// pauses, and a numbering that went on beside the followed one for a while is a
// forger's and is never taken. A line just ahead that the followed numbering reaches
// goes if it holds a number the stream then brings itself (a forger's, numbered where
// the stream was going), and otherwise its packets take their places as the
// numbering passes them. A stray of the camera's SSRC whose number and clock happen
// to fit does not go on (the stream's own next packet comes first), so it never moves
// the window, nor counts as the stream's arrival; nor does a packet behind what went
// on already, which waits aside with its own numbering, as one the stream moved to
// may land there by chance. A gap is given up at the reorder buffer's bound only once
// the stream has gone on past the packets waiting for it (a packet of another
// picture, or any packet after the bound); while it pauses the gap is waited for
// until it goes on or is gone, so packets a forger numbered just ahead of it, sent as
// it pauses, do not make the stream's own late.
//
// A stream that takes up a new numbering is renumbered to go on from its old one, so
// the consumer sees one stream. The numbering left is remembered: when its next
// numbers come again with a clock advanced by about the time that passed, the stream
// has resumed after a stall, and it is followed again at once, whatever numbering
// took over meanwhile. Every packet of a number taken that differs from those of it
// that went on goes on too, right after them, up to kCopies of the number: a forger's
// copies sent first or after do not shut the stream's own packet out, and the
// depacketiser builds the picture from those that fit it and decode whole. A copy the
// network made is dropped. A number waiting aside keeps its distinct packets the same
// way, up to kCopies: they go on one after another, in the order they came, when
// their line is taken or the numbering passes them, and are dropped with the number
// when the stream brings it itself. Of two there with the same payload the later
// takes the earlier's place: the stream's own, after a forger's numbered where it is
// going, brings the header that goes on.
#pragma once

#include <stdint.h>

#include <deque>
#include <vector>

#include "RtpReorderBuffer.h"
#include "RtpSequenceWindow.h"

namespace Kestrel {
namespace Rtsp {

class RtpSourceFollower {
 public:
  enum Verdict {
    kFollowed,   // of the followed stream: taken over, released in order
    kWaiting,    // of another stream, or a lone jump of the followed one: taken over, kept aside
    kDuplicate,  // the caller's still, to drop
    kLate,       // of the followed stream, after its gap was given up: the caller's, to drop
  };
  // A stream is gone after this long without a packet, or three times its longest
  // recent pause when that is longer.
  static constexpr int64_t kGoneMs = 300;
  static constexpr int kCandidates = 4;
  static constexpr int kMaxWaitingPackets = 1024;
  static constexpr int32_t kMaxWaitingBytes = 2 * 1024 * 1024;
  // A waiting stream silent this long is forgotten.
  static constexpr int64_t kForgetMs = 5000;
  // Packets of a jump or a new numbering in a row that show the followed stream has
  // moved there, and how far apart they may lie: a few places, as a little loss or
  // reordering leaves them, and not as strays numbered at random land.
  static constexpr int kJumpConfirmation = 3;
  static constexpr uint16_t kJumpSpread = kJumpConfirmation + 1;
  // The followed numbering has stopped after this long without a packet of it, or
  // twice its longest recent pause when that is longer: longer than the gap between
  // two of the stream's pictures, shorter than a stream that jumps to a new
  // numbering would want to wait.
  static constexpr int64_t kStoppedMs = 100;
  // Numberings kept aside at once, within kMaxWaitingBytes together; the oldest goes
  // first.
  static constexpr int kMaxJumpLines = 256;
  // How far the clock of a numbering that resumes may run ahead of the time that
  // passed since its last packet: this long, or that time again when more.
  static constexpr int64_t kResumeClockSlackMs = 150;
  // Numbers of the followed numbering whose packets are remembered, for further
  // packets of theirs, and how many distinct packets of one number go on.
  static constexpr int kTakenKept = 256;
  static constexpr int kCopies = 4;
  // Numberings aside given up while the followed one went on, remembered so that one
  // that goes on beside it is known for a forger's.
  static constexpr int kBesideKept = 4;

  RtpSourceFollower() = default;
  RtpSourceFollower(const RtpSourceFollower&) = delete;
  RtpSourceFollower& operator=(const RtpSourceFollower&) = delete;
  ~RtpSourceFollower();

  // One valid packet from port. Packets that may go on now are appended to out, in
  // order, each with the stream it belongs to in Stream.
  Verdict Offer(int port, const RtpArrival& arrival, std::vector<RtpArrival>* out);
  // Time passing: gaps waited for too long are given up, and a stream that stopped,
  // or (followedUndecodable) gave the consumer no picture in its trial, is left.
  void Tick(int64_t nowMs, bool followedUndecodable, std::vector<RtpArrival>* out);
  // When Tick has a gap to give up or a numbering aside to take next; -1 when
  // nothing is waited for.
  int64_t NextDeadline() const;
  // The followed stream's number, new with each stream followed; 0 before the first.
  uint32_t Stream() const { return stream_; }
  // The followed stream's port; 0 before the first packet.
  int FollowedPort() const { return followed_.Used ? followed_.Port : 0; }
  bool HasCandidates() const;

 private:
  struct Line {
    bool Used = false;
    int Port = 0;
    RtpSequenceWindow Window;
    int64_t Packets = 0;           // taken in its numbering
    int64_t FirstMs = 0, LastMs = 0;  // its first and last packets' arrivals
    int64_t BeforeLastMs = 0;         // the arrival of the packet before its last
    int Beside = -1;                  // the numbering given up that it goes on, in besides_
    int64_t PeriodStartMs = 0;     // pauses are remembered for two periods
    int64_t LongestPauseMs = 0, PreviousLongestPauseMs = 0;
    std::deque<RtpArrival> Waiting;  // a waiting stream's latest packets, one of each number
    // Of a line aside: further packets of numbers in Waiting, each unlike every other
    // of its number, in the order they came.
    std::deque<RtpArrival> Copies;
    int32_t WaitingBytes = 0;       // of both
    uint16_t Renumbering = 0;        // added to its numbers as they go on

    void Clear();  // frees what waits; the record is unused
    void Reset(int port);
    void Note(int64_t nowMs);
    void Keep(const RtpArrival& arrival);
    bool KeepCopy(const RtpArrival& arrival);
    void Trim();
    void DropCopiesOf(uint16_t number);
    int64_t LongestRecentPauseMs() const;
    int64_t GoneAfterMs() const;
    int64_t StoppedAfterMs() const;
  };

  // The numbering followed before the current one took over.
  struct Left {
    bool Used = false;
    RtpSequenceWindow Window;
    int64_t LastMs = 0;
  };
  // A numbering aside given up because the followed one went on, from the first time
  // to the latest: a camera's jump begins once its old numbering has stopped, so one
  // given up again and again over a while went on beside the camera's own.
  struct GivenUp {
    bool Used = false;
    RtpSequenceWindow Window;
    int64_t FirstMs = 0, LastMs = 0;
  };
  // A number of the followed numbering taken recently, and what each packet of it
  // that went on held.
  struct Taken {
    bool Used = false;
    uint16_t Number = 0;
    int Copies = 0;
    uint64_t Digests[kCopies] = {};
  };

  Line* CandidateFor(int port, const RtpPacketHeader* h);
  bool Resumes(const RtpPacketHeader* h, int64_t nowMs) const;
  void Resume(std::vector<RtpArrival>* out);
  void Remember(const RtpArrival& arrival, uint16_t number);
  bool FurtherCopy(const RtpArrival& arrival, std::vector<RtpArrival>* out);
  bool CountCopy(const RtpArrival& arrival);
  void ForgetTaken();
  Verdict Follow(const RtpArrival& arrival, std::vector<RtpArrival>* out);
  Verdict FollowOne(const RtpArrival& arrival, std::vector<RtpArrival>* out);
  void Settle(uint16_t taken, std::vector<RtpArrival>* out);
  bool SettleLine(Line* line, uint16_t taken, std::vector<RtpArrival>* passed, bool* far);
  Verdict Jump(const RtpArrival& arrival, std::vector<RtpArrival>* out);
  Line* JumpLineFor(const RtpPacketHeader* h);
  void TakeJumpsIfStopped(int64_t nowMs, std::vector<RtpArrival>* out);
  void TakeJump(Line* line, int64_t nowMs, std::vector<RtpArrival>* out);
  void ClearJumps();
  bool JustAhead(const Line& line) const;
  bool WentOnBeside(const Line& line) const;
  void GiveUp(const Line& line);
  bool WentOnAfterStop() const;
  int64_t TakeTime(const Line& line, bool wentOn) const;
  int64_t JumpDeadline() const;
  int64_t GapDeadline() const;
  void PushKept(std::deque<RtpArrival>* packets, int64_t nowMs, std::vector<RtpArrival>* out);
  Verdict Wait(int port, const RtpArrival& arrival, std::vector<RtpArrival>* out);
  bool WentOnSince(const Line& candidate) const;
  void TakeOverIfGone(int64_t nowMs, std::vector<RtpArrival>* out);
  void TakeOverFromUndecodable(int64_t nowMs, std::vector<RtpArrival>* out);
  void SwitchTo(Line* candidate, int64_t nowMs, std::vector<RtpArrival>* out);
  void Stamp(std::vector<RtpArrival>* out, size_t from) const;

  Line followed_;
  Line candidates_[kCandidates];
  RtpReorderBuffer reorder_;
  // Numberings of the followed stream's port, SSRC and clock aside from its own, oldest first.
  std::deque<Line> jumps_;
  Left left_;
  Taken taken_[kTakenKept];
  GivenUp besides_[kBesideKept];
  uint32_t stream_ = 0;
};

}  // namespace Rtsp
}  // namespace Kestrel
