#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RtpArrivals.h"
#include "RtpSourceFollower.h"

using Kestrel::Rtsp::RtpArrival;
using Kestrel::Rtsp::RtpReorderBuffer;
using Kestrel::Rtsp::RtpSourceFollower;
using RtpTest::Numbers;

namespace {

const int kPort = 5004;
const uint32_t kSsrc = 0x11223344;

RtpArrival Arrival(uint16_t sequence, uint32_t timestamp, int64_t ms, uint32_t ssrc = kSsrc) {
  return RtpTest::Arrival(sequence, ms, 100, timestamp, ssrc);
}

// Offers a packet as the receiver does: what the follower does not take is freed.
void Offer(RtpSourceFollower* f, const RtpArrival& a, std::vector<RtpArrival>* out) {
  RtpSourceFollower::Verdict v = f->Offer(kPort, a, out);
  if (v == RtpSourceFollower::kDuplicate || v == RtpSourceFollower::kLate) free(a.Packet);
}

std::vector<int> Range(int first, int end) {
  std::vector<int> r;
  for (int s = first; s < end; ++s) r.push_back(s);
  return r;
}

// Packets of the camera's own SSRC with made-up numbers and clocks after each real
// one: now and then one lands just ahead of the stream. It must not move the stream
// on, whether it lands as a lone jump or among other strays.
TEST(RtpSourceFollower, StraysOfTheStreamsSsrcNeitherDisplaceNorWipeIt) {
  RtpSourceFollower f;
  std::vector<RtpArrival> out;
  std::mt19937 rng(7);
  const uint32_t t = 900000;
  for (int s = 0; s < 400; ++s) {
    int64_t ms = s;  // a packet a millisecond
    Offer(&f, Arrival((uint16_t)s, t + s / 10 * 3000, ms), &out);
    if (s == 50) Offer(&f, Arrival(50 + 313, t + 16 * 3000, ms), &out);  // fits as a jump
    Offer(&f, Arrival((uint16_t)rng(), (uint32_t)rng(), ms), &out);
    f.Tick(ms, false, &out);
  }
  EXPECT_EQ(Numbers(&out), Range(0, 400));
}

// After a burst of loss the stream's next packets are a jump: once the old numbering
// has stopped and the new one goes on, it is taken and they all go on, the first not
// lost. Three packets alone, the old numbering silent after them, might be a burst a
// forger sent just before the stream stalled: they wait for the next.
TEST(RtpSourceFollower, AJumpAfterABurstOfLossIsTakenOnceItGoesOn) {
  RtpSourceFollower f;
  std::vector<RtpArrival> out;
  for (int s = 0; s < 20; ++s) Offer(&f, Arrival((uint16_t)s, 3000, s), &out);
  EXPECT_EQ(Numbers(&out), Range(0, 20));
  Offer(&f, Arrival(520, 90000, 40), &out);
  EXPECT_TRUE(Numbers(&out).empty()) << "a lone jump waits aside";
  Offer(&f, Arrival(522, 90000, 41), &out);  // one more lost, one reordered
  Offer(&f, Arrival(521, 90000, 42), &out);
  f.Tick(19 + 2 * RtpSourceFollower::kStoppedMs, false, &out);
  EXPECT_TRUE(Numbers(&out).empty()) << "three in a row, nothing after the old numbering stopped";
  for (int s = 523; s < 530; ++s) Offer(&f, Arrival((uint16_t)s, 93000, 200 + s), &out);
  EXPECT_EQ(Numbers(&out), Range(520, 530));
  EXPECT_EQ(f.Stream(), 1u) << "the same stream throughout";
}

// Strays of the camera's SSRC and clock after every 10th packet, numbered 150 to 2900
// ahead where the stream's packets after a burst of loss would land, alone or two in
// a row: the stream's own next packet comes before any goes on, so none moves the
// window. Nor do they keep the stream alive: once it stops, strays coming still, a
// restarted stream takes over as soon as it would without them.
TEST(RtpSourceFollower, StraysFarAheadNeitherMoveTheStreamNorKeepItAlive) {
  for (int perBurst : {1, 2}) {
    RtpSourceFollower f;
    std::vector<RtpArrival> out;
    std::mt19937 rng(20261219);
    std::uniform_int_distribution<int> ahead(150, 2900);
    auto strays = [&](uint16_t after, uint32_t timestamp, int64_t ms) {
      uint16_t at = (uint16_t)(after + ahead(rng));
      for (int i = 0; i < perBurst; ++i) Offer(&f, Arrival((uint16_t)(at + i), timestamp, ms), &out);
    };
    const int kPackets = 2000;
    for (int s = 0; s < kPackets; ++s) {
      uint32_t timestamp = 900000 + s / 10 * 3000;
      Offer(&f, Arrival((uint16_t)s, timestamp, s), &out);
      if (s % 10 == 9) strays((uint16_t)s, timestamp, s);
      f.Tick(s, false, &out);
    }
    EXPECT_EQ(Numbers(&out), Range(0, kPackets)) << perBurst << " a burst";
    // The stream stops; strays go on among a restarted stream's packets.
    const uint32_t restarted = 0x55667788;
    int64_t stopped = kPackets - 1, tookOver = -1;
    for (int i = 0; i < 100 && tookOver < 0; ++i) {
      int64_t ms = stopped + 10 * (i + 1);
      strays((uint16_t)(kPackets - 1), 900000 + kPackets / 10 * 3000, ms);
      Offer(&f, Arrival((uint16_t)(40000 + i), 5000 + 3000 * i, ms, restarted), &out);
      f.Tick(ms, false, &out);
      if (!Numbers(&out).empty()) tookOver = ms;
    }
    EXPECT_EQ(f.Stream(), 2u) << perBurst << " a burst";
    EXPECT_LE(tookOver - stopped, RtpSourceFollower::kGoneMs + 10) << perBurst << " a burst";
  }
}

// Bursts of three packets of the camera's SSRC and clock after every 10th packet,
// numbered on from a place far behind, just ahead (where the stream's next packets
// will land) or far ahead: while the stream's own packets go on, none takes it over
// nor takes a number of the stream's, and a packet of the stream's own that came a
// few places early still takes its place.
TEST(RtpSourceFollower, BurstsInTheStreamsNameNeverTakeItOver) {
  struct Case { int nearest, farthest; };
  const Case cases[] = {{-150, -2900}, {3, 60}, {150, 2900}};
  for (const Case& c : cases) {
    RtpSourceFollower f;
    std::vector<RtpArrival> out;
    std::mt19937 rng(20261219);
    std::uniform_int_distribution<int> place(std::min(c.nearest, c.farthest), std::max(c.nearest, c.farthest));
    const uint8_t kForged = 0xF0;  // the bursts' mark, in a header byte the follower does not read
    const int kPackets = 2000;
    std::vector<int> sent = Range(0, kPackets);
    std::swap(sent[1000], sent[1004]);  // 1004 comes four places early
    for (int i = 0; i < kPackets; ++i) {
      int s = sent[(size_t)i];
      uint32_t timestamp = 900000 + s / 10 * 3000;
      Offer(&f, Arrival((uint16_t)s, timestamp, i), &out);
      if (i % 10 == 9) {
        uint16_t at = (uint16_t)(s + place(rng));
        for (int b = 0; b < 3; ++b) {
          RtpArrival a = Arrival((uint16_t)(at + b), timestamp, i);
          a.Packet->Flags = kForged;
          Offer(&f, a, &out);
        }
      }
      f.Tick(i, false, &out);
    }
    int forgedOut = 0;
    for (const RtpArrival& a : out) forgedOut += a.Packet->Flags == kForged;
    EXPECT_EQ(forgedOut, 0) << c.nearest << " to " << c.farthest;
    EXPECT_EQ(Numbers(&out), Range(0, kPackets)) << c.nearest << " to " << c.farthest;
    EXPECT_EQ(f.Stream(), 1u);
  }
}

// The stream jumps to a new numbering, SSRC and clock kept, and goes on in pictures
// of six packets that arrive in one instant; a burst of three packets of its SSRC and
// clock, numbered 600 behind, comes right after each picture, in the same instant.
// When the old numbering is given up, the burst after the jump's latest picture has
// not shown the stream moved there: the jump is taken alone, so none of the burst's
// packets goes on and nothing of the stream is lost.
TEST(RtpSourceFollower, ABurstRightAfterAJumpsLatestPacketDoesNotFollowIt) {
  RtpSourceFollower f;
  std::vector<RtpArrival> out;
  const uint8_t kForged = 0xF0;
  for (int s = 0; s < 20; ++s) Offer(&f, Arrival((uint16_t)s, 900000, s), &out);
  EXPECT_EQ(Numbers(&out), Range(0, 20));
  std::vector<RtpArrival> released;
  uint16_t next = 5020;
  for (int64_t ms = 20; ms < 400; ++ms) {
    if (ms % 40 == 0) {
      const uint32_t timestamp = 900000 + (uint32_t)(90 * ms);
      for (int i = 0; i < 6; ++i) Offer(&f, Arrival(next++, timestamp, ms), &out);
      for (int b = 0; b < 3; ++b) {
        RtpArrival a = Arrival((uint16_t)(next - 600 + b), timestamp, ms);
        a.Packet->Flags = kForged;
        Offer(&f, a, &out);
      }
    }
    f.Tick(ms, false, &out);
    released.insert(released.end(), out.begin(), out.end());
    out.clear();
  }
  int forgedOut = 0;
  for (const RtpArrival& a : released) forgedOut += a.Packet->Flags == kForged;
  EXPECT_EQ(forgedOut, 0);
  EXPECT_EQ(Numbers(&released), Range(20, 20 + (next - 5020)));
  EXPECT_EQ(f.Stream(), 1u);
}

// The camera's stream takes up a new numbering now and then, SSRC and clock kept
// (every few packets, or once): once the old numbering has stopped and the new one
// goes on, every packet goes on, in order, numbered on from the old numbering so the
// consumer sees one stream. A jump of 30000 every 4 packets is the worst of it. The
// last numbering goes on once the stream does, after a pause.
TEST(RtpSourceFollower, ANewNumberingOfTheStreamGoesOnAsOne) {
  struct Case { uint16_t step; int every; };
  const Case cases[] = {{30000, 4}, {30000, RtpSourceFollower::kJumpConfirmation}, {12345, 150}, {65000, 7}};
  for (const Case& c : cases) {
    RtpSourceFollower f;
    std::vector<RtpArrival> out;
    for (int s = 0; s < 610; ++s) {
      uint16_t sequence = (uint16_t)(s + c.step * (s / c.every));
      int64_t ms = s < 600 ? s : s + 2 * RtpSourceFollower::kStoppedMs;
      Offer(&f, Arrival(sequence, 3000 * (s / 4), ms), &out);
      f.Tick(ms, false, &out);
    }
    std::vector<int> numbers = Numbers(&out);
    ASSERT_GE(numbers.size(), 600u) << c.step << " every " << c.every;
    numbers.resize(600);
    EXPECT_EQ(numbers, Range(0, 600)) << c.step << " every " << c.every;
    EXPECT_EQ(f.Stream(), 1u);
  }
}

// Forgers' copies of each packet's header with other payloads, sent before it or after
// it, do not shut the stream's own packet out: every distinct packet of a number goes
// on, right after the first, up to a few of them, for the depacketiser to judge; one
// that keeps the first 64 bytes of another and differs further on is distinct. A copy
// the network made of any of them is dropped. So it is across a jump of the
// numbering, whose packets wait aside until the old numbering has stopped: all of a
// number's go on when the line is taken, in the order they came.
TEST(RtpSourceFollower, EveryDistinctPacketOfANumberGoesOnUpToAFew) {
  struct Case { const char* name; std::vector<int> sent; int expected; };  // payload marks, 0 the stream's own
  const Case cases[] = {
      {"one copy first", {1, 0}, 2},
      {"one copy after", {0, 1}, 2},
      {"two copies first", {1, 2, 0}, 3},
      {"three copies first", {1, 2, 3, 0}, 4},
      {"copies of the network", {1, 1, 0, 0, 2, 0}, 3},
      {"more than a few", {1, 2, 3, 4, 0}, 4},
  };
  for (const Case& c : cases) {
    for (uint16_t jump : {0, 5000}) {
      RtpSourceFollower f;
      std::vector<RtpArrival> out;
      std::vector<int> marks;  // of the packets of the first number after the jump, as they went on
      auto packet = [](uint16_t number, int s, int mark) {
        RtpArrival a = Arrival(number, 900000 + s / 10 * 3000, s);
        // Past the first 64 payload bytes, where a copy that keeps them differs.
        ((uint8_t*)a.Packet)[a.Length - 1] = (uint8_t)mark;
        return a;
      };
      const int kPackets = 300, kJumpAt = 100;
      for (int s = 0; s < kPackets; ++s) {
        const uint16_t number = (uint16_t)(s < kJumpAt ? s : s + jump);
        for (int mark : c.sent) Offer(&f, packet(number, s, mark), &out);
        f.Tick(s, false, &out);
      }
      std::vector<int> expected;
      for (int s = 0; s < kPackets; ++s) expected.insert(expected.end(), (size_t)c.expected, s);
      for (const RtpArrival& a : out)
        if (a.Packet->SequenceNumber == kJumpAt) marks.push_back(((uint8_t*)a.Packet)[a.Length - 1]);
      EXPECT_EQ(Numbers(&out), expected) << c.name << ", jump " << jump;
      std::vector<int> distinct;  // the marks sent, each once, the network's copies left out
      for (int mark : c.sent)
        if (std::find(distinct.begin(), distinct.end(), mark) == distinct.end() && (int)distinct.size() < c.expected)
          distinct.push_back(mark);
      EXPECT_EQ(marks, distinct) << c.name << ", jump " << jump;
    }
  }
}

// A forger's numbering of the camera's SSRC and clock goes on at 60 packets a second
// from the camera's port; the camera stalls half a second now and then. The forger's
// numbering went on beside the camera's, so it is not taken while the camera is
// silent, and when the camera goes on with its next numbers, its clock advanced by
// the time that passed, each of its packets goes on as it comes.
TEST(RtpSourceFollower, ANumberingThatResumesIsFollowedAgainAtOnce) {
  RtpSourceFollower f;
  std::vector<RtpArrival> out;
  const uint8_t kForged = 0xF0, kOwn = 0x80;
  int own = 0, ownOut = 0, ownLate = 0, forgedOut = 0;
  uint16_t forged = 20000;
  for (int64_t ms = 0; ms < 6000; ++ms) {
    const uint32_t clock = 900000 + (uint32_t)(90 * ms);
    bool stalled = ms % 2000 >= 1400;  // 600 ms of every 2 s
    if (ms % 10 == 0 && !stalled) {
      RtpArrival a = Arrival((uint16_t)own++, clock, ms);
      a.Packet->Flags = kOwn;
      Offer(&f, a, &out);
    }
    if (ms % 16 == 0) {
      RtpArrival a = Arrival(forged++, clock, ms);
      a.Packet->Flags = kForged;
      Offer(&f, a, &out);
    }
    f.Tick(ms, false, &out);
    for (const RtpArrival& a : out) {
      forgedOut += a.Packet->Flags == kForged;
      if (a.Packet->Flags != kOwn) continue;
      ++ownOut;
      ownLate += a.ArrivalMs != ms;
    }
    Numbers(&out);
  }
  EXPECT_EQ(ownOut, own);
  EXPECT_EQ(ownLate, 0) << "of the camera's packets went on after they came";
  EXPECT_EQ(forgedOut, 0);
  EXPECT_EQ(f.Stream(), 1u);
}

// Once the followed stream stops, a new one takes over with everything it kept, though
// strays of its SSRC came between its packets all the while.
TEST(RtpSourceFollower, StraysDoNotWipeAStreamWaitingToTakeOver) {
  RtpSourceFollower f;
  std::vector<RtpArrival> out;
  for (int s = 0; s < 10; ++s) Offer(&f, Arrival((uint16_t)s, 3000, s), &out);
  EXPECT_EQ(Numbers(&out), Range(0, 10));
  const uint32_t restarted = 0x55667788;
  std::mt19937 rng(11);
  for (int s = 0; s < 40; ++s) {
    int64_t ms = 100 + 10 * s;
    Offer(&f, Arrival((uint16_t)(30000 + s), 777000 + s * 3000, ms, restarted), &out);
    Offer(&f, Arrival((uint16_t)rng(), (uint32_t)rng(), ms, restarted), &out);
  }
  EXPECT_EQ(Numbers(&out), Range(30000, 30040));
  EXPECT_EQ(f.Stream(), 2u);
}

}  // namespace

