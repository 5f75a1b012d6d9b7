/*
 * Feeds numbered packets with chosen arrival times to a reorder buffer and checks which go on, in
 * what order and when. Push, Expire and Flush append what they release to one vector, and Numbers
 * reads and empties it, so each check sees only the releases since the last. A packet that Push
 * refuses stays with the caller, who frees it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "RtpArrivals.h"
#include "RtpReorderBuffer.h"

using Kestrel::Rtsp::RtpArrival;
using Kestrel::Rtsp::RtpReorderBuffer;
using RtpTest::Arrival;
using RtpTest::Numbers;

namespace {

using Numbers_ = std::vector<int>;

TEST(RtpReorderBuffer, InOrderGoesOnAtOnceAndLatePacketsTakeTheirPlace) {
  RtpReorderBuffer b;
  std::vector<RtpArrival> out;
  for (uint16_t s : {65534, 65535, 0}) EXPECT_TRUE(b.Push(Arrival(s, 0), &out));
  EXPECT_EQ(Numbers(&out), (Numbers_{65534, 65535, 0})) << "across the wrap, nothing waits";
  EXPECT_EQ(b.Deadline(), -1);
  EXPECT_TRUE(b.Push(Arrival(2, 10), &out));
  EXPECT_TRUE(b.Push(Arrival(3, 11), &out));
  EXPECT_TRUE(Numbers(&out).empty()) << "1 is missing";
  // The wait counts from the oldest waiting packet: 2 came at 10, so 3, which came at 11, does not
  // move the deadline.
  EXPECT_EQ(b.Deadline(), 10 + RtpReorderBuffer::kMaxWaitMs);
  EXPECT_TRUE(b.Push(Arrival(1, 12), &out));
  EXPECT_EQ(Numbers(&out), (Numbers_{1, 2, 3}));
  EXPECT_TRUE(b.Empty());
}

TEST(RtpReorderBuffer, AGapIsGivenUpAfterTheTimeBoundAndItsPacketIsThenLate) {
  RtpReorderBuffer b;
  std::vector<RtpArrival> out;
  b.Push(Arrival(10, 0), &out);
  b.Push(Arrival(12, 5), &out);
  b.Push(Arrival(15, 20), &out);
  EXPECT_EQ(Numbers(&out), (Numbers_{10}));
  b.Expire(5 + RtpReorderBuffer::kMaxWaitMs - 1, &out);
  EXPECT_TRUE(Numbers(&out).empty());
  b.Expire(5 + RtpReorderBuffer::kMaxWaitMs, &out);
  EXPECT_EQ(Numbers(&out), (Numbers_{12})) << "15 has its own time still";
  RtpArrival late = Arrival(11, 200);
  EXPECT_FALSE(b.Push(late, &out)) << "11's place has gone by";
  free(late.Packet);
  // Giving up 11 released 12, so 13 is next in line and goes on without waiting; 14 is still
  // missing before 15.
  EXPECT_TRUE(b.Push(Arrival(13, 30), &out));
  EXPECT_EQ(Numbers(&out), (Numbers_{13}));
  b.Expire(20 + RtpReorderBuffer::kMaxWaitMs, &out);
  EXPECT_EQ(Numbers(&out), (Numbers_{15}));
  RtpArrival twice = Arrival(17, 40);
  EXPECT_TRUE(b.Push(Arrival(17, 40), &out));
  EXPECT_FALSE(b.Push(twice, &out)) << "the same number twice";
  free(twice.Packet);
  b.Flush(&out);
  EXPECT_EQ(Numbers(&out), (Numbers_{17}));
}

TEST(RtpReorderBuffer, WaitingIsBoundedInPacketsAndBytes) {
  RtpReorderBuffer b;
  std::vector<RtpArrival> out;
  b.Push(Arrival(0, 0), &out);
  for (int s = 2; s < 2 + RtpReorderBuffer::kMaxPackets; ++s) b.Push(Arrival((uint16_t)s, 0), &out);
  EXPECT_EQ(Numbers(&out).size(), 1u) << "the packet bound is not reached yet";
  // Numbers 2 to kMaxPackets + 1 fill the buffer exactly; this one is past the bound, and with gap
  // 1 given up the whole unbroken run goes on.
  b.Push(Arrival((uint16_t)(2 + RtpReorderBuffer::kMaxPackets), 0), &out);
  std::vector<int> released = Numbers(&out);
  ASSERT_EQ(released.size(), (size_t)RtpReorderBuffer::kMaxPackets + 1) << "gap 1 given up";
  EXPECT_EQ(released.front(), 2);
  EXPECT_TRUE(b.Empty());
  int32_t half = RtpReorderBuffer::kMaxBytes / 2;
  b.Push(Arrival(1000, 0), &out);
  b.Push(Arrival(1002, 0, half), &out);
  b.Push(Arrival(1003, 0, half), &out);
  EXPECT_EQ(Numbers(&out), (Numbers_{1000}));
  // Two halves do not pass the byte bound, but this packet does. Only gap 1001 is given up: 1005
  // stays behind the missing 1004 until the flush.
  b.Push(Arrival(1005, 0), &out);
  EXPECT_EQ(Numbers(&out), (Numbers_{1002, 1003})) << "past the byte bound";
  b.Flush(&out);
  EXPECT_EQ(Numbers(&out), (Numbers_{1005}));
}

}  // namespace
