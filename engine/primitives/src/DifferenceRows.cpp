#include "DifferenceRows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// A model channel truncated toward zero; values far outside the byte range are held
// where the conversion to an integer stays defined.
inline int Truncated(float m) {
  // std::min/max keep NaN out only through the first argument: NaN becomes -1e6.
  return static_cast<int>(std::min(1.0e6f, std::max(-1.0e6f, m)));
}

inline uint8_t Difference(float m, uint8_t f, bool squared) {
  const int a = std::abs(static_cast<int>(f) - Truncated(m));
  const int v = squared ? (a >= 16 ? 255 : a * a) : a;
  return static_cast<uint8_t>(std::min(v, 255));
}

// Eight model values truncated to 16 bits. The clamp sends NaN to the low bound as the
// scalar form does (maxps answers its second operand for NaN); the 16-bit saturation
// cannot change a result, every value beyond it differs from a byte by more than 255.
inline __m128i Truncated8(const float* m) {
  const __m128 lo = _mm_set1_ps(-1.0e6f), hi = _mm_set1_ps(1.0e6f);
  const __m128 a = _mm_min_ps(hi, _mm_max_ps(_mm_loadu_ps(m), lo));
  const __m128 b = _mm_min_ps(hi, _mm_max_ps(_mm_loadu_ps(m + 4), lo));
  return _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
}

// |f - t| for eight samples, saturated to 16 bits.
inline __m128i Absolute8(__m128i f16, __m128i t16) {
  const __m128i d = _mm_subs_epi16(f16, t16);
  return _mm_max_epi16(d, _mm_subs_epi16(_mm_setzero_si128(), d));
}

// The squared form: min(a, 16)^2 is at most 256, which the byte packing takes to 255.
inline __m128i Squared8(__m128i a) {
  const __m128i capped = _mm_min_epi16(a, _mm_set1_epi16(16));
  return _mm_mullo_epi16(capped, capped);
}

}  // namespace

void ChannelDifferences(const float* m, const uint8_t* f, uint8_t* e, int count, bool squared) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
    __m128i lo = Absolute8(_mm_unpacklo_epi8(bytes, zero), Truncated8(m + i));
    __m128i hi = Absolute8(_mm_unpackhi_epi8(bytes, zero), Truncated8(m + i + 8));
    if (squared) {
      lo = Squared8(lo);
      hi = Squared8(hi);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < count; ++i) e[i] = Difference(m[i], f[i], squared);
}

void RunMaxima(const uint8_t* e, uint8_t* l, int count) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i + 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l + i), _mm_max_epu8(a, _mm_max_epu8(b, c)));
  }
  for (; i < count; ++i) l[i] = std::max(e[i], std::max(e[i + 1], e[i + 2]));
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