// A stream that jumps 30000 on every 4 packets, in pictures of 22 packets a frame
// apart, whose sender pauses 200 ms and then sends what it held at once, as one short
// of processor time does. The pause lengthens the wait before each jump is taken, so
// many numberings wait aside at once, and now and then a later one lands just behind
// the followed numbering: none is taken for the stream's own, and every packet goes
// on, in order, within the pause and that wait.
TEST(RtpSourceFollower, AStreamThatJumpsLosesNothingWhenItsSenderPauses) {
  RtpSourceFollower f;
  std::vector<RtpArrival> out;
  const int kPerPicture = 22;
  std::vector<int64_t> sentMs;
  std::vector<int> held, numbers;
  int64_t slowest = 0;
  auto offer = [&](int index, int64_t ms) {
    uint16_t sequence = (uint16_t)(index + 30000 * (index / 4));
    Offer(&f, Arrival(sequence, 3000u * (uint32_t)(index / kPerPicture), ms), &out);
  };
  for (int64_t ms = 0; ms < 3000; ++ms) {
    if (ms % 33 == 0 && ms < 2500) {
      for (int i = 0; i < kPerPicture; ++i) {
        int index = (int)sentMs.size();
        sentMs.push_back(ms);
        if (ms >= 700 && ms < 900) {
          held.push_back(index);
          continue;
        }
        for (int h : held) offer(h, ms);
        held.clear();
        offer(index, ms);
      }
    }
    f.Tick(ms, false, &out);
    for (const RtpArrival& a : out) {
      int n = a.Packet->SequenceNumber;
      if (n < (int)sentMs.size()) slowest = std::max(slowest, ms - sentMs[n]);
    }
    std::vector<int> released = Numbers(&out);
    numbers.insert(numbers.end(), released.begin(), released.end());
  }
  EXPECT_EQ(numbers, Range(0, (int)sentMs.size()));
  EXPECT_LT(slowest, 1000) << "ms between a packet's sending and its going on";
  EXPECT_EQ(f.Stream(), 1u);
}

