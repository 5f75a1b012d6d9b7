// The libjpeg side of the JPEG module: decompression with a source manager that first
// serves the bytes the module has already read, and baseline compression with a
// destination manager over a stream. libjpeg prints nothing and its fatal errors come
// back as results.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "KJpeg.h"

namespace Kestrel {
namespace Jpeg {

// Decodes the JPEG whose first prefixLength bytes were already read from hStream.
// maxPixels (0: no bound) refuses a frame that claims more pixels than the data can
// code, before the image is allocated.
KResult JpegLibDecode(HKStream hStream, const uint8_t* prefix, size_t prefixLength, uint64_t maxPixels,
                      JpegInfo* pInfo, KBool bInfoOnly, HKImage* phImage);
// Baseline JPEG of a gray or RGB image at the given quality.
KResult JpegLibEncode(HKImage hImage, int32_t quality, HKStream hStream);

}  // namespace Jpeg
}  // namespace Kestrel
