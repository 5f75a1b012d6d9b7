#include <gtest/gtest.h>

#include "H264Assembly.h"
#include "PeerProcess.h"
#include "RtpTestPackets.h"
#include "TestData.h"

using RtpTest::Bytes;

namespace {

// Parameter sets of a 640x480 baseline stream as ffmpeg's SDP gives them.
const char kFmtp[] = "packetization-mode=1; sprop-parameter-sets=Z0LAHtkAoD2wEQAAAwABAAADADwPFi5I,aMuMsg==; profile-level-id=42C01E";

struct H264Fixture : ::testing::Test {
  H264Decoder* d = nullptr;
  void SetUp() override { ASSERT_EQ(H264DecoderCreate(kFmtp, &d), 0) << RtpTest::LastMessage(); }
  void TearDown() override { H264DecoderFree(d); }
  KResult Feed(const Bytes& payload, uint16_t sequence = 0) {
    return Kestrel::Rtsp::H264AppendPayload(d, payload.data(), (int)payload.size(), sequence);
  }
  Bytes Unit() const { return Bytes(d->AccessUnit.Data(), d->AccessUnit.Data() + d->AccessUnit.Size()); }
  // The open unit as its first fitting packets build it.
  Bytes Built(int copy = 0) {
    bool more = false;
    Kestrel::Rtsp::H264BuildUnit(d, copy, &more);
    return Unit();
  }
};

TEST_F(H264Fixture, ParameterSetsBecomeStartCodedExtradata) {
  EXPECT_EQ(d->PacketizationMode, 1);
  EXPECT_EQ(d->ProfileLevelId, 0x42C01E);
  const uint8_t* x = d->Core.Context->extradata;
  ASSERT_GT(d->Core.Context->extradata_size, 8);
  EXPECT_EQ(Bytes(x, x + 5), (Bytes{0, 0, 0, 1, 0x67}));
  const uint8_t* end = x + d->Core.Context->extradata_size;
  EXPECT_EQ(Bytes(end - 8, end - 3), (Bytes{0, 0, 0, 1, 0x68}));
  for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i) ASSERT_EQ(end[i], 0) << "padding byte " << i;
}

TEST_F(H264Fixture, SingleUnitAndStapA) {
  EXPECT_EQ(Feed({0x41, 1, 2, 3}), 0);
  EXPECT_EQ(Unit(), (Bytes{0, 0, 0, 1, 0x41, 1, 2, 3}));
  d->AccessUnit.Clear();
  Bytes stap = {0x18, 0, 10, 0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 4, 0x41, 7, 7, 7};
  EXPECT_EQ(Feed(stap), 0);
  EXPECT_EQ(Unit(), (Bytes{0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 1, 0x41, 7, 7, 7}));
  d->AccessUnit.Clear();
  // A unit whose size runs past the payload ends the aggregate.
  EXPECT_EQ(Feed({0x18, 0, 2, 0x41, 9, 0, 50, 1, 2}), 0);
  EXPECT_EQ(Unit(), (Bytes{0, 0, 0, 1, 0x41, 9}));
}

TEST_F(H264Fixture, FuASeriesRebuildsTheNalHeader) {
  EXPECT_EQ(Feed({0x7C, 0x85, 1, 2}, 10), 0);
  EXPECT_EQ(Feed({0x7C, 0x05, 3}, 11), 0);
  EXPECT_TRUE(d->AccessUnit.Empty());
  EXPECT_EQ(Feed({0x7C, 0x45, 4, 5}, 12), 0);
  EXPECT_EQ(Unit(), (Bytes{0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5}));
}

