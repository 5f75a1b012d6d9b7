// KVideoReader's flat functions over the generated clips and a real file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

#include "../../core/tests/LastError.h"
#include "Clips.h"
#include "Fas.h"
#include "KVideoReader.h"
#include "TestData.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;
using Pixels = std::vector<uint8_t>;

const char* const kWarningSource = "../../../Video/Source/KVideo_unix/capturer_ffmpeg_fas";

struct Reader {
  HKVideoReader h = nullptr;
  explicit Reader(const std::string& path) {
    result = KVideoReaderCreateFromFileA(path.c_str(), &h);
  }
  ~Reader() { KObjectFree(h); }
  int32_t Count() const {
    int32_t n = -2;
    EXPECT_EQ(KVideoReaderGetFrameCount(h, &n), K_OK);
    return n;
  }
  KResult result;
};

// The pixels of a frame image, rows without their padding; also checks the image's form.
Pixels Take(HKImage image, int width, int height) {
  Pixels pixels;
  const KImage* record = reinterpret_cast<const KImage*>(image);
  EXPECT_EQ(record->PixelFormat, kpfRgb);
  EXPECT_EQ(record->Width, (uint32_t)width);
  EXPECT_EQ(record->Height, (uint32_t)height);
  EXPECT_EQ(record->Stride, (uint32_t)((24 * width + 31) / 32 * 4));  // rows padded to 4 bytes
  EXPECT_EQ(record->HorzResolution, 0.0f);
  EXPECT_EQ(record->VertResolution, 0.0f);
  const uint8_t* rows = static_cast<const uint8_t*>(record->Planes[0]);
  for (int y = 0; y < height; ++y) pixels.insert(pixels.end(), rows + (size_t)y * record->Stride, rows + (size_t)y * record->Stride + 3 * width);
  KObjectFree(image);
  return pixels;
}

int IndexOf(const Pixels& p, int width, int height) { return Clips::IndexOf(p.data(), width, height, 3 * width); }

class ReaderClip : public testing::TestWithParam<Clips::Clip> {
 protected:
  void SetUp() override { path_ = Clips::Path(GetParam()); }
  Pixels Read(HKVideoReader h) {
    HKImage frame = nullptr;
    EXPECT_EQ(KVideoReaderReadFrame(h, &frame), K_OK);
    return frame ? Take(frame, GetParam().width, GetParam().height) : Pixels();
  }
  Pixels Get(HKVideoReader h, int index) {
    HKImage frame = nullptr;
    EXPECT_EQ(KVideoReaderGetFrame(h, index, &frame), K_OK) << "frame " << index;
    return frame ? Take(frame, GetParam().width, GetParam().height) : Pixels();
  }
  std::string path_;
};

TEST_P(ReaderClip, ReadsEveryFrameThenEndsAndRewinds) {
  Reader r(path_);
  ASSERT_EQ(r.result, K_OK);
  const int n = Clips::ProbeFrameCount(path_);
  EXPECT_EQ(r.Count(), n);
  EXPECT_EQ(n, GetParam().frames);
  int32_t width = 0, height = 0;
  double rate = 0;
  EXPECT_EQ(KVideoReaderGetWidth(r.h, &width), K_OK);
  EXPECT_EQ(KVideoReaderGetHeight(r.h, &height), K_OK);
  EXPECT_EQ(KVideoReaderGetFrameRate(r.h, &rate), K_OK);
  EXPECT_EQ(width, GetParam().width);
  EXPECT_EQ(height, GetParam().height);
  EXPECT_DOUBLE_EQ(rate, 25.0);

  Pixels first;
  for (int i = 0; i < n; ++i) {
    Pixels p = Read(r.h);
    ASSERT_EQ(IndexOf(p, width, height), i);
    if (i == 0) first = p;
  }
  for (int again = 0; again < 2; ++again) {
    HKImage frame = reinterpret_cast<HKImage>(&r);
    testing::internal::CaptureStderr();
    EXPECT_FAILS(KVideoReaderReadFrame(r.h, &frame), K_E_END_OF_STREAM,
                 L"End of video file reached or invalid video file", L"");
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(warning.rfind(std::string("warning: Failed to grab frame (") + kWarningSource + ":", 0), 0u) << warning;
  }
  EXPECT_EQ(KVideoReaderRewind(r.h), K_OK);
  EXPECT_TRUE(Read(r.h) == first);
  EXPECT_EQ(IndexOf(Read(r.h), width, height), 1);
}

TEST_P(ReaderClip, FramesByNumberAreTheSequentialOnes) {
  Reader r(path_);
  ASSERT_EQ(r.result, K_OK);
  const int n = r.Count();
  std::vector<Pixels> sequential;
  for (int i = 0; i < n; ++i) sequential.push_back(Read(r.h));

  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (int i : order) ASSERT_TRUE(Get(r.h, i) == sequential[i]) << "frame " << i;

  // Consecutive numbers take the next picture; a read after a numbered frame
  // returns that frame again and then moves on.
  for (int i : {0, 1, 2, 5, 6, n - 1}) ASSERT_TRUE(Get(r.h, i) == sequential[i]) << "frame " << i;
  ASSERT_TRUE(Get(r.h, 3) == sequential[3]);
  EXPECT_TRUE(Read(r.h) == sequential[3]);
  EXPECT_TRUE(Read(r.h) == sequential[4]);
  EXPECT_TRUE(Get(r.h, 6) == sequential[6]);
}

