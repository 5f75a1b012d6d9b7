// KVideoWriter: files checked by ffprobe and read back by the reader.
#include <gtest/gtest.h>

#include <errno.h>
#include <math.h>
#include <string.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "../../core/tests/LastError.h"
#include "Clips.h"
#include "FileConditions.h"
#include "KVideoReader.h"
#include "KVideoWriter.h"
#include "TestData.h"
#include "VideoObjects.h"
#include "WriterBackend.h"

using namespace Kestrel::Video;

namespace {

namespace fs = std::filesystem;

// Quality the round trip keeps at the writer's 800 kbit/s on these pictures; most
// of the loss is the colour subsampling at the hard edges between the blocks.
const double kMinPsnr = 26.0;

HKImage PatternImage(int index, int width, int height) {
  std::vector<uint8_t> rgb = Clips::Pattern(index, width, height);
  HKImage image = nullptr;
  EXPECT_EQ(KImageCreateFromData(kpfRgb, width, height, 0, 0, 0, 3 * width, rgb.data(), &image), K_OK);
  return image;
}

KResult WritePattern(HKVideoWriter writer, int index, int width, int height) {
  HKImage image = PatternImage(index, width, height);
  KResult r = KVideoWriterWriteFrame(writer, image);
  KObjectFree(image);
  return r;
}

std::string Write(const std::string& path, int frames, int width, int height, double rate) {
  HKVideoWriter writer = nullptr;
  EXPECT_EQ(KVideoWriterCreateA(path.c_str(), width, height, rate, nullptr, &writer), K_OK) << path;
  for (int i = 0; i < frames; ++i) EXPECT_EQ(WritePattern(writer, i, width, height), K_OK) << i;
  KObjectFree(writer);
  return path;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted: a writer's new file must never stay behind under a name of its own.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

double Psnr(const KImage* image, const std::vector<uint8_t>& expected) {
  double sum = 0;
  const size_t row = 3 * (size_t)image->Width;
  for (uint32_t y = 0; y < image->Height; ++y) {
    const uint8_t* got = static_cast<const uint8_t*>(image->Planes[0]) + (size_t)y * image->Stride;
    for (size_t x = 0; x < row; ++x) {
      double d = (double)got[x] - expected[y * row + x];
      sum += d * d;
    }
  }
  double mse = sum / ((double)row * image->Height);
  return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

struct Container {
  const char* extension;
  const char* format;     // ffprobe's format_name
  const char* codec;      // ffprobe's codec_name
  const char* time_base;  // the stream's: AVI keeps the codec's 1/25, the others choose their own
};

class WriterContainer : public testing::TestWithParam<Container> {};

// 150 pixels wide: RGB rows of 450 bytes, padded to 452 in the images written.
TEST_P(WriterContainer, FfprobeAgreesAndTheReaderReadsItBack) {
  const int frames = 30, width = 150, height = 96;
  const std::string path = KTest::TempDir() + "/out" + GetParam().extension;
  Write(path, frames, width, height, 25);

  EXPECT_EQ(Clips::ProbeFormat(path), GetParam().format);
  EXPECT_EQ(Clips::ProbeStream(path, "codec_name"), GetParam().codec);
  EXPECT_EQ(Clips::ProbeStream(path, "r_frame_rate"), "25/1");
  EXPECT_EQ(Clips::ProbeStream(path, "time_base"), GetParam().time_base);
  EXPECT_EQ(Clips::ProbeStream(path, "width"), "150");
  EXPECT_EQ(Clips::ProbeFrameCount(path), frames);  // the frames the encoder held back are in the file

  HKVideoReader reader = nullptr;
  ASSERT_EQ(KVideoReaderCreateA(path.c_str(), &reader), K_OK);
  int32_t count = 0;
  EXPECT_EQ(KVideoReaderGetFrameCount(reader, &count), K_OK);
  EXPECT_EQ(count, frames);
  double worst = 99;
  for (int i = 0; i < count; ++i) {
    HKImage frame = nullptr;
    ASSERT_EQ(KVideoReaderReadFrame(reader, &frame), K_OK);
    const KImage* image = reinterpret_cast<const KImage*>(frame);
    EXPECT_EQ(Clips::IndexOf(static_cast<const uint8_t*>(image->Planes[0]), width, height, image->Stride), i);
    worst = std::min(worst, Psnr(image, Clips::Pattern(i, width, height)));
    KObjectFree(frame);
  }
  EXPECT_GE(worst, kMinPsnr);
  KObjectFree(reader);
}

INSTANTIATE_TEST_SUITE_P(Extensions, WriterContainer,
                         testing::Values(Container{".avi", "avi", "mpeg4", "1/25"},
                                         Container{".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "1/12800"},
                                         Container{".mov", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "1/12800"},
                                         Container{".mpg", "mpeg", "mpeg1video", "1/90000"},
                                         Container{".mkv", "matroska,webm", "h264", "1/1000"},
                                         Container{".unknownext", "mpeg", "mpeg1video", "1/90000"}),
                         [](const testing::TestParamInfo<Container>& info) {
                           return std::string(info.param.extension + 1);
                         });

TEST(WriterTimeBase, FromTheFrameRate) {
  struct Case {
    double rate;
    int num, den;
  } cases[] = {{30, 1, 30}, {29.97, 100, 2997}, {25.4, 10, 254}, {1, 1, 1}, {23.976, 1000, 23976},
               {59.94, 100, 5994}, {12.5, 10, 125}, {1.0005, 1, 1}};
  for (const Case& c : cases) {
    AVRational tb{0, 0};
    ASSERT_TRUE(writer_time_base(c.rate, &tb)) << c.rate;
    EXPECT_EQ(tb.num, c.num) << c.rate;
    EXPECT_EQ(tb.den, c.den) << c.rate;
  }
  AVRational tb;
  EXPECT_FALSE(writer_time_base(NAN, &tb));
  EXPECT_FALSE(writer_time_base(INFINITY, &tb));
  EXPECT_FALSE(writer_time_base(3e9, &tb));  // beyond a 32-bit denominator
}

TEST(WriterTimeBase, NtscRateReachesTheFile) {
  const std::string path = Write(KTest::TempDir() + "/ntsc.avi", 10, 64, 48, 29.97);
  EXPECT_EQ(Clips::ProbeStream(path, "time_base"), "100/2997");
  EXPECT_EQ(Clips::ProbeStream(path, "avg_frame_rate"), "2997/100");
  EXPECT_EQ(Clips::ProbeFrameCount(path), 10);
}

TEST(WriterCreate, ArgumentsAndFailures) {
  const std::string dir = KTest::TempDir();
  const std::string name = dir + "/a.avi";
  HKVideoWriter w = reinterpret_cast<HKVideoWriter>(1);
  EXPECT_FAILS(KVideoWriterCreateA(nullptr, 64, 48, 0.5, nullptr, &w), K_E_ARGUMENT_NULL, L"szFileName is NULL",
               L"szFileName");
  EXPECT_EQ(w, nullptr);
  for (double rate : {0.5, 0.999, 0.0, -25.0, (double)NAN}) {
    w = reinterpret_cast<HKVideoWriter>(1);
    KErrorClear();
    EXPECT_EQ(KVideoWriterCreateA(name.c_str(), 64, 48, rate, nullptr, &w), K_E_ARGUMENT) << rate;
    EXPECT_EQ(KTestError::Code(), K_E_ARGUMENT);
    EXPECT_EQ(w, nullptr);
  }
  EXPECT_FAILS(KVideoWriterCreateA(name.c_str(), 64, 48, 0.5, nullptr, nullptr), K_E_ARGUMENT, L"Invalid argument",
               L"frameRate");
  EXPECT_FAILS(KVideoWriterCreateA(name.c_str(), 64, 48, 1, nullptr, nullptr), K_E_ARGUMENT_NULL, L"phWriter is NULL",
               L"phWriter");
  EXPECT_FAILS(KVideoWriterCreateW(nullptr, 64, 48, 1, nullptr, &w), K_E_ARGUMENT_NULL, L"szFileName is NULL",
               L"szFileName");

  // The backend cannot be made: the message names why, and no file is left
  // behind, also where the muxer refused the video after the file was made (MXF
  // stores only broadcast frame rates).
  struct Failure {
    std::string path;
    int width;
    double rate;
    std::wstring message;
  };
  std::vector<Failure> failures = {
      {dir + "/no/such/folder/a.avi", 64, 25, L"The folder of the video file does not exist"},
      {dir, 64, 25, L"The name is a directory, not a video file"},
      {name, 0, 25, L"The frame size must be positive"},
      {name, -4, 25, L"The frame size must be positive"},
      {dir + "/odd.3gp", 100, 25, L"The codec cannot encode frames of this size or rate"},
      {dir + "/small.gxf", 64, 25, L"The container cannot hold this video"},
      // Picture formats: any stream under their names is read back as a picture.
      {dir + "/x.png", 64, 25, L"The extension names a picture format, not a video container"},
      {dir + "/x.jpg", 64, 25, L"The extension names a picture format, not a video container"},
      {dir + "/x.webp", 64, 25, L"The extension names a picture format, not a video container"},
      // Codecs of palette or RGB pictures only.
      {dir + "/x.gif", 64, 25, L"The container's video codec does not take YUV 4:2:0 pictures"},
      {dir + "/x.apng", 64, 25, L"The container's video codec does not take YUV 4:2:0 pictures"},
  };
  if (geteuid() != 0) {  // root writes everywhere
    const std::string locked = dir + "/locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    failures.push_back({locked + "/a.avi", 64, 25, L"Permission to write the video file was denied"});
  }
  for (const Failure& f : failures) {
    w = reinterpret_cast<HKVideoWriter>(1);
    KErrorClear();
    EXPECT_EQ(KVideoWriterCreateA(f.path.c_str(), f.width, 48, f.rate, nullptr, &w), K_E_FAILED) << f.path;
    EXPECT_EQ(KTestError::Code(), K_E_FAILED);
    EXPECT_EQ(KTestError::Message(), f.message) << f.path;
    EXPECT_EQ(w, nullptr);
    if (f.path != dir) {
      EXPECT_FALSE(fs::exists(f.path)) << f.path;
    }
  }

  // A rate of exactly 1 and options are accepted; the W twin names the same file.
  HKObject options = nullptr;
  ASSERT_EQ(KObjectCreate(KVideoWriterOptionsTypeOf(), &options), K_OK);
  ASSERT_EQ(KVideoWriterCreateW(L"", 64, 48, 1, options, &w), K_E_FAILED);
  std::wstring wide(dir.begin(), dir.end());
  wide += L"/w\u00E9.avi";
  ASSERT_EQ(KVideoWriterCreateW(wide.c_str(), 64, 48, 1, options, &w), K_OK);
  ASSERT_EQ(WritePattern(w, 0, 64, 48), K_OK);
  KObjectFree(w);
  KObjectFree(options);
  EXPECT_EQ(Clips::ProbeFrameCount(dir + "/w\xC3\xA9.avi"), 1);
  EXPECT_EQ(Clips::ProbeStream(dir + "/w\xC3\xA9.avi", "r_frame_rate"), "1/1");
}

TEST(WriterWriteFrame, RefusesWhatDoesNotFit) {
  const std::string path = KTest::TempDir() + "/b.avi";
  HKVideoWriter w = nullptr;
  ASSERT_EQ(KVideoWriterCreateA(path.c_str(), 64, 48, 25, nullptr, &w), K_OK);
  HKImage good = PatternImage(1, 64, 48), small = PatternImage(1, 62, 48), gray = nullptr;
  ASSERT_EQ(KImageCreate(kpfGrayscale, 64 * 3, 48, 0, 0, 0, &gray), K_OK);  // as many bytes as the RGB frame

  EXPECT_FAILS(KVideoWriterWriteFrame(nullptr, good), K_E_ARGUMENT_NULL, L"hWriter is NULL", L"hWriter");
  EXPECT_FAILS(KVideoWriterWriteFrame(good, good), K_E_ARGUMENT, L"hWriter type is not the one that is expected",
               L"hWriter");
  EXPECT_FAILS(KVideoWriterWriteFrame(w, nullptr), K_E_ARGUMENT_NULL, L"hFrame is NULL", L"hFrame");
  for (HKImage bad : {small, gray}) {
    KErrorClear();
    EXPECT_EQ(KVideoWriterWriteFrame(w, bad), K_E_NOT_SUPPORTED);
    EXPECT_EQ(KTestError::Code(), K_E_NOT_SUPPORTED);
  }
  EXPECT_EQ(KVideoWriterWriteFrame(w, good), K_OK);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  EXPECT_EQ(KVideoWriterWriteFrame(w, good), K_OK);
  KObjectFree(w);
  KObjectFree(good);
  KObjectFree(small);
  KObjectFree(gray);
  EXPECT_EQ(Clips::ProbeFrameCount(path), 2);  // the refused frames are not in the file
}

// Pixels that end where the process's memory ends: the last bytes before a page
// that nobody may read, as a driver's own buffers may lie.
class GuardedPixels {
 public:
  explicit GuardedPixels(size_t bytes) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    length_ = (bytes + page - 1) / page * page + page;
    void* map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(map);
    if (mprotect(base_ + length_ - page, page, PROT_NONE) == 0) pixels_ = base_ + length_ - page - bytes;
  }
  ~GuardedPixels() {
    if (base_) munmap(base_, length_);
  }
  uint8_t* Pixels() const { return pixels_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* pixels_ = nullptr;
  size_t length_ = 0;
};

// Frames whose last pixel is the last readable byte, with packed rows and with
// rows padded (the padding of the last row is not there): every frame is written
// and reads back as the frame it was.
TEST(WriterWriteFrame, PixelsEndingAtAnUnreadablePage) {
  struct Case {
    int width, height, stride;
  } cases[] = {{16, 16, 48},    {64, 48, 192},   {150, 96, 452},
               {320, 240, 960}, {322, 240, 980}, {1280, 720, 3840}};
  const int frames = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " stride " + std::to_string(c.stride));
    const size_t row = 3 * (size_t)c.width, bytes = (size_t)(c.height - 1) * c.stride + row;
    GuardedPixels guarded(bytes);
    ASSERT_NE(guarded.Pixels(), nullptr);
    const std::string path = KTest::TempDir() + "/guarded.avi";
    HKVideoWriter w = nullptr;
    ASSERT_EQ(KVideoWriterCreateA(path.c_str(), c.width, c.height, 25, nullptr, &w), K_OK);
    for (int i = 0; i < frames; ++i) {
      const std::vector<uint8_t> rgb = Clips::Pattern(i, c.width, c.height);
      for (int y = 0; y < c.height; ++y) memcpy(guarded.Pixels() + (size_t)y * c.stride, &rgb[y * row], row);
      HKImage frame = nullptr;
      ASSERT_EQ(KImageCreateWrapper(kpfRgb, c.width, c.height, c.stride, 0, 0, guarded.Pixels(), K_FALSE, &frame),
                K_OK);
      EXPECT_EQ(KVideoWriterWriteFrame(w, frame), K_OK) << i;
      KObjectFree(frame);
    }
    ASSERT_EQ(KVideoWriterFinish(w), K_OK);
    KObjectFree(w);

    HKVideoReader reader = nullptr;
    ASSERT_EQ(KVideoReaderCreateA(path.c_str(), &reader), K_OK);
    int32_t count = 0;
    EXPECT_EQ(KVideoReaderGetFrameCount(reader, &count), K_OK);
    EXPECT_EQ(count, frames);
    for (int i = 0; i < count; ++i) {
      HKImage frame = nullptr;
      ASSERT_EQ(KVideoReaderReadFrame(reader, &frame), K_OK);
      const KImage* image = reinterpret_cast<const KImage*>(frame);
      EXPECT_EQ(Clips::IndexOf(static_cast<const uint8_t*>(image->Planes[0]), c.width, c.height, image->Stride), i);
      KObjectFree(frame);
    }
    KObjectFree(reader);
  }
}

// The parameter sets go into the header where the muxer asks for them.
TEST(WriterBackendSettings, GlobalHeaderWhereTheMuxerKeepsIt) {
  const std::string dir = KTest::TempDir();
  struct Case {
    const char* name;
    bool global;
  } cases[] = {{"a.mp4", true},  {"a.mov", true},  {"a.3gp", true},
               {"a.mkv", true},  {"a.avi", false}, {"a.mpg", false}};
  for (const Case& c : cases) {
    HKVideoWriter w = nullptr;
    // 3GP's H.263 takes only its standard sizes.
    ASSERT_EQ(KVideoWriterCreateA((dir + "/" + c.name).c_str(), 176, 144, 25, nullptr, &w), K_OK) << c.name;
    const WriterBackend* b = reinterpret_cast<KVideoWriter*>(w)->Backend;
    EXPECT_EQ((b->encoder->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, c.global) << c.name;
    EXPECT_EQ(b->encoder->gop_size, 12);
    EXPECT_EQ(b->encoder->bit_rate, 800000);
    EXPECT_EQ(b->encoder->pix_fmt, AV_PIX_FMT_YUV420P);
    KObjectFree(w);
  }
}

// The file is complete once the writer is released: MP4 keeps its index at the end.
TEST(WriterRelease, WritesTheTrailer) {
  const std::string path = KTest::TempDir() + "/late.mp4";
  HKVideoWriter w = nullptr;
  ASSERT_EQ(KVideoWriterCreateA(path.c_str(), 64, 48, 25, nullptr, &w), K_OK);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(WritePattern(w, i, 64, 48), K_OK);
  int status = 0;
  Clips::Run("ffprobe -v quiet -count_frames " + Clips::Quote(path), &status);
  EXPECT_NE(status, 0);
  KObjectFree(w);
  EXPECT_EQ(Clips::ProbeFrameCount(path), 5);
}

// Finishing reports what releasing cannot: a trailer that does not reach the
// disk leaves an MP4 without its index. The file size limit is set just below
// the size of the complete file, so that every frame fits and only what is
// written at the end fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    struct rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_;
  void (*old_handler_)(int);
};

TEST(WriterFinish, ReportsAFailedTrailer) {
  const std::string dir = KTest::TempDir();
  // MP4 and Matroska meet the limit only in their index at the end; a small AVI
  // file lies wholly in FFmpeg's write buffer until it is finished.
  struct Case {
    const char* extension;
    int frames;
  } cases[] = {{".mp4", 300}, {".mkv", 300}, {".avi", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string whole = Write(dir + "/whole" + c.extension, c.frames, 64, 48, 25);
    const uintmax_t size = fs::file_size(whole);
    ASSERT_GT(size, 1024u);
    for (bool finish_first : {true, false}) {
      const std::string path = dir + (finish_first ? "/full1" : "/full2") + c.extension;
      HKVideoWriter w = nullptr;
      ASSERT_EQ(KVideoWriterCreateA(path.c_str(), 64, 48, 25, nullptr, &w), K_OK);
      {
        FileSizeLimit limit(size - 256);
        for (int i = 0; i < c.frames; ++i) ASSERT_EQ(WritePattern(w, i, 64, 48), K_OK) << i;
        if (finish_first) {
          // The cause, as a frame that did not fit would give it; once finished,
          // the result stays and nothing more goes in.
          for (int again = 0; again < 2; ++again)
            EXPECT_FAILS(KVideoWriterFinish(w), K_E_FAILED, L"The video file would exceed the file size limit", L"");
          EXPECT_FAILS(WritePattern(w, 0, 64, 48), K_E_FAILED, L"The video file was given up after a failed write",
                       L"");
          KErrorClear();
        }
        KObjectFree(w);
      }
      // Releasing without finishing leaves the failure in the last-error record.
      if (finish_first) {
        EXPECT_EQ(KErrorGetLast(), nullptr);
      } else {
        EXPECT_EQ(KTestError::Code(), K_E_FAILED);
        EXPECT_EQ(KTestError::Message(), L"The video file would exceed the file size limit");
      }
      EXPECT_FALSE(fs::exists(path)) << "an incomplete file was left behind";
    }
  }

  // A finish that works: the file is complete before the writer is released.
  const std::string path = dir + "/done.mp4";
  HKVideoWriter w = nullptr;
  ASSERT_EQ(KVideoWriterCreateA(path.c_str(), 64, 48, 25, nullptr, &w), K_OK);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(WritePattern(w, i, 64, 48), K_OK);
  EXPECT_EQ(KVideoWriterFinish(w), K_OK);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  EXPECT_EQ(Clips::ProbeFrameCount(path), 5);
  EXPECT_EQ(KVideoWriterFinish(w), K_OK);
  EXPECT_FAILS(KVideoWriterFinish(nullptr), K_E_ARGUMENT_NULL, L"hWriter is NULL", L"hWriter");
  KErrorClear();
  KObjectFree(w);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  EXPECT_EQ(Clips::ProbeFrameCount(path), 5);
}

TEST(WriterFinish, NamesAFullDisk) {
  const std::string dir = KTest::TempDir();
  struct Case {
    const char* extension;
    int frames;
  } cases[] = {{".mp4", 300}, {".avi", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const uintmax_t size = fs::file_size(Write(dir + "/whole" + c.extension, c.frames, 64, 48, 25));
    // Whole pages, enough for the frames of the MP4 file and for none of the AVI
    // file's, which stay in FFmpeg's write buffer until the end.
    const uintmax_t room = std::max<uintmax_t>(4096, size / 2 / 4096 * 4096);
    ASSERT_GT(size, room);
    const std::string disk = dir + "/disk" + c.extension;
    KTest::SmallDisk small(disk, room);
    if (!small.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << strerror(errno);
    const std::string path = disk + "/video" + c.extension;
    HKVideoWriter w = nullptr;
    ASSERT_EQ(KVideoWriterCreateA(path.c_str(), 64, 48, 25, nullptr, &w), K_OK);
    for (int i = 0; i < c.frames; ++i) ASSERT_EQ(WritePattern(w, i, 64, 48), K_OK) << i;
    EXPECT_FAILS(KVideoWriterFinish(w), K_E_FAILED, L"No space is left for the video file", L"");
    KObjectFree(w);
    EXPECT_TRUE(Names(disk).empty());
  }
}

// A complete video whose name cannot be given to it: another user's file (mode 666,
// which the writer may write) in a sticky folder, which only its owner may replace, and
// a file bound read-only over itself, a mount point. Finishing names the cause, nothing
// of the new video is left, and the old file stays as it was.
TEST(WriterFinish, NamesANameThatCannotBeReplaced) {
  struct Case {
    const char* name;
    bool sticky;  // else bound
    const KChar* cause;
  } cases[] = {
      {"another user's file in a sticky folder", true, L"Permission to replace the video file was denied"},
      {"a file bound read-only over itself", false, L"The video file is a mount point, which cannot be replaced"},
  };
  const std::string old_text = "the recording of yesterday\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KTest::PublicFolder sticky(01777);
    ASSERT_FALSE(sticky.Path().empty());
    const std::string dir = c.sticky ? sticky.Path() : KTest::TempDir();
    const std::string path = dir + "/rec.avi";
    std::ofstream(path) << old_text;
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chown(path.c_str(), KTest::kFileOwnerUid, KTest::kFileOwnerUid), 0);
    std::unique_ptr<KTest::ReadOnlyBinding> binding;
    std::unique_ptr<KTest::FileAccessAs> user;
    if (c.sticky) {
      user = std::make_unique<KTest::FileAccessAs>(KTest::kActingUid);
      if (!user->Active()) GTEST_SKIP() << "the test does not run as root";
    } else {
      binding = std::make_unique<KTest::ReadOnlyBinding>(path);
      if (!binding->Bound()) GTEST_SKIP() << "no file can be bound here: " << strerror(errno);
    }
    HKVideoWriter w = nullptr;
    ASSERT_EQ(KVideoWriterCreateA(path.c_str(), 64, 48, 25, nullptr, &w), K_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(WritePattern(w, i, 64, 48), K_OK) << i;
    EXPECT_FAILS(KVideoWriterFinish(w), K_E_FAILED, c.cause, L"");
    KObjectFree(w);
    user.reset();
    EXPECT_EQ(Contents(path), old_text);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"rec.avi"});
  }
}

// Names are local file names only: a prefix is part of the name, and formats that
// would make files of their own write the one named file instead.
TEST(WriterNames, OnlyTheNamedLocalFileIsWritten) {
  const fs::path old = fs::current_path();
  const std::string dir = KTest::TempDir();
  fs::current_path(dir);
  for (const char* name : {"concat:x.avi|y.avi", "list.m3u8", "file:z.avi"}) {
    Write(name, 3, 64, 48, 25);
    HKVideoReader reader = nullptr;
    ASSERT_EQ(KVideoReaderCreateA(name, &reader), K_OK) << name;
    int32_t count = 0;
    EXPECT_EQ(KVideoReaderGetFrameCount(reader, &count), K_OK);
    EXPECT_EQ(count, 3) << name;
    KObjectFree(reader);
  }
  // FFmpeg would write a picture sequence for this name: it is refused, and no
  // picture is made.
  HKVideoWriter w = reinterpret_cast<HKVideoWriter>(1);
  EXPECT_EQ(KVideoWriterCreateA("seq%03d.png", 64, 48, 25, nullptr, &w), K_E_FAILED);
  EXPECT_EQ(w, nullptr);
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(dir)) made.push_back(entry.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"concat:x.avi|y.avi", "file:z.avi", "list.m3u8"}));

  w = reinterpret_cast<HKVideoWriter>(1);
  EXPECT_EQ(KVideoWriterCreateA("http://127.0.0.1:9/x.avi", 64, 48, 25, nullptr, &w), K_E_FAILED);
  EXPECT_EQ(w, nullptr);
  fs::current_path(old);
}

