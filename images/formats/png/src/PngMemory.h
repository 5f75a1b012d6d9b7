// Memory that libpng asks for while reading. libpng allocates a chunk's declared
// length before it checks it against its own limits, so a file of a few dozen
// bytes can ask for gigabytes; every request goes through a bounded allocator.
#pragma once

#include <png.h>

#include <cstddef>

namespace Kestrel {
namespace Png {

// Ancillary chunks larger than this are skipped (libpng's own default, stated).
constexpr size_t kChunkMallocMax = 8000000;
// Widest and tallest image accepted; a row of the widest, at 16 bits in four
// channels, stays far below the request bound.
constexpr png_uint_32 kMaxSide = 1000000;
// No single request of libpng's is larger: chunk buffers and two image rows fit.
constexpr size_t kLargestRequest = 2 * kChunkMallocMax + 16 * size_t(kMaxSide);

// A read structure with the bounded allocator, the side limits and the chunk
// limits; NULL when memory is exhausted.
png_structp PngCreateBoundedReader(png_error_ptr onError, png_error_ptr onWarning);

}  // namespace Png
}  // namespace Kestrel
