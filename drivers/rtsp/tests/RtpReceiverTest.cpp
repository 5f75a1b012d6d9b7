#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <functional>
#include <set>
#include <thread>
#include <vector>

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

// Sends count datagrams in bursts the receiving socket's buffer can hold.
void Flood(const Sender& from, int toPort, int count, const std::function<Bytes(int)>& datagram) {
  for (int i = 0; i < count; ++i) {
    from.Send(toPort, datagram(i));
    if (i % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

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
  EXPECT_EQ(stats.Refused, 4);
  EXPECT_EQ(stats.Strangers, 1);
}

// Far more datagrams than the failure limit, from another port, valid or not: the
// receiver drops them all and goes on with the peer's stream.
TEST_F(ReceiverFixture, AFloodFromAnotherPortNeverEndsTheReceiver) {
  Sender stranger;
  peer.Send(port, Datagram(0x80, 96, 1, 20));
  EXPECT_EQ(NextSequence(), 1);
  Flood(stranger, port, 6000, [](int i) { return Datagram(i % 2 ? 0x80 : 0x40, 96, (uint16_t)(2 + i), 16); });
  peer.Send(port, Datagram(0x80, 96, 2, 20));
  EXPECT_EQ(NextSequence(), 2);
  RtpReceiverStats stats;
  ASSERT_EQ(RtpReceiverGetStats(r, &stats), 0);
  EXPECT_EQ(stats.Refused, 0);
  EXPECT_GT(stats.Strangers, 2048);
  peer.Send(port, Datagram(0x80, 96, 3, 20));
  EXPECT_EQ(NextSequence(), 3);
}

// A datagram of the peer with these numbers.
Bytes Numbered(uint16_t sequence, uint32_t timestamp, uint32_t ssrc) {
  Bytes d = Datagram(0x80, 96, sequence, 20);
  for (int i = 0; i < 4; ++i) {
    d[4 + i] = (uint8_t)(timestamp >> (24 - 8 * i));
    d[8 + i] = (uint8_t)(ssrc >> (24 - 8 * i));
  }
  return d;
}

// Duplicates and numbers far from the stream's are dropped uncounted; late packets
// within the window take their place again. Another numbering, in sequence or not,
// displaces nothing while the stream followed still arrives; once that one has
// stopped, a new stream that goes on is followed from its first packet kept.
TEST_F(ReceiverFixture, PacketsOutsideTheSequenceWindowAreDropped) {
  auto send = [&](uint16_t sequence, uint32_t timestamp, uint32_t ssrc) {
    peer.Send(port, Numbered(sequence, timestamp, ssrc));
  };
  const uint32_t ssrc = 0x01020304, t = 3000000000u, other = 0x0F0F0F0F;
  send(65530, t, ssrc);
  send(65533, t + 3000, ssrc);  // a gap
  send(65531, t, ssrc);         // late, within the window: back in its place
  send(65533, t + 3000, ssrc);  // duplicate
  send(4, t + 6000, ssrc);      // across the wrap
  send(30000, t + 9000, ssrc);  // far ahead
  send(5, t + 900000000u, ssrc);  // the clock jumps
  send(6, t + 9000, 0xBADBAD);    // another source
  send(6, t + 9000, ssrc);
  send(40000, 7, other);  // a new numbering among the stream's packets...
  send(7, t + 12000, ssrc);
  send(50000, 90, other);
  send(50001, 3090, other);  // ...in sequence, but the stream followed goes on
  send(8, t + 15000, ssrc);
  // The consumer makes pictures of what it takes, so no picture trial hands the stream on.
  auto take = [&](int expected) {
    EXPECT_EQ(NextSequence(), expected);
    RtpReceiverReportPicture(r);
  };
  for (int expected : {65530, 65531, 65533, 4, 6, 7, 8}) take(expected);
  // The stream followed stops; the new one goes on and takes over.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  send(50002, 6090, other);
  send(9, t + 18000, ssrc);  // the old stream, back: now it is the stranger
  send(50003, 9090, other);
  for (int expected : {50000, 50001, 50002, 50003}) take(expected);
  EXPECT_EQ(NextSequence(), -1);
  RtpReceiverStats stats;
  ASSERT_EQ(RtpReceiverGetStats(r, &stats), 0);
  EXPECT_GE(stats.OutOfSequence, 7);
  EXPECT_EQ(stats.Refused, 0);
  EXPECT_EQ(stats.Strangers, 0);
}

// A consumer that falls behind until the queue is full holds the receiving thread up,
// while the camera's packets go on arriving in the socket. The stream is judged by
// when its packets came, not when they were read: after the stall a forger's packet
// of the camera's port, read first, finds the camera's stream as alive as it was.
TEST_F(ReceiverFixture, AStalledConsumerDoesNotMakeTheStreamLookGone) {
  const uint32_t camera = 0xCA, forger = 0xF0F0;
  auto send = [&](uint16_t sequence, uint32_t ssrc) { peer.Send(port, Numbered(sequence, sequence / 8 * 3000u, ssrc)); };
  // One pause of the camera's, so that it is taken for gone only after three times as
  // long; a test thread kept from running between two sends is not a stall then.
  send(1, camera);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  uint16_t next = 2;
  for (; next <= RTP_QUEUE_SLOTS; ++next) {
    send(next, camera);
    if (next % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RtpReceiverStats stats{};
  for (int i = 0; i < 500 && stats.Queued < RTP_QUEUE_SLOTS; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(RtpReceiverGetStats(r, &stats), 0);
  }
  ASSERT_EQ(stats.Queued, RTP_QUEUE_SLOTS) << "the queue is full";
  send(30000, forger);
  send(30001, forger);
  send(next++, camera);  // the receiving thread stops at this one: no room
  send(30002, forger);
  send(next++, camera);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the consumer stalls
  for (int expected = 1; expected < next; ++expected) {
    int got = NextSequence();
    ASSERT_EQ(got, expected) << "the camera's packets, in order";
  }
}

// Without a port from the session the first stream of the camera's host is followed,
// but one the consumer makes no picture of gives way, after a trial, to another port's
// stream that goes on, from the first packet it kept; a stream that gave a picture is
// never left while it still arrives. The trial is half a second of the stream, from
// the arrival of the first packet the consumer took of it to that of the latest.
TEST(RtpReceiverPeer, WithoutAPortAStreamWithoutPicturesGivesWay) {
  Sender stranger, camera;
  int32_t port = 0;
  ASSERT_EQ(RtpProbePort(&port), 0);
  RtpReceiver* r = nullptr;
  ASSERT_EQ(RtpReceiverCreate("rtsp://127.0.0.1/cam", port, 96, &r), 0) << RtpTest::LastMessage();
  Flood(camera, port, 3000, [](int) { return Datagram(0x40, 96, 1, 16); });  // nobody's
  auto next = [&] {
    RtpPacketHeader* p = nullptr;
    int sequence = RtpReceiverGetPacket(r, &p) > 0 ? p->SequenceNumber : -1;
    free(p);
    return sequence;
  };
  using Clock = std::chrono::steady_clock;
  // Bounds of when the stranger's packets arrived: after the first was sent, before
  // each later one's send returned.
  const auto firstSent = Clock::now();
  stranger.Send(port, Numbered(1, 0, 0x0BAD));
  std::vector<Clock::time_point> strangerSent(24, firstSent);
  EXPECT_EQ(next(), 1);
  camera.Send(port, Numbered(100, 0, 0xCA));
  camera.Send(port, Numbered(101, 3000, 0xCA));
  stranger.Send(port, Numbered(2, 3000, 0x0BAD));
  strangerSent[2] = Clock::now();
  EXPECT_EQ(next(), 2) << "the stranger's stream is followed while its trial lasts";
  // Both go on; the consumer makes nothing of the stranger's packets. Each round opens
  // and closes with the stranger's, so that a test thread kept from running between two
  // rounds (both streams then fall silent) gives the camera neither the later packet
  // nor the first word after the silence, with which it would take over as from a
  // stream that stopped: only the trial may hand it the stream.
  std::vector<int> sequences;
  int cameraSent = 101;
  for (int i = 0; i < 10 && (sequences.empty() || sequences.back() < 100); ++i) {
    const uint16_t first = (uint16_t)(3 + 2 * i);
    stranger.Send(port, Numbered(first, 6000 + 3000 * i, 0x0BAD));
    strangerSent[first] = Clock::now();
    camera.Send(port, Numbered((uint16_t)++cameraSent, 6000 + 3000 * i, 0xCA));
    stranger.Send(port, Numbered((uint16_t)(first + 1), 6000 + 3000 * i, 0x0BAD));
    strangerSent[first + 1] = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int s = next(); s >= 0; s = s < 100 ? next() : -1) sequences.push_back(s);
  }
  ASSERT_FALSE(sequences.empty());
  EXPECT_EQ(sequences.back(), 100) << "the camera's stream, from its first packet kept";
  int lastOfStranger = sequences.size() >= 2 ? sequences[sequences.size() - 2] : 1;
  // Half a second less what the receiver's whole milliseconds may round away.
  EXPECT_GE(strangerSent[lastOfStranger] - firstSent, std::chrono::milliseconds(498))
      << "the stranger's stream was given its trial first";
  RtpReceiverReportPicture(r);  // the camera's packets make pictures
  // Up to the camera's last packet only: waiting out the receiver's empty wait after it
  // would leave both streams silent for a second, and a pause that long is the
  // camera's going, not the case here.
  int last = 100;
  while (last < cameraSent) {
    int s = next();
    if (s < 0) break;
    EXPECT_EQ(s, last + 1) << "the camera's packets, in order";
    last = s;
  }
  EXPECT_EQ(last, cameraSent) << "every packet the camera sent";
  // Both go on: the camera's stream keeps its place. Its packet goes first, so that a
  // test thread kept from running between two rounds makes neither stream look gone.
  for (int i = 0; i < 10; ++i) {
    camera.Send(port, Numbered((uint16_t)(last + 1 + i), 90000 + 3000 * i, 0xCA));
    stranger.Send(port, Numbered((uint16_t)(30 + i), 90000 + 3000 * i, 0x0BAD));
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(next(), last + 1 + i);
  RtpReceiverStats stats;
  ASSERT_EQ(RtpReceiverGetStats(r, &stats), 0);
  EXPECT_EQ(stats.Refused, 0);
  EXPECT_GT(stats.Strangers, 2048);
  RtpReceiverFree(r);
}

// The trial is counted in the stream's own time as the consumer takes it, so one slow
// to its first picture of the camera's stream (decoding or recognising while the
// stream goes on) keeps the camera.
TEST(RtpReceiverPeer, AConsumerSlowToItsFirstPictureKeepsTheCamera) {
  Sender stranger, camera;
  int32_t port = 0;
  ASSERT_EQ(RtpProbePort(&port), 0);
  RtpReceiver* r = nullptr;
  ASSERT_EQ(RtpReceiverCreate("rtsp://127.0.0.1/cam", port, 96, &r), 0) << RtpTest::LastMessage();
  auto next = [&] {
    RtpPacketHeader* p = nullptr;
    int sequence = RtpReceiverGetPacket(r, &p) > 0 ? p->SequenceNumber : -1;
    free(p);
    return sequence;
  };
  stranger.Send(port, Numbered(1, 0, 0x0BAD));
  EXPECT_EQ(next(), 1) << "the stranger's stream first";
  std::atomic<bool> stop{false};
  std::thread streams([&] {
    for (int i = 0; !stop && i < 1000; ++i) {
      stranger.Send(port, Numbered((uint16_t)(2 + i), 1800u * (i + 1), 0x0BAD));
      camera.Send(port, Numbered((uint16_t)(100 + i), 1800u * i, 0xCA));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  int s = next();
  while (s >= 0 && s < 100) s = next();
  EXPECT_EQ(s, 100) << "the camera's stream after the stranger's trial";
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // slow to its first picture
  for (int expected = 101; expected <= 200 && s >= 0; ++expected) {
    s = next();
    EXPECT_EQ(s, expected) << "the camera's packets, in order";
    if (expected >= 102) RtpReceiverReportPicture(r);
  }
  stop = true;
  streams.join();
  RtpReceiverFree(r);
}

TEST_F(ReceiverFixture, HeaderIsInHostOrderAndSequenceOrderRestored) {
  Bytes d = Datagram(0x81, 96, 0x1234, 24);
  d[12] = 0xCA; d[13] = 0xFE; d[14] = 0xBA; d[15] = 0xBE;
  peer.Send(port, d);
  peer.Send(port, Datagram(0x80, 96, 0x1237, 20));
  peer.Send(port, Datagram(0x80, 96, 0x1235, 20));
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
  EXPECT_EQ(NextSequence(), 0x1235);
  EXPECT_EQ(NextSequence(), 0x1237) << "after 0x1236 was waited for";
}

// Packets in order go on at once; one after a gap waits for it no longer than the
// bound once the stream goes on; the missing packet, come after all, is dropped rather
// than handed on late.
TEST_F(ReceiverFixture, AGapIsWaitedForBoundedlyAndOrderCostsNoDelay) {
  using Clock = std::chrono::steady_clock;
  auto deliveryMs = [&](uint16_t sequence) {
    auto sent = Clock::now();
    peer.Send(port, Datagram(0x80, 96, sequence, 20));
    EXPECT_EQ(NextSequence(), sequence);
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  };
  long slowest = 0;
  for (uint16_t s = 1; s <= 30; ++s) slowest = std::max(slowest, deliveryMs(s));
  // A packet held back would take the whole bound, 100 ms.
  EXPECT_LT(slowest, 90) << "a packet in order waited";
  // 31 is lost and the stream goes on, past the gap's bound, every 20 ms.
  auto sent = Clock::now();
  std::thread goesOn([&] {
    for (uint16_t s = 32; s <= 40; ++s) {
      peer.Send(port, Datagram(0x80, 96, s, 20));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  EXPECT_EQ(NextSequence(), 32);
  long afterGap = (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  goesOn.join();
  EXPECT_GE(afterGap, 90);
  EXPECT_LT(afterGap, 500);
  for (uint16_t s = 33; s <= 40; ++s) EXPECT_EQ(NextSequence(), s);
  printf("delivery: in order at most %ld ms, after a gap %ld ms\n", slowest, afterGap);
  peer.Send(port, Datagram(0x80, 96, 31, 20));  // too late now
  EXPECT_LT(deliveryMs(41), 90);
  RtpReceiverStats stats;
  ASSERT_EQ(RtpReceiverGetStats(r, &stats), 0);
  EXPECT_EQ(stats.OutOfSequence, 1);
  EXPECT_EQ(stats.Queued, 40);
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

bool PortIsFree(int port) {
  int fd = RtpTest::BindLoopback(SOCK_DGRAM, port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST(RtpPort, ProbedPairStaysHeldUntilTheReceiverTakesIt) {
  int32_t a = 0, b = 0;
  ASSERT_EQ(RtpProbePort(&a), 0);
  ASSERT_EQ(RtpProbePort(&b), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a % 2, 0);
  EXPECT_FALSE(PortIsFree(a)) << "nobody else can take a probed port";
  EXPECT_FALSE(PortIsFree(a + 1)) << "nor the RTCP port above it";
  RtpReceiver* r = nullptr;
  ASSERT_EQ(RtpReceiverCreate("127.0.0.1", a, 96, &r), 0) << RtpTest::LastMessage();
  EXPECT_FALSE(PortIsFree(a + 1)) << "the receiver keeps the pair";
  RtpReceiver* twice = nullptr;
  EXPECT_EQ(RtpReceiverCreate("127.0.0.1", a, 96, &twice), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Failed to bind to a socket for RTP stream");
  RtpReceiverFree(r);
  EXPECT_TRUE(PortIsFree(a));
  EXPECT_TRUE(PortIsFree(a + 1));
  RtpReleasePort(b);
}

// The system picks the ports, so a probe given back and made again lands elsewhere:
// a stranger cannot know in advance where the first camera's stream arrives.
TEST(RtpPort, PortsAreNotPredictable) {
  std::set<int32_t> seen;
  for (int i = 0; i < 6; ++i) {
    int32_t port = 0;
    ASSERT_EQ(RtpProbePort(&port), 0);
    EXPECT_EQ(port % 2, 0);
    seen.insert(port);
    RtpReleasePort(port);
  }
  EXPECT_GE(seen.size(), 3u);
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