// The encoder's input is FFmpeg's own conversion of the caller's pixels on
// every width, down to the last column of each plane (the planes are filled
// with a byte beforehand that a column left alone would keep).
TEST(WriterConvert, EveryWidthEqualsFfmpegsConversion) {
  const std::string dir = KTest::TempDir();
  const int height = 4;
  // Even widths (the codecs take 4:2:0 pictures of even size), each even remainder modulo 64.
  std::vector<int> widths;
  for (int k = 0; k < 32; ++k) widths.push_back(16 + 34 * k);
  auto pixels_of = [&](int width) {
    std::vector<uint8_t> rgb(3 * (size_t)width * height);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (uint8_t)(i * 37 + i / 7);
    return rgb;
  };
  // One ffmpeg run converts them all.
  std::string inputs, outputs;
  for (size_t i = 0; i < widths.size(); ++i) {
    const std::string name = dir + "/convert" + std::to_string(widths[i]);
    const std::vector<uint8_t> rgb = pixels_of(widths[i]);
    std::ofstream(name + ".rgb", std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    inputs += " -f rawvideo -pix_fmt rgb24 -s " + std::to_string(widths[i]) + "x" + std::to_string(height) + " -i " +
              Clips::Quote(name + ".rgb");
    outputs += " -map " + std::to_string(i) + ":v -f rawvideo -pix_fmt yuv420p " + Clips::Quote(name + ".yuv");
  }
  int status = 0;
  Clips::Run("ffmpeg -nostdin -v error -y -sws_flags bilinear" + inputs + outputs, &status);
  ASSERT_EQ(status, 0);

  for (int width : widths) {
    SCOPED_TRACE(width);
    const std::string theirs = Contents(dir + "/convert" + std::to_string(width) + ".yuv");
    const size_t chroma = (size_t)(width / 2) * (height / 2);
    ASSERT_EQ(theirs.size(), (size_t)width * height + 2 * chroma);
    const std::vector<uint8_t> rgb = pixels_of(width);
    HKVideoWriter w = nullptr;
    ASSERT_EQ(KVideoWriterCreateA((dir + "/convert.avi").c_str(), width, height, 25, nullptr, &w), K_OK);
    WriterBackend* b = reinterpret_cast<KVideoWriter*>(w)->Backend;
    for (int fill : {0x00, 0xFF}) {
      ASSERT_EQ(av_frame_make_writable(b->picture), 0);
      for (int p = 0; p < 3; ++p)
        memset(b->picture->data[p], fill, (size_t)b->picture->linesize[p] * (p ? height / 2 : height));
      ASSERT_TRUE(writer_backend_convert(b, rgb.data(), 3 * width));
      std::string ours;
      for (int p = 0; p < 3; ++p) {
        const int plane_width = p ? width / 2 : width, plane_height = p ? height / 2 : height;
        for (int y = 0; y < plane_height; ++y)
          ours.append(reinterpret_cast<const char*>(b->picture->data[p] + (size_t)y * b->picture->linesize[p]),
                      plane_width);
      }
      EXPECT_TRUE(ours == theirs) << "fill " << fill;
    }
    KObjectFree(w);
  }
}

// A process that only writes video prints nothing of FFmpeg's on its standard error
// (no "Output #0" dump, no encoder lines): the writer sets FFmpeg's logging as the
// readers do. The setting is the process's, so the writes run in a new process of this
// runner, which the "threadsafe" style starts afresh; there the runner's own quieting
// of FFmpeg is undone first, for FFmpeg's level as a program that opened no reader has it.
TEST(WriterLogging, AWriterAloneLeavesStandardErrorQuiet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        av_log_set_level(AV_LOG_INFO);  // FFmpeg's default
        const std::string dir = KTest::TempDir();
        int failed = 0;
        for (const char* name : {"/alone.mp4", "/alone.avi"}) {
          HKVideoWriter w = nullptr;
          if (KVideoWriterCreateA((dir + name).c_str(), 64, 48, 25, nullptr, &w) != K_OK) failed |= 1;
          for (int i = 0; w && i < 3; ++i)
            if (WritePattern(w, i, 64, 48) != K_OK) failed |= 2;
          if (w && KVideoWriterFinish(w) != K_OK) failed |= 4;
          KObjectFree(w);
        }
        std::exit(failed ? 10 + failed : 0);
      },
      testing::ExitedWithCode(0), "^$");
}

