#include "WriterBackend.h"

#include <math.h>
#include <string.h>

#include <stdlib.h>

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

bool short_name_is(const AVOutputFormat* format, const char* name) { return strcmp(format->name, name) == 0; }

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

WriterBackend* writer_backend_create(const char* file_name, double frame_rate, int width, int height) {
  AVRational time_base;
  if (!file_name || width <= 0 || height <= 0 || !writer_time_base(frame_rate, &time_base)) return nullptr;
  WriterBackend* b = static_cast<WriterBackend*>(calloc(1, sizeof(WriterBackend)));
  if (!b) return nullptr;

  b->output_format = guess_output_format(file_name);
  if (!b->output_format) {
    free_backend(b);
    return nullptr;
  }
  if (!file_only_prepare(&b->guard, file_name) ||
      avformat_alloc_output_context2(&b->format_context, b->output_format, nullptr, b->guard.url) < 0) {
    free_backend(b);
    return nullptr;
  }
  file_only_install(b->format_context, &b->guard);

  enum AVCodecID codec_id =
      av_guess_codec(b->output_format, nullptr, file_name, nullptr, AVMEDIA_TYPE_VIDEO);
  const AVCodec* codec = codec_id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(codec_id);
  b->video_stream = avformat_new_stream(b->format_context, nullptr);
  if (!codec || !b->video_stream || !(b->encoder = avcodec_alloc_context3(codec))) {
    free_backend(b);
    return nullptr;
  }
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
  if (short_name_is(b->output_format, "mp4") || short_name_is(b->output_format, "mov") ||
      short_name_is(b->output_format, "3gp"))
    e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  b->video_stream->time_base = time_base;

  if (avcodec_open2(e, codec, nullptr) < 0 || avcodec_parameters_from_context(b->video_stream->codecpar, e) < 0) {
    free_backend(b);
    return nullptr;
  }
  av_dump_format(b->format_context, 0, b->guard.url, 1);

  b->picture = av_frame_alloc();
  b->packet = av_packet_alloc();
  if (!b->picture || !b->packet) {
    free_backend(b);
    return nullptr;
  }
  b->picture->format = e->pix_fmt;
  b->picture->width = width;
  b->picture->height = height;
  if (av_frame_get_buffer(b->picture, 0) < 0) {
    free_backend(b);
    return nullptr;
  }

  if (!(b->output_format->flags & AVFMT_NOFILE)) {
    AVDictionary* options = nullptr;
    bool ok = file_only_options(&options, false) &&
              avio_open2(&b->format_context->pb, b->guard.url, AVIO_FLAG_WRITE,
                         &b->format_context->interrupt_callback, &options) >= 0;
    av_dict_free(&options);
    if (!ok) {
      free_backend(b);
      return nullptr;
    }
  }
  if (avformat_write_header(b->format_context, nullptr) < 0) {
    free_backend(b);
    return nullptr;
  }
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

void writer_backend_close(WriterBackend* b) {
  if (!b) return;
  if (b->header_written) {
    // The pictures the encoder holds back (B-frames, lookahead) belong to the recording.
    if (avcodec_send_frame(b->encoder, nullptr) >= 0) write_packets(b);
    av_write_trailer(b->format_context);
  }
  free_backend(b);
}
