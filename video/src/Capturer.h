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

// New frame images, or NULL after a warning.
HKImage capturer_read_frame(VideoCapturer* capturer);
// *ended (may be NULL) says, with NULL, that the stream ended before the frame:
// for a number below the count, the file was cut short since it was opened.
HKImage capturer_get_frame(VideoCapturer* capturer, int frame_index, bool* ended);
bool capturer_rewind(VideoCapturer* capturer);

}  // namespace Video
}  // namespace Kestrel
