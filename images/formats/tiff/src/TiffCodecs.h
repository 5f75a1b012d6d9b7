// Byte-level decoders and row filters of the TIFF reader. They work on plain
// buffers, never fail and never write outside the room they are given:
// malformed compressed data simply ends the decoding early.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrel {
namespace Tiff {

// LZW as TIFF 6 writes it (MSB-first codes, early width change), or as the
// writers before it did (LSB-first codes, late width change), told apart by the
// stream's first bytes. Returns the number of bytes written; bytes after them (within dstLength) may have been
// overwritten too and are the caller's to clear.
size_t TiffLzwDecode(const uint8_t* pSrc, size_t srcLength, uint8_t* pDst, size_t dstLength);

// PackBits run-length data. Returns the number of bytes written.
size_t TiffPackBitsDecode(const uint8_t* pSrc, size_t srcLength, uint8_t* pDst, size_t dstLength);

// Reverses the bit order of every byte (FillOrder 2).
void TiffReverseBits(uint8_t* pData, size_t length);

// Swaps count samples of bytesPerSample (2, 4 or 8) bytes in place.
void TiffSwapSamples(uint8_t* pData, size_t count, unsigned bytesPerSample);

// Undoes horizontal differencing (Predictor 2) over one row of pixels with
// samplesPerPixel interleaved samples of bits (8, 16, 32 or 64) each, host order.
void TiffUndoHorizontalPredictor(uint8_t* pRow, size_t pixels, unsigned samplesPerPixel, unsigned bits);

// Undoes the floating-point predictor (Predictor 3): pRow holds a stored row of
// `pixels` pixels (byte-differenced byte planes) and is used as scratch; the first
// `copied` pixels' values are written to pDst in little-endian order. bytesPerValue
// is 4 or 8. The byte planes span the whole stored row, so a tile clipped at the
// image's edge still needs its full width here.
void TiffUndoFloatPredictor(uint8_t* pRow, uint8_t* pDst, size_t pixels, size_t copied, unsigned samplesPerPixel,
                            unsigned bytesPerValue);

// Largest number of output bytes one input byte can produce, per compression:
// used to refuse chunks whose declared size their data could never fill.
constexpr uint64_t kLzwMaxExpansion = 4096;
constexpr uint64_t kPackBitsMaxExpansion = 64;

}  // namespace Tiff
}  // namespace Kestrel