INSTANTIATE_TEST_SUITE_P(Generated, ReaderClip, testing::ValuesIn(Clips::All()),
                         [](const testing::TestParamInfo<Clips::Clip>& info) { return std::string(info.param.name); });

TEST(ReaderRealFile, TreeAvi) {
  KTEST_REQUIRE_DATA(path, "tree.avi");
  Reader r(path);
  ASSERT_EQ(r.result, K_OK);
  EXPECT_EQ(r.Count(), Clips::ProbeFrameCount(path));
  double rate = 0;
  EXPECT_EQ(KVideoReaderGetFrameRate(r.h, &rate), K_OK);
  EXPECT_NEAR(rate, 15.0, 0.01);
  std::vector<Pixels> sequential;
  for (HKImage frame = nullptr; KVideoReaderReadFrame(r.h, &frame) == K_OK;) sequential.push_back(Take(frame, 320, 240));
  ASSERT_EQ((int)sequential.size(), r.Count());
  std::mt19937 random(1);
  for (int k = 0; k < 15; ++k) {
    int i = (int)(random() % sequential.size());
    HKImage frame = nullptr;
    ASSERT_EQ(KVideoReaderGetFrame(r.h, i, &frame), K_OK);
    ASSERT_TRUE(Take(frame, 320, 240) == sequential[i]) << "frame " << i;
  }
}

