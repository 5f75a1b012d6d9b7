// How many threads a reader's decoder runs: by the work its pictures hold.
//
// Frame threads hand every picture from thread to thread, and that costs the
// same for every picture (waking a thread, waiting on the pictures it refers to),
// more so on a busy machine; a picture of few macroblocks decodes on one thread in
// less time. So small pictures decode on one thread, in the counting pass and in
// reading alike, and larger ones on FFmpeg's threads.
#pragma once

#include <stdint.h>

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Kestrel {
namespace Video {

// The pixels from which a picture holds work enough for frame threads (see
// ReaderOpenBySize in bench/video and its results).
extern const int64_t kThreadedPixels;

// The size decoders opened from now on go by: kThreadedPixels. The tests lower it
// to drive frame threads with their small pictures, as large ones get them.
extern std::atomic<int64_t> threaded_pixels;

// The thread count a decoder of this stream opens with: 1 for pictures below
// threaded_pixels, else 0 (one per processor, as FFmpeg counts them); 0 also
// where the stream's size is unknown.
int decoder_threads(const AVCodecParameters* stream);

}  // namespace Video
}  // namespace Kestrel
