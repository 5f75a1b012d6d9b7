#include "PictureDigest.h"

#include <string.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace Kestrel {
namespace Video {

namespace {

const uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
const uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// One multiply a word: each step is a bijection of the lane for a given word, so a
// changed word always changes the lane, and the rotation brings the product's high
// bits, which every bit of the word reaches, down to where the next word lands.
uint64_t mix(uint64_t lane, uint64_t word) { return rotate((lane ^ word) * kPrime1, 29); }

// Eight independent lanes, so that the multiplies of neighbouring words overlap:
// the digest must cost little beside decoding the picture (a 1280x720 picture is
// 1.4 MB to read).
struct Lanes {
  uint64_t v[8] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2, kPrime1 + 1, kPrime2 + 1, ~kPrime1 - 1, ~kPrime2 - 1};

  void add(const uint8_t* bytes, size_t size) {
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
      uint64_t w[8];
      memcpy(w, bytes + i, sizeof w);
      for (int k = 0; k < 8; ++k) v[k] = mix(v[k], w[k]);
    }
    // The row's last bytes, and its length, so rows of other widths differ.
    uint64_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    memcpy(tail, bytes + i, size - i);
    for (int k = 0; k < 8; ++k) v[k] = mix(v[k], tail[k]);
    v[0] = mix(v[0], size);
  }

  uint64_t result() const {
    uint64_t h = 0;
    for (int k = 0; k < 8; ++k) h = (h ^ v[k]) * kPrime2 + rotate(v[k], 7 * k + 1);
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    return h ? h : 1;
  }
};

}  // namespace

uint64_t picture_digest(const AVFrame* picture) {
  const AVPixelFormat format = (AVPixelFormat)picture->format;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  int row_bytes[4] = {0, 0, 0, 0};
  if (!descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) ||
      av_image_fill_linesizes(row_bytes, format, picture->width) < 0)
    return 0;
  Lanes lanes;
  for (int plane = 0; plane < 4 && picture->data[plane] && row_bytes[plane] > 0; ++plane) {
    const bool chroma = plane == 1 || plane == 2;
    const int rows = chroma ? AV_CEIL_RSHIFT(picture->height, descriptor->log2_chroma_h) : picture->height;
    for (int y = 0; y < rows; ++y)
      lanes.add(picture->data[plane] + (ptrdiff_t)y * picture->linesize[plane], (size_t)row_bytes[plane]);
  }
  return lanes.result();
}

}  // namespace Video
}  // namespace Kestrel
