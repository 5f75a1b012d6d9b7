#include "Orientation.h"

#include <string.h>

namespace Kestrel {
namespace Video {

namespace {

// A quarter-turn matrix holds 0 and +-1.0 (65536) in its upper 2 x 2 block, and
// nothing else there; anything else (scaling, other angles) is left alone.
bool unit_or_zero(int32_t v) { return v == 0 || v == 65536 || v == -65536; }

}  // namespace

FasOrientation orientation_of_matrix(const int32_t* m) {
  FasOrientation o = {0, 0, 0};
  if (!m) return o;
  // The matrix maps a stored pixel (x, y) to the shown (a x + c y, b x + d y) plus
  // a translation that brings the picture back into view; FFmpeg's layout is
  // {a, b, u, c, d, v, tx, ty, w}.
  const int32_t a = m[0], b = m[1], c = m[3], d = m[4];
  if (!unit_or_zero(a) || !unit_or_zero(b) || !unit_or_zero(c) || !unit_or_zero(d)) return o;
  if (a != 0 && b == 0 && c == 0 && d != 0) {
    o.flip_x = a < 0;
    o.flip_y = d < 0;
  } else if (a == 0 && b != 0 && c != 0 && d == 0) {
    // Shown x comes from stored y and shown y from stored x.
    o.transpose = 1;
    o.flip_x = b < 0;
    o.flip_y = c < 0;
  }
  return o;
}

void orientation_size(FasOrientation o, int width, int height, int* shown_width, int* shown_height) {
  *shown_width = o.transpose ? height : width;
  *shown_height = o.transpose ? width : height;
}

void orientation_copy_rgb(FasOrientation o, const uint8_t* stored, int64_t stored_stride, int width, int height,
                          uint8_t* shown, int64_t shown_stride) {
  int shown_width, shown_height;
  orientation_size(o, width, height, &shown_width, &shown_height);
  if (!o.transpose && !o.flip_x) {
    // Whole rows: the stored orientation, or upside down.
    for (int y = 0; y < height; ++y)
      memcpy(shown + shown_stride * y, stored + stored_stride * (o.flip_y ? height - 1 - y : y), 3 * (size_t)width);
    return;
  }
  for (int y = 0; y < shown_height; ++y) {
    uint8_t* out = shown + shown_stride * y;
    for (int x = 0; x < shown_width; ++x, out += 3) {
      int sx = o.transpose ? y : x, sy = o.transpose ? x : y;
      if (o.flip_x) sx = width - 1 - sx;
      if (o.flip_y) sy = height - 1 - sy;
      const uint8_t* in = stored + stored_stride * sy + 3 * (int64_t)sx;
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
}

}  // namespace Video
}  // namespace Kestrel
