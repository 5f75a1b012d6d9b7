// The frame-accurate seeking layer against videos made and measured by FFmpeg's
// own command-line tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "Clips.h"
#include "DecoderThreads.h"
#include "Fas.h"
#include "FasLog.h"
#include "TestData.h"

extern "C" {
#include <libavutil/cpu.h>
}

using namespace Kestrel::Video;

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

struct Opened {
  FasContext* context = nullptr;
  explicit Opened(const std::string& path) { result = fas_open_file(&context, path.c_str()); }
  ~Opened() {
    if (context) fas_close_video(context);
  }
  FasResult result;
};

std::vector<uint8_t> Copy(FasContext* c) {
  FasRgbFrame frame{};
  EXPECT_EQ(fas_copy_rgb_frame(c, &frame), fas_success);
  std::vector<uint8_t> bytes;
  if (frame.data) bytes.assign(frame.data, frame.data + (size_t)frame.row_bytes * frame.height);
  fas_release_rgb_frame(frame);
  return bytes;
}

Frames ReadAll(FasContext* c) {
  Frames frames;
  while (fas_has_frame(c)) {
    EXPECT_EQ(fas_get_frame_index(c), (int)frames.size());
    frames.push_back(Copy(c));
    EXPECT_EQ(fas_advance(c), fas_success);
  }
  return frames;
}

std::vector<int> TableIndices(const FasContext* c) {
  std::vector<int> indices;
  for (int i = 0; i < c->table.n_entries; ++i) indices.push_back(c->table.entries[i].frame_index);
  return indices;
}

std::vector<int> KeyIndices(const std::vector<int>& flags) {
  std::vector<int> indices;
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i] || i == 0) indices.push_back((int)i);
  return indices;
}

class FasClip : public testing::TestWithParam<Clips::Clip> {
 protected:
  void SetUp() override { path_ = Clips::Path(GetParam()); }
  std::string path_;
};

// The frame count, the keyframe table and the pictures themselves, each against
// what FFmpeg's tools say about the same file.
TEST_P(FasClip, CountAndKeyframesMatchFfprobe) {
  Opened v(path_);
  ASSERT_EQ(v.result, fas_success);
  EXPECT_EQ(fas_get_frame_index(v.context), 0);
  EXPECT_EQ(fas_frame_width(v.context), GetParam().width);
  EXPECT_EQ(fas_frame_height(v.context), GetParam().height);
  EXPECT_DOUBLE_EQ(fas_frame_rate(v.context), 25.0);
  EXPECT_EQ(fas_known_frame_count(v.context), -1);

  int count = fas_count_frames(v.context);
  EXPECT_EQ(count, Clips::ProbeFrameCount(path_));
  EXPECT_EQ(count, GetParam().frames);  // the last pictures of delaying codecs are drained too
  EXPECT_EQ(fas_count_frames(v.context), count);
  EXPECT_EQ(fas_get_frame_index(v.context), 0);  // counting returns to where it was
  EXPECT_EQ(TableIndices(v.context), KeyIndices(Clips::ProbeKeyFlags(path_)));

  // The counting pass decodes in haste; none of its pictures is handed out.
  Frames after_count = ReadAll(v.context);
  Opened fresh(path_);
  ASSERT_EQ(fresh.result, fas_success);
  EXPECT_TRUE(after_count == ReadAll(fresh.context));
}

