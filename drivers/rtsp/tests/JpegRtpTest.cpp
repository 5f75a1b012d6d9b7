#include <gtest/gtest.h>

#include "JpegAssembly.h"
#include "JpegHeaders.h"
#include "RtpTestPackets.h"

using RtpTest::Bytes;

namespace {

// An RTP/JPEG payload: main header, optional restart and table headers, scan data.
Bytes Payload(uint32_t offset, int type, int q, int width8, int height8, const Bytes& rest) {
  const uint8_t head[8] = {0, (uint8_t)(offset >> 16), (uint8_t)(offset >> 8), (uint8_t)offset, (uint8_t)type, (uint8_t)q,
                           (uint8_t)width8, (uint8_t)height8};
  Bytes p(head, head + 8);
  p.resize(8 + rest.size());
  std::copy(rest.begin(), rest.end(), p.begin() + 8);
  return p;
}

// The bytes of the first marker segment `code` in a JPEG image, after its length.
Bytes Segment(const Bytes& jpeg, uint8_t code, int nth = 0) {
  for (size_t i = 2; i + 4 <= jpeg.size();) {
    if (jpeg[i] != 0xFF) break;
    size_t length = (size_t)(jpeg[i + 2] << 8 | jpeg[i + 3]);
    if (jpeg[i + 1] == code && nth-- == 0) return Bytes(jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length);
    if (jpeg[i + 1] == 0xDA) break;
    i += 2 + length;
  }
  return {};
}

struct JpegFixture : ::testing::Test {
  JpegRtpDecoder* d = nullptr;
  void SetUp() override { ASSERT_EQ(JpegRtpDecoderCreate(&d), 0) << RtpTest::LastMessage(); }
  void TearDown() override { JpegRtpDecoderFree(d); }
  // Packets are numbered on from the last one fed unless a number is given.
  KResult Feed(const Bytes& payload, bool marker, bool* complete, uint32_t timestamp = 0, int sequence = -1) {
    next = sequence >= 0 ? (uint16_t)sequence : next;
    RtpTest::Packet p = RtpTest::Make(payload, marker, next++, timestamp, 26);
    return Kestrel::Rtsp::JpegAssemblePacket(d, p.Header(), p.Length, complete);
  }
  uint16_t next = 0;
  Bytes Image() const { return Bytes(d->Image.Data(), d->Image.Data() + d->Image.Size()); }
  Bytes ImageEnd(size_t n) const { Bytes i = Image(); return i.size() < n ? i : Bytes(i.end() - n, i.end()); }
};

TEST(JpegQuantTables, ScaledFromTheStandardTablesInZigzagOrder) {
  uint8_t t50[128], t0[128], t1[128], t99[128];
  Kestrel::Rtsp::JpegQuantTablesForQ(50, t50);
  Kestrel::Rtsp::JpegQuantTablesForQ(0, t0);
  Kestrel::Rtsp::JpegQuantTablesForQ(1, t1);
  Kestrel::Rtsp::JpegQuantTablesForQ(99, t99);
  // Zigzag positions 0, 1, 2, 3 are natural 0, 1, 8, 16: 16 11 12 14 and 17 18 18 24.
  EXPECT_EQ(Bytes(t50, t50 + 4), (Bytes{16, 11, 12, 14}));
  EXPECT_EQ(Bytes(t50 + 64, t50 + 68), (Bytes{17, 18, 18, 24}));
  EXPECT_EQ(t50[63], 99);
  EXPECT_EQ(Bytes(t0, t0 + 128), Bytes(t1, t1 + 128));
  EXPECT_EQ(t1[0], 255);                  // 16 x 5000 % clamps
  EXPECT_EQ(t99[0], (16 * 2 + 50) / 100 < 1 ? 1 : (16 * 2 + 50) / 100);
  EXPECT_EQ(t99[63], (99 * 2 + 50) / 100);
}

TEST_F(JpegFixture, HeadersFollowTypeAndRestartInterval) {
  struct Case { int type; uint8_t sampling; bool dri; };
  const Case cases[] = {{0, 0x21, false}, {1, 0x22, false}, {64, 0x21, true}, {65, 0x22, true}};
  uint32_t timestamp = 0;
  for (const Case& c : cases) {
    bool complete = false;
    Bytes rest = c.type >= 64 ? Bytes{0, 4, 0xFF, 0xFF, 0x12, 0x34} : Bytes{0x12, 0x34};
    ASSERT_EQ(Feed(Payload(0, c.type, 50, 40, 30, rest), true, &complete, timestamp += 3000), 0) << c.type;
    ASSERT_TRUE(complete);
    Bytes jpeg = Image();
    Bytes sof = Segment(jpeg, 0xC0);
    ASSERT_EQ(sof.size(), 15u);
    EXPECT_EQ(Bytes(sof.begin(), sof.begin() + 5), (Bytes{8, 0, 240, 1, 64})) << "height 240, width 320";
    EXPECT_EQ(sof[7], c.sampling) << c.type;
    EXPECT_EQ(Segment(jpeg, 0xDD), (c.dri ? Bytes{0, 4} : Bytes{})) << c.type;
    EXPECT_EQ(Bytes(jpeg.end() - 4, jpeg.end()), (Bytes{0x12, 0x34, 0xFF, 0xD9}));
    Bytes dqt = Segment(jpeg, 0xDB);
    ASSERT_EQ(dqt.size(), 65u);
    EXPECT_EQ(Bytes(dqt.begin(), dqt.begin() + 4), (Bytes{0, 16, 11, 12}));
    EXPECT_EQ(Segment(jpeg, 0xDB, 1)[0], 1);
    EXPECT_EQ(Segment(jpeg, 0xDA), (Bytes{3, 0, 0x00, 1, 0x11, 2, 0x11, 0, 63, 0}));
  }
}

TEST_F(JpegFixture, ScanEndingInEoiGetsNoSecond) {
  bool complete = false;
  ASSERT_EQ(Feed(Payload(0, 1, 50, 2, 2, {1, 2, 0xFF, 0xD9}), true, &complete), 0);
  Bytes jpeg = Image();
  EXPECT_EQ(Bytes(jpeg.end() - 4, jpeg.end()), (Bytes{1, 2, 0xFF, 0xD9}));
}

TEST_F(JpegFixture, TablesCarriedInBandAreUsedAsTheyStand) {
  Bytes rest = {0, 0, 0, 128};
  for (int i = 0; i < 128; ++i) rest.push_back((uint8_t)(i + 1));
  rest.push_back(0x55);
  bool complete = false;
  ASSERT_EQ(Feed(Payload(0, 1, 255, 2, 2, rest), true, &complete), 0);
  Bytes jpeg = Image();
  EXPECT_EQ(Segment(jpeg, 0xDB)[1], 1);
  Bytes chroma = {1};
  chroma.insert(chroma.end(), rest.begin() + 4 + 64, rest.begin() + 4 + 128);
  EXPECT_EQ(Segment(jpeg, 0xDB, 1), chroma);
  EXPECT_EQ(jpeg[jpeg.size() - 3], 0x55);
}

TEST_F(JpegFixture, OneInBandTableServesBothComponents) {
  Bytes rest = {0, 0, 0, 64};
  for (int i = 0; i < 64; ++i) rest.push_back((uint8_t)(i + 1));
  rest.push_back(0x55);
  bool complete = false;
  ASSERT_EQ(Feed(Payload(0, 1, 255, 2, 2, rest), true, &complete), 0) << RtpTest::LastMessage();
  Bytes luma = Segment(Image(), 0xDB), chroma = Segment(Image(), 0xDB, 1);
  ASSERT_EQ(luma.size(), 65u);
  EXPECT_EQ(chroma[0], 1);
  EXPECT_EQ(Bytes(luma.begin() + 1, luma.end()), Bytes(chroma.begin() + 1, chroma.end()));
  EXPECT_EQ(Image()[Image().size() - 3], 0x55);
}

TEST_F(JpegFixture, MalformedHeadersAreRefused) {
  struct Case { Bytes payload; const char* message; };
  const Case cases[] = {
      {Payload(0, 1, 50, 0, 2, {}), "Invalid width ang height"},
      {Bytes{0, 0, 0, 0, 1, 50}, "Empty packet"},
      {Payload(0, 65, 50, 2, 2, {0, 4}), "Empty packet"},
      {Payload(0, 1, 255, 2, 2, {0, 0}), "Empty packet"},
      {Payload(0, 1, 255, 2, 2, {0, 0, 0, 0}), "Empty packet"},
      {Payload(0, 1, 255, 2, 2, {0, 0, 0, 200, 1, 2}), "Empty packet"},
      {Payload(0, 1, 200, 2, 2, {0, 0, 0, 0, 1}), "No qtable"},
      {Payload(0, 1, 255, 2, 2, {0, 0, 0, 64, 1}), "Empty packet"},
      {Payload(0, 1, 255, 2, 2, {0, 0, 0, 2, 1, 2}), "No qtable"},
  };
  for (const Case& c : cases) {
    bool complete = true;
    EXPECT_EQ(Feed(c.payload, true, &complete), -1);
    EXPECT_FALSE(complete);
    EXPECT_EQ(RtpTest::LastMessage(), c.message);
  }
}

TEST_F(JpegFixture, FragmentsAreAssembledByOffsetInAnyOrder) {
  struct Fragment { uint32_t offset; Bytes data; bool marker; };
  const Fragment frame[] = {{0, {1, 2}, false}, {2, {3, 4, 5}, false}, {5, {6}, false}, {6, {7, 8}, true}};
  const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
  uint32_t timestamp = 100;
  int first = 0;  // the number of the frame's first packet: the sender numbers them in order
  for (const auto& order : orders) {
    timestamp += 3000;
    first += 4;
    bool complete = false;
    for (int i = 0; i < 4; ++i) {
      const Fragment& f = frame[order[i]];
      ASSERT_EQ(Feed(Payload(f.offset, 1, 50, 2, 2, f.data), f.marker, &complete, timestamp, first + order[i]), 0)
          << RtpTest::LastMessage();
      EXPECT_EQ(complete, i == 3) << "complete only with every fragment, at " << i;
    }
    EXPECT_EQ(ImageEnd(10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xD9}));
  }
  // A duplicate of a finished frame's packet finishes nothing again.
  bool complete = false;
  EXPECT_EQ(Feed(Payload(6, 1, 50, 2, 2, {7, 8}), true, &complete, timestamp, first + 3), -1);
  EXPECT_FALSE(complete);
}

