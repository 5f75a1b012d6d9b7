// WSQ bit allocation, scalar quantisation with a widened zero bin, and dequantisation.
#pragma once

#include <cstdint>

#include "WsqContext.h"

namespace Kestrel {
namespace Wsq {

void WsqMeasureVariances(QuantValues& quant, const Subband* subbands, int subbandCount, const float* pFloat,
                         int width, int height);
// Allocates bins for quant.bitRate, then quantises; *ppIndices is a KAlloc block
// of width x height zeroed int16, *pCount the indices written.
KResult WsqQuantizeSubbands(int16_t** ppIndices, int32_t* pCount, QuantValues& quant, const Subband* subbands,
                            int subbandCount, const float* pFloat, int width, int height);
void WsqBlockSizes(int32_t* pBlock1, int32_t* pBlock2, int32_t* pBlock3, const QuantValues& quant,
                   const WaveletNode* wavelet, int nodeCount, const Subband* subbands, int subbandCount);
// A new zeroed width x height float block (KAlloc) with every coded subband restored.
KResult WsqDequantize(float** ppFloat, const QuantTable& table, const Subband* subbands, int subbandCount,
                      const int16_t* pIndices, int32_t indexCount, int width, int height);

// The bin index of one value for bin width q and zero-bin width z.
int WsqQuantizeValue(float v, float q, float z);

// The bin widths for a set of variances (steps 1 to 5 of the allocation); exposed for tests.
void WsqAllocateBins(QuantValues& quant);
// Widens every coded subband's bins (and zero bin) just enough that its largest
// coefficient quantises to a 16-bit index; run between allocation and quantisation.
void WsqLimitBinWidths(QuantValues& quant, const Subband* subbands, int subbandCount, const float* pFloat, int width,
                       int height);

}  // namespace Wsq
}  // namespace Kestrel