TEST_F(H264Fixture, FuAFaultsDropTheBrokenUnitOnly) {
  EXPECT_EQ(Feed({0x7C, 0x05, 3}, 1), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Buffer is empty while receiving non start FU-A");
  // A start while a unit is open: the old unit (its end, 3, was lost) goes, the new one
  // is built. At the number of the open unit's next fragment, a start is not the
  // stream's.
  EXPECT_EQ(Feed({0x7C, 0x85, 1}, 2), 0);
  EXPECT_EQ(Feed({0x5C, 0x81, 7}, 3), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "FU-A fragment of another unit");
  EXPECT_EQ(Feed({0x5C, 0x81, 8}, 4), 0);
  EXPECT_EQ(Feed({0x5C, 0x41, 9}, 5), 0);
  EXPECT_EQ(Unit(), (Bytes{0, 0, 0, 1, 0x41, 8, 9}));
  d->AccessUnit.Clear();
  // A fragment missing in the middle drops the unit instead of passing on garbage.
  EXPECT_EQ(Feed({0x7C, 0x85, 1}, 20), 0);
  EXPECT_EQ(Feed({0x7C, 0x45, 3}, 22), -1);
  EXPECT_TRUE(d->AccessUnit.Empty());
  EXPECT_EQ(Feed({0x7C, 0x45, 4}, 23), -1);
}

// A packet numbered at or before one taken (late, repeated or stray) would make a
// second, broken picture: it is dropped before it opens a unit, whatever its clock.
TEST_F(H264Fixture, PacketsOfAnAccessUnitAlreadyDecodedAreDropped) {
  HKObject image = nullptr;
  int32_t got = 0;
  auto feed = [&](uint16_t sequence, uint32_t timestamp, bool marker) {
    RtpTest::Packet p = RtpTest::Make({0x41, 0x9A, 0x02}, marker, sequence, timestamp);
    return H264DepacketizeAndDecode(d, p.Header(), (uint32_t)p.Length, &image, &got);
  };
  feed(1, 3000, false);
  feed(2, 3000, true);  // decoded, picture or not
  EXPECT_TRUE(d->AccessUnit.Empty());
  EXPECT_EQ(feed(2, 3000, true), -1);
  EXPECT_EQ(RtpTest::LastMessage(), "Packet of a picture already decoded, dropped");
  EXPECT_TRUE(d->AccessUnit.Empty());
  feed(3, 6000, false);
  EXPECT_TRUE(d->UnitOpen) << "a new instant opens a unit";
  EXPECT_EQ(feed(2, 9000, false), -1) << "one numbered before does not, whatever its clock";
  EXPECT_EQ(d->AccessUnitTimestamp, 6000u);
  EXPECT_EQ(feed(3, 6000, false), -1) << "nor does a second packet of a number taken";
  EXPECT_EQ(RtpTest::LastMessage(), "Packet of a number already taken, dropped");
  EXPECT_EQ(feed(4, 6000, true), 0);
  EXPECT_TRUE(d->AccessUnit.Empty());
  KObjectFree(image);
}

// A packet whose payload header does not fit the unit being assembled (a forger's
// copy of the stream's number, sent before or after the stream's own) is kept beside
// it, and the unit is built from the one that fits, whichever came first. One that
// cannot be of any unit is refused at once; a copy of one kept is dropped.
TEST_F(H264Fixture, APacketThatDoesNotFitLeavesItsNumberToTheOneThatDoes) {
  HKObject image = nullptr;
  int32_t got = 0;
  uint32_t timestamp = 3000;
  auto feed = [&](uint16_t sequence, const Bytes& payload, bool marker = false) {
    RtpTest::Packet p = RtpTest::Make(payload, marker, sequence, timestamp);
    return H264DepacketizeAndDecode(d, p.Header(), (uint32_t)p.Length, &image, &got);
  };
  struct Case { Bytes junk; const char* refused; };  // refused: why, when it cannot be of any unit
  const Case cases[] = {
      {{0x41, 1, 2}, nullptr},                                   // a single unit at a fragment's number
      {{0x5C, 0x01, 2}, nullptr},                                // a fragment of another type
      {{0xFC, 0x05, 2}, "Invalid NAL unit header"},              // the forbidden bit
      {{0x7C, 0xC5, 2}, "Invalid FU-A header"},                  // start and end at once
      {{0x3C, 0x05, 2}, nullptr},                                // another reference mark
      {{0x7C, 0x0E, 2}, "Unsupported NAL unit type, skipping"},  // a fragment of no type taken
      {{0x5C, 0x81, 2}, nullptr},                                // another unit's start
      {{0x7C, 0x85, 2}, nullptr},                                // a start of the same type
  };
  uint16_t sequence = 100;
  for (bool junkFirst : {true, false}) {
    for (const Case& c : cases) {
      timestamp += 3000;
      const Bytes own = {0x7C, 0x45, 3};
      ASSERT_EQ(feed(sequence, {0x7C, 0x85, 1}), 0) << RtpTest::LastMessage();  // an IDR slice's first fragment
      if (!junkFirst) EXPECT_EQ(feed((uint16_t)(sequence + 1), own), 0) << RtpTest::LastMessage();
      KResult junk = feed((uint16_t)(sequence + 1), c.junk);
      if (c.refused) {
        EXPECT_EQ(junk, -1);
        EXPECT_EQ(RtpTest::LastMessage(), c.refused);
      } else {
        EXPECT_EQ(junk, 0) << RtpTest::LastMessage();
      }
      if (junkFirst) EXPECT_EQ(feed((uint16_t)(sequence + 1), own), 0) << RtpTest::LastMessage();
      EXPECT_EQ(Built(), (Bytes{0, 0, 0, 1, 0x65, 1, 3})) << int(c.junk[0]) << " " << int(c.junk[1]) << " first " << junkFirst;
      EXPECT_EQ(feed((uint16_t)(sequence + 1), own), -1) << "a copy of one kept";
      EXPECT_EQ(RtpTest::LastMessage(), "Packet of a number already taken, dropped");
      sequence = (uint16_t)(sequence + 10);
    }
  }
  // Units of no picture's kind: SEI and delimiters are never referred to, parameter
  // sets and IDR slices always are; reserved and extension types are not decoded.
  timestamp += 3000;
  const size_t kept = d->UnitPackets.size();
  for (uint8_t header : {0x26, 0x29, 0x07, 0x08, 0x05, 0x6E, 0x74}) {
    EXPECT_EQ(feed(sequence, {header, 1, 2}), -1) << int(header);
    EXPECT_EQ(d->UnitPackets.size(), kept) << int(header);
  }
  EXPECT_EQ(feed(sequence, {0x06, 1, 2}), 0) << "an SEI at the refused ones' number";
  KObjectFree(image);
}

// A parameter set in the stream replaces the session's in the codec, so one that is
// not valid (a forger's junk in its form) is refused, alone or within an aggregate;
// the session's own, sent again, and valid new ones are taken.
TEST_F(H264Fixture, ParameterSetsFromTheStreamMustBeValid) {
  HKObject image = nullptr;
  int32_t got = 0;
  uint16_t sequence = 0;
  auto feed = [&](const Bytes& payload) {
    RtpTest::Packet p = RtpTest::Make(payload, false, ++sequence, 3000);
    return H264DepacketizeAndDecode(d, p.Header(), (uint32_t)p.Length, &image, &got);
  };
  const Bytes pps = {0x68, 0xCB, 0x8C, 0xB2};  // the session's
  const Bytes junk[] = {
      {0x67, 0x13, 0x37, 0x00, 0x55, 0x21},  // no profile H.264 has
      {0x67, 0x42, 0xC3, 0x1E, 0x80},        // reserved constraint bits set
      {0x67, 0x42, 0xC0, 0x07, 0x80},        // no such level
      {0x68, 0x00, 0x00, 0x01, 0x02},        // a PPS id past 255
      {0x68, 0xA2, 0xE3, 0x2C, 0x80},        // of an SPS the stream never had
      {0x68, 0xCB, 0x8C, 0xB2, 0x77, 0x01},  // more after its last field
  };
  for (const Bytes& j : junk) {
    EXPECT_EQ(feed(j), -1) << int(j[1]);
    EXPECT_EQ(RtpTest::LastMessage(), "Invalid parameter set");
  }
  EXPECT_TRUE(d->AccessUnit.Empty());
  Bytes stap = {0x18, 0, 5, 0x68, 0xCB, 0x8C, 0xB2, 0x55, 0, 4};
  stap.insert(stap.end(), pps.begin(), pps.end());
  EXPECT_EQ(feed(stap), 0);
  EXPECT_EQ(Built(), (Bytes{0, 0, 0, 1, 0x68, 0xCB, 0x8C, 0xB2})) << "the aggregate's junk unit is left out";
  EXPECT_EQ(feed(pps), 0) << RtpTest::LastMessage();
  EXPECT_EQ(feed({0x67, 0x42, 0xC0, 0x1E, 0x48}), 0) << "a new SPS, id 1";
  EXPECT_EQ(feed({0x68, 0xA2, 0xE3, 0x2C, 0x80}), 0) << "a PPS of it";
  KObjectFree(image);
}

// Packets of another SSRC are another sender's: what the first left open or decoded
// must neither join the new stream's units nor block its timestamps, and the codec
// starts again from the session's parameter sets (a stranger's packets may have
// carried parameter sets of their own).
TEST_F(H264Fixture, AnotherSsrcStartsAfresh) {
  HKObject image = nullptr;
  int32_t got = 0;
  uint16_t sequence = 0;
  auto feed = [&](uint32_t ssrc, uint32_t timestamp, bool marker, const Bytes& payload) {
    RtpTest::Packet p = RtpTest::Make(payload, marker, ++sequence, timestamp);
    RtpPacketHeader h = *p.Header();
    h.Ssrc = ssrc;
    memcpy(p.Storage.data(), &h, sizeof h);
    return H264DepacketizeAndDecode(d, p.Header(), (uint32_t)p.Length, &image, &got);
  };
  feed(0xBAD, 3000, true, {0x41, 0x9A, 0x02});  // decoded, picture or not
  feed(0xBAD, 6000, false, {0x67, 0x42, 0xC0, 0x0A, 0x8C});  // a parameter set of its own, left open
  EXPECT_EQ(feed(0x1234, 3000, false, {0x41, 7, 7}), 0) << RtpTest::LastMessage();
  EXPECT_EQ(Built(), (Bytes{0, 0, 0, 1, 0x41, 7, 7})) << "the other sender's open unit is dropped";
  ASSERT_NE(d->Core.Context, nullptr);
  EXPECT_EQ(Bytes(d->Core.Context->extradata, d->Core.Context->extradata + d->Core.Context->extradata_size),
            Bytes(d->ParameterSets.Data(), d->ParameterSets.Data() + d->ParameterSets.Size()));
  EXPECT_EQ(feed(0x1234, 3000, false, {0x41, 8}), 0) << "the same sender goes on in its unit";
  EXPECT_EQ(Built().size(), 7u + 6u);
  KObjectFree(image);
}

// The NAL units of an Annex B stream, without their start codes.
std::vector<Bytes> NalUnits(const std::string& stream) {
  std::vector<Bytes> units;
  size_t at = stream.find(std::string("\0\0\1", 3));
  while (at != std::string::npos) {
    size_t start = at + 3, next = stream.find(std::string("\0\0\1", 3), start);
    size_t end = next == std::string::npos ? stream.size() : next;
    while (end > start && stream[end - 1] == 0) --end;  // a four-byte start code's first zero
    units.emplace_back(stream.begin() + (long)start, stream.begin() + (long)end);
    at = next;
  }
  return units;
}

// A picture numbered before one already handed out (a late or forged access unit, or
// one a decoder put out of its order) is not handed out: a live view never goes back.
// Which picture is later the stream's numbering says, not its clock, which may step
// back or ahead while the numbering goes on, onto the instants of pictures handed
// out already; a numbering far behind is a new one, whose pictures go out again.
TEST_F(H264Fixture, NoPictureGoesBackInTheNumbering) {
  std::string file = KTest::TempDir() + "/intra.h264";
  ASSERT_EQ(RtpTest::RunCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x480:rate=30 -frames:v 4 "
                                "-c:v libx264 -profile:v baseline -g 1 -x264-params repeat-headers=1 -f h264 -y " +
                                file),
            0);
  // Each picture stands alone: its parameter sets and its slice.
  std::vector<Bytes> units = NalUnits(RtpTest::ReadWholeFile(file));
  std::vector<std::vector<Bytes>> pictures;
  for (const Bytes& u : units) {
    if (u.empty()) continue;
    int type = u[0] & 0x1F;
    if (type == 7 || pictures.empty()) pictures.emplace_back();
    if (type == 1 || type == 5 || type == 7 || type == 8) pictures.back().push_back(u);
  }
  ASSERT_EQ(pictures.size(), 4u);
  HKObject image = nullptr;
  // How many pictures come out while the picture's packets go in.
  auto handedOut = [&](int picture, int sequence, uint32_t timestamp) {
    int count = 0;
    const std::vector<Bytes>& nals = pictures[(size_t)picture];
    for (size_t i = 0; i < nals.size(); ++i) {
      int32_t got = 0;
      RtpTest::Packet p = RtpTest::Make(nals[i], i + 1 == nals.size(), (uint16_t)(sequence + i), timestamp);
      H264DepacketizeAndDecode(d, p.Header(), (uint32_t)p.Length, &image, &got);
      count += got;
    }
    return count;
  };
  const uint32_t t = 0xFFFFF000u;  // the clock wraps between the first two
  const uint16_t n = 0xFFF8;       // and so does the numbering
  EXPECT_TRUE(handedOut(0, n, t));
  EXPECT_TRUE(handedOut(2, n + 20, t + 6000));
  EXPECT_FALSE(handedOut(1, n + 10, t + 3000)) << "numbered before the last one";
  EXPECT_EQ(d->PictureTimestamp, t + 6000);
  EXPECT_FALSE(handedOut(3, n + 15, t + 9000)) << "numbered before the last one, its clock later";
  EXPECT_TRUE(handedOut(3, n + 30, t + 6000 - 45000)) << "the clock stepped back half a second";
  EXPECT_TRUE(handedOut(1, n + 40, t + 6000 - 9 * 90000)) << "the clock stepped back 9 s";
  EXPECT_TRUE(handedOut(0, n + 50, t + 5 * 90000)) << "the clock stepped ahead 5 s";
  // Back by one picture exactly: the instant of the last picture again, which a
  // forger's packets numbered next would have too; the packet after tells.
  EXPECT_EQ(handedOut(3, n + 60, t + 5 * 90000), 0) << "the clock stepped back onto the last picture's instant";
  EXPECT_EQ(handedOut(2, n + 70, t + 6000 - 45000), 2) << "and then onto that of one a few pictures before";
  auto send = [&](const Bytes& payload, bool marker, int sequence, uint32_t timestamp) {
    int32_t got = 0;
    RtpTest::Packet p = RtpTest::Make(payload, marker, (uint16_t)sequence, timestamp);
    H264DepacketizeAndDecode(d, p.Header(), (uint32_t)p.Length, &image, &got);
    return (int)got;
  };
  // Packets numbered next on the last instant, the last of them marked or not, sent
  // before the stream's picture of those numbers or after its first packet, were a
  // forger's: that picture comes out.
  struct Forgery {
    int Picture, Sequence;
    uint32_t Timestamp;
    bool Marked;
    size_t After;  // the picture's packets sent before the forged ones
  };
  uint32_t lastInstant = t + 6000 - 45000;
  for (const Forgery& f : {Forgery{1, n + 80, t + 9000, false, 0}, Forgery{3, n + 85, t + 10500, true, 0},
                           Forgery{1, n + 90, t + 13500, false, 1}}) {
    const std::vector<Bytes>& nals = pictures[(size_t)f.Picture];
    int count = 0;
    for (size_t i = 0; i < nals.size(); ++i) {
      if (i == f.After)
        for (int j = 0; j < 4; ++j) count += send({0x41, 0x9A, 0x02}, f.Marked && j == 3, f.Sequence + j, lastInstant);
      count += send(nals[i], i + 1 == nals.size(), f.Sequence + (int)i, f.Timestamp);
    }
    EXPECT_EQ(count, 1) << "forged run marked: " << f.Marked << ", after packets: " << f.After;
    EXPECT_EQ(d->PictureTimestamp, f.Timestamp);
    lastInstant = f.Timestamp;
  }
  // So were those that come amid the next picture, after its slice's first fragment
  // (the parameter sets it would repeat are known already).
  const std::vector<Bytes>& next = pictures[2];
  const Bytes& slice = next.back();
  const size_t half = slice.size() / 2;
  Bytes first = {(uint8_t)((slice[0] & 0xE0) | 28), (uint8_t)(0x80 | (slice[0] & 0x1F))};
  first.insert(first.end(), slice.begin() + 1, slice.begin() + (long)half);
  Bytes last = {(uint8_t)((slice[0] & 0xE0) | 28), (uint8_t)(0x40 | (slice[0] & 0x1F))};
  last.insert(last.end(), slice.begin() + (long)half, slice.end());
  const int fragments = n + 100;
  int count = send(first, false, fragments, t + 16500);
  for (int i = 1; i <= 4; ++i) count += send({0x41, 0x9A, 0x02}, false, fragments + i, lastInstant);
  count += send(last, true, fragments + 1, t + 16500);
  EXPECT_EQ(count, 1) << "packets on the last instant amid the next picture's fragments were a forger's";
  EXPECT_EQ(d->PictureTimestamp, t + 16500);
  EXPECT_TRUE(handedOut(2, n + 50 - 1000, t - 3 * 90000)) << "a numbering far behind is a new one";
  EXPECT_EQ(d->PictureTimestamp, t - 3 * 90000);
  KObjectFree(image);
}

