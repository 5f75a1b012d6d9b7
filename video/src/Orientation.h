// The orientation a stream asks its pictures to be shown in (its display matrix:
// phones' recordings, MP4's track matrix), as FFmpeg's own tools apply it.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Video {

// Where an output pixel (x, y) comes from in the stored picture: with `transpose`
// the coordinates swap first (and so do width and height); then the stored
// column, row or both count from the far edge. The eight combinations are the
// quarter turns and the mirror images of each.
struct FasOrientation {
  int transpose;
  int flip_x;
  int flip_y;
};

// The orientation a display matrix (3 x 3, 16.16 fixed point, FFmpeg's layout)
// describes; the stored one (all zero) for none and for any matrix that is not a
// quarter turn or mirror, which FFmpeg's tools show through a general rotation.
FasOrientation orientation_of_matrix(const int32_t* matrix);

// The displayed size of a stored picture of width x height.
void orientation_size(FasOrientation o, int width, int height, int* shown_width, int* shown_height);

// Copies packed RGB rows of the stored picture (width x height) into the caller's
// rows in the displayed orientation.
void orientation_copy_rgb(FasOrientation o, const uint8_t* stored, int64_t stored_stride, int width, int height,
                          uint8_t* shown, int64_t shown_stride);

}  // namespace Video
}  // namespace Kestrel
