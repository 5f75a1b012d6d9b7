// The video reader's backend: drives the seeking layer and makes frame images.
#pragma once

#include <stdint.h>

#include "Fas.h"
#include "KImage.h"

namespace Kestrel {
namespace Video {

struct VideoCapturer {
  FasContext* context;
  int32_t frame_count;
  int32_t width;
  int32_t height;
  double frame_rate;
  HKImage last_image;  // the most recently made frame; the caller's, never freed here
};

// NULL (after a warning on the standard error stream) when the file cannot be
// read or its frames not counted; *cause (may be NULL) then names why, for the
// caller's last-error record.
VideoCapturer* capturer_create(const char* file_name, const KChar** cause);
void capturer_free(VideoCapturer* capturer);

// Why no frame image came.
enum CaptureFailure {
  capture_failed,   // out of memory, or no image could be made
  capture_ended,    // the stream ended before the frame: the file was cut short since it was opened
  capture_damaged,  // the frame's data is damaged (overwritten, or cut through), or could not be reached in a file of unchanged size
};

// New frame images, or NULL after a warning with *why (may be NULL): ended after
// the last frame; damaged for a frame decoded from damaged data, which is passed
// over, so that the next call reads the frame after it.
HKImage capturer_read_frame(VideoCapturer* capturer, CaptureFailure* why);
// The frame with that number, or NULL after a warning with *why (may be NULL).
HKImage capturer_get_frame(VideoCapturer* capturer, int frame_index, CaptureFailure* why);
bool capturer_rewind(VideoCapturer* capturer);

}  // namespace Video
}  // namespace Kestrel