TEST_F(JpegFixture, FramesInterleavedFinishEachAndAHoleCostsItsOwnFrame) {
  bool complete = false;
  // Frame 9 (numbers 0 to 2) loses its middle fragment; frame 10 (3 and 4) comes
  // interleaved with it.
  ASSERT_EQ(Feed(Payload(0, 1, 50, 2, 2, {1, 2, 3, 4}), false, &complete, 9, 0), 0);
  ASSERT_EQ(Feed(Payload(0, 1, 50, 2, 2, {10}), false, &complete, 10, 3), 0);
  ASSERT_EQ(Feed(Payload(8, 1, 50, 2, 2, {5, 6}), true, &complete, 9, 2), 0);  // bytes 4..7 missing
  EXPECT_FALSE(complete);
  ASSERT_EQ(Feed(Payload(1, 1, 50, 2, 2, {11}), true, &complete, 10, 4), 0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(ImageEnd(4), (Bytes{10, 11, 0xFF, 0xD9}));
  // Frame 9 is given up once a later frame is finished; its late fragment is dropped.
  EXPECT_EQ(Feed(Payload(4, 1, 50, 2, 2, {7, 7, 7, 7}), false, &complete, 9, 1), -1);
  EXPECT_FALSE(complete);
  // A frame that lost its first packet never finishes; the next whole one does, and a
  // width byte of 0 takes the last width.
  ASSERT_EQ(Feed(Payload(4, 1, 50, 2, 2, {5, 6}), true, &complete, 12, 6), 0);
  EXPECT_FALSE(complete);
  ASSERT_EQ(Feed(Payload(0, 1, 50, 0, 0, {1, 2}), false, &complete, 13), 0);
  ASSERT_EQ(Feed(Payload(2, 1, 50, 2, 2, {3}), true, &complete, 13), 0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(ImageEnd(5), (Bytes{1, 2, 3, 0xFF, 0xD9}));
  EXPECT_EQ(Segment(Image(), 0xC0)[4], 16) << "width 16 from the last frame header";
}

// More frames open at once than the decoder keeps: the one numbered first is given
// up, and a packet numbered before every open frame opens none.
TEST_F(JpegFixture, OpenFramesAreBounded) {
  bool complete = false;
  // Frame t numbered 2t - 2 and 2t - 1, its first packet late.
  for (int t = 1; t <= 6; ++t)
    ASSERT_EQ(Feed(Payload(4, 1, 50, 2, 2, {9}), true, &complete, 600 - t * 10, 2 * t - 1), 0);
  EXPECT_EQ(Feed(Payload(0, 1, 50, 2, 2, {1, 2, 3, 4}), false, &complete, 590, 0), -1);
  ASSERT_EQ(Feed(Payload(0, 1, 50, 2, 2, {1, 2, 3, 4}), false, &complete, 540, 10), 0);
  EXPECT_TRUE(complete);
}

// A packet whose header does not agree with its frame's first packet (type, Q, size)
// is not of that frame: a forger's copy of the stream's number, sent first, is
// refused without harm, before the frame's first packet as well as after it.
TEST_F(JpegFixture, APacketThatDoesNotAgreeWithItsFrameIsRefused) {
  bool complete = false;
  ASSERT_EQ(Feed(Payload(0, 1, 50, 2, 2, {1, 2}), false, &complete, 3000, 10), 0);
  EXPECT_EQ(Feed(Payload(2, 0, 50, 2, 2, {9}), true, &complete, 3000, 11), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "JPEG packet of another frame, dropped");
  EXPECT_EQ(Feed(Payload(77, 1, 80, 9, 9, {9}), true, &complete, 3000, 11), -1);
  ASSERT_EQ(Feed(Payload(2, 1, 50, 2, 2, {3}), true, &complete, 3000, 11), 0) << RtpTest::LastMessage();
  EXPECT_TRUE(complete);
  EXPECT_EQ(ImageEnd(5), (Bytes{1, 2, 3, 0xFF, 0xD9}));
  // Copies first, the frame's own first packet after them.
  complete = false;
  ASSERT_EQ(Feed(Payload(1, 7, 90, 3, 3, {8, 8}), true, &complete, 6000, 12), 0);
  ASSERT_EQ(Feed(Payload(0, 1, 50, 2, 2, {4, 5}), false, &complete, 6000, 12), 0) << RtpTest::LastMessage();
  EXPECT_FALSE(complete);
  ASSERT_EQ(Feed(Payload(2, 3, 12, 5, 1, {8}), true, &complete, 6000, 13), -1);
  ASSERT_EQ(Feed(Payload(2, 1, 50, 2, 2, {6}), true, &complete, 6000, 13), 0) << RtpTest::LastMessage();
  EXPECT_TRUE(complete);
  EXPECT_EQ(ImageEnd(5), (Bytes{4, 5, 6, 0xFF, 0xD9}));
}

// Every distinct packet of a place in the scan is kept, whichever came first: a
// forger's copy of the first packet with other tables, or of a fragment with other
// data. The frame is built with the first kept at each place and, when the decoder
// reports damage, built again with the other; a frame no build of which decoded is
// open again, and one more packet of it finishes it once more. A copy of one kept
// changes nothing.
TEST_F(JpegFixture, EveryDistinctPacketOfAPlaceIsKeptAndBuiltInTurn) {
  auto first = [](uint8_t table, uint8_t scan) {
    Bytes rest = {0, 0, 0, 64};
    rest.insert(rest.end(), 64, table);
    rest.push_back(scan);
    return Payload(0, 1, 255, 2, 2, rest);
  };
  struct Case { Bytes own, forged; uint8_t ownAt, forgedAt; size_t place; const char* name; };
  const Case cases[] = {
      {first(7, 1), first(9, 1), 7, 9, 0, "tables"},           // byte checked: the luma table's first
      {Payload(1, 1, 255, 2, 2, {3}), Payload(1, 1, 255, 2, 2, {8}), 3, 8, 1, "scan"},  // the scan's second byte
  };
  uint32_t timestamp = 3000;
  int sequence = 10;
  for (const Case& c : cases) {
    for (bool forgedFirst : {true, false}) {
      timestamp += 3000;
      sequence += 10;
      const Bytes& early = forgedFirst ? c.forged : c.own;
      const Bytes& late = forgedFirst ? c.own : c.forged;
      const uint8_t earlyAt = forgedFirst ? c.forgedAt : c.ownAt, lateAt = forgedFirst ? c.ownAt : c.forgedAt;
      // The byte that tells the builds apart: of the luma table, or of the scan.
      auto told = [&]() { return c.place == 0 ? Segment(Image(), 0xDB)[1] : ImageEnd(3)[0]; };
      bool complete = false;
      const bool tables = c.place == 0;
      if (!tables) ASSERT_EQ(Feed(first(7, 1), false, &complete, timestamp, sequence), 0) << RtpTest::LastMessage();
      ASSERT_EQ(Feed(early, !tables, &complete, timestamp, sequence + 1 - tables), 0) << RtpTest::LastMessage();
      if (tables) ASSERT_EQ(Feed(Payload(1, 1, 255, 2, 2, {3}), true, &complete, timestamp, sequence + 1), 0);
      ASSERT_TRUE(complete) << c.name << " " << forgedFirst;
      EXPECT_EQ(told(), earlyAt) << c.name << " " << forgedFirst;
      EXPECT_FALSE(Kestrel::Rtsp::JpegBuildAgain(d)) << "one way only, so far";
      Kestrel::Rtsp::JpegReopen(d);  // as the decoder's report of damage does
      ASSERT_EQ(Feed(late, !tables, &complete, timestamp, sequence + 1 - tables), 0) << RtpTest::LastMessage();
      ASSERT_TRUE(complete) << c.name << " " << forgedFirst;
      EXPECT_EQ(told(), earlyAt) << c.name << " " << forgedFirst;
      ASSERT_TRUE(Kestrel::Rtsp::JpegBuildAgain(d)) << c.name << " " << forgedFirst;
      EXPECT_EQ(told(), lateAt) << c.name << " " << forgedFirst;
      EXPECT_FALSE(Kestrel::Rtsp::JpegBuildAgain(d));
      Kestrel::Rtsp::JpegReopen(d);
      EXPECT_EQ(Feed(late, !tables, &complete, timestamp, sequence + 1 - tables), 0);
      EXPECT_FALSE(complete) << "a copy of one kept changes nothing";
    }
  }
}

// Frames are ordered by the stream's numbering, not its clock, which may step back or
// ahead while the numbering goes on; and only within one stream: after a frame of a
// stranger's stream, or of a numbering far behind (a restart), the new frames are not
// taken for late.
TEST_F(JpegFixture, FramesAreLateByTheirNumberingWithinOneStream) {
  auto frame = [&](uint32_t ssrc, uint16_t sequence, uint32_t timestamp, bool* complete) {
    RtpTest::Packet p = RtpTest::Make(Payload(0, 1, 50, 2, 2, {1, 2}), true, sequence, timestamp, 26);
    ((RtpPacketHeader*)p.Storage.data())->Ssrc = ssrc;
    return Kestrel::Rtsp::JpegAssemblePacket(d, p.Header(), p.Length, complete);
  };
  struct Case { uint32_t ssrc; uint16_t sequence; uint32_t timestamp; };
  const Case cases[] = {
      {0x1234, 40000, 2000000000u},
      {0x0BAD, 100, 1000},                      // another stream, numbered before
      {0x0BAD, 101, 1000 + 2000000000u},        // the clock jumps
      {0x0BAD, 102, 1000 + 2000000000u - 45000},  // and steps back half a second
      {0x0BAD, 103, 1000 + 2000000000u + 450000},  // and ahead five seconds
      {0x0BAD, (uint16_t)(103 - 1000), 4000},   // a numbering far behind
  };
  for (const Case& c : cases) {
    bool complete = false;
    ASSERT_EQ(frame(c.ssrc, c.sequence, c.timestamp, &complete), 0) << RtpTest::LastMessage();
    EXPECT_TRUE(complete) << c.ssrc << " " << c.sequence;
  }
  // Within the numbering, a frame numbered before the last one finished is late,
  // whatever its clock.
  bool complete = false;
  EXPECT_EQ(frame(0x0BAD, (uint16_t)(103 - 1001), 7000, &complete), -1);
  EXPECT_FALSE(complete);
}

// Of the largest frame a header can give, whose scan may be larger than the image bound.
TEST_F(JpegFixture, ImageUnderAssemblyIsBounded) {
  bool complete = false;
  Bytes scan(60000, 0x11);
  ASSERT_EQ(Feed(Payload(0, 1, 50, 255, 255, scan), false, &complete, 5), 0);
  KResult last = 0;
  uint32_t offset = (uint32_t)scan.size();
  for (int i = 0; i < 200 && last == 0; ++i, offset += (uint32_t)scan.size())
    last = Feed(Payload(offset, 1, 50, 255, 255, scan), false, &complete, 5);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Frame too large, dropped");
  EXPECT_TRUE(d->Image.Empty());
  // So is the number of fragments, however small each is.
  ASSERT_EQ(Feed(Payload(0, 1, 50, 255, 255, {1}), false, &complete, 6), 0);
  last = 0;
  for (uint32_t offset = 2; offset < 200000 && last == 0; offset += 2)
    last = Feed(Payload(offset, 1, 50, 255, 255, {1}), false, &complete, 6);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Frame too large, dropped");
}

// A fragment may lie no further out than the largest scan its header's type and size
// allow (every block at its longest, every byte stuffed, a restart marker per MCU),
// nor past the image bound; one that is allowed, however far out, costs the bytes it
// brought and no more.
TEST_F(JpegFixture, FragmentsLieWithinTheScanTheirHeaderAllows) {
  const int64_t block = 2 * 208;  // bytes of the longest block, stuffed
  struct Case { int type, width8, height8; int64_t end; bool kept; };
  const Case cases[] = {
      {1, 80, 60, 40 * 30 * 6 * block, true},           // 640x480 4:2:0
      {1, 80, 60, 40 * 30 * 6 * block + 1, false},
      {0, 80, 60, 40 * 60 * 4 * block, true},           // 4:2:2: twice the MCU rows
      {0, 80, 60, 40 * 60 * 4 * block + 1, false},
      {65, 80, 60, 40 * 30 * (6 * block + 3), true},    // restart markers
      {65, 80, 60, 40 * 30 * (6 * block + 3) + 1, false},
      {1, 1, 1, 6 * block, true},                       // one MCU
      {1, 1, 1, 6 * block + 1, false},
      {1, 255, 255, 8000000 + 100, true},               // larger than the image bound allows
      {1, 255, 255, RTP_MAX_FRAME_BYTES, false},
  };
  uint32_t timestamp = 0;
  for (const Case& c : cases) {
    bool complete = false;
    const Bytes restart = c.type >= 64 ? Bytes{0, 1, 0xFF, 0xFF} : Bytes{};
    Bytes first = restart, far = restart;
    first.push_back(7);
    far.resize(far.size() + 100, 0x22);
    uint32_t offset = (uint32_t)(c.end - 100);
    ASSERT_EQ(Feed(Payload(0, c.type, 50, c.width8, c.height8, first), false, &complete, timestamp += 3000), 0)
        << RtpTest::LastMessage();
    KResult r = Feed(Payload(offset, c.type, 50, c.width8, c.height8, far), false, &complete, timestamp);
    EXPECT_EQ(r, c.kept ? 0 : -1) << c.type << " " << c.width8 << "x" << c.height8 << " to " << c.end;
    if (!c.kept) {
      EXPECT_EQ(RtpTest::LastMessage(), "Frame too large, dropped");
      continue;
    }
    size_t held = 0;
    for (const Kestrel::Rtsp::JpegOpenFrame& f : d->Open) held += f.Data.capacity();
    EXPECT_LT(held, 4096u) << "a frame holds what its fragments brought";
  }
}

}  // namespace
