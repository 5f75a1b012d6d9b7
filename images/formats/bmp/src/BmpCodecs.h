// Pixel-level code of the BMP reader and writer that works on plain buffers:
// bit-field masks and the run-length decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KTypes.h"

namespace Kestrel {
namespace Bmp {

// One bit-field channel: the run of set bits in Mask starts at Shift and is
// Width bits long (0 for an absent channel).
struct BmpChannelMask {
  uint32_t Mask;
  unsigned Shift;
  unsigned Width;
};

// Validates red, green, blue and alpha masks for bitCount 16 or 32 pixels: each
// one contiguous run, pairwise disjoint, within 16 bits for 16-bit pixels, and
// red, green and blue present (a zero colour mask has no scale). -13 otherwise.
KResult BmpAnalyseMasks(const uint32_t masks[4], unsigned bitCount, BmpChannelMask channels[4]);

// The channel's value of one pixel scaled to 16 bits.
inline uint32_t BmpScaleChannel(uint32_t pixel, const BmpChannelMask& c) {
  if (c.Width == 0) return 0;
  uint32_t maxValue = (uint32_t)((1ull << c.Width) - 1);
  return (uint32_t)(((uint64_t)((pixel & c.Mask) >> c.Shift) * 65535u) / maxValue);
}

enum class BmpRleKind { Rle8, Rle4, Rle24 };

// Where decoded pixels go: rows of stride bytes, file row 0 being the image's last
// row when bottomUp. positionsPerRow counts the padded row's pixel positions.
struct BmpRleTarget {
  uint8_t* Pixels;
  size_t Stride;
  uint32_t Width;
  uint32_t Height;
  bool BottomUp;
  uint64_t PositionsPerRow;
};

// Pulls the compressed bytes; returns a negative result on a stream failure and
// sets *pCount to 0 at the end of the data.
class BmpByteFeed {
 public:
  virtual ~BmpByteFeed() = default;
  virtual KResult Fill(uint8_t* pBuffer, size_t capacity, size_t* pCount) = 0;
};

// Decodes run-length data into zero-filled pixels. Running out of data ends the
// decoding with success; only a failure of the feed is returned.
KResult BmpDecodeRle(BmpRleKind kind, BmpByteFeed& feed, const BmpRleTarget& target);

}  // namespace Bmp
}  // namespace Kestrel