TEST_F(H264Fixture, UnsupportedUnitTypesAreRefused) {
  for (uint8_t type : {0, 25, 26, 27, 29, 30, 31}) {
    EXPECT_EQ(Feed({type, 1, 2}), -1) << int(type);
    EXPECT_EQ(RtpTest::LastMessage(), "Unsupported NAL unit type, skipping");
  }
  EXPECT_TRUE(d->AccessUnit.Empty());
}

TEST_F(H264Fixture, ReassemblyIsBounded) {
  Bytes big(60000, 0x11);
  big[0] = 0x7C;
  big[1] = 0x85;
  EXPECT_EQ(Feed(big, 0), 0);
  big[1] = 0x05;
  KResult last = 0;
  for (uint16_t s = 1; s < 200 && last == 0; ++s) last = Feed(big, s);
  EXPECT_EQ(last, -1);
  EXPECT_LE(d->Fu.Size(), RTP_MAX_FRAME_BYTES);
}

TEST(H264DecoderCreate, FmtpFaults) {
  struct Case { const char* fmtp; const char* message; };
  const Case cases[] = {
      {"profile-level-id=42C01E; sprop-parameter-sets=Z0LAHtkAoD2wEQAAAwABAAADADwPFi5I", "Unsupported packetization mode"},
      {"packetization-mode=2; profile-level-id=42C01E; sprop-parameter-sets=Z0LA", "Unsupported packetization mode"},
      {"packetization-mode=1; sprop-parameter-sets=Z0LAHtkAoD2wEQAAAwABAAADADwPFi5I", "No profile-level-id"},
      {"packetization-mode=1; profile-level-id=42C01E", "No sprop-parameter-sets"},
      {"packetization-mode=1; profile-level-id=42C01E; sprop-parameter-sets=Z0L*", "non base64 character"},
  };
  for (const Case& c : cases) {
    H264Decoder* d = reinterpret_cast<H264Decoder*>(1);
    EXPECT_EQ(H264DecoderCreate(c.fmtp, &d), -1) << c.fmtp;
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(RtpTest::LastMessage(), c.message) << c.fmtp;
  }
}

