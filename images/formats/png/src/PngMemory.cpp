#include "PngMemory.h"

#include <cstdlib>

namespace Kestrel {
namespace Png {

namespace {

png_voidp BoundedMalloc(png_structp, png_alloc_size_t size) {
  // NULL makes libpng skip an ancillary chunk or fail the read as out of memory.
  if (size > kLargestRequest) return nullptr;
  return std::malloc(size);
}

void BoundedFree(png_structp, png_voidp block) { std::free(block); }

}  // namespace

png_structp PngCreateBoundedReader(png_error_ptr onError, png_error_ptr onWarning) {
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning, nullptr,
                                             BoundedMalloc, BoundedFree);
  if (!png) return nullptr;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kChunkMallocMax);
  png_set_chunk_cache_max(png, 1000);
  return png;
}

}  // namespace Png
}  // namespace Kestrel