TEST(ReaderArguments, ChecksInOrderWithTheirMessages) {
  Reader r(Clips::Path(Clips::Find("mjpeg_avi")));
  ASSERT_EQ(r.result, K_OK);
  const int n = r.Count();
  HKImage image = nullptr;
  ASSERT_EQ(KImageCreate(kpfRgb, 4, 4, 0, 0, 0, &image), K_OK);
  int32_t value = 0;
  double rate = 0;
  HKImage frame = nullptr;

  EXPECT_FAILS(KVideoReaderGetFrameCount(nullptr, &value), K_E_ARGUMENT_NULL, L"hReader is NULL", L"hReader");
  EXPECT_FAILS(KVideoReaderGetWidth(image, &value), K_E_ARGUMENT, L"hReader type is not the one that is expected",
               L"hReader");
  EXPECT_FAILS(KVideoReaderGetHeight(r.h, nullptr), K_E_ARGUMENT_NULL, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(KVideoReaderGetFrameRate(nullptr, &rate), K_E_ARGUMENT_NULL, L"hReader is NULL", L"hReader");
  EXPECT_FAILS(KVideoReaderReadFrame(r.h, nullptr), K_E_ARGUMENT_NULL, L"phFrame is NULL", L"phFrame");
  EXPECT_FAILS(KVideoReaderReadFrame(image, &frame), K_E_ARGUMENT, L"hReader type is not the one that is expected",
               L"hReader");
  EXPECT_FAILS(KVideoReaderGetFrame(r.h, -1, &frame), K_E_ARGUMENT_OUT_OF_RANGE, L"frameIndex is less than zero",
               L"frameIndex");
  EXPECT_FAILS(KVideoReaderGetFrame(r.h, n, &frame), K_E_ARGUMENT_OUT_OF_RANGE,
               L"frameIndex is greater than frame count", L"frameIndex");
  EXPECT_FAILS(KVideoReaderGetFrame(r.h, n, nullptr), K_E_ARGUMENT_OUT_OF_RANGE,
               L"frameIndex is greater than frame count", L"frameIndex");  // the index is checked first
  EXPECT_FAILS(KVideoReaderGetFrame(r.h, 0, nullptr), K_E_ARGUMENT_NULL, L"phFrame is NULL", L"phFrame");
  EXPECT_FAILS(KVideoReaderGetFrame(nullptr, 0, &frame), K_E_ARGUMENT_NULL, L"hReader is NULL", L"hReader");
  EXPECT_FAILS(KVideoReaderRewind(nullptr), K_E_ARGUMENT_NULL, L"hReader is NULL", L"hReader");

  // Success clears what an earlier failure left.
  EXPECT_EQ(KVideoReaderGetFrameCount(r.h, &value), K_OK);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  EXPECT_EQ(value, n);
  EXPECT_EQ(KVideoReaderRewind(r.h), K_OK);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  KObjectFree(image);
}

TEST(ReaderCreate, Failures) {
  HKVideoReader h = reinterpret_cast<HKVideoReader>(1);
  EXPECT_FAILS(KVideoReaderCreateFromFileA(nullptr, &h), K_E_ARGUMENT_NULL, L"szFileName is NULL", L"szFileName");
  EXPECT_EQ(h, nullptr);
  EXPECT_FAILS(KVideoReaderCreateA("x.avi", nullptr), K_E_ARGUMENT_NULL, L"phReader is NULL", L"phReader");
  EXPECT_FAILS(KVideoReaderCreateFromFileW(nullptr, &h), K_E_ARGUMENT_NULL, L"szFileName is NULL", L"szFileName");
  EXPECT_FAILS(KVideoReaderCreateW(L"x.avi", nullptr), K_E_ARGUMENT_NULL, L"phReader is NULL", L"phReader");

  // Each failure names its cause; the code stays -1.
  const std::string dir = KTest::TempDir();
  const std::string fifo = dir + "/waiting.avi";  // no writer: opening it would block for ever
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir + "/folder.avi";
  fs::create_directory(folder);
  const std::string wav = dir + "/tone.wav";
  Clips::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=0.2 " + Clips::Quote(wav));
  const std::string text = dir + "/notes.avi";
  std::ofstream(text) << "not a video at all\n";
  const std::string loop = dir + "/loop.avi";  // a link to itself
  fs::create_symlink("loop.avi", loop);
  const std::string concat = "concat:" + Clips::Path(Clips::Find("mjpeg_avi")) + "|" + Clips::Path(Clips::Find("mjpeg_avi"));
  struct Case {
    std::string name;
    std::wstring message;
  };
  std::vector<Case> cases = {
      {dir + "/missing.avi", L"The video file does not exist"},
      {concat, L"The video file does not exist"},
      {folder, L"The name is a directory, not a video file"},
      {fifo, L"The name is not a regular file"},
      {wav, L"The file has no video stream"},
      {text, L"The file is not in a video format that can be read"},
      {dir + "/" + std::string(5000, 'n') + ".avi", L"The file name is too long"},
      {loop, L"The file name leads through too many symbolic links"},
  };
  if (geteuid() != 0) {  // root reads every file
    const std::string locked = dir + "/locked.avi";
    fs::copy_file(Clips::Path(Clips::Find("mjpeg_avi")), locked);
    fs::permissions(locked, fs::perms::none);
    cases.push_back({locked, L"Permission to read the video file was denied"});
  }
  for (const Case& c : cases) {
    h = reinterpret_cast<HKVideoReader>(1);
    testing::internal::CaptureStderr();
    KErrorClear();
    EXPECT_EQ(KVideoReaderCreateFromFileA(c.name.c_str(), &h), K_E_FAILED) << c.name;
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(KTestError::Code(), K_E_FAILED);
    EXPECT_EQ(KTestError::Message(), c.message) << c.name;
    EXPECT_EQ(KTestError::Param(), L"");
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(warning.rfind(std::string("warning: Failed to initialize capturer (") + kWarningSource + ":", 0), 0u)
        << warning;
    EXPECT_EQ(warning.back(), '\n');
  }
}

// Shortens the first Matroska cluster by `bytes`, so that its last block ends
// beyond it (as damaged or cut files have it); false when there is none.
bool ShortenFirstCluster(const std::string& path, int bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const size_t at = data.find("\x1F\x43\xB6\x75");
  if (at == std::string::npos) return false;
  // The size is an EBML number: its length is told by the first byte's leading zero bits.
  const size_t first = at + 4;
  int length = 1;
  while (length <= 8 && !((uint8_t)data[first] & (0x80 >> (length - 1)))) ++length;
  if (length > 8) return false;
  uint64_t size = (uint8_t)data[first] & (0xFF >> length);
  for (int i = 1; i < length; ++i) size = size << 8 | (uint8_t)data[first + i];
  if (size <= (uint64_t)bytes) return false;
  size -= bytes;
  for (int i = length - 1; i > 0; --i, size >>= 8) data[first + i] = (char)(size & 0xFF);
  data[first] = (char)((0x80 >> (length - 1)) | (size & (0xFF >> length)));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  return true;
}

// A WebM file whose cluster ends before its last block does (the first block
// whole, the next beyond the cluster, as libwebm's parser tests have it): the
// reader hands out what FFmpeg decodes of it, counted as FFmpeg counts it.
TEST(ReaderDamagedFile, BlockEndingBeyondItsCluster) {
  const int width = 64, height = 48;
  struct Case {
    const char* codec;
    int frames;
    int cut;  // bytes taken off the cluster's size
  } cases[] = {{"libvpx", 2, 5}, {"libvpx-vp9", 5, 10}, {"libvpx", 12, 1}};
  for (const Case& c : cases) {
    const std::string path = Clips::Make(KTest::TempDir() + "/beyond_" + c.codec + ".webm",
                                         (std::string("-c:v ") + c.codec + " -deadline realtime -f webm").c_str(),
                                         c.frames, width, height);
    SCOPED_TRACE(path);
    ASSERT_TRUE(ShortenFirstCluster(path, c.cut));
    const int count = Clips::ProbeFrameCount(path);
    ASSERT_EQ(count, c.frames - 1);  // FFmpeg leaves out the block beyond the cluster
    const std::vector<Pixels> theirs = Clips::FfmpegFrames(path, width, height);
    Reader r(path);
    ASSERT_EQ(r.result, K_OK) << KTestError::Message();
    ASSERT_EQ(r.Count(), count);
    for (int i = 0; i < count; ++i) {
      HKImage frame = nullptr;
      ASSERT_EQ(KVideoReaderReadFrame(r.h, &frame), K_OK) << i;
      EXPECT_TRUE(Take(frame, width, height) == theirs[i]) << i;
    }
    HKImage frame = nullptr;
    ASSERT_EQ(KVideoReaderGetFrame(r.h, 0, &frame), K_OK);
    EXPECT_TRUE(Take(frame, width, height) == theirs[0]);
  }
}

// A reader on a damaged copy of a 200-frame clip, with every frame as it read
// before the damage.
struct DamagedClip {
  static constexpr int kFrames = 200, kWidth = 160, kHeight = 120;
  std::string path;
  std::unique_ptr<Reader> reader;
  std::vector<Pixels> before;

  // Noise keeps the frames from compressing to less than FFmpeg's read buffer
  // holds, which would hide the damage.
  DamagedClip(const std::string& name, const std::string& options) {
    path = Clips::Make(KTest::TempDir() + "/" + name, ("-vf noise=alls=30:allf=t " + options).c_str(), kFrames,
                       kWidth, kHeight);
    reader = std::make_unique<Reader>(path);
    EXPECT_EQ(reader->result, K_OK);
    EXPECT_EQ(reader->Count(), kFrames);
    for (int i = 0; i < kFrames; ++i) {
      HKImage frame = nullptr;
      EXPECT_EQ(KVideoReaderReadFrame(reader->h, &frame), K_OK) << i;
      before.push_back(frame ? Take(frame, kWidth, kHeight) : Pixels());
    }
    HKImage frame = nullptr;
    EXPECT_EQ(KVideoReaderGetFrame(reader->h, 2, &frame), K_OK);  // left open mid-file
    KObjectFree(frame);
  }

  // GetFrame of every frame in order: its result each time, with the time it took;
  // a frame handed out must be the one read before the damage.
  std::vector<KResult> GetEach(double* slowest) {
    std::vector<KResult> results;
    *slowest = 0;
    for (int i = 0; i < kFrames; ++i) {
      HKImage frame = nullptr;
      const auto start = std::chrono::steady_clock::now();
      results.push_back(KVideoReaderGetFrame(reader->h, i, &frame));
      *slowest = std::max(*slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (results.back() == K_OK) {
        EXPECT_TRUE(Take(frame, kWidth, kHeight) == before[i]) << "frame " << i << " handed out changed";
      } else {
        EXPECT_EQ(frame, nullptr);
        EXPECT_EQ(KTestError::Message(), results.back() == K_E_FORMAT ? L"The video file's data for the frame is damaged"
                                                                       : L"The video file ended before the frame")
            << i;
      }
    }
    return results;
  }

  // KVideoReaderReadFrame from the current frame to the end: it refuses what
  // GetFrame refuses, and passes over a refused frame to the next.
  void ExpectReadsToTheEnd(int from) {
    KResult result = K_OK;
    int i = from;
    for (; i <= kFrames && result != K_E_END_OF_STREAM; ++i) {
      HKImage frame = nullptr;
      result = KVideoReaderReadFrame(reader->h, &frame);
      if (result == K_OK) {
        ASSERT_LT(i, kFrames);
        EXPECT_TRUE(Take(frame, kWidth, kHeight) == before[i]) << "frame " << i << " read changed";
      } else {
        EXPECT_EQ(frame, nullptr);
      }
      EXPECT_TRUE(result == K_OK || result == K_E_FORMAT || result == K_E_END_OF_STREAM) << result;
    }
    EXPECT_EQ(result, K_E_END_OF_STREAM);
  }

  void ExpectRewindToFrame0() {
    EXPECT_EQ(KVideoReaderRewind(reader->h), K_OK);
    HKImage frame = nullptr;
    ASSERT_EQ(KVideoReaderReadFrame(reader->h, &frame), K_OK);
    EXPECT_TRUE(Take(frame, kWidth, kHeight) == before[0]);
  }
};

// The byte offset of the first top-level MP4 box of that type; npos when none.
size_t Mp4Box(const std::string& path, const char* type) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at = 0; at + 8 <= data.size();) {
    const uint32_t size = (uint8_t)data[at] << 24 | (uint8_t)data[at + 1] << 16 | (uint8_t)data[at + 2] << 8 |
                          (uint8_t)data[at + 3];
    if (data.compare(at + 4, 4, type) == 0) return at;
    if (size < 8) break;
    at += size;
  }
  return std::string::npos;
}

