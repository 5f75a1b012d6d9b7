#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "LoopbackSocket.h"
#include "RtpPort.h"
#include "RtpTestPackets.h"

using RtpTest::Bytes;

namespace {

// A UDP socket on 127.0.0.1 that sends datagrams to the receiver's port.
struct Sender {
  int fd = RtpTest::BindLoopback(SOCK_DGRAM, 0);
  int port = RtpTest::LocalPort(fd);
  ~Sender() { close(fd); }
  void Send(int toPort, const Bytes& datagram) const {
    sockaddr_in a = RtpTest::LoopbackAddress(toPort);
    sendto(fd, datagram.data(), datagram.size(), 0, (sockaddr*)&a, sizeof a);
  }
};

Bytes Datagram(uint8_t first, uint8_t second, uint16_t sequence, size_t length) {
  Bytes d(length, 0xAB);
  const uint8_t head[12] = {first, second, (uint8_t)(sequence >> 8), (uint8_t)sequence, 0, 0, 0, 9, 1, 2, 3, 4};
  for (size_t i = 0; i < 12 && i < length; ++i) d[i] = head[i];
  return d;
}

struct ReceiverFixture : ::testing::Test {
  Sender peer;
  RtpReceiver* r = nullptr;
  int32_t port = 0;
  void SetUp() override {
    ASSERT_EQ(RtpProbePort(&port), 0);
    ASSERT_EQ(RtpReceiverCreateEx("rtsp://127.0.0.1/cam", port, 96, peer.port, &r), 0) << RtpTest::LastMessage();
  }
  void TearDown() override { RtpReceiverFree(r); }
  // The sequence number of the next queued packet, or -1 when none came.
  int NextSequence() {
    RtpPacketHeader* p = nullptr;
    KResult n = RtpReceiverGetPacket(r, &p);
    if (n < 0) return -1;
    int sequence = p->SequenceNumber;
    free(p);
    return sequence;
  }
};

TEST_F(ReceiverFixture, OnlyWellFormedPacketsOfThePeerAreQueued) {
  struct Case { Bytes datagram; bool queued; };
  const Case cases[] = {
      {Datagram(0x80, 96, 1, 12), false},  // header only
      {Datagram(0x80, 96, 2, 13), true},
      {Datagram(0x82, 96, 3, 19), false},  // two CSRCs need 20 bytes
      {Datagram(0x82, 96, 4, 21), true},
      {Datagram(0x40, 96, 5, 40), false},  // version 1
      {Datagram(0x80, 0xE0, 6, 40), true}, // marker bit set, type 96
      {Datagram(0x80, 97, 7, 40), false},  // another payload type
  };
  for (const Case& c : cases) peer.Send(port, c.datagram);
  Sender stranger;  // right address, wrong port
  stranger.Send(port, Datagram(0x80, 96, 8, 40));
  peer.Send(port, Datagram(0x80, 96, 9, 40));
  for (int expected : {2, 4, 6, 9}) EXPECT_EQ(NextSequence(), expected);
  RtpReceiverStats stats;
  ASSERT_EQ(RtpReceiverGetStats(r, &stats), 0);
  EXPECT_EQ(stats.Queued, 4);
  EXPECT_EQ(stats.Refused, 5);
}

TEST_F(ReceiverFixture, HeaderIsInHostOrderAndArrivalOrderKept) {
  Bytes d = Datagram(0x81, 96, 0x1234, 24);
  d[12] = 0xCA; d[13] = 0xFE; d[14] = 0xBA; d[15] = 0xBE;
  peer.Send(port, d);
  peer.Send(port, Datagram(0x80, 96, 7, 20));
  peer.Send(port, Datagram(0x80, 96, 3, 20));  // sequence numbers are not reordered
  RtpPacketHeader* p = nullptr;
  ASSERT_EQ(RtpReceiverGetPacket(r, &p), 24);
  EXPECT_EQ(p->SequenceNumber, 0x1234);
  EXPECT_EQ(p->Timestamp, 9u);
  EXPECT_EQ(p->Ssrc, 0x01020304u);
  EXPECT_EQ(((const uint32_t*)(p + 1))[0], 0xCAFEBABEu);
  const uint8_t* payload = nullptr;
  int32_t payloadLength = 0;
  EXPECT_EQ(RtpPacketGetPayload(p, 24, &payload, &payloadLength), 0);
  EXPECT_EQ(payloadLength, 8);
  free(p);
  EXPECT_EQ(NextSequence(), 7);
  EXPECT_EQ(NextSequence(), 3);
}

TEST_F(ReceiverFixture, SilenceGivesNullPacketWithinASecondAndFreeIsPrompt) {
  auto start = std::chrono::steady_clock::now();
  RtpPacketHeader* p = nullptr;
  EXPECT_EQ(RtpReceiverGetPacket(r, &p), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "NULL packet");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  start = std::chrono::steady_clock::now();
  RtpReceiverFree(r);
  r = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(RtpReceiverGetPacket(nullptr, &p), -11);
}

TEST_F(ReceiverFixture, EndsAfterTooManyFailuresInARow) {
  peer.Send(port, Datagram(0x80, 96, 1, 20));
  for (int i = 0; i < 2049; ++i) peer.Send(port, Datagram(0x40, 96, 2, 20));
  EXPECT_EQ(NextSequence(), 1) << "what was queued before stays readable";
  RtpPacketHeader* p = nullptr;
  KResult result = -1;
  for (int i = 0; i < 5 && result == -1; ++i) result = RtpReceiverGetPacket(r, &p);
  EXPECT_EQ(result, -8);
}

TEST(RtpPort, ProbedPortStaysHeldUntilTheReceiverTakesIt) {
  int32_t a = 0, b = 0;
  ASSERT_EQ(RtpProbePort(&a), 0);
  ASSERT_EQ(RtpProbePort(&b), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a % 2, 0);
  int other = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)a);
  EXPECT_NE(bind(other, (sockaddr*)&addr, sizeof addr), 0) << "nobody else can take a probed port";
  close(other);
  RtpReceiver* r = nullptr;
  ASSERT_EQ(RtpReceiverCreate("127.0.0.1", a, 96, &r), 0) << RtpTest::LastMessage();
  RtpReceiver* twice = nullptr;
  EXPECT_EQ(RtpReceiverCreate("127.0.0.1", a, 96, &twice), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Failed to bind to a socket for RTP stream");
  RtpReceiverFree(r);
  RtpReleasePort(b);
}

