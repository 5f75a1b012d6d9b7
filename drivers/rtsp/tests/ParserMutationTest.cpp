// Bounded mutation loops over everything that parses what a peer sends: RTSP replies
// and SDP, RTP headers, and both depacketisers with their decoders. Under the
// sanitizers a read or write out of bounds fails the run.
#include <gtest/gtest.h>

#include <string.h>

#include "FuzzSupport.h"
#include "H264Assembly.h"
#include "JpegAssembly.h"
#include "RtpTestPackets.h"
#include "RtspSession.h"
#include "SdpTrack.h"

using FuzzSupport::Bytes;

namespace {

const char kFmtp[] = "packetization-mode=1; sprop-parameter-sets=Z0LAHtkAoD2wEQAAAwABAAADADwPFi5I,aMuMsg==; profile-level-id=42C01E";

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ParserMutation, RtspRepliesAndSdp) {
  // The first reply uses CRLF and puts an audio track before the video one, each with its own
  // control line. The second uses bare LF and has no rtpmap, so mutations start from both line
  // endings and both track layouts.
  std::vector<Bytes> seeds = {
      Text("RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://h/c/\r\nContent-Length: 200\r\n\r\nv=0\r\n"
           "m=audio 0 RTP/AVP 0\r\na=control:a\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LA,aMuM\r\na=control:track1\r\n"),
      Text("RTSP/1.0 200 OK\nSession: 12345678;timeout=60\nTransport: RTP/AVP;server_port=5000-5001\n\n"
           "m=video 0 RTP/AVP 26\na=control:*\n")};
  FuzzSupport::Run(seeds, 1.0, 20000, [](const Bytes& b) {
    std::string text(b.begin(), b.end());
    text = text.c_str();  // the parsers see NUL-terminated text
    char value[64];
    RtspFindHeader(text.c_str(), "Session:", value, sizeof value);
    RtspFindHeader(text.c_str(), "Content-length:", value, sizeof value);
    Kestrel::Rtsp::SdpVideoTrack track;
    // Selection runs last, on a writable pointer into this round's own copy, so whatever it does
    // to the text reaches neither the header lookups nor the next round.
    Kestrel::Rtsp::SdpSelectVideoTrack(&text[0], &track);
    ASSERT_LT(strlen(track.Control), sizeof track.Control);
  });
}

TEST(ParserMutation, H264Depacketiser) {
  // One decoder and one image handle serve the whole run, so state left by a broken packet meets
  // the packets after it; both are released once, at the end.
  H264Decoder* d = nullptr;
  ASSERT_EQ(H264DecoderCreate(kFmtp, &d), 0);
  HKObject image = nullptr;
  // The low five bits of the first byte choose the path: 0x65 gives 5, a whole IDR slice; 0x18
  // gives 24, an aggregate of units sized 4 and 3; 0x7C gives 28, a fragment, whose second byte
  // marks a start (0x85) or an end (0x45).
  std::vector<Bytes> seeds = {{0x65, 0x88, 0x84, 0x00, 0x33, 0xFF, 0x12},
                              {0x18, 0, 4, 0x67, 0x42, 0xC0, 0x1E, 0, 3, 0x68, 0xCB, 0x8C},
                              {0x7C, 0x85, 0x88, 0x84, 0x21, 0xA0},
                              {0x7C, 0x45, 0x10, 0x20}};
  uint16_t sequence = 0;
  FuzzSupport::Run(seeds, 1.0, 20000, [&](const Bytes& b) {
    RtpTest::Packet p = RtpTest::Make(b, (sequence & 3) == 3, sequence, sequence / 4);
    ++sequence;
    int32_t got = 0;
    H264DepacketizeAndDecode(d, p.Header(), (uint32_t)p.Length, &image, &got);
  });
  KObjectFree(image);
  H264DecoderFree(d);
}

TEST(ParserMutation, JpegDepacketiser) {
  JpegRtpDecoder* d = nullptr;
  ASSERT_EQ(JpegRtpDecoderCreate(&d), 0);
  HKObject image = nullptr;
  // Q 255 announces quantisation tables in the packet: the last four bytes here are their header,
  // with length 128, and the loop adds that many values from 1 to 50, none of them zero.
  Bytes tables = {0, 0, 0, 0, 1, 255, 2, 2, 0, 0, 0, 128};
  for (int i = 0; i < 128; ++i) tables.push_back((uint8_t)(1 + i % 50));
  tables.insert(tables.end(), {0xF8, 0x28, 0xA0, 0x02, 0x8A, 0x00});
  // Type 65 in the second seed puts a four-byte restart header before the scan data, which holds a
  // restart marker, 0xFF 0xD0.
  std::vector<Bytes> seeds = {{0, 0, 0, 0, 1, 50, 2, 2, 0xFC, 0xA0, 0x02, 0x8A, 0x00, 0x28},
                              {0, 0, 0, 0, 65, 90, 2, 2, 0, 1, 0xFF, 0xFF, 0xF8, 0xA2, 0x80, 0xFF, 0xD0, 0x0A},
                              tables};
  int round = 0;
  FuzzSupport::Run(seeds, 1.0, 20000, [&](const Bytes& b) {
    ++round;
    RtpTest::Packet p = RtpTest::Make(b, (round & 1) == 0, (uint16_t)round, (uint32_t)(round / 2), 26);
    int32_t got = 0;
    JpegRtpDepacketizeAndDecode(d, p.Header(), p.Length, &image, &got);
  });
  KObjectFree(image);
  JpegRtpDecoderFree(d);
}

TEST(ParserMutation, RtpHeaders) {
  // 0xB2 sets padding, extension and two CSRCs: 12 + 8 + 4 + 4 bytes come before the payload, and
  // the final 2 counts both remaining bytes as padding, so the payload is empty.
  std::vector<Bytes> seeds = {{0x80, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 9},
                              {0xB2, 96, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0xBE, 0xDE, 0, 1, 1, 2, 3, 4, 9, 2}};
  FuzzSupport::Run(seeds, 0.5, 20000, [](const Bytes& b) {
    if (b.size() < sizeof(RtpPacketHeader)) return;
    // Words rather than bytes, so the cast to the header type is aligned; 13 bytes round up to 4
    // words.
    std::vector<uint32_t> aligned((b.size() + 3) / 4);
    memcpy(aligned.data(), b.data(), b.size());
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    if (RtpPacketGetPayload((const RtpPacketHeader*)aligned.data(), (int32_t)b.size(), &payload, &length) == 0) {
      ASSERT_GE(length, 0);
      // The limit is the packet's own size, not the rounded-up buffer's.
      ASSERT_LE(payload + length, (const uint8_t*)aligned.data() + b.size());
    }
  });
}

}  // namespace
