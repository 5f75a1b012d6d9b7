// ffmpeg sends an encoded test pattern as raw RTP through a relay that may damage the
// stream; the receiver, depacketiser and decoder must keep up with every frame when
// nothing is lost and come through loss, duplicates and reordering without harm.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "ImageCompare.h"
#include "PeerProcess.h"
#include "RtpDecoders.h"
#include "RtpRelay.h"
#include "RtpTestPackets.h"
#include "SdpFile.h"
#include "TestData.h"

namespace {

const int kFrames = 60;

struct RelayCase {
  const char* Name;
  int Width, Height;
  std::vector<std::string> Codec;  // ffmpeg's encoder options
  int PayloadType;
  RtpTest::Damage Damage;
};

void PrintTo(const RelayCase& c, std::ostream* os) { *os << c.Name; }


const std::vector<std::string> kH264 = {"-c:v", "libx264", "-profile:v", "baseline", "-bf", "0", "-g", "30",
                                        "-flags", "+global_header"};

std::vector<std::string> With(std::vector<std::string> base, const std::vector<std::string>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

const RtpTest::Damage kClean{};
const RtpTest::Damage kLossy{0.02, 0.01, 0.02};

const RelayCase kCases[] = {
    {"h264", 640, 480, kH264, 96, kClean},
    {"h264_four_slices", 640, 480, With(kH264, {"-x264-params", "slices=4"}), 96, kClean},
    {"h264_width_350", 350, 240, kH264, 96, kClean},
    {"h264_lossy", 640, 480, kH264, 96, kLossy},
    {"jpeg_type_1", 640, 480, {"-c:v", "mjpeg", "-huffman", "default", "-pix_fmt", "yuvj420p"}, 26, kClean},
    {"jpeg_lossy", 640, 480, {"-c:v", "mjpeg", "-huffman", "default", "-pix_fmt", "yuvj420p"}, 26, kLossy},
};

class RelayedStream : public ::testing::TestWithParam<RelayCase> {};

// The source pattern's frame `index`, unencoded.
RtpTest::Rgb SourceFrame(const RelayCase& c, int index) {
  std::string raw = KTest::TempDir() + "/source.rgb";
  std::string size = std::to_string(c.Width) + "x" + std::to_string(c.Height);
  RtpTest::Rgb out;
  if (RtpTest::RunCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + size + ":rate=30 -frames:v " +
                          std::to_string(kFrames) + " -f rawvideo -pix_fmt rgb24 -y " + raw) != 0)
    return out;
  std::string bytes = RtpTest::ReadWholeFile(raw);
  remove(raw.c_str());  // each call makes its own: a whole runner would pile them up
  size_t frame = (size_t)c.Width * 3 * c.Height;
  if (bytes.size() < frame * (index + 1)) return out;
  out.Width = c.Width;
  out.Height = c.Height;
  out.Pixels.assign(bytes.begin() + frame * index, bytes.begin() + frame * (index + 1));
  return out;
}

TEST_P(RelayedStream, EveryFrameOrARecovery) {
  const RelayCase& c = GetParam();
  int32_t port = 0;
  ASSERT_EQ(RtpProbePort(&port), 0);
  RtpTest::RtpRelay relay(port, c.Damage, 20261218);
  ASSERT_GT(relay.InPort(), 0);
  RtpReceiver* r = nullptr;
  ASSERT_EQ(RtpReceiverCreateEx("127.0.0.1", port, c.PayloadType, relay.OutPort(), &r), 0) << RtpTest::LastMessage();

  std::string sdpFile = KTest::TempDir() + "/s.sdp";
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                   "testsrc2=size=" + std::to_string(c.Width) + "x" + std::to_string(c.Height) + ":rate=30",
                                   "-frames:v", std::to_string(kFrames)};
  argv = With(argv, c.Codec);
  argv = With(argv, {"-f", "rtp", "-sdp_file", sdpFile, "rtp://127.0.0.1:" + std::to_string(relay.InPort())});
  RtpTest::PeerProcess sender(argv);
  ASSERT_TRUE(sender.Started());

  H264Decoder* h264 = nullptr;
  JpegRtpDecoder* jpeg = nullptr;
  if (c.PayloadType == 96) {
    std::string fmtp = RtpTest::WaitForFmtp(sender, sdpFile);
    ASSERT_FALSE(fmtp.empty()) << "ffmpeg wrote no SDP";
    ASSERT_EQ(H264DecoderCreate(fmtp.c_str(), &h264), 0) << RtpTest::LastMessage();
  } else {
    ASSERT_EQ(JpegRtpDecoderCreate(&jpeg), 0);
  }

  // Packets until a second of silence after the sender has finished.
  HKObject image = nullptr;
  int pictures = 0, packets = 0, lastPictureAtPacket = 0;
  for (;;) {
    RtpPacketHeader* p = nullptr;
    KResult n = RtpReceiverGetPacket(r, &p);
    if (n < 0) {
      ASSERT_EQ(n, -1);
      if (!sender.Running()) break;
      continue;
    }
    ++packets;
    int32_t got = 0;
    if (h264) H264DepacketizeAndDecode(h264, p, (uint32_t)n, &image, &got);
    else JpegRtpDepacketizeAndDecode(jpeg, p, n, &image, &got);
    free(p);
    pictures += got;
    if (got) lastPictureAtPacket = packets;
  }
  RtpReceiverFree(r);
  H264DecoderFree(h264);
  JpegRtpDecoderFree(jpeg);
  ASSERT_NE(image, nullptr);
  RtpTest::Rgb last = RtpTest::FromImage(image);
  KObjectFree(image);
  EXPECT_EQ(last.Width, c.Width);
  EXPECT_EQ(last.Height, c.Height);

  if (c.Damage.Drop == 0) {
    EXPECT_EQ(relay.Dropped(), 0);
    EXPECT_EQ(pictures, kFrames);
    // The rows of the image carry the picture wherever its stride pads them.
    EXPECT_GT(RtpTest::Psnr(last, SourceFrame(c, kFrames - 1)), 25.0);
  } else {
    EXPECT_GT(relay.Dropped(), 0);
    EXPECT_GT(pictures, kFrames / 2);
    // Decoding is still going at the end: a picture within the last frames' packets.
    EXPECT_GT(lastPictureAtPacket, packets - packets / 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, RelayedStream, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RelayCase>& i) { return std::string(i.param.Name); });

}  // namespace
