// A JPEG file from cjpeg, cut into RTP/JPEG packets without its headers (Q 50 and no
// tables, as a camera sends it), must decode to the file's own pixels.
#include <gtest/gtest.h>

#include "ImageCompare.h"
#include "JpegAssembly.h"
#include "PeerProcess.h"
#include "RtpTestPackets.h"
#include "TestData.h"

using RtpTest::Bytes;

namespace {

struct JpegParts {
  int Width = 0, Height = 0;
  uint8_t LumaSampling = 0;
  int RestartInterval = 0;
  Bytes Scan;  // entropy-coded data between SOS and EOI
};

JpegParts Split(const Bytes& jpeg) {
  JpegParts parts;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    uint8_t code = jpeg[i + 1];
    size_t length = (size_t)(jpeg[i + 2] << 8 | jpeg[i + 3]);
    if (code == 0xDD) parts.RestartInterval = jpeg[i + 4] << 8 | jpeg[i + 5];
    if (code == 0xC0) {
      parts.Height = jpeg[i + 5] << 8 | jpeg[i + 6];
      parts.Width = jpeg[i + 7] << 8 | jpeg[i + 8];
      parts.LumaSampling = jpeg[i + 11];
    }
    i += 2 + length;
    if (code == 0xDA) break;
  }
  size_t end = jpeg.size();
  while (end > i + 2 && !(jpeg[end - 2] == 0xFF && jpeg[end - 1] == 0xD9)) --end;
  parts.Scan.assign(jpeg.begin() + i, jpeg.begin() + end - 2);
  return parts;
}

struct FileCase {
  const char* Name;
  const char* CjpegOptions;
  int Type;              // RTP/JPEG type the sampling and restart markers call for
  uint8_t LumaSampling;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }


class JpegRtpFromFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(JpegRtpFromFile, CjpegQuality50DecodesToItsOwnPixels) {
  const FileCase& c = GetParam();
  KTEST_REQUIRE_DATA(source, "baboon.jpg");
  std::string dir = KTest::TempDir();
  ASSERT_EQ(RtpTest::RunCommand("djpeg -ppm '" + source + "' > " + dir + "/in.ppm && cjpeg -quality 50 -baseline " +
                                c.CjpegOptions + " " + dir + "/in.ppm > " + dir + "/q50.jpg && djpeg -ppm " + dir +
                                "/q50.jpg > " + dir + "/q50.ppm"), 0);
  std::string file = RtpTest::ReadWholeFile(dir + "/q50.jpg");
  Bytes jpeg(file.begin(), file.end());
  JpegParts parts = Split(jpeg);
  ASSERT_EQ(parts.LumaSampling, c.LumaSampling);
  ASSERT_EQ(parts.RestartInterval != 0, c.Type >= 64);
  ASSERT_EQ(parts.Width % 8, 0);
  ASSERT_FALSE(parts.Scan.empty());

  JpegRtpDecoder* d = nullptr;
  ASSERT_EQ(JpegRtpDecoderCreate(&d), 0);
  HKObject image = nullptr;
  int32_t got = 0;
  const size_t chunk = 1400;
  for (size_t offset = 0; offset < parts.Scan.size(); offset += chunk) {
    size_t n = std::min(chunk, parts.Scan.size() - offset);
    Bytes payload = {0, (uint8_t)(offset >> 16), (uint8_t)(offset >> 8), (uint8_t)offset, (uint8_t)c.Type, 50,
                     (uint8_t)(parts.Width / 8), (uint8_t)(parts.Height / 8)};
    if (c.Type >= 64)  // restart interval, first and last flags set, count all ones
      payload.insert(payload.end(), {(uint8_t)(parts.RestartInterval >> 8), (uint8_t)parts.RestartInterval, 0xFF, 0xFF});
    payload.insert(payload.end(), parts.Scan.begin() + offset, parts.Scan.begin() + offset + n);
    RtpTest::Packet p = RtpTest::Make(payload, offset + n == parts.Scan.size(), (uint16_t)(offset / chunk), 1, 26);
    ASSERT_EQ(JpegRtpDepacketizeAndDecode(d, p.Header(), p.Length, &image, &got), 0) << RtpTest::LastMessage();
  }
  ASSERT_EQ(got, 1);
  RtpTest::Rgb decoded = RtpTest::FromImage(image);

  // The same decoder on the file as cjpeg wrote it: the rebuilt headers must say the
  // same as the file's own (tables in zigzag order, standard Huffman tables).
  HKObject reference = nullptr;
  int32_t gotReference = 0;
  ASSERT_EQ(Kestrel::Rtsp::DecodeAndDeliver(&d->Core, jpeg.data(), (int)jpeg.size(), &reference, &gotReference), 0);
  ASSERT_EQ(gotReference, 1);
  EXPECT_EQ(RtpTest::Psnr(decoded, RtpTest::FromImage(reference)), 99) << "not the file's pixels";
  // djpeg upsamples and converts a little differently, so its pixels are near, not equal.
  RtpTest::Rgb djpeg = RtpTest::FromPpm(RtpTest::ReadWholeFile(dir + "/q50.ppm"));
  EXPECT_GT(RtpTest::Psnr(decoded, djpeg), 35.0);
  KObjectFree(image);
  KObjectFree(reference);
  JpegRtpDecoderFree(d);
}

INSTANTIATE_TEST_SUITE_P(Cjpeg, JpegRtpFromFile,
                         ::testing::Values(FileCase{"type_1", "-sample 2x2", 1, 0x22},
                                           FileCase{"type_0", "-sample 2x1", 0, 0x21},
                                           FileCase{"type_65_restart", "-sample 2x2 -restart 2", 65, 0x22}),
                         [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.Name); });

}  // namespace
