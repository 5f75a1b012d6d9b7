// A UDP relay between an RTP sender and the receiver under test that damages the
// stream the way a network does: it drops, duplicates and reorders datagrams, and
// mixes in stray packets from the same address and port, driven by a seeded
// generator so a failure repeats. Hostile peers can join: forged packets from the
// relay's own port, or a stranger on another port that starts before the stream. A
// mirror port, when given, gets every datagram the receiver gets, in the same order,
// and the sender's RTCP on the port above, so another reader can be measured on
// exactly the same damage; a control port gets every datagram of the sender as it
// came, before any damage, and its RTCP likewise: a reader there shows what the
// machine let a reader of the undamaged stream have at the same time. Both see the
// stream's end once the test says it is over. Attackers who know the stream
// can join too: a forger on the relay's own port that sends first, strays or bursts
// of the stream's SSRC and clock numbered ahead of it or behind, or numbers that jump
// on every few datagrams. When asked to, the relay notes when each timestamp of the
// stream first went out, so a reader can tell how old a picture is.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"

namespace RtpTest {

// The SSRCs of the hostile peers' packets, which the tests tell from the stream's.
const uint32_t kForgedSsrc = 0x5EEDF00D;
const uint32_t kStrangerSsrc = 0x0BADCAFE;

struct Damage {
  double Drop = 0, Duplicate = 0, Reorder = 0;  // chances per datagram
  // Chance per datagram that a stray follows it: the stream's RTP version, payload
  // type and SSRC with a random sequence number, timestamp and payload.
  double Stray = 0;
  // Two forged packets after each datagram: one SSRC of their own, sequence numbers
  // and timestamps that go on from pair to pair, junk payloads.
  bool ForgedPairs = false;
  // When 0 or more: from the relay's start, a stranger on another port sends packets
  // of this payload type every 10 ms, one SSRC, consecutive numbers, junk payloads.
  int StrangerPayloadType = -1;
  // A forger on the relay's own port: just before each datagram, the first included,
  // a packet of the forged SSRC, numbers and clock going on, junk payload.
  bool ForgerFirst = false;
  // After every 10th datagram Packets packets of its SSRC and clock, numbered on from
  // a place Nearest to Farthest ahead of it (both negative: behind), junk payloads.
  // One packet 150 to 2900 ahead lands where the stream's packets after a burst of
  // loss do; a few in a row look like a numbering of its own.
  struct Burst {
    int Packets = 0;
    int Nearest = 0, Farthest = 0;
    // The burst's packets leave this long apart, as from a forger short of processor
    // time, rather than back to back.
    int ApartMs = 0;
  };
  Burst Bursts = {};
  // When not 0: the numbers of every 4 datagrams are this much further on than those
  // of the 4 before.
  uint16_t SequenceJump = 0;
  // Copies of each datagram's header, as long as it, sent just before it (Before of
  // them) or just after it (After): a payload of random bytes, of random bytes behind
  // an H.264 FU-A start (7C 85), behind the datagram's own first two payload bytes
  // (its FU indicator and header), or behind its own first 64 payload bytes.
  enum class CopyPayload { kRandom, kFuStart, kOwnFuHeader, kOwnFirst64 };
  struct Copies {
    int Before = 0, After = 0;
    CopyPayload Payload = CopyPayload::kRandom;
  };
  Copies HeaderCopies = {};
  // Once the stream has gone on for a second (kOnceAfterMs), at a new picture: its
  // clock steps by this many milliseconds (back when negative) and half a picture
  // more, so that no instant after the step is one of before it, as SenderTimestamp
  // tells; or its numbers go on this much further.
  int ClockStepMs = 0;
  uint16_t SequenceJumpOnce = 0;
  // The step is of whole pictures, without the half picture: the instants after it
  // are those of pictures sent a moment before, as a camera whose clock steps back by
  // a multiple of its picture period gives them, and only a picture's content tells
  // which one it is.
  bool ClockStepOntoSent = false;
  // The sender stalls: every EveryMs of its clock it skips its pictures for ForMs, and
  // then goes on with its next numbers, its clock advanced by the time that passed.
  struct Stall {
    int EveryMs = 0, ForMs = 0;
  };
  Stall Stalls = {};
  // The sender pauses: every EveryMs of its clock it holds its datagrams of the next
  // ForMs and then sends them all at once, as a sender short of processor time
  // catches up. Nothing is lost; the control beside sees the same pauses.
  Stall Pauses = {};
  // When the bursts go out: after every 10th datagram, or just before each stall or
  // each pause of the sender, after its last datagram before it.
  enum class BurstAt { kEveryTenthDatagram, kStallStart, kPauseStart };
  BurstAt BurstsAt = BurstAt::kEveryTenthDatagram;
  // When not 0: a forger on the relay's own port sends this many packets a second of
  // one numbering of its own, 20000 from the stream's, with the stream's SSRC and
  // clock (going on while the stream stalls) and junk payloads.
  int ForgerRate = 0;
};

// When a Damage made Once happen, after the stream's first datagram.
const int kOnceAfterMs = 1000;

class RtpRelay {
 public:
  RtpRelay(int toPort, Damage damage, unsigned seed, int mirrorPort = 0, int controlPort = 0)
      : toPort_(toPort), mirrorPort_(mirrorPort), controlPort_(controlPort), damage_(damage), rng_(seed) {
    // The sender also sends RTCP to the next port up, so both must be ours.
    for (int attempt = 0; attempt < 100 && inPort_ == 0; ++attempt) {
      int a = BoundSocket(0), port = LocalPort(a);
      int b = port % 2 == 0 ? BoundSocket(port + 1) : -1;
      if (b >= 0) {
        in_ = a;
        rtcp_ = b;
        inPort_ = port;
      } else {
        close(a);
      }
    }
    out_ = BoundSocket(0);
    outPort_ = LocalPort(out_);
    if (damage_.StrangerPayloadType >= 0) stranger_ = BoundSocket(0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RtpRelay() {
    stop_ = true;
    thread_.join();
    close(in_);
    close(rtcp_);
    close(out_);
    if (stranger_ >= 0) close(stranger_);
  }
  int InPort() const { return inPort_; }    // where the sender sends
  int OutPort() const { return outPort_; }  // where the receiver sees datagrams come from
  int Forwarded() const { return forwarded_; }
  int Strays() const { return strays_; }
  int Dropped() const { return dropped_; }
  int Forged() const { return forged_; }
  int StrangersSent() const { return strangersSent_; }
  int Stalled() const { return stalled_; }  // the sender's datagrams not sent while it stalled
  // The instant the sender gave a timestamp the relay forwarded after a clock step.
  uint32_t SenderTimestamp(uint32_t forwarded) {
    std::lock_guard<std::mutex> lock(sentMutex_);
    auto found = stepped_.find(forwarded);
    return found == stepped_.end() ? forwarded : found->second;
  }
  // The longest silence between two datagrams of the sender: a sender short of
  // processor time stalls as a camera does.
  int LongestSenderPauseMs() const { return longestPauseMs_; }
  // The stranger sends no more; the rest of the damage goes on with the stream.
  void SilenceStranger() { strangerSilenced_ = true; }
  // The sender's BYE, held back until now, goes on to the readers beside. A reader
  // short of processor time is still behind the stream when the sender ends, and
  // FFmpeg ends at the BYE with the datagrams before it unread. Called once the
  // sender has ended: returns when the relay has handled all it sent, whether a BYE
  // of it went to the readers (none ends them when the sender ended without one).
  bool EndReaders() {
    readersEnded_ = true;
    while (!readersEndedDone_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return byesForwarded_ > 0;
  }
  // When the first datagram of the stream with this timestamp went out, once
  // NoteSent was asked for before the stream began; false when none did.
  void NoteSent() { noteSent_ = true; }
  bool SentAt(uint32_t timestamp, std::chrono::steady_clock::time_point* at) {
    std::lock_guard<std::mutex> lock(sentMutex_);
    auto found = sent_.find(timestamp);
    if (found == sent_.end()) return false;
    *at = found->second;
    return true;
  }

 private:
  static int BoundSocket(int port) {
    int fd = BindLoopback(SOCK_DGRAM, port);
    int bytes = 4 * 1024 * 1024;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    return fd;
  }
  // Whether an RTCP compound datagram holds a BYE (packet type 203).
  static bool HoldsBye(const uint8_t* d, size_t n) {
    for (size_t at = 0; at + 4 <= n; at += 4 * ((size_t)(d[at + 2] << 8 | d[at + 3]) + 1))
      if (d[at + 1] == 203) return true;
    return false;
  }
  void ForwardReport(const std::vector<uint8_t>& report) {
    if (HoldsBye(report.data(), report.size())) ++byesForwarded_;
    for (int beside : {mirrorPort_, controlPort_}) {
      sockaddr_in m = LoopbackAddress(beside + 1);
      if (beside > 0) sendto(out_, report.data(), report.size(), 0, (sockaddr*)&m, sizeof m);
    }
  }
  void Forward(const std::vector<uint8_t>& d) {
    sockaddr_in a = LoopbackAddress(toPort_);
    sendto(out_, d.data(), d.size(), 0, (sockaddr*)&a, sizeof a);
    if (mirrorPort_ > 0) {
      sockaddr_in m = LoopbackAddress(mirrorPort_);
      sendto(out_, d.data(), d.size(), 0, (sockaddr*)&m, sizeof m);
    }
    ++forwarded_;
  }
  // A packet that looks valid: version 2, the payload type, the SSRC, the numbers,
  // and a payload of random bytes.
  std::vector<uint8_t> Junk(int payloadType, bool marker, uint16_t sequence, uint32_t timestamp, uint32_t ssrc) {
    std::uniform_int_distribution<int> byte(0, 255), length(20, 1200);
    std::vector<uint8_t> d(12 + length(rng_));
    for (uint8_t& b : d) b = (uint8_t)byte(rng_);
    const uint8_t head[12] = {0x80, (uint8_t)((marker ? 0x80 : 0) | payloadType), (uint8_t)(sequence >> 8),
                              (uint8_t)sequence, (uint8_t)(timestamp >> 24), (uint8_t)(timestamp >> 16),
                              (uint8_t)(timestamp >> 8), (uint8_t)timestamp, (uint8_t)(ssrc >> 24),
                              (uint8_t)(ssrc >> 16), (uint8_t)(ssrc >> 8), (uint8_t)ssrc};
    std::copy(head, head + 12, d.begin());
    return d;
  }
  // count packets of the forged stream, the last with the marker bit.
  void SendForged(const std::vector<uint8_t>& like, int count) {
    if (like.size() < 12) return;
    for (int i = 0; i < count; ++i) {
      Forward(Junk(like[1] & 0x7F, i == count - 1, forgedSequence_++, forgedTimestamp_, kForgedSsrc));
      --forwarded_;
      ++forged_;
    }
    forgedTimestamp_ += 3000;
  }
  void SendStrangersPacket() {
    std::vector<uint8_t> d = Junk(damage_.StrangerPayloadType, strangerSequence_ % 4 == 3, strangerSequence_,
                                  strangerSequence_ / 4 * 3000u, kStrangerSsrc);
    ++strangerSequence_;
    sockaddr_in a = LoopbackAddress(toPort_);
    sendto(stranger_, d.data(), d.size(), 0, (sockaddr*)&a, sizeof a);
    ++strangersSent_;
  }
  void SendBurst(const std::vector<uint8_t>& after) {
    if (after.size() < 12) return;
    const Damage::Burst& b = damage_.Bursts;
    std::uniform_int_distribution<int> place(std::min(b.Nearest, b.Farthest), std::max(b.Nearest, b.Farthest));
    uint16_t sequence = (uint16_t)((after[2] << 8 | after[3]) + place(rng_));
    uint32_t timestamp = Timestamp(after);
    uint32_t ssrc = (uint32_t)after[8] << 24 | after[9] << 16 | after[10] << 8 | after[11];
    for (int i = 0; i < b.Packets; ++i) {
      if (i > 0 && b.ApartMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(b.ApartMs));
      Forward(Junk(after[1] & 0x7F, false, (uint16_t)(sequence + i), timestamp, ssrc));
      --forwarded_;
      ++strays_;
    }
  }
  // What the forger and a burst before a stall need of the stream's last datagram.
  void NoteForwarded(const std::vector<uint8_t>& d) {
    if (d.size() < 12) return;
    lastForwarded_ = d;
    lastForwardAt_ = std::chrono::steady_clock::now();
    lastTimestamp_ = Timestamp(d);
    payloadType_ = d[1] & 0x7F;
    ssrc_ = (uint32_t)d[8] << 24 | d[9] << 16 | d[10] << 8 | d[11];
    if (!haveNumbering_) forgerSequence_ = (uint16_t)((d[2] << 8 | d[3]) + 20000);
    haveNumbering_ = true;
  }
  static uint32_t Timestamp(const std::vector<uint8_t>& d) {
    return (uint32_t)d[4] << 24 | d[5] << 16 | d[6] << 8 | d[7];
  }
  void NoteSent(const std::vector<uint8_t>& d) {
    if (!noteSent_ || d.size() < 12) return;
    std::lock_guard<std::mutex> lock(sentMutex_);
    auto original = stepped_.find(Timestamp(d));
    sent_.emplace(original == stepped_.end() ? Timestamp(d) : original->second, std::chrono::steady_clock::now());
  }
  void NoteArrival() {
    auto now = std::chrono::steady_clock::now();
    if (received_ > 0)
      longestPauseMs_ = std::max(
          longestPauseMs_.load(),
          (int)std::chrono::duration_cast<std::chrono::milliseconds>(now - lastArrival_).count());
    lastArrival_ = now;
  }
  void Renumber(std::vector<uint8_t>* d) {
    if (d->size() < 12) return;
    uint16_t sequence =
        (uint16_t)(((*d)[2] << 8 | (*d)[3]) + damage_.SequenceJump * (received_ / 4) + sequenceShift_);
    (*d)[2] = (uint8_t)(sequence >> 8);
    (*d)[3] = (uint8_t)sequence;
  }
  // The clock step or the jump once their time has come, at the first datagram of a
  // new picture; the step applied to the datagram.
  void ChangeOnce(std::vector<uint8_t>* d, std::chrono::steady_clock::time_point now) {
    if (d->size() < 12) return;
    uint32_t timestamp = Timestamp(*d);
    bool newPicture = received_ == 0 || timestamp != lastSenderTimestamp_;
    lastSenderTimestamp_ = timestamp;
    if (!changed_ && received_ > 0 && newPicture && now - firstAt_ >= std::chrono::milliseconds(kOnceAfterMs)) {
      changed_ = true;
      sequenceShift_ = (uint16_t)(sequenceShift_ + damage_.SequenceJumpOnce);
      const int halfPicture = damage_.ClockStepOntoSent ? 0 : 1500;
      if (damage_.ClockStepMs != 0) clockStep_ = (uint32_t)(damage_.ClockStepMs * 90 + halfPicture);
    }
    if (clockStep_ == 0) return;
    uint32_t stepped = timestamp + clockStep_;
    for (int i = 0; i < 4; ++i) (*d)[4 + i] = (uint8_t)(stepped >> (24 - 8 * i));
    std::lock_guard<std::mutex> lock(sentMutex_);
    stepped_[stepped] = timestamp;
  }
  // Whether the datagram's picture falls in one of the sender's stalls or pauses:
  // whole pictures, by their instant, so every picture sent is whole.
  bool During(const Damage::Stall& s, const std::vector<uint8_t>& d) const {
    if (s.EveryMs <= 0 || received_ == 0 || d.size() < 12) return false;
    long ms = (long)((Timestamp(d) - firstTimestamp_) / 90);
    return ms >= s.EveryMs && ms % s.EveryMs < s.ForMs;
  }
  // One packet of the forger's numbering, on the stream's clock as it goes on now.
  void SendForgersPacket(std::chrono::steady_clock::time_point now) {
    long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(now - lastForwardAt_).count();
    uint32_t timestamp = lastTimestamp_ + (uint32_t)(90 * ms);
    Forward(Junk(payloadType_, forgerSequence_ % 4 == 3, forgerSequence_, timestamp, ssrc_));
    ++forgerSequence_;
    --forwarded_;
    ++forged_;
  }
  void SendStray(const std::vector<uint8_t>& after) {
    if (after.size() < 12) return;
    std::uniform_int_distribution<int> byte(0, 255), length(4, 1200);
    std::vector<uint8_t> d(12 + length(rng_));
    for (uint8_t& b : d) b = (uint8_t)byte(rng_);
    d[0] = 0x80;
    d[1] = (uint8_t)((d[1] & 0x80) | (after[1] & 0x7F));
    std::copy(after.begin() + 8, after.begin() + 12, d.begin() + 8);
    Forward(d);
    --forwarded_;
    ++strays_;
  }
  void SendHeaderCopies(const std::vector<uint8_t>& of, int count) {
    if (of.size() < 12) return;
    const size_t kept = damage_.HeaderCopies.Payload == Damage::CopyPayload::kOwnFuHeader ? 14
                        : damage_.HeaderCopies.Payload == Damage::CopyPayload::kOwnFirst64 ? 76
                                                                                          : 12;
    std::uniform_int_distribution<int> byte(0, 255);
    for (int c = 0; c < count; ++c) {
      std::vector<uint8_t> d(of.size());
      std::copy(of.begin(), of.begin() + std::min(kept, of.size()), d.begin());
      for (size_t i = std::min(kept, of.size()); i < d.size(); ++i) d[i] = (uint8_t)byte(rng_);
      if (damage_.HeaderCopies.Payload == Damage::CopyPayload::kFuStart && d.size() >= 14) {
        d[12] = 0x7C;
        d[13] = 0x85;
      }
      Forward(d);
      --forwarded_;
      ++strays_;
    }
  }
  void Serve() {
    std::vector<std::vector<uint8_t>> byes;  // held back until EndReaders
    std::vector<std::vector<uint8_t>> paused;  // the sender's, while it pauses
    auto nextStranger = std::chrono::steady_clock::now(), nextForged = nextStranger;
    const bool timed = stranger_ >= 0 || damage_.ForgerRate > 0;
    while (!stop_) {
      auto now = std::chrono::steady_clock::now();
      if (stranger_ >= 0 && !strangerSilenced_ && now >= nextStranger) {
        SendStrangersPacket();
        nextStranger += std::chrono::milliseconds(10);
      }
      if (damage_.ForgerRate > 0 && received_ > 0 && !strangerSilenced_ && now >= nextForged) {
        SendForgersPacket(now);
        nextForged = now + std::chrono::microseconds(1000000 / damage_.ForgerRate);
      }
      const bool ended = readersEnded_;
      if (ended) {
        for (const std::vector<uint8_t>& report : byes) ForwardReport(report);
        byes.clear();
      }
      pollfd p[2] = {{in_, POLLIN, 0}, {rtcp_, POLLIN, 0}};
      if (poll(p, 2, timed ? 2 : 50) <= 0) {
        // Nothing is left unread of what the sender sent before the readers were
        // ended: the poll began after that.
        if (ended) readersEndedDone_ = true;
        continue;
      }
      if (p[1].revents & POLLIN) {  // RTCP goes to the readers beside only
        std::vector<uint8_t> report(2048);
        ssize_t n = recv(rtcp_, report.data(), report.size(), 0);
        if (n > 0) {
          report.resize((size_t)n);
          if (!readersEnded_ && HoldsBye(report.data(), report.size())) byes.push_back(report);
          else ForwardReport(report);
        }
      }
      if (!(p[0].revents & POLLIN)) continue;
      std::vector<uint8_t> d(65536);
      ssize_t n = recv(in_, d.data(), d.size(), 0);
      if (n <= 0) continue;
      d.resize((size_t)n);
      NoteArrival();
      now = std::chrono::steady_clock::now();
      if (received_ == 0) {
        firstAt_ = now;
        firstTimestamp_ = Timestamp(d);
      }
      if (During(damage_.Pauses, d)) {
        if (paused.empty() && damage_.BurstsAt == Damage::BurstAt::kPauseStart && !lastForwarded_.empty())
          SendBurst(lastForwarded_);
        paused.push_back(std::move(d));
        continue;
      }
      for (std::vector<uint8_t>& late : paused) Relay(std::move(late), now);
      paused.clear();
      Relay(std::move(d), now);
    }
  }
  // One datagram of the sender's, with its damage, to the receiver and the readers beside.
  void Relay(std::vector<uint8_t> d, std::chrono::steady_clock::time_point now) {
    std::uniform_real_distribution<double> chance(0, 1);
    if (During(damage_.Stalls, d)) {
      // Its next numbers follow the last one sent, as a sender that skipped its
      // pictures of the stall numbers them; a burst just before the stall goes out
      // as the stall begins.
      if (!stalling_ && damage_.BurstsAt == Damage::BurstAt::kStallStart && !lastForwarded_.empty()) SendBurst(lastForwarded_);
      stalling_ = true;
      sequenceShift_ = (uint16_t)(sequenceShift_ - 1);
      ++received_;
      ++stalled_;
      return;
    }
    stalling_ = false;
    // The control reader beside gets the stream as the sender sends it: its stalls are
    // the camera's, every other change is damage.
    if (controlPort_ > 0) {
      sockaddr_in a = LoopbackAddress(controlPort_);
      sendto(out_, d.data(), d.size(), 0, (sockaddr*)&a, sizeof a);
    }
    ChangeOnce(&d, now);
    Renumber(&d);
    ++received_;
    if (chance(rng_) < damage_.Drop) {
      ++dropped_;
      return;
    }
    if (held_.empty() && chance(rng_) < damage_.Reorder) {
      held_ = d;  // goes out after the next one
      return;
    }
    if (damage_.ForgerFirst) SendForged(d, 1);
    SendHeaderCopies(d, damage_.HeaderCopies.Before);
    NoteSent(d);
    Forward(d);
    NoteForwarded(d);
    SendHeaderCopies(d, damage_.HeaderCopies.After);
    if (damage_.Bursts.Packets > 0 && damage_.BurstsAt == Damage::BurstAt::kEveryTenthDatagram && forwarded_ % 10 == 0) SendBurst(d);
    if (chance(rng_) < damage_.Duplicate) Forward(d);
    // Drawn only when asked for, so the other damage repeats as it always did.
    if (damage_.Stray > 0 && chance(rng_) < damage_.Stray) SendStray(d);
    if (damage_.ForgedPairs) SendForged(d, 2);
    if (!held_.empty()) {
      NoteSent(held_);
      Forward(held_);
      held_.clear();
    }
  }

  int toPort_, mirrorPort_, controlPort_;
  Damage damage_;
  std::mt19937 rng_;
  int in_ = -1, rtcp_ = -1, out_ = -1, stranger_ = -1, inPort_ = 0, outPort_ = 0;
  uint16_t forgedSequence_ = 1000, strangerSequence_ = 20000;
  uint32_t forgedTimestamp_ = 123456;
  int received_ = 0;  // datagrams from the sender
  std::vector<uint8_t> held_;  // reordered: goes out after the next one
  bool stalling_ = false;
  uint16_t sequenceShift_ = 0;        // added to the sender's numbers
  uint32_t clockStep_ = 0;            // added to the sender's timestamps
  uint32_t lastSenderTimestamp_ = 0;  // as the sender gave it
  uint32_t firstTimestamp_ = 0;       // of the sender's first datagram
  bool changed_ = false;              // the step or the jump once made
  std::chrono::steady_clock::time_point firstAt_, lastForwardAt_;
  std::vector<uint8_t> lastForwarded_;
  uint32_t lastTimestamp_ = 0, ssrc_ = 0;
  int payloadType_ = 0;
  bool haveNumbering_ = false;
  uint16_t forgerSequence_ = 0;
  std::map<uint32_t, uint32_t> stepped_;  // a forwarded timestamp after a clock step: the sender's
  std::chrono::steady_clock::time_point lastArrival_;
  std::atomic<int> longestPauseMs_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> strangerSilenced_{false};
  std::atomic<bool> readersEnded_{false}, readersEndedDone_{false};
  std::atomic<int> byesForwarded_{0};
  std::atomic<bool> noteSent_{false};
  std::mutex sentMutex_;
  std::map<uint32_t, std::chrono::steady_clock::time_point> sent_;  // by timestamp
  std::atomic<int> forwarded_{0}, dropped_{0}, strays_{0}, forged_{0}, strangersSent_{0}, stalled_{0};
  std::thread thread_;
};

}  // namespace RtpTest