// Packets a forger numbered just past the stream's next one, sent as the stream
// pauses: when each came after the first, and how far ahead of the stream's latest
// picture their clock is.
struct ForgedAhead {
  const char* Name;
  std::vector<int64_t> AfterMs;
  uint32_t ClockAhead;
};

void PrintTo(const ForgedAhead& c, std::ostream* os) { *os << c.Name; }

class GapBeforeForgedPackets : public ::testing::TestWithParam<ForgedAhead> {};

// The stream pauses 200 ms right after the forger's packets: the gap before them is
// waited for until the stream goes on and fills it, not given up at the reorder
// bound, so none of the stream's own packets is late; however far apart the forger's
// came, as a sender short of processor time sends them, and whatever their clock.
TEST_P(GapBeforeForgedPackets, IsFilledWhenTheStreamGoesOn) {
  const ForgedAhead& c = GetParam();
  RtpSourceFollower f;
  std::vector<RtpArrival> out;
  const uint8_t kForged = 0xF0;
  for (int s = 0; s < 10; ++s) Offer(&f, Arrival((uint16_t)s, 3000u * (uint32_t)s, 33 * s), &out);
  EXPECT_EQ(Numbers(&out), Range(0, 10));
  for (size_t i = 0; i < c.AfterMs.size(); ++i) {  // just after 9, numbered from 11
    RtpArrival a = Arrival((uint16_t)(11 + i), 27000 + c.ClockAhead, 297 + c.AfterMs[i]);
    a.Packet->Flags = kForged;
    ((uint8_t*)(a.Packet + 1))[0] = 0xAB;  // a payload of its own
    Offer(&f, a, &out);
  }
  for (int64_t ms = 297; ms < 297 + 200; ++ms) f.Tick(ms, false, &out);
  EXPECT_TRUE(Numbers(&out).empty()) << "the stream pauses: its gap is still waited for";
  std::vector<int> own;
  for (int s = 10; s < 16; ++s) {
    Offer(&f, Arrival((uint16_t)s, 3000u * (uint32_t)s, 497 + s), &out);
    f.Tick(497 + s, false, &out);
    for (const RtpArrival& a : out)
      if (a.Packet->Flags != kForged) own.push_back(a.Packet->SequenceNumber);
    Numbers(&out);
  }
  EXPECT_EQ(own, Range(10, 16)) << "the stream's own packets, those a forger numbered first among them";
}

