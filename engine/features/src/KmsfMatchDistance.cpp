/*
 * Compares 128-byte descriptors and searches exhaustively for the nearest model descriptor of each
 * test descriptor. FindNearestDescriptors takes the distance as a function pointer; when that is
 * the SSE2 form it hands the row to NearestSse2, which computes the same sums inline, and
 * otherwise it calls the pointer for each pair. The functions keep no state, and callers provide
 * the result arrays with one entry per test descriptor.
 */
#include "KmsfMatchDistance.h"

#include <emmintrin.h>

#include <cstdlib>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

uint32_t DescriptorDistanceSse2(const uint8_t* a, const uint8_t* b) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = _mm_setzero_si128();
  for (int32_t i = 0; i < static_cast<int32_t>(kKmsfDescriptorLength); i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Bytes widened to 16 bits, so the differences keep their sign; madd squares
    // them and adds neighbours into 32-bit lanes (at most 2 * 255^2 per lane and step).
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    // Two such additions per step over eight steps bring a lane to at most 2,080,800, far below
    // the 32-bit limit.
    sum = _mm_add_epi32(sum, _mm_madd_epi16(lo, lo));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(hi, hi));
  }
  // Adds the four lanes by folding twice: lanes 1, 2, 3, 4 become 4, 6, 4, 6 after the half swap
  // and 10 everywhere after the neighbour swap, so lane 0 holds the total.
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
}

uint32_t DescriptorDistanceScalar(const uint8_t* a, const uint8_t* b) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(kKmsfDescriptorLength); ++i) {
    const int32_t d = static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
    sum += static_cast<uint32_t>(d * d);
  }
  return sum;
}

// Stops at the first byte over the limit. A difference equal to the limit still passes: with limit
// 10, a gap of 10 is accepted and 11 returns 1.
int32_t DescriptorsDiffer(const uint8_t* a, const uint8_t* b, int32_t limit) {
  for (int32_t i = 0; i < static_cast<int32_t>(kKmsfDescriptorLength); ++i)
    if (std::abs(static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i])) > limit) return 1;
  return 0;
}

// The length comes from the caller here, not from the 128-byte constant. The 32-bit sum is exact
// for up to 66,051 pairs of 255 * 255; n of zero gives 0.
uint32_t DescriptorDot(const uint8_t* a, const uint8_t* b, int32_t n) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += static_cast<uint32_t>(a[i]) * b[i];
  return sum;
}

namespace {

// The SSE2 search for one test descriptor: its bytes are widened once and kept in
// registers while every model descriptor streams past, so each distance costs only
// the model's loads.
void NearestSse2(const uint8_t* t, const uint8_t* model, int32_t modelCount, size_t modelLength,
                 int32_t* bestDistance, int32_t* bestModelIndex) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo[8], hi[8];
  for (int k = 0; k < 8; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k));
    lo[k] = _mm_unpacklo_epi8(v, zero);
    hi[k] = _mm_unpackhi_epi8(v, zero);
  }
  uint32_t best = 0;
  int32_t bestIndex = 0;
  for (int32_t j = 0; j < modelCount; ++j) {
    // Widened before the multiplication, so a large model does not overflow a 32-bit offset.
    const uint8_t* m = model + static_cast<size_t>(j) * modelLength;
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < 8; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 16 * k));
      const __m128i dl = _mm_sub_epi16(lo[k], _mm_unpacklo_epi8(v, zero));
      const __m128i dh = _mm_sub_epi16(hi[k], _mm_unpackhi_epi8(v, zero));
      sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(dl, dl), _mm_madd_epi16(dh, dh)));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    const uint32_t d = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    // The first descriptor is taken unconditionally, so best needs no special start value.
    // Distances 40, 25, 25 give index 1; with no model descriptors both results are 0.
    if (j == 0 || d < best) {
      best = d;
      bestIndex = j;
    }
  }
  *bestDistance = static_cast<int32_t>(best);
  *bestModelIndex = bestIndex;
}

}  // namespace

void FindNearestDescriptors(const uint8_t* test, int32_t testCount, int32_t testLength, const uint8_t* model,
                            int32_t modelCount, int32_t modelLength, DescriptorDistanceFunction distance,
                            int32_t* bestDistance, int32_t* bestModelIndex) {
  for (int32_t i = 0; i < testCount; ++i) {
    const uint8_t* t = test + static_cast<size_t>(i) * static_cast<size_t>(testLength);
    if (distance == DescriptorDistanceSse2) {
      NearestSse2(t, model, modelCount, static_cast<size_t>(modelLength), &bestDistance[i], &bestModelIndex[i]);
      continue;
    }
    // Model descriptor 0 is read before the loop, so this path needs modelCount to be at least 1.
    uint32_t best = distance(t, model);
    int32_t bestIndex = 0;
    for (int32_t j = 1; j < modelCount; ++j) {
      const uint32_t d = distance(t, model + static_cast<size_t>(j) * static_cast<size_t>(modelLength));
      if (d < best) {
        best = d;
        bestIndex = j;
      }
    }
    // The signed result loses nothing for the two distances above, whose maximum is 8,323,200.
    bestDistance[i] = static_cast<int32_t>(best);
    bestModelIndex[i] = bestIndex;
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
