// Readers on several threads at once, each its own: the header allows it, so
// nothing they share (the seeking layer's switches, FFmpeg's set-up) may race.
// ./test.sh runs this under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Clips.h"
#include "KVideoReader.h"

namespace {

// Opens the clip, reads every frame in order and a few by number, and says how
// many came out wrong (-1 when the reader could not be made).
int ReadWholeClip(const Clips::Clip& clip, const std::string& path) {
  HKVideoReader reader = nullptr;
  if (KVideoReaderCreateA(path.c_str(), &reader) != K_OK) return -1;
  int wrong = 0;
  auto check = [&](HKImage frame, int index) {
    const KImage* image = reinterpret_cast<const KImage*>(frame);
    if (!frame || Clips::IndexOf(static_cast<const uint8_t*>(image->Planes[0]), clip.width, clip.height,
                                 image->Stride) != index % 256)
      ++wrong;
    KObjectFree(frame);
  };
  for (int i = 0; i < clip.frames; ++i) {
    HKImage frame = nullptr;
    KVideoReaderReadFrame(reader, &frame);
    check(frame, i);
  }
  for (int i : {clip.frames / 2, 3, clip.frames - 1, 0}) {
    HKImage frame = nullptr;
    KVideoReaderGetFrame(reader, i, &frame);
    check(frame, i);
  }
  KObjectFree(reader);
  return wrong;
}

TEST(ReaderThreads, ReadersOnSeveralThreadsAtOnce) {
  // Frame-threaded decoders (H.264, HEVC, MPEG-4) beside single-threaded ones.
  const char* const names[] = {"h264_mp4", "mpeg4_avi", "mjpeg_avi", "hevc_mkv", "h264_mp4", "mpeg2_mpg"};
  std::vector<std::string> paths;
  for (const char* name : names) paths.push_back(Clips::Path(Clips::Find(name)));  // made before the threads start

  std::vector<int> wrong(std::size(names), -2);
  std::atomic<int> waiting{(int)std::size(names)};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::size(names); ++t)
    threads.emplace_back([&, t] {
      // All open at the same moment, where the shared set-up happens.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      wrong[t] = ReadWholeClip(Clips::Find(names[t]), paths[t]);
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < std::size(names); ++t) EXPECT_EQ(wrong[t], 0) << names[t] << " on thread " << t;
}

}  // namespace
