// The video writer's backend: the FFmpeg muxer and encoder behind one writer.
#pragma once

#include <stdint.h>

#include "FileOnly.h"
#include "KFileReplace.h"
#include "KImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace Kestrel {
namespace Video {

// The video is written into a new file beside the name and renamed over it once
// complete: whatever stands at the name stays as it was until then, and after
// any failure nothing of the new video is left.
struct WriterBackend {
  const AVOutputFormat* output_format = nullptr;
  AVFormatContext* format_context = nullptr;
  AVCodecContext* encoder = nullptr;
  AVFrame* picture = nullptr;  // the encoder's input, in its pixel format, with its own buffer
  AVPacket* packet = nullptr;
  AVStream* video_stream = nullptr;
  SwsContext* scaler = nullptr;  // cached between frames
  uint8_t* last_rows = nullptr;   // the copy the converter reads a frame's last rows from
  unsigned last_rows_size = 0;
  int64_t frame_count = 0;       // pictures handed to the encoder; the next one's timestamp
  bool header_written = false;
  bool file_opened = false;  // FFmpeg holds the new file open
  bool finished = false;     // the file was completed, or given up after a failure: nothing more goes in
  KResult finish_result = K_OK;
  const KChar* finish_cause = nullptr;  // the failed finish's message (static text)
  Kestrel::Images::PendingReplacement replacement;  // the new file until it is complete
  FileOnlyGuard guard = {};  // admits only the new file's name
};

// The time base for a frame rate: 10^k / round(rate x 10^k) for the first k that
// brings it within 0.001 of the rate (30 gives 1/30, 29.97 gives 100/2997). False
// when no such fraction fits in FFmpeg's 32-bit rational.
bool writer_time_base(double frame_rate, AVRational* time_base);

// NULL when the file cannot be made; nothing is left behind then, and *cause (may
// be NULL) names why.
WriterBackend* writer_backend_create(const char* file_name, double frame_rate, int width, int height,
                                     const KChar** cause);
// 0, -6 for a frame of another layout or size, -1 when encoding or muxing fails,
// -7 once the file is finished, or the image library's failure. Records its failures.
KResult writer_backend_write_frame(WriterBackend* backend, HKImage frame);
// Converts one packed RGB frame of the writer's size (rows of `stride` bytes)
// into the encoder's input picture, reading no byte past the frame's last pixel;
// false when out of memory.
bool writer_backend_convert(WriterBackend* backend, const uint8_t* pixels, int stride);
// Encodes what the encoder still holds, writes the trailer and closes the file:
// 0, or -1 (recorded) when any of it failed, with the cause where the file's
// writing failed ("No space is left for the video file", ...); -7 (recorded) when
// no frame was written, the new file removed and the name left alone. Once only:
// later calls answer the first result again (and record it again).
KResult writer_backend_finish(WriterBackend* backend);
// Finishes the file unless that was done, then frees everything.
void writer_backend_close(WriterBackend* backend);

}  // namespace Video
}  // namespace Kestrel
