// Descriptor comparisons of the KMSF matcher. The distance is the sum of squared
// differences of the first 128 bytes, an exact integer (at most 128 * 255 * 255),
// so the SSE2 form and the scalar form must agree to the last bit.
#pragma once

#include <cstdint>

#include "KmsfTemplate.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

using DescriptorDistanceFunction = uint32_t (*)(const uint8_t* a, const uint8_t* b);

// Unaligned loads: a descriptor length from a blob need not keep rows on 16 bytes.
uint32_t DescriptorDistanceSse2(const uint8_t* a, const uint8_t* b);
uint32_t DescriptorDistanceScalar(const uint8_t* a, const uint8_t* b);

// 1 when some byte of the first 128 differs by more than limit.
int32_t DescriptorsDiffer(const uint8_t* a, const uint8_t* b, int32_t limit);
// Sum of the products of n byte pairs.
uint32_t DescriptorDot(const uint8_t* a, const uint8_t* b, int32_t n);

// For every test descriptor the nearest model descriptor: the first at the smallest
// distance wins (a later one must be strictly nearer). Descriptor i starts at
// i * length; both lengths are at least 128.
void FindNearestDescriptors(const uint8_t* test, int32_t testCount, int32_t testLength, const uint8_t* model,
                            int32_t modelCount, int32_t modelLength, DescriptorDistanceFunction distance,
                            int32_t* bestDistance, int32_t* bestModelIndex);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