// What stands at the name is left as it was by every create that fails, and
// names that are no regular file are refused before anything opens them (a FIFO
// without a reader would block the open for ever).
TEST(WriterCreate, FailuresLeaveWhatExistedAlone) {
  const std::string dir = KTest::TempDir() + "/kept";
  fs::create_directory(dir);
  const std::string old_file = dir + "/old.gxf", old_text = "what was here before\n";
  std::ofstream(old_file) << old_text;
  const std::string link = dir + "/link.gxf";
  fs::create_symlink("old.gxf", link);
  const std::string fifo = dir + "/waiting.avi";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = dir + "/null.avi";
  fs::create_symlink("/dev/null", device);
  const std::string loop = dir + "/loop.avi";
  fs::create_symlink("loop.avi", loop);
  const std::vector<std::string> before = Names(dir);

  struct Case {
    std::string path;
    std::wstring message;
  } cases[] = {
      // GXF takes only broadcast sizes: the muxer refuses, the name keeps its file.
      {old_file, L"The container cannot hold this video"},
      {link, L"The container cannot hold this video"},
      {fifo, L"The name is not a regular file"},
      {device, L"The name is not a regular file"},
      {loop, L"The file name leads through too many symbolic links"},
      {dir + "/" + std::string(5000, 'n') + ".avi", L"The file name is too long"},
  };
  for (const Case& c : cases) {
    HKVideoWriter w = reinterpret_cast<HKVideoWriter>(1);
    KErrorClear();
    EXPECT_EQ(KVideoWriterCreateA(c.path.c_str(), 64, 48, 25, nullptr, &w), K_E_FAILED) << c.path;
    EXPECT_EQ(KTestError::Message(), c.message) << c.path;
    EXPECT_EQ(w, nullptr);
  }
  EXPECT_EQ(Names(dir), before);
  EXPECT_EQ(Contents(old_file), old_text);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_symlink(device));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A complete video takes the name: an existing file is replaced, a symbolic link