// A file cut to half while a reader has it open. The frames before the cut keep
// coming as they came before; the frames beyond it end the stream, each call at
// once, whatever was asked before; the frame the cut goes through (or one that
// lost a reference to it) is refused, never handed out changed; and the reader
// still rewinds. First a seek beyond the cut: that is what once lost every frame
// of an MP4 file, whose index lies at its end (as FFmpeg writes it by default).
TEST(ReaderDamagedFile, CutWhileOpen) {
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {{"cut.mp4", "-c:v libx264 -pix_fmt yuv420p -g 25 -f mp4"},
               {"cut.avi", "-c:v mjpeg -q:v 1 -f avi"},
               {"cut.mkv", "-c:v mpeg4 -bf 2 -g 12 -q:v 3 -f matroska"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamagedClip clip(c.name, c.options);
    if (std::string(c.name) == "cut.mp4") {
      ASSERT_GT(Mp4Box(clip.path, "moov"), Mp4Box(clip.path, "mdat"));
    }
    fs::resize_file(clip.path, fs::file_size(clip.path) / 2);

    testing::internal::CaptureStderr();
    HKImage frame = reinterpret_cast<HKImage>(&clip);
    EXPECT_FAILS(KVideoReaderGetFrame(clip.reader->h, DamagedClip::kFrames - 1, &frame), K_E_END_OF_STREAM,
                 L"The video file ended before the frame", L"");
    EXPECT_EQ(frame, nullptr);
    clip.ExpectRewindToFrame0();
    double slowest = 0;
    const std::vector<KResult> results = clip.GetEach(&slowest);
    clip.ExpectRewindToFrame0();
    clip.ExpectReadsToTheEnd(1);
    testing::internal::GetCapturedStderr();

    // Every frame before the first refused one came, and nothing after the cut did.
    const int kept = (int)(std::find_if(results.begin(), results.end(), [](KResult r) { return r != K_OK; }) -
                           results.begin());
    EXPECT_GT(kept, DamagedClip::kFrames / 3);
    EXPECT_LT(kept, DamagedClip::kFrames * 2 / 3);
    for (int i = kept; i < DamagedClip::kFrames; ++i)
      EXPECT_TRUE(results[i] == K_E_END_OF_STREAM || results[i] == K_E_FORMAT) << i << ": " << results[i];
    EXPECT_EQ(results.back(), K_E_END_OF_STREAM);
    // Each call once took seconds, decoding from every earlier keyframe to the cut.
    EXPECT_LT(slowest, 0.5);
  }
}

// Garbage written over a tenth of the file in its middle, its size unchanged: the
// frames it spoils are refused as damaged, not as an early end of the file, and no
// frame is handed out changed. (MJPEG in AVI is left out: its pictures carry no
// check, so one partly overwritten decodes without complaint.)
TEST(ReaderDamagedFile, GarbageInTheMiddle) {
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {{"garbage.mp4", "-c:v libx264 -pix_fmt yuv420p -g 25 -f mp4"},
               {"garbage.mkv", "-c:v mpeg4 -bf 2 -g 12 -q:v 3 -f matroska"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamagedClip clip(c.name, c.options);
    const uintmax_t size = fs::file_size(clip.path);
    std::mt19937 random(54);
    std::string garbage(size / 10, '\0');
    for (char& ch : garbage) ch = (char)(random() & 0xFF);
    {
      std::fstream file(clip.path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp((std::streamoff)(size / 2));
      file.write(garbage.data(), (std::streamsize)garbage.size());
    }
    ASSERT_EQ(fs::file_size(clip.path), size);

    testing::internal::CaptureStderr();
    double slowest = 0;
    const std::vector<KResult> results = clip.GetEach(&slowest);
    clip.ExpectRewindToFrame0();
    clip.ExpectReadsToTheEnd(1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(results[0], K_OK);
    EXPECT_NE(std::count(results.begin(), results.end(), K_E_FORMAT), 0);
    EXPECT_EQ(std::count(results.begin(), results.end(), K_E_END_OF_STREAM), 0);
    EXPECT_EQ(std::count(results.begin(), results.end(), K_E_FAILED), 0);
  }
}

using Clips::DamagePackets;
using Clips::kX264;
using Clips::kX265;
using Clips::MakeMovingPicture;

// A recording in MPEG-TS (250 frames unless told) from which one 188-byte transport
// packet in 397 is dropped within each window (shares of the file, from and to), as
// a lossy link delivers it: the continuity counters jump, and nothing joins there.
using Windows = std::vector<std::pair<double, double>>;
std::string DroppedTsPackets(const std::string& path, const Windows& windows, int width, int height,
                             const char* codec = kX264, int frames = 250) {
  const std::string whole = MakeMovingPicture(path + ".whole.ts", frames, width, height, "mpegts", codec);
  std::ifstream in(whole, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t packets = data.size() / 188;
  auto dropped = [&](size_t i) {
    for (const auto& w : windows) {
      const size_t first = (size_t)(packets * w.first), end = (size_t)(packets * w.second);
      if (i >= first && i < end && (i - first) % 397 == 0) return true;
    }
    return false;
  };
  std::string kept;
  for (size_t i = 0; i < packets; ++i)
    if (!dropped(i)) kept.append(data, i * 188, 188);
  EXPECT_LT(kept.size(), data.size());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << kept;
  return path;
}

// The damaged files of the seeks below, each made only by the case that reads it.
struct SeekDamageCase {
  const char* name;
  std::function<std::string(const std::string& dir)> make;  // the file, made in dir
  int width, height;
  bool lost_packets = true;  // MPEG-TS: the demuxer flags the packets it lost data of
};
void PrintTo(const SeekDamageCase& c, std::ostream* os) { *os << c.name; }

const SeekDamageCase kSeekDamageCases[] = {
    // TS packets dropped after its first fifth, and near its end.
    {"ts_fifth", [](const std::string& d) { return DroppedTsPackets(d + "fifth.ts", {{0.2, 1.0}}, 320, 240); },
     320, 240},
    {"ts_end", [](const std::string& d) { return DroppedTsPackets(d + "end.ts", {{0.8, 1.0}}, 320, 240); }, 320,
     240},
    // HEVC conceals what the demuxer lost without a complaint of its own: after the
    // first fifth, and in three windows.
    {"hevc_mid",
     [](const std::string& d) { return DroppedTsPackets(d + "hevc_mid.ts", {{0.2, 1.0}}, 320, 240, kX265); },
     320, 240},
    {"hevc_runs",
     [](const std::string& d) {
       return DroppedTsPackets(d + "hevc_runs.ts", {{0.1, 0.2}, {0.45, 0.55}, {0.8, 0.9}}, 320, 240, kX265);
     },
     320, 240},
    // Short bursts with long clean stretches after them, which a count on threads
    // takes over from the one-thread count once a burst is over: one burst early,
    // one late, and an early one with a second far enough on for the count to go
    // on without whole pictures up to a little before it; in MPEG-2 with open groups
    // of pictures, whose first pictures refer to the group before.
    {"ts_burst",
     [](const std::string& d) { return DroppedTsPackets(d + "burst.ts", {{0.05, 0.1}}, 320, 240, kX264, 400); },
     320, 240},
    {"ts_late_burst",
     [](const std::string& d) { return DroppedTsPackets(d + "late.ts", {{0.6, 0.65}}, 320, 240, kX264, 400); },
     320, 240},
    {"ts_two_bursts",
     [](const std::string& d) {
       return DroppedTsPackets(d + "two_bursts.ts", {{0.05, 0.1}, {0.8, 0.85}}, 320, 240, kX264, 400);
     },
     320, 240},
    {"mpeg2_open_gop_bursts",
     [](const std::string& d) {
       return DroppedTsPackets(d + "open_gop.ts", {{0.05, 0.1}, {0.8, 0.85}}, 320, 240,
                               "-c:v mpeg2video -bf 2 -g 25 -q:v 4", 400);
     },
     320, 240},
    // From an eighth on, where the drops take a whole picture (80): the pictures
    // after it miss it as a reference, which a decoder emptied for a seek conceals
    // otherwise than one that starts anew.
    {"hevc_lost_key",
     [](const std::string& d) { return DroppedTsPackets(d + "hevc_lost_key.ts", {{0.12, 1.0}}, 320, 240, kX265); },
     320, 240},
    // Four damaged Matroska packets, three keyframes among them (a keyframe every 25
    // packets).
    {"mkv_four",
     [](const std::string& d) {
       return DamagePackets(MakeMovingPicture(d + "four.mkv", 100, 160, 120, "matroska"), {26, 51, 76, 90});
     },
     160, 120, false},
    // Five GOPs in a row damaged in their middle: a seek starts at the stretch's own
    // keyframe, and finds some to depend on the stretch before only after the damage.
    {"mp4_middles",
     [](const std::string& d) {
       return DamagePackets(MakeMovingPicture(d + "middle.mp4", 200, 320, 240, "mp4"), {63, 88, 113, 138, 163});
     },
     320, 240, false},
    // Their keyframes damaged: every stretch depends on the one before.
    {"mp4_keyframes",
     [](const std::string& d) {
       return DamagePackets(MakeMovingPicture(d + "keys.mp4", 200, 320, 240, "mp4"), {51, 76, 101, 126, 151});
     },
     320, 240, false},
};

// A frame decoded from damaged data comes as the decoder conceals it reading on
// from the start of the file, so a frame asked for by number, in or after the
// damage, must be the same picture whatever was asked before it: the pictures read
// in order (FFmpeg's own, decoding on one thread), then each asked for in a
// shuffled order, on each of two opens.
void ExpectFramesByNumberAreTheReadOnes(const SeekDamageCase& c) {
  const std::string path = c.make(KTest::TempDir() + "/seek_damage_");
  const auto hash = Clips::FrameHash;
  const std::vector<size_t> theirs = Clips::FfmpegFrameHashes(path, c.width, c.height, 1);
  for (int open = 0; open < 2; ++open) {
    Reader r(path);
    ASSERT_EQ(r.result, K_OK);
    const int count = r.Count();
    ASSERT_GE(count, 90);
    std::vector<size_t> read;
    for (HKImage frame = nullptr; KVideoReaderReadFrame(r.h, &frame) == K_OK;)
      read.push_back(hash(Take(frame, c.width, c.height)));
    ASSERT_EQ((int)read.size(), count);
    ASSERT_TRUE(read == theirs);
    std::vector<int> shuffled(count);
    for (int i = 0; i < count; ++i) shuffled[i] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(open + 1));
    int wrong = 0;
    for (int i : shuffled) {
      HKImage frame = nullptr;
      const KResult result = KVideoReaderGetFrame(r.h, i, &frame);
      if (result != K_OK) {
        ADD_FAILURE() << "frame " << i << ": " << result;
        ++wrong;
      } else if (hash(Take(frame, c.width, c.height)) != read[i]) {
        ADD_FAILURE() << "frame " << i << " is not the one read in order";
        ++wrong;
      }
      if (wrong > 5) break;
    }
    ASSERT_EQ(wrong, 0) << "open " << open;
    // Reading on from a frame asked for (which the next read hands out again),
    // through the damaged stretches after it.
    for (int start = 2; start < count; start += 25) {
      HKImage frame = nullptr;
      ASSERT_EQ(KVideoReaderGetFrame(r.h, start, &frame), K_OK) << start;
      KObjectFree(frame);
      for (int i = start; i < std::min(count, start + 40); ++i) {
        ASSERT_EQ(KVideoReaderReadFrame(r.h, &frame), K_OK) << i;
        ASSERT_EQ(hash(Take(frame, c.width, c.height)), read[i]) << "frame " << i << " read on from " << start;
      }
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<SeekDamageCase>& i) { return i.param.name; }

// One file a case, so that the cases run apart. In MPEG-TS a watch reading the
// packets ahead stops the count at the first one the demuxer flags, mostly long
// before the count would have met it.
class ReaderDamagedSeek : public ::testing::TestWithParam<SeekDamageCase> {};

TEST_P(ReaderDamagedSeek, FramesByNumberInDamageAreTheReadOnes) { ExpectFramesByNumberAreTheReadOnes(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Files, ReaderDamagedSeek, ::testing::ValuesIn(kSeekDamageCases), CaseName);

// The other order: the count meets the flagged packet before the watch tells of
// it, as where the damage comes first in the file or the watch's thread is held up.
class ReaderDamagedSeekUnwatched : public ::testing::TestWithParam<SeekDamageCase> {
 protected:
  void SetUp() override { Kestrel::Video::fas_watch_lost_packets = 0; }
  void TearDown() override { Kestrel::Video::fas_watch_lost_packets = 1; }
};

TEST_P(ReaderDamagedSeekUnwatched, FramesByNumberInDamageAreTheReadOnes) {
  ExpectFramesByNumberAreTheReadOnes(GetParam());
}

std::vector<SeekDamageCase> LostPacketCases() {
  std::vector<SeekDamageCase> cases;
  for (const SeekDamageCase& c : kSeekDamageCases)
    if (c.lost_packets) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderDamagedSeekUnwatched, ::testing::ValuesIn(LostPacketCases()), CaseName);

// Dropped from the middle on, at 640x480: the H.264 decoder, missing a reference in
// picture 124, takes one it remembers from before the run of damaged stretches, so
// that picture comes as FFmpeg's one-thread decode makes it only when decoded from
// further back than the keyframe before the run. Read in order (which changes from
// threads to one thread before the run), asked for by number, and read in order
// again once the reader knows where to start. The encoder runs one thread, so that
// the file is the same on every machine.
TEST(ReaderDamagedFile, APictureThatRemembersFromBeforeItsRunIsFfmpegsOneThreadOne) {
  const int width = 640, height = 480;
  const std::string path = DroppedTsPackets(KTest::TempDir() + "/remembered.ts", {{0.5, 1.0}}, width, height,
                                            "-c:v libx264 -threads 1 -pix_fmt yuv420p -bf 2 -g 25");
  const std::vector<size_t> theirs = Clips::FfmpegFrameHashes(path, width, height, 1);
  auto hash = [&](HKImage frame) { return Clips::FrameHash(Take(frame, width, height)); };
  Reader r(path);
  ASSERT_EQ(r.result, K_OK);
  ASSERT_EQ(r.Count(), (int)theirs.size());
  auto expect_read_in_order = [&](const char* when) {
    ASSERT_EQ(KVideoReaderRewind(r.h), K_OK);
    for (int i = 0; i < (int)theirs.size(); ++i) {
      HKImage frame = nullptr;
      ASSERT_EQ(KVideoReaderReadFrame(r.h, &frame), K_OK) << i;
      ASSERT_EQ(hash(frame), theirs[i]) << "frame " << i << " " << when;
    }
  };
  expect_read_in_order("read in order");
  for (int target : {124, 110, 130, 100, 124, 60, 149}) {
    HKImage frame = nullptr;
    ASSERT_EQ(KVideoReaderGetFrame(r.h, target, &frame), K_OK) << target;
    ASSERT_EQ(hash(frame), theirs[target]) << "frame " << target << " asked for";
    for (int i = target; i < target + 10; ++i) {  // the frame asked for comes again first
      ASSERT_EQ(KVideoReaderReadFrame(r.h, &frame), K_OK) << i;
      ASSERT_EQ(hash(frame), theirs[i]) << "frame " << i << " read on from " << target;
    }
  }
  expect_read_in_order("read in order again");
}

// The program's own FFmpeg log callback, set before a reader opens and again while
// one is open: it gets FFmpeg's lines about the damage while each reader opens and
// reads, and a line the program logs itself after the open, and the readers still
// find the damage (every frame FFmpeg's one-thread one). A reader's open once took
// the callback over for the whole process.
std::atomic<int> ffmpeg_lines{0}, own_lines{0};
const char* const kOwnLine = "the program's own line %d\n";
void ProgramLog(void*, int, const char* format, va_list) { ++(format == kOwnLine ? own_lines : ffmpeg_lines); }

TEST(ReaderDamagedFile, TheProgramsLogCallbackStaysItsOwn) {
  const int width = 320, height = 240;
  const std::string path = DroppedTsPackets(KTest::TempDir() + "/own_log.ts", {{0.2, 1.0}}, width, height);
  const std::vector<Pixels> theirs = Clips::FfmpegFrames(path, width, height, 1);
  std::vector<std::unique_ptr<Reader>> readers;
  for (const char* when : {"before any reader", "while a reader is open"}) {
    SCOPED_TRACE(when);
    ffmpeg_lines = own_lines = 0;
    av_log_set_callback(ProgramLog);
    readers.push_back(std::make_unique<Reader>(path));
    Reader& r = *readers.back();
    ASSERT_EQ(r.result, K_OK);
    EXPECT_GT(ffmpeg_lines.load(), 0);
    av_log(nullptr, AV_LOG_ERROR, kOwnLine, 1);
    EXPECT_EQ(own_lines.load(), 1);
    ASSERT_EQ(r.Count(), (int)theirs.size());
    int changed = 0;
    for (int i = 0; i < (int)theirs.size() && changed <= 3; ++i) {
      HKImage frame = nullptr;
      ASSERT_EQ(KVideoReaderReadFrame(r.h, &frame), K_OK) << i;
      if (Take(frame, width, height) != theirs[i]) {
        ADD_FAILURE() << "frame " << i << " is not FFmpeg's";
        ++changed;
      }
    }
  }
  readers.clear();
  av_log_set_callback(av_log_default_callback);
}

// Two recordings joined end to end as recorders and broadcast captures deliver
// them, and a file with one damaged packet: every frame FFmpeg decodes comes, with
// FFmpeg's own picture, read in order, by number in order and shuffled, on each of
// two opens. None may be refused: nothing in these files changes, so nothing the
// reader sees can differ from one pass to the next. FFmpeg decodes on one thread
// here: with frame threads it conceals damage differently from run to run, and it
// makes the same pictures as one thread wherever it meets none.
TEST(ReaderAsFfmpeg, JoinedRecordingsAndADamagedPacket) {
  const int width = 160, height = 120;
  const std::string dir = KTest::TempDir() + "/as_ffmpeg_";
  // One two-second H.264 recording in MPEG-TS at `size`, starting at `offset` seconds.
  auto segment = [&](const std::string& name, const char* size, const char* x264, int offset) {
    const std::string path = dir + name + ".ts";
    Clips::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + std::string(size) +
               ":r=25 -t 2 -c:v libx264 -pix_fmt yuv420p " + x264 + " -output_ts_offset " + std::to_string(offset) +
               " -f mpegts " + Clips::Quote(path));
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto write = [&](const std::string& name, const std::string& data) {
    const std::string path = dir + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    return path;
  };
  // 64 bytes overwritten in the middle of one packet of a Matroska file.
  auto damaged = [&](int packet) {
    return DamagePackets(Clips::Make(dir + "damaged" + std::to_string(packet) + ".mkv",
                                     "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 25 -f matroska", 100, width, height),
                         {packet});
  };
  const std::string small = "160x120", large = "320x240", bframes = "-bf 2 -g 25", none = "-bf 0 -g 25";
  const struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"another size", write("other.ts", segment("a", small.c_str(), bframes.c_str(), 0) +
                                             segment("b", large.c_str(), bframes.c_str(), 2))},
      {"the same size", write("same.ts", segment("a", small.c_str(), bframes.c_str(), 0) +
                                             segment("c", small.c_str(), bframes.c_str(), 2))},
      {"timestamps restarting", write("restart.ts", segment("a", small.c_str(), bframes.c_str(), 0) +
                                                        segment("a", small.c_str(), bframes.c_str(), 0))},
      {"no B-frames", write("none.ts", segment("d", small.c_str(), none.c_str(), 0) +
                                           segment("e", large.c_str(), none.c_str(), 2))},
      {"one damaged packet", damaged(61)},
      {"one damaged keyframe", damaged(26)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Pixels> theirs = Clips::FfmpegFrames(c.path, width, height, 1);
    const int count = Clips::ProbeFrameCount(c.path);
    ASSERT_EQ((int)theirs.size(), count);
    ASSERT_GE(count, 50);
    for (int open = 0; open < 2; ++open) {
      Reader r(c.path);
      ASSERT_EQ(r.result, K_OK);
      ASSERT_EQ(r.Count(), count);
      std::vector<int> shuffled(count);
      for (int i = 0; i < count; ++i) shuffled[i] = i;
      std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(open + 1));
      for (const char* pass : {"ReadFrame", "GetFrame ascending", "GetFrame shuffled"}) {
        int refused = 0, changed = 0;
        for (int n = 0; n < count; ++n) {
          const int i = pass[8] == 's' ? shuffled[n] : n;
          HKImage frame = nullptr;
          const KResult result =
              pass[0] == 'R' ? KVideoReaderReadFrame(r.h, &frame) : KVideoReaderGetFrame(r.h, i, &frame);
          if (result != K_OK) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << pass << " frame " << i << ": " << result;
            if (++refused > 3) break;
          } else if (Take(frame, width, height) != theirs[i]) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << pass << " frame " << i << " is not FFmpeg's";
            if (++changed > 3) break;
          }
        }
      }
    }
  }
}

// Wide names arrive in the C library's multibyte text (UTF-8 here).
TEST(ReaderCreate, WideNames) {
  const std::string dir = KTest::TempDir();
  const std::string path = dir + "/cl\xC3\xADp \xE2\x82\xAC.avi";
  fs::copy_file(Clips::Path(Clips::Find("mjpeg_avi")), path);
  std::wstring wide(dir.begin(), dir.end());
  wide += L"/cl\u00EDp \u20AC.avi";
  for (auto create : {KVideoReaderCreateW, KVideoReaderCreateFromFileW}) {
    HKVideoReader h = nullptr;
    ASSERT_EQ(create(wide.c_str(), &h), K_OK);
    int32_t n = 0;
    EXPECT_EQ(KVideoReaderGetFrameCount(h, &n), K_OK);
    EXPECT_EQ(n, Clips::Find("mjpeg_avi").frames);
    KObjectFree(h);
  }
}

// A rewind that cannot reach frame 0 (the file vanished under the reader) fails
// with -1 and says so in the last-error record.
TEST(ReaderRewind, FailureIsRecorded) {
  // Large enough that FFmpeg's read buffer cannot hold it.
  const std::string path = Clips::Make(KTest::TempDir() + "/going.avi", "-c:v mjpeg -q:v 1 -f avi", 40, 640, 480);
  ASSERT_GT(fs::file_size(path), 128u * 1024);
  Reader r(path);
  ASSERT_EQ(r.result, K_OK);
  HKImage frame = nullptr;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(KVideoReaderReadFrame(r.h, &frame), K_OK);
    KObjectFree(frame);
  }
  fs::resize_file(path, 0);
  testing::internal::CaptureStderr();
  EXPECT_FAILS(KVideoReaderRewind(r.h), K_E_FAILED, L"Failed to rewind the video to its first frame", L"");
  std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warning.rfind("warning: Failed to grab frame (", 0), 0u) << warning;
  // The reader stays usable: nothing more to hand out, no crash.
  EXPECT_EQ(KVideoReaderReadFrame(r.h, &frame), K_E_END_OF_STREAM);
}

}  // namespace
