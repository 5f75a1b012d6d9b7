#include <gtest/gtest.h>

#include <stdlib.h>

#include <random>
#include <vector>

#include "RtpArrivals.h"
#include "RtpSourceFollower.h"

using Kestrel::Rtsp::RtpArrival;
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

// After a burst of loss the stream's next packets are a jump: the second confirms it
// and both go on, the first not lost; a gap of lost packets is waited for only as long
// as the reorder buffer waits.
TEST(RtpSourceFollower, AJumpAfterABurstOfLossIsTakenOnItsSecondPacket) {
  RtpSourceFollower f;
  std::vector<RtpArrival> out;
  for (int s = 0; s < 20; ++s) Offer(&f, Arrival((uint16_t)s, 3000, s), &out);
  EXPECT_EQ(Numbers(&out), Range(0, 20));
  Offer(&f, Arrival(520, 90000, 40), &out);
  EXPECT_TRUE(Numbers(&out).empty()) << "a lone jump waits aside";
  Offer(&f, Arrival(522, 90000, 41), &out);  // one more lost, one reordered
  Offer(&f, Arrival(521, 90000, 42), &out);
  f.Tick(41 + Kestrel::Rtsp::RtpReorderBuffer::kMaxWaitMs, false, &out);
  EXPECT_EQ(Numbers(&out), Range(520, 523));
  for (int s = 523; s < 530; ++s) Offer(&f, Arrival((uint16_t)s, 93000, 200 + s), &out);
  EXPECT_EQ(Numbers(&out), Range(523, 530));
  EXPECT_EQ(f.Stream(), 1u) << "the same stream throughout";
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
