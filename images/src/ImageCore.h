// Internals shared by the image library's sources: derived sizes of a format, the
// common constructor and the rectangle conversion.
#pragma once

#include <cstdint>
#include <cstring>

#include "KFlat.h"
#include "KImage.h"
#include "KPalette.h"
#include "KPixelConverter.h"

namespace Kestrel {
namespace Images {

inline KImage* ImageOf(HKImage h) { return reinterpret_cast<KImage*>(h); }

inline uint32_t BitsPerPixel(KPixelFormat f) { return uint32_t(KPixelFormatGetBitsPerPixel(f)); }

// Largest pixel block an image may hold: 2^40 bytes, or the machine's physical memory
// when that is less. Beyond it a size cannot come from a sane caller or file, and
// the allocation would only succeed lazily and then exhaust the machine.
uint64_t MaxImageBytes();

// A plane set: what a rectangle conversion reads from or writes to.
struct PlaneSet {
  KPixelFormat PixelFormat;
  const void* MinValue;
  const void* MaxValue;
  const void* Palette;
  uint32_t PaletteLength;
  uint32_t Stride;
  void* const* Planes;
  uint32_t Left;
  uint32_t Top;
};

inline PlaneSet PlanesOf(const KImage* image, uint32_t left = 0, uint32_t top = 0) {
  return PlaneSet{image->PixelFormat, image->MinValue,      image->MaxValue, image->Palette,
                  image->PaletteLength, image->Stride,      image->Planes,   left,
                  top};
}

// Source description for palette derivation; all zero when there is no source.
struct PaletteSource {
  KPixelFormat PixelFormat;
  const void* MinValue;
  const void* MaxValue;
  const void* Palette;
  uint32_t PaletteLength;
};

inline PaletteSource SourceOf(const PlaneSet& s) {
  return PaletteSource{s.PixelFormat, s.MinValue, s.MaxValue, s.Palette, s.PaletteLength};
}

struct ImageSpec {
  KPixelFormat PixelFormat;
  const void* MinValue;
  const void* MaxValue;
  const void* Palette;
  uint32_t PaletteLength;
  uint32_t Width;
  uint32_t Height;
  uint32_t Stride;
  float HorzResolution;
  float VertResolution;
};

// The common constructor. arPlanes NULL: owned planes are allocated.
KResult CreateCore(const ImageSpec& spec, void* const* arPlanes, KBool bOwnsPixels, const PaletteSource& source,
                   KBool* pbPaletteGiven, HKImage* phImage);

// Converts width × height pixels from src (at its Left, Top) into dst (at its Left, Top).
// Checks nothing itself; the pixel converter reports what it refuses.
KResult ConvertRect(const PlaneSet& dst, const PlaneSet& src, uint32_t width, uint32_t height,
                    KBool bMatchPaletteColors);

// Whether two plane sets describe the same pixel values (format, range and palette), so
// that a copy between them moves bits unchanged.
KResult SameDescription(const PlaneSet& a, const PlaneSet& b, bool* pResult);

// Copies `bitCount` bits from src (starting `srcBit` bits into srcRow) to dst (starting
// `dstBit` bits into dstRow), most significant bit first; bits outside the run keep their values.
void CopyBits(uint8_t* dstRow, uint64_t dstBit, const uint8_t* srcRow, uint64_t srcBit, uint64_t bitCount);

}  // namespace Images
}  // namespace Kestrel
