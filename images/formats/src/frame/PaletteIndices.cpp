/*
 * Scans packed palette pixels for the highest index and returns it plus one, so an image without
 * pixels gives 1.
 */
#include "PaletteIndices.h"

#include "KPixelFormat.h"

namespace Kestrel {
namespace Formats {

uint32_t IndicesUsed(const KImage* image) {
  const uint32_t depth = KPixelFormatGetIndexBits(image->PixelFormat);
  const uint32_t reach = 1u << depth, perByte = 8u / depth;
  uint32_t highest = 0;
  for (uint32_t y = 0; y < image->Height; y++) {
    const uint8_t* row = (const uint8_t*)image->Planes[0] + (size_t)y * image->Stride;
    for (uint32_t x = 0; x < image->Width; x++) {
      // At 4 bits, pixel 0 shifts by 4 and pixel 1 by 0.
      const uint32_t shift = 8u - depth * (x % perByte + 1);
      const uint32_t index = (row[x / perByte] >> shift) & (reach - 1);
      if (index > highest) highest = index;
    }
    // No later row can raise the maximum.
    if (highest == reach - 1) break;
  }
  return highest + 1;
}

}  // namespace Formats
}  // namespace Kestrel
