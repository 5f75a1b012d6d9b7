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
  KResult Feed(const Bytes& payload, bool marker, bool* complete, uint32_t timestamp = 0) {
    RtpTest::Packet p = RtpTest::Make(payload, marker, 0, timestamp, 26);
    return Kestrel::Rtsp::JpegAssemblePacket(d, p.Header(), p.Length, complete);
  }
  Bytes Image() const { return Bytes(d->Image.Data(), d->Image.Data() + d->Image.Size()); }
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
  for (const Case& c : cases) {
    bool complete = false;
    Bytes rest = c.type >= 64 ? Bytes{0, 4, 0xFF, 0xFF, 0x12, 0x34} : Bytes{0x12, 0x34};
    ASSERT_EQ(Feed(Payload(0, c.type, 50, 40, 30, rest), true, &complete), 0) << c.type;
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

TEST_F(JpegFixture, FrameWithAHoleIsDropped) {
  bool complete = false;
  ASSERT_EQ(Feed(Payload(0, 1, 50, 2, 2, {1, 2, 3, 4}), false, &complete, 9), 0);
  EXPECT_EQ(Feed(Payload(8, 1, 50, 2, 2, {5, 6}), true, &complete, 9), -1);  // bytes 4..7 missing
  EXPECT_FALSE(complete);
  // A frame that lost its first packet is not started from the middle either.
  EXPECT_EQ(Feed(Payload(4, 1, 50, 2, 2, {5, 6}), true, &complete, 10), -1);
  EXPECT_FALSE(complete);
  // The next whole frame goes through; a width byte of 0 takes the last width.
  ASSERT_EQ(Feed(Payload(0, 1, 50, 0, 0, {1, 2}), false, &complete, 11), 0);
  ASSERT_EQ(Feed(Payload(2, 1, 50, 2, 2, {3}), true, &complete, 11), 0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(Bytes(d->Image.Data() + d->Image.Size() - 5, d->Image.Data() + d->Image.Size()),
            (Bytes{1, 2, 3, 0xFF, 0xD9}));
}

TEST_F(JpegFixture, ImageUnderAssemblyIsBounded) {
  bool complete = false;
  Bytes scan(60000, 0x11);
  ASSERT_EQ(Feed(Payload(0, 1, 50, 2, 2, scan), false, &complete, 5), 0);
  KResult last = 0;
  uint32_t offset = (uint32_t)scan.size();
  for (int i = 0; i < 200 && last == 0; ++i, offset += (uint32_t)scan.size())
    last = Feed(Payload(offset, 1, 50, 2, 2, scan), false, &complete, 5);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Frame too large, dropped");
  EXPECT_TRUE(d->Image.Empty());
}

}  // namespace
