// The pixels handed out against FFmpeg's own decode and conversion of the same
// file, byte for byte: on every frame width, and in the orientation the stream
// asks for.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Clips.h"
#include "Fas.h"
#include "KVideoReader.h"
#include "TestData.h"

using namespace Kestrel::Video;

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// Every picture of the file, converted with the kept RGB copy filled with `fill`
// beforehand: a byte the conversion leaves alone keeps it.
Frames ReadFilled(const std::string& path, int fill, int* width, int* height) {
  Frames frames;
  FasContext* c = nullptr;
  Kestrel::Video::fas_rgb_fill = fill;
  if (fas_open_file(&c, path.c_str()) == fas_success) {
    *width = fas_frame_width(c);
    *height = fas_frame_height(c);
    while (fas_has_frame(c)) {
      FasRgbFrame frame{};
      EXPECT_EQ(fas_copy_rgb_frame(c, &frame), fas_success);
      if (frame.data) frames.emplace_back(frame.data, frame.data + (size_t)frame.row_bytes * frame.height);
      fas_release_rgb_frame(frame);
      fas_advance(c);
    }
  }
  if (c) fas_close_video(c);
  Kestrel::Video::fas_rgb_fill = -1;
  return frames;
}

// The first column (counted from 0) at which two frames of packed RGB rows differ, or -1.
int FirstDifferentColumn(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
  if (a.size() != b.size()) return -2;
  int first = -1;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      int column = (int)(i % (3 * (size_t)width)) / 3;
      if (first < 0 || column < first) first = column;
    }
  return first;
}

struct WidthSet {
  const char* options;    // ffmpeg output options
  const char* extension;  // picks the container
  int height;
  std::vector<int> widths;
};

// Widths 16 + 17 k reach every remainder modulo 64 (17 and 64 share no factor)
// up to 1087, and the conversion's vector code works in groups of up to 64 bytes;
// then the widths seen failing in real files, and other codecs and layouts.
std::vector<WidthSet> WidthSets() {
  std::vector<int> every;
  for (int k = 0; k < 64; ++k) every.push_back(16 + 17 * k);
  for (int w : {18, 20, 82, 84, 146, 658, 660, 724, 850, 914, 1100}) every.push_back(w);
  return {
      {"-c:v rawvideo -pix_fmt yuv420p", "nut", 4, every},
      {"-c:v rawvideo -pix_fmt yuv422p", "nut", 4, {18, 85, 660, 1100}},
      {"-c:v rawvideo -pix_fmt yuv444p", "nut", 4, {19, 723}},
      {"-c:v libx265 -x265-params log-level=0", "ts", 32, {914}},
      {"-c:v libx264 -pix_fmt yuv420p", "mp4", 32, {20, 850}},
      {"-c:v mjpeg -pix_fmt yuvj420p", "avi", 16, {146}},
  };
}

const int kWidthFrames = 2;

// One ffmpeg run makes a clip of every width of the set, cut from one moving test
// picture (its colours change across the whole row); a second run converts them
// all as FFmpeg shows them. Returns the clips' names; FFmpeg's pixels are beside
// each, with ".rgb" added.
std::vector<std::string> MakeWidthClips(const std::string& dir, const WidthSet& set, int index) {
  std::string split = "[0]split=" + std::to_string(set.widths.size());
  std::string crops, outputs, inputs, conversions;
  std::vector<std::string> names;
  for (size_t i = 0; i < set.widths.size(); ++i) {
    const std::string w = std::to_string(set.widths[i]), label = "[o" + std::to_string(i) + "]";
    names.push_back(dir + "/set" + std::to_string(index) + "_w" + w + "." + set.extension);
    split += "[s" + std::to_string(i) + "]";
    crops += ";[s" + std::to_string(i) + "]crop=" + w + ":" + std::to_string(set.height) + ":0:0" + label;
    outputs += " -map " + label + " -frames:v " + std::to_string(kWidthFrames) + " " + set.options + " " +
               Clips::Quote(names.back());
    inputs += " -i " + Clips::Quote(names.back());
    conversions += " -map " + std::to_string(i) + ":v:0 -vsync passthrough -f rawvideo -pix_fmt rgb24 " +
                   Clips::Quote(names.back() + ".rgb");
  }
  int status = 0;
  Clips::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1100x" + std::to_string(set.height) +
                 ":r=25,format=rgb24 -filter_complex '" + split + crops + "'" + outputs,
             &status);
  EXPECT_EQ(status, 0) << set.options;
  Clips::Run("ffmpeg -nostdin -v error -y -sws_flags bilinear" + inputs + conversions, &status);
  EXPECT_EQ(status, 0) << set.options;
  return names;
}

Frames ReadRaw(const std::string& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t size = 3 * (size_t)width * height;
  Frames frames;
  for (size_t at = 0; at + size <= raw.size(); at += size) frames.emplace_back(raw.begin() + at, raw.begin() + at + size);
  return frames;
}