TEST_P(FasClip, EveryFrameReachedBySeekIsTheSequentialOne) {
  Opened v(path_);
  ASSERT_EQ(v.result, fas_success);
  Frames sequential = ReadAll(v.context);
  ASSERT_EQ((int)sequential.size(), GetParam().frames);
  for (size_t i = 0; i < sequential.size(); ++i)
    ASSERT_EQ(Clips::IndexOf(sequential[i].data(), GetParam().width, GetParam().height, 3 * GetParam().width),
              (int)i % 256)
        << "frame " << i;

  std::vector<int> order(sequential.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  for (int i : order) {
    ASSERT_EQ(fas_seek_to_frame(v.context, i), fas_success) << "frame " << i;
    ASSERT_EQ(fas_get_frame_index(v.context), i);
    ASSERT_TRUE(Copy(v.context) == sequential[i]) << "frame " << i;
  }
  // Backwards one by one: every step a seek into the middle of a group of pictures.
  for (int i = (int)sequential.size() - 1; i >= 0; i -= 5) {
    ASSERT_EQ(fas_seek_to_frame(v.context, i), fas_success);
    ASSERT_TRUE(Copy(v.context) == sequential[i]) << "frame " << i;
  }
  // Re-decoding stretches after seeks added no duplicate entries.
  EXPECT_EQ(TableIndices(v.context), KeyIndices(Clips::ProbeKeyFlags(path_)));
}

TEST_P(FasClip, EndOfStream) {
  Opened v(path_);
  ASSERT_EQ(v.result, fas_success);
  const int n = GetParam().frames;
  ASSERT_EQ(fas_seek_to_frame(v.context, n - 1), fas_success);
  EXPECT_TRUE(fas_has_frame(v.context));
  EXPECT_EQ(fas_advance(v.context), fas_success);
  EXPECT_FALSE(fas_has_frame(v.context));
  EXPECT_EQ(fas_get_frame_index(v.context), n);
  EXPECT_EQ(fas_known_frame_count(v.context), n);
  EXPECT_EQ(fas_advance(v.context), fas_success);  // nothing changes any more
  EXPECT_EQ(fas_get_frame_index(v.context), n);
  FasRgbFrame frame{};
  EXPECT_EQ(fas_copy_rgb_frame(v.context, &frame), fas_no_more_frames);
  EXPECT_EQ(frame.data, nullptr);

  for (int beyond : {n, n + 7}) {
    EXPECT_EQ(fas_seek_to_frame(v.context, beyond), fas_seek_error);
    EXPECT_FALSE(fas_has_frame(v.context));
  }
  EXPECT_EQ(fas_seek_to_frame(v.context, -1), fas_seek_error);
  ASSERT_EQ(fas_seek_to_frame(v.context, 0), fas_success);
  std::vector<uint8_t> first = Copy(v.context);
  EXPECT_EQ(Clips::IndexOf(first.data(), GetParam().width, GetParam().height, 3 * GetParam().width), 0);
}

// The pictures themselves against FFmpeg's own decode and conversion to RGB at
// the native size, with the same scaler.
TEST_P(FasClip, SequentialFramesEqualFfmpegsDecode) {
  Opened v(path_);
  ASSERT_EQ(v.result, fas_success);
  Frames ours = ReadAll(v.context);
  Frames theirs = Clips::FfmpegFrames(path_, GetParam().width, GetParam().height);
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_TRUE(ours[i] == theirs[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Generated, FasClip, testing::ValuesIn(Clips::All()),
                         [](const testing::TestParamInfo<Clips::Clip>& info) { return std::string(info.param.name); });

// Pictures too small to pay for frame threads decode on one thread, and large
// ones on FFmpeg's threads, one per processor: at open, through the counting pass
// and in reading after a seek.
TEST(FasThreads, ChosenByThePicturesSize) {
  struct ThresholdOfTheLibrary {
    const int64_t runners = threaded_pixels.exchange(kThreadedPixels);
    ~ThresholdOfTheLibrary() { threaded_pixels.store(runners); }
  } threshold;
  const bool several = av_cpu_count() > 1;
  struct Case {
    int width, height;
    bool threaded;
  } cases[] = {{160, 120, false}, {320, 240, false}, {1280, 720, several}};
  const int frames = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string path =
        Clips::Make(KTest::TempDir() + "/threads" + std::to_string(c.width) + ".mp4",
                    "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 12 -f mp4", frames, c.width, c.height);
    Opened v(path);
    ASSERT_EQ(v.result, fas_success);
    auto expect_threads = [&](const char* when) {
      if (c.threaded)
        EXPECT_GT(v.context->decoder->thread_count, 1) << when;
      else
        EXPECT_EQ(v.context->decoder->thread_count, 1) << when;
    };
    expect_threads("at open");
    EXPECT_EQ(fas_count_frames(v.context), frames);
    expect_threads("after the count");
    ASSERT_EQ(fas_seek_to_frame(v.context, frames / 2), fas_success);
    int next = frames / 2;
    for (; fas_has_frame(v.context); ++next) {
      ASSERT_EQ(Clips::IndexOf(Copy(v.context).data(), c.width, c.height, 3 * c.width), next);
      ASSERT_EQ(fas_advance(v.context), fas_success);
    }
    EXPECT_EQ(next, frames);
    expect_threads("after the seek");
  }
}

// A video made elsewhere (Cinepak in AVI).
TEST(FasRealFile, TreeAvi) {
  KTEST_REQUIRE_DATA(path, "tree.avi");
  Opened v(path);
  ASSERT_EQ(v.result, fas_success);
  EXPECT_EQ(fas_frame_width(v.context), 320);
  EXPECT_EQ(fas_frame_height(v.context), 240);
  EXPECT_NEAR(fas_frame_rate(v.context), 15.0, 0.01);
  Frames sequential = ReadAll(v.context);
  EXPECT_EQ((int)sequential.size(), Clips::ProbeFrameCount(path));
  EXPECT_EQ(TableIndices(v.context), KeyIndices(Clips::ProbeKeyFlags(path)));
  std::mt19937 random(3);
  for (int k = 0; k < 20; ++k) {
    int i = (int)(random() % sequential.size());
    ASSERT_EQ(fas_seek_to_frame(v.context, i), fas_success);
    ASSERT_TRUE(Copy(v.context) == sequential[i]) << "frame " << i;
  }
}

// A demuxer that lands after the keyframe (here: a start spoiled to the next
// keyframe's) makes the seek start one keyframe further back; a picture that is
// found but not marked as key makes it aim at the keyframe before; a keyframe
// that is never found fails the seek and gives the position up.
TEST(FasSeek, FallsBackToEarlierKeyframes) {
  Opened v(Clips::Path(Clips::Find("mpeg4_avi")));
  ASSERT_EQ(v.result, fas_success);
  Frames sequential = ReadAll(v.context);
  FasSeekTable& table = v.context->table;
  ASSERT_GE(table.n_entries, 4);
  const int second = table.entries[1].frame_index, third = table.entries[2].frame_index;

  table.entries[2].start_dts = table.entries[3].start_dts;
  ASSERT_EQ(fas_seek_to_frame(v.context, third + 1), fas_success);
  EXPECT_TRUE(Copy(v.context) == sequential[third + 1]);

  ASSERT_EQ(fas_seek_to_frame(v.context, third + 1), fas_success);
  const int64_t not_key = v.context->picture_dts;
  ASSERT_FALSE(v.context->picture->key_frame);
  table.entries[2].start_dts = table.entries[2].end_dts;
  table.entries[2].end_dts = not_key;
  ASSERT_EQ(fas_seek_to_frame(v.context, third + 2), fas_success);
  EXPECT_TRUE(Copy(v.context) == sequential[third + 2]);

  table.entries[1].end_dts += 1000000;
  table.entries[0].end_dts += 1000000;
  EXPECT_EQ(fas_seek_to_frame(v.context, second + 1), fas_seek_error);
  EXPECT_EQ(fas_get_frame_index(v.context), -2);
  EXPECT_FALSE(fas_has_frame(v.context));
  EXPECT_EQ(fas_advance(v.context), fas_success);  // a lost position hands out nothing
  EXPECT_FALSE(fas_has_frame(v.context));
}

// With indexed containers a seek lands on the keyframe's own packet, not a
// keyframe earlier: MP4 seeks by presentation timestamps, AVI by decode ones.
TEST(FasSeek, IndexedContainersLandOnTheKeyframe) {
  for (const char* name : {"h264_mp4", "mpeg4_avi", "mjpeg_avi"}) {
    Opened v(Clips::Path(Clips::Find(name)));
    ASSERT_EQ(v.result, fas_success);
    ASSERT_GT(fas_count_frames(v.context), 0);
    const FasSeekTable table = v.context->table;
    ASSERT_GE(table.n_entries, 3) << name;
    for (int i = table.n_entries - 1; i >= 1; --i) {
      const FasSeekEntry& e = table.entries[i];
      ASSERT_EQ(fas_seek_to_frame(v.context, e.frame_index), fas_success) << name;
      EXPECT_EQ(v.context->seek_first_dts, e.end_dts) << name << " keyframe " << e.frame_index;
    }
  }
}

// When no recorded start reaches a keyframe (a demuxer that seeks by bisection of
// timestamps can land late even for the first one), decoding restarts from the
// file's first byte.
TEST(FasSeek, RestartsFromTheFileStartWhenNoStartReaches) {
  Opened v(Clips::Path(Clips::Find("mpeg2_mpg")));
  ASSERT_EQ(v.result, fas_success);
  Frames sequential = ReadAll(v.context);
  FasSeekTable& table = v.context->table;
  ASSERT_GE(table.n_entries, 3);
  for (int i = 0; i < table.n_entries; ++i) table.entries[i].start_dts = table.entries[table.n_entries - 1].start_dts;
  for (int i : {table.entries[1].frame_index + 2, 3, 0}) {
    ASSERT_EQ(fas_seek_to_frame(v.context, i), fas_success) << "frame " << i;
    EXPECT_TRUE(Copy(v.context) == sequential[i]) << "frame " << i;
  }
}

// Rows written into a caller's buffer (any stride, any alignment) carry the same
// pixels as the copy; the scaler never writes into them itself.
TEST(FasRgb, WrittenRowsEqualTheCopy) {
  const Clips::Clip& clip = Clips::Find("h264_mp4");
  Opened v(Clips::Path(clip));
  ASSERT_EQ(v.result, fas_success);
  const int64_t row = 3 * clip.width;
  for (int64_t stride : {row, row + 1, row + 13}) {
    for (int i : {0, 7, 30}) {
      ASSERT_EQ(fas_seek_to_frame(v.context, i), fas_success);
      std::vector<uint8_t> rows(stride * clip.height + 1, 0xEE);
      ASSERT_EQ(fas_write_rgb(v.context, rows.data() + 1, stride), fas_success);  // off any alignment
      std::vector<uint8_t> packed;
      for (int y = 0; y < clip.height; ++y)
        packed.insert(packed.end(), rows.begin() + 1 + y * stride, rows.begin() + 1 + y * stride + row);
      ASSERT_TRUE(packed == Copy(v.context)) << "frame " << i << " stride " << stride;
      if (stride > row) {
        EXPECT_EQ(rows[1 + row], 0xEE);  // padding left alone
      }
    }
  }
  std::vector<uint8_t> rows(row * clip.height);
  EXPECT_EQ(fas_write_rgb(v.context, rows.data(), row - 1), fas_invalid_argument);
  EXPECT_EQ(fas_write_rgb(v.context, nullptr, row), fas_invalid_argument);
  EXPECT_EQ(fas_write_rgb(nullptr, rows.data(), row), fas_invalid_argument);
  ASSERT_EQ(fas_seek_to_frame(v.context, clip.frames - 1), fas_success);
  fas_advance(v.context);
  EXPECT_EQ(fas_write_rgb(v.context, rows.data(), row), fas_no_more_frames);
}

// Seeking to where the layer stands does nothing; any other target is reached.
TEST(FasSeek, ToTheCurrentFrameDoesNotMove) {
  Opened v(Clips::Path(Clips::Find("h264_mp4")));
  ASSERT_EQ(v.result, fas_success);
  ASSERT_EQ(fas_seek_to_frame(v.context, 17), fas_success);
  int64_t last = v.context->last_dts;
  EXPECT_EQ(fas_seek_to_frame(v.context, 17), fas_success);
  EXPECT_EQ(v.context->last_dts, last);
  EXPECT_EQ(fas_get_frame_index(v.context), 17);
}

TEST(FasOpen, Failures) {
  std::string dir = KTest::TempDir();
  std::string wav = dir + "/tone.wav";
  Clips::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=0.2 " + Clips::Quote(wav));
  std::string empty = dir + "/empty.mkv";
  Clips::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=0.2 -f lavfi -t 0.2 -i color=s=64x48:r=5 "
             "-map 0 -map 1 -frames:v 0 -c:v mpeg4 " +
             Clips::Quote(empty));
  std::string text = dir + "/notes.avi";
  std::ofstream(text) << "not a video at all\n";

  std::string fifo = dir + "/waiting.avi";  // no writer: opening it would block for ever
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    FasResult result;
    bool handed_out;
    FasOpenFailure why;
  } cases[] = {
      {dir + "/missing.avi", fas_unsupported_format, false, fas_open_missing},
      {dir + "/missing/clip.avi", fas_unsupported_format, false, fas_open_missing},
      {dir, fas_unsupported_format, false, fas_open_directory},
      {fifo, fas_unsupported_format, false, fas_open_not_regular},
      {"/dev/zero", fas_unsupported_format, false, fas_open_not_regular},
      {text, fas_unsupported_format, false, fas_open_unreadable},
      {wav, fas_unsupported_format, false, fas_open_no_video},
      {empty, fas_no_more_frames, true, fas_open_no_frames},  // a video stream without pictures
      {Clips::Path(Clips::Find("mjpeg_avi")), fas_success, true, fas_open_ok},
  };
  for (const Case& c : cases) {
    FasContext* context = reinterpret_cast<FasContext*>(1);
    FasOpenFailure why = fas_open_no_memory;
    EXPECT_EQ(fas_open_file_why(&context, c.path.c_str(), &why), c.result) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
    EXPECT_EQ(context != nullptr, c.handed_out) << c.path;
    if (context) {
      EXPECT_EQ(fas_has_frame(context) != 0, c.result == fas_success);
      EXPECT_EQ(fas_close_video(context), fas_success);
    }
    // Without the cause wanted, the same result.
    context = nullptr;
    EXPECT_EQ(fas_open_file(&context, c.path.c_str()), c.result) << c.path;
    if (context) fas_close_video(context);
  }
  EXPECT_EQ(fas_open_file(nullptr, wav.c_str()), fas_invalid_argument);
  FasContext* context = nullptr;
  EXPECT_EQ(fas_open_file(&context, nullptr), fas_invalid_argument);
}