bool PortIsFree(int port) {
  int fd = RtpTest::BindLoopback(SOCK_DGRAM, port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A session gives back only its own probe: by then a receiver may have taken its port
// and the port been probed again for another session, under another ticket.
TEST(RtpPort, ReleaseGivesBackOnlyItsOwnProbe) {
  int32_t a = 0, b = 0;
  int64_t ticketA = 0, ticketB = 0;
  ASSERT_EQ(Kestrel::Rtsp::ProbePortWithTicket(&a, &ticketA), 0);
  ASSERT_EQ(Kestrel::Rtsp::ProbePortWithTicket(&b, &ticketB), 0);
  ASSERT_NE(ticketA, ticketB);
  Kestrel::Rtsp::ReleaseProbe(b, ticketA);
  EXPECT_FALSE(PortIsFree(b)) << "another probe's ticket gives nothing back";
  Kestrel::Rtsp::ReleaseProbe(b, ticketB);
  EXPECT_TRUE(PortIsFree(b));
  Kestrel::Rtsp::ReleaseProbe(a, ticketA);
  EXPECT_TRUE(PortIsFree(a));
}

TEST(RtpPacket, PayloadBounds) {
  struct Case { Bytes packet; int result; int offset; int length; };
  const Case cases[] = {
      {Datagram(0x80, 96, 0, 16), 0, 12, 4},
      {Datagram(0x81, 96, 0, 16), 0, 16, 0},
      {Datagram(0x82, 96, 0, 16), -1, 0, 0},
      {[] { Bytes b = Datagram(0x90, 96, 0, 24); b[14] = 0; b[15] = 1; return b; }(), 0, 20, 4},
      {[] { Bytes b = Datagram(0x90, 96, 0, 24); b[14] = 0; b[15] = 9; return b; }(), -1, 0, 0},
      {[] { Bytes b = Datagram(0xA0, 96, 0, 20); b[19] = 3; return b; }(), 0, 12, 5},
      {[] { Bytes b = Datagram(0xA0, 96, 0, 20); b[19] = 9; return b; }(), -1, 0, 0},
      {[] { Bytes b = Datagram(0xA0, 96, 0, 20); b[19] = 0; return b; }(), -1, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> aligned((c.packet.size() + 3) / 4);
    memcpy(aligned.data(), c.packet.data(), c.packet.size());
    const RtpPacketHeader* h = (const RtpPacketHeader*)aligned.data();
    const uint8_t* payload = nullptr;
    int32_t length = -1;
    ASSERT_EQ(RtpPacketGetPayload(h, (int32_t)c.packet.size(), &payload, &length), c.result);
    if (c.result < 0) continue;
    EXPECT_EQ(payload - (const uint8_t*)h, c.offset);
    EXPECT_EQ(length, c.length);
  }
}

}  // namespace
