// Sample access shared by the normalisation, the converter and the palettes.
#pragma once

#include <cstdint>
#include <cstring>

#include "KPixelConverter.h"

namespace Kestrel {
namespace Images {

// Samples may sit at any byte address (rows of odd strides, palette entries of odd
// sizes), so they are always moved through memcpy.
template <class T>
inline T LoadSample(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <class T>
inline void StoreSample(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// A sample as a double; 64-bit unsigned samples through their signed reading plus 2^64.
template <class T>
inline double SampleToDouble(T v) {
  return (double)v;
}
template <>
inline double SampleToDouble<uint64_t>(uint64_t v) {
  int64_t s = (int64_t)v;
  return s < 0 ? (double)s + 18446744073709551616.0 : (double)s;
}

// True for the sample kinds that have a default range: unsigned 1, 2, 4, 8, 16, 32, 64,
// signed 8 to 64, float 32 and 64.
bool IsSupportedSampleKind(uint32_t sampleType, uint32_t bitsPerChannel);

// Calls f(T()) with the C type of a byte-or-wider sample kind; returns K_E_NOT_IMPLEMENTED
// for the rest (sub-byte widths included).
template <class F>
KResult WithSampleType(uint32_t sampleType, uint32_t bits, F&& f) {
  switch (sampleType) {
    case 0:
      switch (bits) {
        case 8: return f(uint8_t());
        case 16: return f(uint16_t());
        case 32: return f(uint32_t());
        case 64: return f(uint64_t());
      }
      break;
    case 1:
      switch (bits) {
        case 8: return f(int8_t());
        case 16: return f(int16_t());
        case 32: return f(int32_t());
        case 64: return f(int64_t());
      }
      break;
    case 2:
      switch (bits) {
        case 32: return f(float());
        case 64: return f(double());
      }
      break;
  }
  return K_E_NOT_IMPLEMENTED;
}

// Palette indices of 1, 2, 4 or 8 bits, the narrow ones from the most significant bit of
// each byte downwards. Writing assembles every byte from zero and stores it whole, the
// final partial byte included.
void ReadIndices(const uint8_t* p, uint32_t bits, uint32_t count, uint32_t* out);
void WriteIndices(uint8_t* p, uint32_t bits, uint32_t count, const uint32_t* in);

// The normalisation without the flat frame (callers inside the library keep their own frame).
KResult UnpackRow(const void* const* arSamples, int32_t step, uint32_t colorSpace, uint32_t alphaKind,
                  uint32_t sampleType, uint32_t bits, const void* pMin, const void* pMax, uint32_t count,
                  double* grayRow, double* redRow, double* greenRow, double* blueRow, double* alphaRow,
                  int32_t dstAlphaKind);
KResult PackRow(void* pSamples, int32_t step, uint32_t sampleType, uint32_t bits, const void* pMin,
                const void* pMax, uint32_t channel, const double* row, uint32_t count);

// The converter's creation; fastPaths false skips the direct copy and the row functions,
// so that the general path can be compared with them.
KResult CreateConverter(KPixelFormat dstPixelFormat, const void* pDstMinValue, const void* pDstMaxValue,
                        const void* pDstPalette, uint32_t dstPaletteLength, void* const* arDstPlanes,
                        int64_t dstStride, KPixelFormat srcPixelFormat, const void* pSrcMinValue,
                        const void* pSrcMaxValue, const void* pSrcPalette, uint32_t srcPaletteLength,
                        const void* const* arSrcPlanes, int64_t srcStride, uint32_t count, bool matchPaletteColors,
                        bool fastPaths, struct KPixelConverter** ppConverter);

// The luma of a normalised colour, in this exact order of operations on every path.
inline double Luma(double r, double g, double b) { return (r * 299.0 + g * 587.0 + b * 114.0) / 1000.0; }

}  // namespace Images
}  // namespace Kestrel