// keeps pointing where it did and its destination holds the video.
TEST(WriterCreate, CompleteVideoReplacesTheFile) {
  const std::string dir = KTest::TempDir() + "/replaced";
  fs::create_directory(dir);
  const std::string file = dir + "/video.avi", link = dir + "/link.avi";
  std::ofstream(file) << "old\n";
  fs::create_symlink("video.avi", link);
  HKVideoWriter w = nullptr;
  ASSERT_EQ(KVideoWriterCreateA(link.c_str(), 64, 48, 25, nullptr, &w), K_OK);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(WritePattern(w, i, 64, 48), K_OK);
  EXPECT_EQ(Contents(file), "old\n") << "the name changed before the video was complete";
  ASSERT_EQ(KVideoWriterFinish(w), K_OK);
  KObjectFree(w);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Clips::ProbeFrameCount(file), 4);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"link.avi", "video.avi"}));
}

// A writer given no frame makes no video: finishing says so, the new file goes, and
// what stood at the name (an old video the user chose to replace) stays as it was;
// a new name stays free. Releasing the writer alone does the same.
TEST(WriterFinish, WithoutAFrameTheNameKeepsWhatItHad) {
  const std::string dir = KTest::TempDir() + "/unrecorded";
  fs::create_directory(dir);
  const std::string old_file = dir + "/old.avi", old_text = "the recording of yesterday\n";
  std::ofstream(old_file) << old_text;
  for (bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finished" : "released");
    for (const std::string& path : {old_file, dir + "/new.avi"}) {
      HKVideoWriter w = nullptr;
      ASSERT_EQ(KVideoWriterCreateA(path.c_str(), 64, 48, 25, nullptr, &w), K_OK);
      if (finish)
        EXPECT_FAILS(KVideoWriterFinish(w), K_E_INVALID_OPERATION, L"No frame was written, so no video file was made",
                     L"");
      KObjectFree(w);
      EXPECT_EQ(Names(dir), std::vector<std::string>{"old.avi"}) << path;
      EXPECT_EQ(Contents(old_file), old_text) << path;
    }
  }
}