TEST(FasOpen, NullContextEverywhere) {
  FasRgbFrame frame{};
  EXPECT_EQ(fas_has_frame(nullptr), 0);
  EXPECT_LT(fas_get_frame_index(nullptr), 0);
  EXPECT_NE(fas_get_frame_index(nullptr), -1);
  EXPECT_EQ(fas_advance(nullptr), fas_invalid_argument);
  EXPECT_EQ(fas_copy_rgb_frame(nullptr, &frame), fas_invalid_argument);
  EXPECT_EQ(fas_seek_keyframe(nullptr, 0), fas_invalid_argument);
  EXPECT_EQ(fas_seek_to_frame(nullptr, 0), fas_invalid_argument);
  EXPECT_EQ(fas_complete_table(nullptr), fas_invalid_argument);
  EXPECT_EQ(fas_count_frames(nullptr), -1);
  EXPECT_EQ(fas_known_frame_count(nullptr), -1);
  EXPECT_EQ(fas_close_video(nullptr), fas_invalid_argument);
  fas_release_rgb_frame(frame);  // a record without data is accepted

  Opened v(Clips::Path(Clips::Find("mjpeg_avi")));
  ASSERT_EQ(v.result, fas_success);
  EXPECT_EQ(fas_copy_rgb_frame(v.context, nullptr), fas_invalid_argument);
}

