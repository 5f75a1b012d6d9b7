// A 64-bit digest of a decoded picture's pixels: what the counting pass records of
// each picture in damaged stretches, so that a picture decoded again after a seek
// can be told to be the one reading on from the start made, or not.
#pragma once

#include <stdint.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace Kestrel {
namespace Video {

// Over the bytes each row of each plane holds (never the rows' padding, which
// decoders leave as it happens to be); never 0, which stands for "none recorded".
// 0 for a picture whose pixel format has no layout to read.
uint64_t picture_digest(const AVFrame* picture);

}  // namespace Video
}  // namespace Kestrel