// A link to a name that does not exist yet stays a link, and the video is made
// where it points, as creating any file through a link does: relative to the
// link's folder, absolute, and at the end of a chain of links.
TEST(WriterCreate, DanglingLinkGetsItsDestination) {
  const std::string dir = KTest::TempDir() + "/dangling";
  fs::create_directories(dir + "/sub");
  struct Case {
    std::string link, destination;  // the destination as the link holds it
    std::string made;               // where the video must be
  } cases[] = {
      {dir + "/relative.avi", "sub/relative-video.avi", dir + "/sub/relative-video.avi"},
      {dir + "/absolute.mp4", dir + "/sub/absolute-video.mp4", dir + "/sub/absolute-video.mp4"},
      {dir + "/sub/chain.mkv", "../hop.mkv", dir + "/end-video.mkv"},
  };
  fs::create_symlink("end-video.mkv", dir + "/hop.mkv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.destination, c.link);
    Write(c.link, 3, 64, 48, 25);
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(fs::read_symlink(c.link).string(), c.destination);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.made)));
    EXPECT_EQ(Clips::ProbeFrameCount(c.link), 3);
  }
  EXPECT_TRUE(fs::is_symlink(dir + "/hop.mkv"));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"absolute.mp4", "end-video.mkv", "hop.mkv", "relative.avi", "sub"}));
  EXPECT_EQ(Names(dir + "/sub"),
            (std::vector<std::string>{"absolute-video.mp4", "chain.mkv", "relative-video.avi"}));
}

