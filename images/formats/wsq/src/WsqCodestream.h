// The WSQ file as this system writes and reads it: marker segments, tables, the
// entropy-coded blocks, and the two codec entry points over memory.
#pragma once

#include <cstdint>

#include "WsqContext.h"

namespace Kestrel {
namespace Wsq {

const uint16_t kMarkerSoi = 0xFFA0;
const uint16_t kMarkerEoi = 0xFFA1;
const uint16_t kMarkerSof = 0xFFA2;
const uint16_t kMarkerSob = 0xFFA3;
const uint16_t kMarkerDtt = 0xFFA4;
const uint16_t kMarkerDqt = 0xFFA5;
const uint16_t kMarkerDht = 0xFFA6;
const uint16_t kMarkerCom = 0xFFA8;

// Largest index coded directly, and longest zero run coded directly.
const int kMaxDirectCoefficient = 74;
const int kMaxDirectRun = 100;

// A complete WSQ file in a KAlloc block (*ppOut, *pLength). szComment may be NULL;
// one that starts with "NIST_COM" is merged into the file's attribute list.
KResult WsqEncodeMemory(uint8_t** ppOut, int32_t* pLength, float bitRate, const uint8_t* pPixels, int width,
                        int height, int depth, int ppi, const char* szComment);
// Pixels in a KAlloc block; depth 8, ppi -1 when the file does not say, lossy 1.
KResult WsqDecodeMemory(uint8_t** ppPixels, int* pWidth, int* pHeight, int* pDepth, int* pPpi, int* pLossy,
                        const uint8_t* pData, int32_t length);

// Scaled numbers: m / 10^e.
void WsqScaleValue(float value, bool wide, uint8_t* pExponent, uint32_t* pMantissa);
float WsqUnscaleValue(uint8_t exponent, uint32_t mantissa);

// Symbol counts (257 entries, the reserved one last) of one block of indices.
void WsqCountSymbols(int32_t* counts, const int16_t* indices, int32_t count, int maxCoefficient, int maxRun);
// Codes a block; returns the number of bytes written to out (sized by the caller
// with WsqBlockCapacity).
int32_t WsqCompressBlock(uint8_t* out, const int16_t* indices, int32_t count, int maxCoefficient, int maxRun,
                         const void* codes);
// Worst-case coded size of a block of `count` indices (stuffing included).
int64_t WsqBlockCapacity(int32_t count);

}  // namespace Wsq
}  // namespace Kestrel