// Short sets decode to more than the fmtp text's own length; the block must hold them.
TEST(H264DecoderCreate, ShortParameterSetsFit) {
  H264Decoder* d = nullptr;
  ASSERT_EQ(H264DecoderCreate("packetization-mode=0;profile-level-id=1;sprop-parameter-sets=AAAA,AA==,AAA=", &d), 0);
  EXPECT_EQ(d->ParameterSets.Size(), 4 + 3 + 4 + 1 + 4 + 2);
  H264DecoderFree(d);
}

TEST(Base64Decode, StandardAndFaults) {
  struct Case { const char* text; int result; Bytes bytes; const char* message; };
  const Case cases[] = {
      {"TWFu", 3, {'M', 'a', 'n'}, ""},
      {" T W\nFu\t", 3, {'M', 'a', 'n'}, ""},
      {"TWE=", 2, {'M', 'a'}, ""},
      {"TQ==", 1, {'M'}, ""},
      {"TR==", -1, {}, "Wrong padding"},
      {"TWF=", -1, {}, "Wrong padding"},
      {"=QAA", -1, {}, "non base64 character"},
      {"T===", -1, {}, "non base64 character"},
      {"TQ==TWFu", -1, {}, "non base64 character"},
      {"TQ== ", 1, {'M'}, ""},
      {"TW*u", -1, {}, "non base64 character"},
      {"TWF", -1, {}, "Some leftovers"},
      {"TWFuTWFu", -1, {}, "size mismatch"},
  };
  for (const Case& c : cases) {
    uint8_t out[4] = {};
    EXPECT_EQ(Base64Decode(c.text, out, 4), c.result) << c.text;
    if (c.result > 0) EXPECT_EQ(Bytes(out, out + c.result), c.bytes) << c.text;
    else EXPECT_EQ(RtpTest::LastMessage(), c.message) << c.text;
  }
}

}  // namespace
