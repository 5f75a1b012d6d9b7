// FFmpeg's lossless JPEG encoder and decoder check ours in both directions.
#include <gtest/gtest.h>

#include <string>

#include "JpeglTestImages.h"
#include "TestData.h"

namespace {

using namespace JpeglTest;

// GTEST_SKIP returns from the function it is used in, so this belongs directly in a test body;
// inside a helper it would leave only the helper.
#define REQUIRE_FFMPEG() \
  if (!PeerTools::Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed"

// FFmpeg's ljpeg encoder over raw pixels with each of its predictors (1 to 3), in one
// run: pixFmt bgr24 (its reversible RGB form) or yuvj444p (three YCbCr components).
std::vector<Bytes> FfmpegEncode(const Raw& raw, const std::string& pixFmt) {
  // Raw video has no header, so the pixel format and size must be given on the command line ahead
  // of the input.
  std::string in = PeerTools::TempPath("in.raw");
  PeerTools::WriteFile(in, raw.Pixels);
  std::string command = "ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt " +
                        std::string(raw.Channels == 1 ? "gray" : "rgb24") + " -s " + std::to_string(raw.Width) + "x" +
                        std::to_string(raw.Height) + " -i '" + in + "'";
  std::vector<std::string> outs;
  // FFmpeg applies output options to the next output name only, so each pass adds a full set of
  // options and one file. The file for predictor p ends up at index p - 1 of the result.
  for (int pred = 1; pred <= 3; ++pred) {
    outs.push_back(PeerTools::TempPath("pred" + std::to_string(pred) + ".jpg"));
    command += " -c:v ljpeg -pix_fmt " + pixFmt + " -pred " + std::to_string(pred) + " '" + outs.back() + "'";
  }
  bool ok = false;
  PeerTools::Run(command, &ok);
  // A fatal assertion cannot be used in a function that returns a value. After a failure the files
  // are still read, and a missing one comes back empty.
  EXPECT_TRUE(ok) << "ffmpeg could not encode " << pixFmt;
  std::vector<Bytes> files;
  for (const std::string& o : outs) files.push_back(PeerTools::ReadFile(o));
  return files;
}

std::vector<Raw> Pictures(int channels) {
  // The sizes cover the row edges: 33x17 is odd both ways, and in the 1x9 picture each sample
  // starts a row, so there is never a left neighbour to predict from.
  std::vector<Raw> pictures = {MakeImage(Kind::Natural, 96, 64, channels), MakeImage(Kind::Noise, 33, 17, channels),
                               MakeImage(Kind::Natural, 1, 9, channels)};
  std::string photo = KTest::DataFile("baboon.jpg");
  // The photograph is optional; without it the generated pictures are still tested.
  if (!photo.empty()) pictures.push_back(PeerTools::FfmpegLoad(photo, channels, 160, 120));
  return pictures;
}

TEST(JpeglPeer, FfmpegDecodesOursToTheSamePixels) {
  REQUIRE_FFMPEG();
  for (int channels : {1, 3}) {
    std::vector<std::string> paths;
    std::vector<const Raw*> sources;
    std::vector<std::string> names;
    // Must outlive the comparison below and must not grow, since sources keeps pointers into it.
    std::vector<Raw> pictures = Pictures(channels);
    for (const Raw& raw : pictures)
      for (int predictor = 1; predictor <= 7; ++predictor) {
        EncodeSettings s;
        s.Predictor = predictor;
        // The same name can be used each time because TempPath puts a new number in front. paths,
        // sources and names grow together, so one index selects a file, its expected pixels and
        // its label.
        paths.push_back(PeerTools::TempPath("ours.jpl"));
        PeerTools::WriteFile(paths.back(), Encode(raw, s));
        sources.push_back(&raw);
        names.push_back(std::to_string(raw.Width) + "x" + std::to_string(raw.Height) + " predictor " +
                        std::to_string(predictor));
      }
    bool ok = false;
    // Decoding waits until all files are written, so each channel count costs one FFmpeg process.
    std::vector<Bytes> theirs = PeerTools::FfmpegDecodeAll(paths, channels, &ok);
    ASSERT_TRUE(ok);
    for (size_t i = 0; i < paths.size(); ++i)
      EXPECT_TRUE(theirs[i] == sources[i]->Pixels) << channels << " channels, " << names[i];
  }
}

TEST(JpeglPeer, FfmpegRgbFilesDecodePixelForPixel) {
  REQUIRE_FFMPEG();
  for (const Raw& raw : Pictures(3)) {
    std::vector<Bytes> files = FfmpegEncode(raw, "bgr24");
    for (int pred = 1; pred <= 3; ++pred) {
      Raw ours;
      ASSERT_EQ(Decode(files[pred - 1], &ours), 0) << "pred " << pred;
      EXPECT_EQ(ours.Channels, 3);
      // Exact equality is a fair demand here because the RGB form loses nothing, unlike the YCbCr
      // files tested further down.
      EXPECT_TRUE(ours.Pixels == raw.Pixels) << raw.Width << "x" << raw.Height << " pred " << pred;
    }
  }
}

TEST(JpeglPeer, FfmpegGrayFilesDecodePixelForPixel) {
  REQUIRE_FFMPEG();
  // FFmpeg writes gray input as three YCbCr components with neutral chroma and
  // sampling factors of 1x2 in every component.
  for (const Raw& raw : Pictures(1)) {
    std::vector<Bytes> files = FfmpegEncode(raw, "yuvj444p");
    for (int pred = 1; pred <= 3; ++pred) {
      const Bytes& file = files[pred - 1];
      Raw ours;
      ASSERT_EQ(Decode(file, &ours), 0) << "pred " << pred;
      ASSERT_EQ(ours.Channels, 3);
      // With neutral chroma the three output channels must agree, so the first stands for the gray
      // value and the other two are checked against it.
      Bytes gray(ours.Pixels.size() / 3);
      for (size_t i = 0; i < gray.size(); ++i) {
        gray[i] = ours.Pixels[3 * i];
        EXPECT_TRUE(ours.Pixels[3 * i + 1] == gray[i] && ours.Pixels[3 * i + 2] == gray[i]) << i;
      }
      EXPECT_TRUE(gray == raw.Pixels) << raw.Width << "x" << raw.Height << " pred " << pred;
    }
  }
}

// Converting RGB to YCbCr rounds, so the source pixels cannot serve as the reference. FFmpeg's own
// decoding of the same file does, compared with our samples before any colour conversion.
TEST(JpeglPeer, FfmpegYCbCrSamplesDecodeExactly) {
  REQUIRE_FFMPEG();
  for (const Raw& raw : Pictures(3)) {
    std::vector<Bytes> files = FfmpegEncode(raw, "yuvj444p");
    for (int pred = 1; pred <= 3; ++pred) {
      const Bytes& file = files[pred - 1];
      std::string path = PeerTools::TempPath("theirs.jpg");
      PeerTools::WriteFile(path, file);
      bool ok = false;
      // Planar Y, Cb, Cr as FFmpeg decodes them.
      Bytes planes = PeerTools::Run("ffmpeg -v error -nostdin -i '" + path + "' -f rawvideo -pix_fmt yuvj444p -", &ok);
      ASSERT_TRUE(ok);
      JpeglSamples samples;
      ASSERT_EQ(JpeglDecodeMemory(file.data(), file.size(), &samples), 0);
      EXPECT_EQ(JpeglChooseColour(samples.Frame), JpeglColour::YCbCr);
      // Counting the differences gives one message per file instead of one per sample.
      size_t n = (size_t)raw.Width * raw.Height, mismatches = 0;
      // Without subsampling the three planes are equally large. Checked first because the loop
      // indexes by it: at 33x17 a plane has 561 samples, so sample (2, 1) of plane 1 is at 561 +
      // 33 + 2 = 596.
      ASSERT_EQ(planes.size(), 3 * n);
      for (int c = 0; c < 3; ++c)
        for (int y = 0; y < raw.Height; ++y)
          for (int x = 0; x < raw.Width; ++x)
            mismatches += samples.At(c, x, y) != planes[c * n + (size_t)y * raw.Width + x];
      EXPECT_EQ(mismatches, 0u) << raw.Width << "x" << raw.Height << " pred " << pred;
    }
  }
}

}  // namespace
