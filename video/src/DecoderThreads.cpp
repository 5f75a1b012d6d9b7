#include "DecoderThreads.h"

namespace Kestrel {
namespace Video {

// Opening 2,000-frame H.264 files on two and on eight cores (ReaderOpenBySize in
// bench/video): below 480x360 one thread was as fast as frame threads or faster,
// up to three times at 160x120, wherever the cores were busy; from 480x360 on
// frame threads were as fast on busy cores and up to 2.5 times as fast on
// quieter ones.
const int64_t kThreadedPixels = 480 * 360;

std::atomic<int64_t> threaded_pixels{kThreadedPixels};

int decoder_threads(const AVCodecParameters* stream) {
  const int64_t pixels = (int64_t)stream->width * stream->height;
  return pixels > 0 && pixels < threaded_pixels.load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace Video
}  // namespace Kestrel
