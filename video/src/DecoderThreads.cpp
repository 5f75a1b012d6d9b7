#include "DecoderThreads.h"

namespace Kestrel {
namespace Video {

// Opening 2,000-frame H.264 files on two and on eight cores, busy ones among them
// (ReaderOpenBySize): one thread was up to three times as fast as frame threads at
// 160x120 and 320x240, as fast at 480x360 and 560x420; at 640x480 frame threads
// were twice as fast on quiet cores, and as fast on busy ones.
const int64_t kThreadedPixels = 640 * 480;

std::atomic<int64_t> threaded_pixels{kThreadedPixels};

int decoder_threads(const AVCodecParameters* stream) {
  const int64_t pixels = (int64_t)stream->width * stream->height;
  return pixels > 0 && pixels < threaded_pixels.load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace Video
}  // namespace Kestrel