INSTANTIATE_TEST_SUITE_P(Forgers, GapBeforeForgedPackets,
                         ::testing::Values(ForgedAhead{"same_instant", {0, 0}, 0},
                                           ForgedAhead{"apart", {0, 3, 7}, 0},
                                           ForgedAhead{"next_picture_clock", {0, 0}, 3000}),
                         [](const ::testing::TestParamInfo<ForgedAhead>& i) { return std::string(i.param.Name); });

// The other order: the packet before the gap is lost and the stream goes on, a
// packet every 33 ms, then the lost one comes, late. With a picture in each packet
// the stream shows it went on before the bound, and the gap is given up at the bound;
// a stream whose clock stands still shows it only with the first packet past the
// bound, and the gap is given up then, not once the stream is gone.
TEST(RtpSourceFollower, AGapIsGivenUpOnceTheStreamGoesOnPastIt) {
  for (bool clockStill : {false, true}) {
    SCOPED_TRACE(clockStill ? "the clock stands still" : "a picture in each packet");
    RtpSourceFollower f;
    std::vector<RtpArrival> out;
    auto clock = [&](int s) { return clockStill ? 0u : 3000u * (uint32_t)s; };
    for (int s = 0; s < 10; ++s) Offer(&f, Arrival((uint16_t)s, clock(s), 33 * s), &out);
    EXPECT_EQ(Numbers(&out), Range(0, 10));
    const int64_t bound = 330 + RtpReorderBuffer::kMaxWaitMs;  // 10 is lost, 11 comes at 330
    int64_t released = -1;
    for (int64_t ms = 330; ms < 1000 && released < 0; ++ms) {
      const int s = (int)(ms / 33) + 1;
      if (ms % 33 == 0) Offer(&f, Arrival((uint16_t)s, clock(s), ms), &out);
      f.Tick(ms, false, &out);
      if (!out.empty()) released = ms;
    }
    if (clockStill) {
      EXPECT_GE(released, bound);
      EXPECT_LT(released, bound + 33) << "the first packet past the bound came then";
    } else {
      EXPECT_EQ(released, bound);
    }
    std::vector<int> numbers = Numbers(&out);
    EXPECT_EQ(numbers, Range(11, 11 + (int)numbers.size()));
    Offer(&f, Arrival(10, clock(10), released + 1), &out);
    EXPECT_TRUE(Numbers(&out).empty()) << "the lost packet, late";
  }
}
