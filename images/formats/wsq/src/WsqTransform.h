// WSQ wavelet transform: pixel normalisation, the decomposition and subband trees,
// and the two-channel analysis and synthesis filter banks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WsqContext.h"

namespace Kestrel {
namespace Wsq {

void WsqNormalizeImage(float* pFloat, float* pShift, float* pScale, const uint8_t* pPixels, size_t count);
void WsqDenormalizeImage(uint8_t* pPixels, const float* pFloat, int width, int height, float shift, float scale);

void WsqBuildTrees(WaveletNode* wavelet, int nodeCount, Subband* subbands, int subbandCount, int width, int height);
// Every subband a non-negative rectangle inside the width x height image: the
// quantiser and dequantiser index the image with these rectangles unchecked.
bool WsqSubbandsFitImage(const Subband* subbands, int subbandCount, int width, int height);

// One-dimensional filter banks over `lineCount` parallel lines of `lineLength`
// samples; `pitch` separates lines and `stride` samples. Filters are full
// (odd length, centre in the middle).
void WsqAnalyzeLines(float* dst, const float* src, int lineCount, int lineLength, ptrdiff_t pitch, ptrdiff_t stride,
                     const float* high, int highLength, const float* low, int lowLength, bool inverted);
void WsqSynthesizeLines(float* dst, const float* src, int lineCount, int lineLength, ptrdiff_t pitch,
                        ptrdiff_t stride, const float* high, int highLength, const float* low, int lowLength,
                        bool inverted);
inline int WsqAlternatingSign(int n) { return (n & 1) ? -1 : 1; }

// In place over a width x height float image; 0 or a negative result.
KResult WsqForwardTransform(float* pFloat, int width, int height, const WaveletNode* wavelet, int nodeCount,
                            const float* high, int highLength, const float* low, int lowLength);
KResult WsqInverseTransform(float* pFloat, int width, int height, const WaveletNode* wavelet, int nodeCount,
                            const TransformTable& table);

// Builds the synthesis filters from the stored right halves of the analysis
// filters (centre tap first). Odd lengths only; replaces the table's filters.
KResult WsqSetSynthesisFilters(TransformTable& table, const float* lowHalf, int lowLength, const float* highHalf,
                               int highLength);

}  // namespace Wsq
}  // namespace Kestrel
