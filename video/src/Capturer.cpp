#include "Capturer.h"

#include <stdio.h>
#include <stdlib.h>

namespace Kestrel {
namespace Video {

namespace {

// The source path in the warnings is the one the programs' users have always seen.
void warn(const char* message, int line) {
  fprintf(stderr, "warning: %s (%s:%d)\n", message, "../../../Video/Source/KVideo_unix/capturer_ffmpeg_fas", line);
}
#define CAPTURER_WARN(message) warn((message), __LINE__)

// The current picture as a new kpfRgb image with rows padded to 4 bytes and no
// resolution; NULL with the layer's result (fas_failure when no image could be made).
HKImage copy_current(VideoCapturer* c, FasResult* result) {
  *result = fas_no_more_frames;
  if (!fas_has_frame(c->context)) {
    CAPTURER_WARN("Failed to grab frame");
    return nullptr;
  }
  HKImage image = nullptr;
  if (KImageCreate(kpfRgb, (uint32_t)c->width, (uint32_t)c->height, 0, 0.0f, 0.0f, &image) < 0) {
    *result = fas_failure;
    CAPTURER_WARN("Failed to convert to KImage format");
    return nullptr;
  }
  const KImage* record = reinterpret_cast<const KImage*>(image);
  *result = fas_write_rgb(c->context, static_cast<uint8_t*>(record->Planes[0]), record->Stride);
  if (*result != fas_success) {
    KObjectFree(image);
    CAPTURER_WARN("Failed to grab frame");
    return nullptr;
  }
  c->last_image = image;
  return image;
}

// Why a frame could not be made, from the layer's last result. A frame that cannot
// be reached in a file of unchanged size was lost to damage.
CaptureFailure failure_of(const VideoCapturer* c, FasResult result) {
  if (result == fas_decoding_error) return capture_damaged;
  if (result != fas_no_more_frames && result != fas_seek_error) return capture_failed;
  return fas_file_cut(c->context) ? capture_ended : capture_damaged;
}

const KChar* describe(FasOpenFailure why) {
  switch (why) {
    case fas_open_missing:
      return L"The video file does not exist";
    case fas_open_name_too_long:
      return L"The file name is too long";
    case fas_open_link_loop:
      return L"The file name leads through too many symbolic links";
    case fas_open_directory:
      return L"The name is a directory, not a video file";
    case fas_open_not_regular:
      return L"The name is not a regular file";
    case fas_open_permission:
      return L"Permission to read the video file was denied";
    case fas_open_no_video:
      return L"The file has no video stream";
    case fas_open_no_decoder:
      return L"The video stream's codec cannot be decoded";
    case fas_open_no_frames:
      return L"The video stream has no frame that can be decoded";
    case fas_open_no_memory:
      return L"Out of memory while opening the video file";
    default:
      return L"The file is not in a video format that can be read";
  }
}

}  // namespace

VideoCapturer* capturer_create(const char* file_name, const KChar** cause) {
  const KChar* ignored;
  const KChar*& why = cause ? *cause : ignored;
  why = nullptr;
  if (!file_name) return nullptr;
  VideoCapturer* c = static_cast<VideoCapturer*>(calloc(1, sizeof(VideoCapturer)));
  if (!c) {
    why = describe(fas_open_no_memory);
    CAPTURER_WARN("Capturer allocation failed");
    return nullptr;
  }
  fas_startup(0);
  FasOpenFailure failure = fas_open_ok;
  if (fas_open_file_why(&c->context, file_name, &failure) != fas_success) {
    why = describe(failure);
    CAPTURER_WARN("Failed to initialize capturer");
    if (c->context) fas_close_video(c->context);
    free(c);
    return nullptr;
  }
  // A reader that cannot count its frames could hand out none by number: the
  // file is refused here rather than opened into an empty reader.
  c->frame_count = fas_count_frames(c->context);
  if (c->frame_count <= 0) {
    why = L"The video's frames could not be counted";
    CAPTURER_WARN("Failed to initialize capturer");
    fas_close_video(c->context);
    free(c);
    return nullptr;
  }
  c->width = fas_frame_width(c->context);
  c->height = fas_frame_height(c->context);
  c->frame_rate = fas_frame_rate(c->context);
  return c;
}

void capturer_free(VideoCapturer* c) {
  if (!c) return;
  if (fas_close_video(c->context) != fas_success) CAPTURER_WARN("Failed to uninitialize capturer");
  free(c);
}

HKImage capturer_read_frame(VideoCapturer* c, CaptureFailure* why) {
  FasResult result;
  HKImage image = copy_current(c, &result);
  // Decoding the next picture now leaves the layer where the next call reads; a
  // damaged picture is passed over alike.
  if ((image || result == fas_decoding_error) && fas_has_frame(c->context)) fas_advance(c->context);
  if (!image && why) *why = result == fas_no_more_frames ? capture_ended : failure_of(c, result);
  return image;
}

HKImage capturer_get_frame(VideoCapturer* c, int frame_index, CaptureFailure* why) {
  FasResult result;
  HKImage image = nullptr;
  if (fas_get_frame_index(c->context) == frame_index - 1) {
    // The wanted frame is the next one: no seek.
    if (fas_has_frame(c->context)) fas_advance(c->context);
    image = copy_current(c, &result);
  } else if ((result = fas_seek_to_frame(c->context, frame_index)) != fas_success) {
    CAPTURER_WARN("Seeking failed");
  } else {
    image = copy_current(c, &result);
  }
  if (!image && why) *why = failure_of(c, result);
  return image;
}

bool capturer_rewind(VideoCapturer* c) {
  if (fas_seek_to_frame(c->context, 0) != fas_success) {
    CAPTURER_WARN("Failed to grab frame");
    return false;
  }
  return true;
}

}  // namespace Video
}  // namespace Kestrel