// A write that fails part way (the file size limit plays the full disk) leaves
// nothing of the new video: a new name stays free, an old file stays as it was.
// AVI fails at the frame that did not fit, Matroska and MP4 keep their data
// until the file is finished.
TEST(WriterWriteFrame, FailureLeavesNothingBehind) {
  const std::string dir = KTest::TempDir() + "/full";
  fs::create_directory(dir);
  const int frames = 100, width = 160, height = 120;
  // Noise: the encoder spends its whole rate on every frame.
  std::vector<HKImage> noise;
  std::mt19937 random(7);
  for (int i = 0; i < frames; ++i) {
    std::vector<uint8_t> rgb(3 * width * height);
    for (uint8_t& byte : rgb) byte = (uint8_t)random();
    HKImage image = nullptr;
    ASSERT_EQ(KImageCreateFromData(kpfRgb, width, height, 0, 0, 0, 3 * width, rgb.data(), &image), K_OK);
    noise.push_back(image);
  }
  auto write_all = [&](HKVideoWriter w) {
    for (int i = 0; i < frames; ++i)
      if (KVideoWriterWriteFrame(w, noise[i]) != K_OK) return i;
    return -1;
  };
  for (const char* extension : {".avi", ".mkv", ".mp4"}) {
    // Half the size of the whole video, well past what FFmpeg buffers before it writes.
    const std::string whole = KTest::TempDir() + "/whole" + extension;
    HKVideoWriter whole_writer = nullptr;
    ASSERT_EQ(KVideoWriterCreateA(whole.c_str(), width, height, 25, nullptr, &whole_writer), K_OK);
    ASSERT_EQ(write_all(whole_writer), -1);
    KObjectFree(whole_writer);
    const uintmax_t limit_bytes = fs::file_size(whole) / 2;
    ASSERT_GT(limit_bytes, 96u * 1024);
    for (bool existed : {false, true}) {
      const std::string path = dir + "/video" + extension, old_text = "old video\n";
      SCOPED_TRACE(path + (existed ? " over an old file" : " as a new file"));
      if (existed) std::ofstream(path) << old_text;
      HKVideoWriter w = nullptr;
      ASSERT_EQ(KVideoWriterCreateA(path.c_str(), width, height, 25, nullptr, &w), K_OK);
      int failed_at = -1;
      {
        FileSizeLimit limit(limit_bytes);
        failed_at = write_all(w);
        if (failed_at >= 0) {
          EXPECT_EQ(KTestError::Message(), L"The video file would exceed the file size limit");
          EXPECT_FAILS(WritePattern(w, 0, width, height), K_E_FAILED,
                       L"The video file was given up after a failed write", L"");
        }
        // Where no frame failed, finishing meets the limit and says so.
        EXPECT_FAILS(KVideoWriterFinish(w), K_E_FAILED,
                     failed_at >= 0 ? L"Finishing the video file failed"
                                    : L"The video file would exceed the file size limit",
                     L"");
        KObjectFree(w);
      }
      if (std::string(extension) == ".avi") {
        EXPECT_GT(failed_at, 0);
      }
      if (existed) {
        EXPECT_EQ(Contents(path), old_text);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"video" + std::string(extension)});
        fs::remove(path);
      } else {
        EXPECT_TRUE(Names(dir).empty());
      }
    }
  }
  for (HKImage image : noise) KObjectFree(image);
}

}  // namespace
