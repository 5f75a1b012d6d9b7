#include "WriterBackend.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "Fas.h"
#include "KFlat.h"
#include "RegularFile.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace Kestrel {
namespace Video {

namespace {

// What every frame is converted to for the encoder.
const AVPixelFormat kEncoderPixelFormat = AV_PIX_FMT_YUV420P;

// Picture formats rather than video containers: the pictures FFmpeg would write
// for their extensions (one file each, or an animation its decoders cannot read
// back), and any other stream under such a name, are read back as a picture.
bool is_picture_format(const AVOutputFormat* format) {
  return format && (av_match_name(format->name, "image2") || av_match_name(format->name, "webp"));
}

// The container for a file name: by its extension, else MPEG. Formats that make
// files of their own (segment lists, playlists) do not count as fitting: only the
// named file is ever written.
const AVOutputFormat* guess_output_format(const char* file_name) {
  const AVOutputFormat* format = av_guess_format(nullptr, file_name, nullptr);
  if (!format || (format->flags & AVFMT_NOFILE)) format = av_guess_format("mpeg", nullptr, nullptr);
  return format;
}

// Whether the encoder takes pictures in this pixel format (an encoder that lists
// none takes any).
bool encoder_takes(const AVCodec* codec, AVPixelFormat pixel_format) {
  if (!codec->pix_fmts) return true;
  for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == pixel_format) return true;
  return false;
}

// libswscale's vector code reads its input in whole vectors, up to 22 bytes past
// a row's last pixel with this machine's widest ones, and more may come with
// wider vectors. Past any row but the last it reads the frame's own later rows;
// past the last row may lie memory that is no one's, as after a driver's buffer
// that ends at a page nobody may read. So the rows that end within this margin of
// the frame's end are converted from a copy of the writer's own, followed by the
// margin.
const size_t kReadPastMargin = 256;

// The first of the frame's last rows that the converter takes from the copy: so
// many that the rows before them end at least the margin before the frame's end,
// and an even one, as 4:2:0 chroma takes its rows in pairs.
int first_copied_row(int height, int stride) {
  const int rows = (int)((kReadPastMargin + (size_t)stride - 1) / (size_t)stride);
  return rows >= height ? 0 : (height - rows) & ~1;
}

// Converts the rows [first, first + count) of the frame, given from `rows` on;
// the picture's rows this completed, or a negative AVERROR.
int convert_slice(WriterBackend* b, const uint8_t* rows, int stride, int first, int count) {
  const uint8_t* source[4] = {rows, nullptr, nullptr, nullptr};
  const int source_stride[4] = {stride, 0, 0, 0};
  return sws_scale(b->scaler, source, source_stride, first, count, b->picture->data, b->picture->linesize);
}

// Writes every packet the encoder has ready: 0, or FFmpeg's error when the
// encoder or the muxer fails.
int write_packets(WriterBackend* b) {
  for (;;) {
    int r = avcodec_receive_packet(b->encoder, b->packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    // Every picture lasts one tick of the codec's time base. MP4 and MOV take the
    // track's length from the durations, and without them the edit list would cut
    // off the last picture.
    if (b->packet->duration <= 0) b->packet->duration = 1;
    av_packet_rescale_ts(b->packet, b->encoder->time_base, b->video_stream->time_base);
    b->packet->stream_index = b->video_stream->index;
    r = av_write_frame(b->format_context, b->packet);
    av_packet_unref(b->packet);
    if (r < 0) return r;
  }
}

void free_backend(WriterBackend* b) {
  avcodec_free_context(&b->encoder);
  av_frame_free(&b->picture);
  av_packet_free(&b->packet);
  sws_freeContext(b->scaler);
  av_freep(&b->last_rows);
  if (b->format_context) {
    if (!(b->output_format->flags & AVFMT_NOFILE)) avio_closep(&b->format_context->pb);
    avformat_free_context(b->format_context);
  }
  Images::AbandonReplacement(&b->replacement);
  file_only_release(&b->guard);
  delete b;
}

// Takes the new file away after a failure: the name keeps what it had.
void give_up_file(WriterBackend* b) {
  if (b->file_opened) avio_closep(&b->format_context->pb);
  b->file_opened = false;
  Images::AbandonReplacement(&b->replacement);
  b->finished = true;
  b->finish_result = K_E_FAILED;
  b->finish_cause = L"Finishing the video file failed";
}

WriterBackend* fail_create(WriterBackend* b, const KChar** cause, const KChar* why) {
  if (cause) *cause = why;
  give_up_file(b);
  free_backend(b);
  return nullptr;
}

const KChar* describe_open_error(int error) {
  switch (error) {
    case AVERROR(EACCES):
    case AVERROR(EPERM):
      return L"Permission to write the video file was denied";
    case AVERROR(EROFS):
      return L"The folder of the video file is on a read-only file system";
    case AVERROR(ENOENT):
    case AVERROR(ENOTDIR):
      return L"The folder of the video file does not exist";
    case AVERROR(EISDIR):
      return L"The name is a directory, not a video file";
    case AVERROR(ENXIO):
      return L"The name is not a regular file";
    case AVERROR(ENAMETOOLONG):
      return L"The file name is too long";
    case AVERROR(ELOOP):
      return L"The file name leads through too many symbolic links";
    case AVERROR(ENOSPC):
      return L"No space is left for the video file";
    default:
      return L"The video file could not be created";
  }
}

// A failure of the file's writing rather than of the muxer's rules: it names
// the cause, or NULL when the muxer itself refused.
const KChar* describe_write_error(const WriterBackend* b, int error) {
  const AVIOContext* pb = b->format_context->pb;
  if (pb && pb->error < 0)
    error = pb->error;
  else if (error != AVERROR(ENOSPC) && error != AVERROR(EFBIG) && error != AVERROR(EIO))
    return nullptr;
  if (error == AVERROR(EFBIG)) return L"The video file would exceed the file size limit";
  if (error == AVERROR(ENOSPC)) return describe_open_error(error);
  return L"The video file could not be written";
}

// Why the complete file could not take the name (a step of CommitReplacement and its
// errno), or NULL when no cause is known. The rename is refused where the name is
// another user's file in a sticky folder, or a mount point (a file bound over
// itself, read-only or not): the folder took the new file, but the name cannot
// be given to it.
const KChar* describe_commit_error(int error, const char* step) {
  if (error == ENOSPC || error == EDQUOT) return describe_open_error(AVERROR(ENOSPC));
  if (error == EIO) return L"The video file could not be written";
  if (strcmp(step, "rename") != 0) return nullptr;
  switch (error) {
    case EPERM:
    case EACCES:
      return L"Permission to replace the video file was denied";
    case EBUSY:
      return L"The video file is a mount point, which cannot be replaced";
    case EROFS:
      return describe_open_error(AVERROR(EROFS));
    default:
      return nullptr;
  }
}

// Encodes what the encoder still holds, writes the trailer and closes the file:
// 0, or FFmpeg's code for the first failure, the file's own write error first
// (a muxer that meets it reports only that it failed).
int complete_file(WriterBackend* b) {
  if (!b->header_written) return AVERROR(EINVAL);
  int error = 0;
  // The pictures the encoder holds back (B-frames, lookahead) belong to the recording.
  int r = avcodec_send_frame(b->encoder, nullptr);
  if (r >= 0) r = write_packets(b);
  if (r < 0) error = r;
  // The trailer holds the index of some containers (MP4's moov): without it the
  // file is unreadable, so a failure here is the caller's to know.
  if (r = av_write_trailer(b->format_context); r < 0 && !error) error = r;
  if (b->file_opened) {
    AVIOContext* pb = b->format_context->pb;
    avio_flush(pb);  // what is still buffered, small files all of it, fails here
    if (pb->error < 0) error = pb->error;
    if (r = avio_closep(&b->format_context->pb); r < 0 && !error) error = r;
    b->file_opened = false;
  }
  return error;
}

// Where the new file may be made: a regular file (replaced once the video is
// complete) or a name that does not exist yet. Anything else is refused before
// it is opened: opening a FIFO without a reader blocks, a device is no file.
const KChar* refuse_name(const char* file_name) {
  switch (int error = RegularFileError(file_name)) {
    case 0:
    case ENOENT:  // a new name, or a missing folder (which the create reports)
      return nullptr;
    default:
      return describe_open_error(AVERROR(error));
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
  // FFmpeg's logging as the readers set it: the muxer's dump of the output and the
  // encoders' own lines would otherwise reach the program's standard error.
  fas_startup(0);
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
  if (const KChar* refused = refuse_name(file_name)) {
    if (cause) *cause = refused;
    return nullptr;
  }
  WriterBackend* b = new (std::nothrow) WriterBackend();
  if (!b) {
    if (cause) *cause = L"Out of memory while creating the video file";
    return nullptr;
  }
  const KChar* no_memory = L"Out of memory while creating the video file";

  if (is_picture_format(av_guess_format(nullptr, file_name, nullptr)))
    return fail_create(b, cause, L"The extension names a picture format, not a video container");
  b->output_format = guess_output_format(file_name);
  if (!b->output_format) return fail_create(b, cause, L"No container can write the video file");
  // FFmpeg writes the new file beside the name, which it never opens itself.
  if (int error = Images::BeginReplacement(file_name, &b->replacement))
    return fail_create(b, cause, describe_open_error(AVERROR(error)));
  if (!file_only_prepare(&b->guard, b->replacement.Temporary.c_str()) ||
      avformat_alloc_output_context2(&b->format_context, b->output_format, nullptr, b->guard.url) < 0)
    return fail_create(b, cause, no_memory);
  file_only_install(b->format_context, &b->guard);

  enum AVCodecID codec_id =
      av_guess_codec(b->output_format, nullptr, file_name, nullptr, AVMEDIA_TYPE_VIDEO);
  const AVCodec* codec = codec_id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(codec_id);
  if (!codec) return fail_create(b, cause, L"No encoder is available for the container's video codec");
  if (!encoder_takes(codec, kEncoderPixelFormat))
    return fail_create(b, cause, L"The container's video codec does not take YUV 4:2:0 pictures");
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
  e->pix_fmt = kEncoderPixelFormat;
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
  if (int r = avformat_write_header(b->format_context, nullptr); r < 0) {
    const KChar* write_error = describe_write_error(b, r);
    return fail_create(b, cause, write_error ? write_error : L"The container cannot hold this video");
  }
  b->header_written = true;
  return b;
}

bool writer_backend_convert(WriterBackend* b, const uint8_t* pixels, int stride) {
  // The encoder may still hold the previous picture's buffer.
  if (av_frame_make_writable(b->picture) < 0) return false;
  b->scaler = sws_getCachedContext(b->scaler, b->encoder->width, b->encoder->height, AV_PIX_FMT_RGB24,
                                   b->encoder->width, b->encoder->height, b->encoder->pix_fmt, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
  if (!b->scaler) return false;
  const int height = b->encoder->height, first_copied = first_copied_row(height, stride);
  const int copied = height - first_copied;
  const size_t row = 3 * (size_t)b->encoder->width;
  // Zeroed when made: the margin the converter reads after the rows is never undefined.
  av_fast_mallocz(&b->last_rows, &b->last_rows_size, (size_t)copied * row + kReadPastMargin);
  if (!b->last_rows) return false;
  for (int y = 0; y < copied; ++y)
    memcpy(b->last_rows + (size_t)y * row, pixels + (size_t)(first_copied + y) * stride, row);
  // Each slice answers the picture's rows it completed.
  const int before = first_copied > 0 ? convert_slice(b, pixels, stride, 0, first_copied) : 0;
  const int after = before >= 0 ? convert_slice(b, b->last_rows, (int)row, first_copied, copied) : -1;
  return after >= 0 && before + after == height;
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
  if (b->finished && b->finish_result != K_OK)
    return Flat::Fail(K_E_FAILED, L"The video file was given up after a failed write");
  if (b->finished) return Flat::Fail(K_E_INVALID_OPERATION, L"The video file is finished");

  if (!writer_backend_convert(b, static_cast<const uint8_t*>(pixels), (int)stride))
    return Flat::Fail(K_E_OUT_OF_MEMORY);

  b->picture->pts = b->frame_count;
  if (avcodec_send_frame(b->encoder, b->picture) < 0) {
    give_up_file(b);
    return Flat::Fail(K_E_FAILED, L"The frame could not be encoded");
  }
  ++b->frame_count;  // the picture is the encoder's now: timestamps must keep rising
  if (int r = write_packets(b); r < 0) {
    const KChar* write_error = describe_write_error(b, r);
    give_up_file(b);
    return Flat::Fail(K_E_FAILED, write_error ? write_error : L"The encoded frame could not be written");
  }
  return K_OK;
}

KResult writer_backend_finish(WriterBackend* b) {
  if (b->finished) {
    if (b->finish_result != K_OK) return Flat::Fail(b->finish_result, b->finish_cause);
    return K_OK;
  }
  b->finished = true;
  // A video without a frame is no video: the new file goes, and whatever stands at the
  // name stays as it was.
  if (b->frame_count == 0) {
    give_up_file(b);
    b->finish_result = K_E_INVALID_OPERATION;
    b->finish_cause = L"No frame was written, so no video file was made";
    return Flat::Fail(b->finish_result, b->finish_cause);
  }
  const KChar* cause = nullptr;
  int error = complete_file(b);
  if (error) cause = describe_write_error(b, error);
  // Only a complete file takes the name.
  const char* step = nullptr;
  if (!error && (error = Images::CommitReplacement(&b->replacement, &step)) != 0)
    cause = describe_commit_error(error, step);
  if (error) {
    give_up_file(b);
    b->finish_cause = cause ? cause : L"Finishing the video file failed";
    return Flat::Fail(K_E_FAILED, b->finish_cause);
  }
  b->finish_result = K_OK;
  return K_OK;
}

void writer_backend_close(WriterBackend* b) {
  if (!b) return;
  if (!b->finished) writer_backend_finish(b);
  free_backend(b);
}

}  // namespace Video
}  // namespace Kestrel
