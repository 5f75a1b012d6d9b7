#include "WriterBackend.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "KFlat.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

using namespace Kestrel;

namespace {

// The container for a file name: by its extension, else MPEG. Formats that make
// files of their own (image sequences, segment lists, playlists) do not count as
// fitting: only the named file is ever written.
const AVOutputFormat* guess_output_format(const char* file_name) {
  const AVOutputFormat* format = av_guess_format(nullptr, file_name, nullptr);
  if (!format || (format->flags & AVFMT_NOFILE)) format = av_guess_format("mpeg", nullptr, nullptr);
  return format;
}

// Writes every packet the encoder has ready; false when the muxer refuses one.
bool write_packets(WriterBackend* b) {
  for (;;) {
    int r = avcodec_receive_packet(b->encoder, b->packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Every picture lasts one tick of the codec's time base. MP4 and MOV take the
    // track's length from the durations, and without them the edit list would cut
    // off the last picture.
    if (b->packet->duration <= 0) b->packet->duration = 1;
    av_packet_rescale_ts(b->packet, b->encoder->time_base, b->video_stream->time_base);
    b->packet->stream_index = b->video_stream->index;
    r = av_write_frame(b->format_context, b->packet);
    av_packet_unref(b->packet);
    if (r < 0) return false;
  }
}

// The plain file name behind the guard's "file:" URL.
const char* local_name(const WriterBackend* b) { return b->guard.url + 5; }

void free_backend(WriterBackend* b) {
  avcodec_free_context(&b->encoder);
  av_frame_free(&b->picture);
  av_packet_free(&b->packet);
  sws_freeContext(b->scaler);
  if (b->format_context) {
    if (!(b->output_format->flags & AVFMT_NOFILE)) avio_closep(&b->format_context->pb);
    avformat_free_context(b->format_context);
  }
  file_only_release(&b->guard);
  free(b);
}

// A create that failed after the file was made takes it away again: a caller
// told "failed" finds no half-written file under the name.
WriterBackend* fail_create(WriterBackend* b, const KChar** cause, const KChar* why) {
  if (cause) *cause = why;
  if (b->file_opened) {
    avio_closep(&b->format_context->pb);
    unlink(local_name(b));
  }
  free_backend(b);
  return nullptr;
}

const KChar* describe_open_error(int error) {
  switch (error) {
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(EROFS):
      return L"Permission to write the video file was denied";
    case AVERROR(ENOENT):
    case AVERROR(ENOTDIR):
      return L"The folder of the video file does not exist";
    case AVERROR(EISDIR):
      return L"The name is a directory, not a video file";
    case AVERROR(ENOSPC):
      return L"No space is left for the video file";
    default:
      return L"The video file could not be created";
  }
}

}  // namespace

bool writer_time_base(double frame_rate, AVRational* time_base) {
  if (!(frame_rate > 0) || !isfinite(frame_rate)) return false;
  int64_t scale = 1;
  for (int k = 0; k <= 9; ++k, scale *= 10) {
    double scaled = frame_rate * (double)scale;
    if (scaled > INT32_MAX) return false;
    long d = lround(scaled);
    if (d > 0 && fabs((double)d / (double)scale - frame_rate) <= 0.001) {
      *time_base = AVRational{(int)scale, (int)d};
      return true;
    }
  }
  return false;
}

WriterBackend* writer_backend_create(const char* file_name, double frame_rate, int width, int height,
                                     const KChar** cause) {
  if (cause) *cause = nullptr;
  AVRational time_base;
  if (!file_name || !*file_name) {
    if (cause) *cause = L"The file name is empty";
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    if (cause) *cause = L"The frame size must be positive";
    return nullptr;
  }
  if (!writer_time_base(frame_rate, &time_base)) {
    if (cause) *cause = L"The frame rate cannot be stored";
    return nullptr;
  }
  WriterBackend* b = static_cast<WriterBackend*>(calloc(1, sizeof(WriterBackend)));
  if (!b) {
    if (cause) *cause = L"Out of memory while creating the video file";
    return nullptr;
  }
  const KChar* no_memory = L"Out of memory while creating the video file";

  b->output_format = guess_output_format(file_name);
  if (!b->output_format) return fail_create(b, cause, L"No container can write the video file");
  if (!file_only_prepare(&b->guard, file_name) ||
      avformat_alloc_output_context2(&b->format_context, b->output_format, nullptr, b->guard.url) < 0)
    return fail_create(b, cause, no_memory);
  file_only_install(b->format_context, &b->guard);

  enum AVCodecID codec_id =
      av_guess_codec(b->output_format, nullptr, file_name, nullptr, AVMEDIA_TYPE_VIDEO);
  const AVCodec* codec = codec_id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(codec_id);
  if (!codec) return fail_create(b, cause, L"No encoder is available for the container's video codec");
  b->video_stream = avformat_new_stream(b->format_context, nullptr);
  if (!b->video_stream || !(b->encoder = avcodec_alloc_context3(codec))) return fail_create(b, cause, no_memory);
  b->video_stream->id = 0;
  AVCodecContext* e = b->encoder;
  e->codec_id = codec_id;
  e->codec_type = AVMEDIA_TYPE_VIDEO;
  e->bit_rate = 800000;
  e->width = width;
  e->height = height;
  e->time_base = time_base;
  e->framerate = AVRational{time_base.den, time_base.num};
  e->gop_size = 12;
  e->pix_fmt = AV_PIX_FMT_YUV420P;
  if (codec_id == AV_CODEC_ID_MPEG2VIDEO) e->max_b_frames = 2;
  if (codec_id == AV_CODEC_ID_MPEG1VIDEO) e->mb_decision = 2;
  // Containers that keep the codec's parameter sets in their header (MP4, MOV,
  // 3GP, Matroska, ...) say so; without the flag they get no parameter sets.
  if (b->output_format->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  b->video_stream->time_base = time_base;

  if (avcodec_open2(e, codec, nullptr) < 0)
    return fail_create(b, cause, L"The codec cannot encode frames of this size or rate");
  if (avcodec_parameters_from_context(b->video_stream->codecpar, e) < 0) return fail_create(b, cause, no_memory);
  av_dump_format(b->format_context, 0, b->guard.url, 1);

  b->picture = av_frame_alloc();
  b->packet = av_packet_alloc();
  if (!b->picture || !b->packet) return fail_create(b, cause, no_memory);
  b->picture->format = e->pix_fmt;
  b->picture->width = width;
  b->picture->height = height;
  if (av_frame_get_buffer(b->picture, 0) < 0) return fail_create(b, cause, no_memory);

  if (!(b->output_format->flags & AVFMT_NOFILE)) {
    AVDictionary* options = nullptr;
    if (!file_only_options(&options, false)) {
      av_dict_free(&options);
      return fail_create(b, cause, no_memory);
    }
    int r = avio_open2(&b->format_context->pb, b->guard.url, AVIO_FLAG_WRITE, &b->format_context->interrupt_callback,
                       &options);
    av_dict_free(&options);
    if (r < 0) return fail_create(b, cause, describe_open_error(r));
    b->file_opened = true;
  }
  if (avformat_write_header(b->format_context, nullptr) < 0)
    return fail_create(b, cause, L"The container cannot hold this video");
  b->header_written = true;
  return b;
}

KResult writer_backend_write_frame(WriterBackend* b, HKImage frame) {
  KPixelFormat format;
  uint32_t width, height, stride;
  void* pixels = nullptr;
  K_TRY(KImageGetPixelFormat(frame, &format));
  K_TRY(KImageGetWidth(frame, &width));
  K_TRY(KImageGetHeight(frame, &height));
  K_TRY(KImageGetStride(frame, &stride));
  if (format != kpfRgb || width != (uint32_t)b->encoder->width || height != (uint32_t)b->encoder->height)
    return Flat::Fail(K_E_NOT_SUPPORTED, L"The frame is not a kpfRgb image of the writer's size");
  K_TRY(KImageGetPixels(frame, &pixels));
  if (b->finished) return Flat::Fail(K_E_INVALID_OPERATION, L"The video file is finished");

  // The encoder may still hold the previous picture's buffer.
  if (av_frame_make_writable(b->picture) < 0) return Flat::Fail(K_E_OUT_OF_MEMORY);
  b->scaler = sws_getCachedContext(b->scaler, (int)width, (int)height, AV_PIX_FMT_RGB24, b->encoder->width,
                                   b->encoder->height, b->encoder->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!b->scaler) return Flat::Fail(K_E_OUT_OF_MEMORY);
  const uint8_t* source[4] = {static_cast<const uint8_t*>(pixels), nullptr, nullptr, nullptr};
  const int source_stride[4] = {(int)stride, 0, 0, 0};
  sws_scale(b->scaler, source, source_stride, 0, (int)height, b->picture->data, b->picture->linesize);

  b->picture->pts = b->frame_count;
  if (avcodec_send_frame(b->encoder, b->picture) < 0) return Flat::Fail(K_E_FAILED, L"The frame could not be encoded");
  ++b->frame_count;  // the picture is the encoder's now: timestamps must keep rising
  if (!write_packets(b)) return Flat::Fail(K_E_FAILED, L"The encoded frame could not be written");
  return K_OK;
}

KResult writer_backend_finish(WriterBackend* b) {
  if (b->finished) {
    if (b->finish_result != K_OK) return Flat::Fail(b->finish_result, L"Finishing the video file failed");
    return K_OK;
  }
  b->finished = true;
  bool ok = b->header_written;
  if (ok) {
    // The pictures the encoder holds back (B-frames, lookahead) belong to the recording.
    if (avcodec_send_frame(b->encoder, nullptr) < 0 || !write_packets(b)) ok = false;
    // The trailer holds the index of some containers (MP4's moov): without it the
    // file is unreadable, so a failure here is the caller's to know.
    if (av_write_trailer(b->format_context) < 0) ok = false;
  }
  if (b->file_opened) {
    if (b->format_context->pb && b->format_context->pb->error < 0) ok = false;
    if (avio_closep(&b->format_context->pb) < 0) ok = false;
    b->file_opened = false;
  }
  b->finish_result = ok ? K_OK : K_E_FAILED;
  if (!ok) return Flat::Fail(K_E_FAILED, L"Finishing the video file failed");
  return K_OK;
}

void writer_backend_close(WriterBackend* b) {
  if (!b) return;
  if (!b->finished) writer_backend_finish(b);
  free_backend(b);
}