TEST(FasPixels, EveryWidthEqualsFfmpegsConversion) {
  const std::string dir = KTest::TempDir();
  const std::vector<WidthSet> sets = WidthSets();
  for (size_t s = 0; s < sets.size(); ++s) {
    const std::vector<std::string> names = MakeWidthClips(dir, sets[s], (int)s);
    for (size_t i = 0; i < names.size(); ++i) {
      const int w = sets[s].widths[i], h = sets[s].height;
      SCOPED_TRACE(names[i] + " " + sets[s].options);
      const Frames theirs = ReadRaw(names[i] + ".rgb", w, h);
      ASSERT_EQ((int)theirs.size(), kWidthFrames);
      for (int fill : {0x00, 0xFF}) {
        int width = 0, height = 0;
        const Frames ours = ReadFilled(names[i], fill, &width, &height);
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t f = 0; f < ours.size(); ++f)
          EXPECT_EQ(FirstDifferentColumn(ours[f], theirs[f], w), -1) << "frame " << f << ", fill " << fill;
      }
    }
  }
}

// The reader on a file FFmpeg shows turned or mirrored (it applies a stream's
// display matrix unless told otherwise): the sizes, every frame in order and by
// number, and the frame count.
void ExpectShownAsFfmpegShowsIt(const std::string& path, int shown_width, int shown_height, int frames) {
  const Frames theirs = Clips::FfmpegFrames(path, shown_width, shown_height);
  ASSERT_EQ((int)theirs.size(), frames);
  HKVideoReader reader = nullptr;
  ASSERT_EQ(KVideoReaderCreateA(path.c_str(), &reader), K_OK);
  int32_t value = 0;
  EXPECT_EQ(KVideoReaderGetWidth(reader, &value), K_OK);
  EXPECT_EQ(value, shown_width);
  EXPECT_EQ(KVideoReaderGetHeight(reader, &value), K_OK);
  EXPECT_EQ(value, shown_height);
  EXPECT_EQ(KVideoReaderGetFrameCount(reader, &value), K_OK);
  EXPECT_EQ(value, frames);

  auto same = [&](HKImage frame, int index) {
    ASSERT_NE(frame, nullptr);
    const KImage* image = reinterpret_cast<const KImage*>(frame);
    EXPECT_EQ(image->Width, (uint32_t)shown_width);
    EXPECT_EQ(image->Height, (uint32_t)shown_height);
    const size_t row = 3 * (size_t)shown_width;
    int wrong_rows = 0;
    for (int y = 0; y < shown_height && image->Width == (uint32_t)shown_width; ++y) {
      const uint8_t* got = static_cast<const uint8_t*>(image->Planes[0]) + (size_t)y * image->Stride;
      if (!std::equal(got, got + row, theirs[index].begin() + y * row)) ++wrong_rows;
    }
    EXPECT_EQ(wrong_rows, 0) << "frame " << index;
    KObjectFree(frame);
  };
  for (int i = 0; i < frames; ++i) {
    HKImage frame = nullptr;
    ASSERT_EQ(KVideoReaderReadFrame(reader, &frame), K_OK);
    same(frame, i);
  }
  for (int i : {frames / 2 + 2, 3, frames - 1, 0, frames / 2 - 3, frames / 2 - 4}) {
    HKImage frame = nullptr;
    ASSERT_EQ(KVideoReaderGetFrame(reader, i, &frame), K_OK);
    same(frame, i);
  }
  KObjectFree(reader);
}

struct Turn {
  const char* name;
  int a, b, c, d;  // the track matrix
};

void PrintTo(const Turn& t, std::ostream* out) { *out << t.name; }

class ReaderOrientation : public testing::TestWithParam<Turn> {};

// MP4's track matrix, each quarter turn and mirror image.
TEST_P(ReaderOrientation, TrackMatrixAsFfmpegShowsIt) {
  const Turn& t = GetParam();
  const int width = 96, height = 40, frames = 30;
  const std::string path = KTest::TempDir() + "/turn_" + t.name + ".mp4";
  Clips::Make(path, "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 12 -f mp4", frames, width, height);
  Clips::SetTrackMatrix(path, t.a, t.b, t.c, t.d, width, height);
  const bool turned = t.a == 0;
  ExpectShownAsFfmpegShowsIt(path, turned ? height : width, turned ? width : height, frames);
}

INSTANTIATE_TEST_SUITE_P(Matrices, ReaderOrientation,
                         testing::Values(Turn{"upright", 1, 0, 0, 1}, Turn{"quarter", 0, 1, -1, 0},
                                         Turn{"half", -1, 0, 0, -1}, Turn{"three_quarters", 0, -1, 1, 0},
                                         Turn{"mirrored", -1, 0, 0, 1}, Turn{"upside_down", 1, 0, 0, -1},
                                         Turn{"transposed", 0, 1, 1, 0}, Turn{"antitransposed", 0, -1, -1, 0}),
                         [](const testing::TestParamInfo<Turn>& info) { return std::string(info.param.name); });

}  // namespace