// H.264 (keyframes 25 pictures apart) damaged in five GOPs in a row: in the middle
// of each, or at each keyframe, which the decoder conceals with the last picture it
// had, from before the keyframe. A seek into a damaged stretch, and reading on from
// it through the next ones, gives the pictures reading in order gives (FFmpeg's
// one-thread ones). A picture ahead of its stretch's damage is reached from the
// stretch's own keyframe, for fewer packets than from the start of the run of
// damaged stretches; seeks into stretches of concealed keyframes start before the
// run at once, and so does one whose keyframe is found to differ.
TEST(FasDamage, SeeksStartAsLateAsTheDamagedPicturesAllow) {
  const int width = 320, height = 240;
  const std::string dir = KTest::TempDir() + "/fas_damage_";
  // Packet `at` of every GOP from the third to the seventh (packets in file order from 1).
  auto every_gop = [](int at) {
    std::vector<int> packets;
    for (int gop = 2; gop < 7; ++gop) packets.push_back(25 * gop + at);
    return packets;
  };
  const struct Case {
    const char* name;
    std::string path;
    bool own_keyframes;  // the pictures sought lie ahead of the damage in their stretch
  } cases[] = {
      {"middle packets", Clips::DamagePackets(Clips::MakeMovingPicture(dir + "middle.mp4", 200, width, height,
                                                                       "mp4"), every_gop(13)), true},
      {"keyframes", Clips::DamagePackets(Clips::MakeMovingPicture(dir + "keys.mp4", 200, width, height, "mp4"),
                                         every_gop(1)), false},
  };
  // Counted on threads, which start again on one at the damage, and on one thread
  // from the start, which goes back from the damage to decode whole pictures.
  const int64_t runner_size = threaded_pixels.load();
  for (const int64_t threaded : {runner_size, INT64_MAX}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (threaded == INT64_MAX ? ", counted on one thread" : ", on threads"));
      threaded_pixels.store(threaded);
      Opened v(c.path);
      threaded_pixels.store(runner_size);
      ASSERT_EQ(v.result, fas_success);
      // One processor gives one thread whatever the size.
      ASSERT_EQ(v.context->threads == 1, threaded == INT64_MAX || av_cpu_count() == 1);
      ASSERT_EQ(fas_count_frames(v.context), 200);
      const Frames read = ReadAll(v.context);
      ASSERT_TRUE(read == Clips::FfmpegFrames(c.path, width, height, 1));
      std::vector<int> damaged;  // entries
      for (int i = 1; i < v.context->table.n_entries; ++i)
        if (v.context->table.entries[i].damaged) damaged.push_back(i);
      ASSERT_GE(damaged.size(), 3u);
      std::vector<size_t> concealed;  // of damaged: stretches the count found dependent
      for (size_t k = 0; k < damaged.size(); ++k)
        if (v.context->table.entries[damaged[k]].depends_from == v.context->table.entries[damaged[k]].frame_index)
          concealed.push_back(k);
      std::vector<int64_t> cost[2];  // packets sent for each seek, by round
      for (int round = 0; round < 2; ++round) {
        for (int entry : damaged) {
          const int target = v.context->table.entries[entry].frame_index + 2;
          int run_start = entry;
          while (v.context->table.entries[run_start].damaged) --run_start;
          const int from_run_start = target - v.context->table.entries[run_start].frame_index;
          ASSERT_EQ(fas_seek_to_frame(v.context, 0), fas_success);
          const int64_t before = v.context->packets_sent;
          ASSERT_EQ(fas_seek_to_frame(v.context, target), fas_success) << target;
          cost[round].push_back(v.context->packets_sent - before);
          if (c.own_keyframes) {
            EXPECT_LT(cost[round].back(), from_run_start) << target;
          }
          EXPECT_TRUE(Copy(v.context) == read[target]) << target;
          for (int i = target + 1; i < target + 30 && fas_has_frame(v.context); ++i) {
            ASSERT_EQ(fas_advance(v.context), fas_success);
            EXPECT_TRUE(Copy(v.context) == read[i]) << target << " read on to " << i;
          }
        }
      }
      // The count saw the keyframes concealed: no seek into their stretches wastes a start.
      if (!c.own_keyframes) {
        EXPECT_GE(concealed.size(), 4u);
        for (size_t k : concealed) EXPECT_EQ(cost[0][k], cost[1][k]) << damaged[k];
        continue;
      }
      // A keyframe that differs from the count's sends the seek before the run at once.
      const int key = v.context->table.entries[damaged.back()].frame_index;
      v.context->marks.marks[key].digest ^= 1;
      ASSERT_EQ(fas_seek_to_frame(v.context, 0), fas_success);
      ASSERT_EQ(fas_seek_to_frame(v.context, key + 2), fas_success);
      EXPECT_TRUE(Copy(v.context) == read[key + 2]);
      EXPECT_EQ(v.context->table.entries[damaged.back()].depends_from, key);
    }
  }
}

TEST(FasStartup, SwitchesDecideWhatReachesStandardError) {
  fas_startup(1);
  EXPECT_EQ(Kestrel::Video::SHOW_ERROR_MESSAGES.load(), 1);
  EXPECT_EQ(Kestrel::Video::SHOW_WARNING_MESSAGES.load(), 1);
  EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
  testing::internal::CaptureStderr();
  fas_advance(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " ===> ffmpeg_fas: invalid or unopened context\n");

  fas_startup(0);
  EXPECT_EQ(Kestrel::Video::SHOW_ERROR_MESSAGES.load(), 0);
  EXPECT_EQ(Kestrel::Video::SHOW_WARNING_MESSAGES.load(), 0);
  EXPECT_EQ(av_log_get_level(), AV_LOG_QUIET);
  testing::internal::CaptureStderr();
  fas_advance(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
