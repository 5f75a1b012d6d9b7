#include "Capturer.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// The source path in the warnings is the one the programs' users have always seen.
void warn(const char* message, int line) {
  fprintf(stderr, "warning: %s (%s:%d)\n", message, "../../../Video/Source/KVideo_unix/capturer_ffmpeg_fas", line);
}
#define CAPTURER_WARN(message) warn((message), __LINE__)

// The current picture as a new kpfRgb image with rows padded to 4 bytes and no resolution.
HKImage copy_current(VideoCapturer* c) {
  if (!fas_has_frame(c->context)) {
    CAPTURER_WARN("Failed to grab frame");
    return nullptr;
  }
  HKImage image = nullptr;
  if (KImageCreate(kpfRgb, (uint32_t)c->width, (uint32_t)c->height, 0, 0.0f, 0.0f, &image) < 0) {
    CAPTURER_WARN("Failed to convert to KImage format");
    return nullptr;
  }
  const KImage* record = reinterpret_cast<const KImage*>(image);
  if (fas_write_rgb(c->context, static_cast<uint8_t*>(record->Planes[0]), record->Stride) != fas_success) {
    KObjectFree(image);
    CAPTURER_WARN("Failed to grab frame");
    return nullptr;
  }
  c->last_image = image;
  return image;
}

}  // namespace

VideoCapturer* capturer_create(const char* file_name) {
  if (!file_name) return nullptr;
  VideoCapturer* c = static_cast<VideoCapturer*>(calloc(1, sizeof(VideoCapturer)));
  if (!c) {
    CAPTURER_WARN("Capturer allocation failed");
    return nullptr;
  }
  fas_startup(0);
  if (fas_open_file(&c->context, file_name) != fas_success) {
    CAPTURER_WARN("Failed to initialize capturer");
    if (c->context) fas_close_video(c->context);
    free(c);
    return nullptr;
  }
  c->frame_count = fas_count_frames(c->context);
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

HKImage capturer_read_frame(VideoCapturer* c) {
  HKImage image = copy_current(c);
  // Decoding the next picture now leaves the layer where the next call reads.
  if (image && fas_has_frame(c->context)) fas_advance(c->context);
  return image;
}

HKImage capturer_get_frame(VideoCapturer* c, int frame_index) {
  if (fas_get_frame_index(c->context) == frame_index - 1) {
    // The wanted frame is the next one: no seek.
    if (fas_has_frame(c->context)) fas_advance(c->context);
  } else if (fas_seek_to_frame(c->context, frame_index) != fas_success) {
    CAPTURER_WARN("Seeking failed");
    return nullptr;
  }
  return copy_current(c);
}

bool capturer_rewind(VideoCapturer* c) {
  if (fas_seek_to_frame(c->context, 0) != fas_success) {
    CAPTURER_WARN("Failed to grab frame");
    return false;
  }
  return true;
}
