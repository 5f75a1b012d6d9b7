// The lossless predictive Huffman code (compression code 6) of IHead files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KTypes.h"

namespace Kestrel {
namespace IHead {

// Decompresses `length` bytes of a compressed block into width x height 8-bit
// pixels (row order, no padding). K_E_FORMAT for a table beyond the limits or data
// running past the block, K_E_ARGUMENT for a predictor outside 1 to 7 when needed.
KResult IHeadDecompress(const uint8_t* block, size_t length, uint8_t* pixels, int width, int height);

// Category (0 to 9) and additional bits of a difference from -511 to 511.
int IHeadDifferenceCategory(int difference);
uint32_t IHeadDifferenceBits(int difference, int category);

}  // namespace IHead
}  // namespace Kestrel
