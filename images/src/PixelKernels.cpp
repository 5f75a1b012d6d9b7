#include "PixelKernels.h"

#include <algorithm>

#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include "PixelRowConverters.h"

namespace Kestrel {
namespace Images {
namespace Kernels {

// Loops over a fixed handful of registers carry `#pragma GCC unroll`: at -O2 they would
// stay rolled, and their registers would live in memory.

namespace Portable {

void RgbToGray(uint8_t* gray, const uint8_t* rgb, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) gray[x] = GrayFromRgb8(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
}

void PlanarRgbToGray(uint8_t* gray, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) gray[x] = GrayFromRgb8(r[x], g[x], b[x]);
}

void GrayToRgb(uint8_t* rgb, const uint8_t* gray, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) {
    const uint8_t v = gray[x];
    rgb[3 * x] = v;
    rgb[3 * x + 1] = v;
    rgb[3 * x + 2] = v;
  }
}

void Split3(uint8_t* r, uint8_t* g, uint8_t* b, const uint8_t* rgb, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) {
    r[x] = rgb[3 * x];
    g[x] = rgb[3 * x + 1];
    b[x] = rgb[3 * x + 2];
  }
}

void Merge3(uint8_t* rgb, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) {
    rgb[3 * x] = r[x];
    rgb[3 * x + 1] = g[x];
    rgb[3 * x + 2] = b[x];
  }
}

void CopyRow(uint8_t* dst, const uint8_t* src, size_t bytes) { std::memcpy(dst, src, bytes); }

}  // namespace Portable

namespace {

// Shuffle masks, computed by the compiler: static constants, so no call builds them. 0x80
// selects a zero byte.
struct Masks {
  // Gray from RGB: for each group of four pixels, the (R, G) and (B, 1) pairs as 16-bit lanes.
  uint8_t RedGreen[4][16], Blue[4][16];
  // Gray to RGB: the three output blocks of 16 bytes from 16 gray bytes.
  uint8_t Spread[3][16];
  // Split: channel c of 16 pixels from the three input blocks; merge: the inverse.
  uint8_t SplitFrom[3][3][16], MergeFrom[3][3][16];
  // Split by blends: since 3 i mod 16 runs through every byte position once, channel c of
  // 16 pixels can first be blended together from the three blocks (SplitBlend1: take the
  // second block, SplitBlend2: take the third) and then put in order by one shuffle.
  uint8_t SplitBlend1[3][16], SplitBlend2[3][16], SplitOrder[3][16];

  constexpr Masks()
      : RedGreen(), Blue(), Spread(), SplitFrom(), MergeFrom(), SplitBlend1(), SplitBlend2(), SplitOrder() {
    for (int k = 0; k < 4; ++k) {
      const int shift = k == 3 ? 4 : 0;  // the last group is loaded 4 bytes early, to stay inside the block
      for (int j = 0; j < 4; ++j) {
        const int base = 3 * j + shift;
        RedGreen[k][4 * j] = (uint8_t)base;
        RedGreen[k][4 * j + 1] = 0x80;
        RedGreen[k][4 * j + 2] = (uint8_t)(base + 1);
        RedGreen[k][4 * j + 3] = 0x80;
        Blue[k][4 * j] = (uint8_t)(base + 2);
        Blue[k][4 * j + 1] = 0x80;
        Blue[k][4 * j + 2] = 0x80;
        Blue[k][4 * j + 3] = 0x80;
      }
    }
    for (int o = 0; o < 3; ++o)
      for (int i = 0; i < 16; ++i) Spread[o][i] = (uint8_t)((16 * o + i) / 3);
    for (int c = 0; c < 3; ++c)
      for (int blk = 0; blk < 3; ++blk)
        for (int i = 0; i < 16; ++i) {
          const int t = 3 * i + c;  // input byte of pixel i, channel c
          SplitFrom[c][blk][i] = t / 16 == blk ? (uint8_t)(t % 16) : 0x80;
          const int u = 16 * blk + i;  // output byte u holds channel u % 3 of pixel u / 3
          MergeFrom[c][blk][i] = u % 3 == c ? (uint8_t)(u / 3) : 0x80;
        }
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i) {
        const int t = 3 * i + c, q = t % 16, blk = t / 16;
        SplitOrder[c][i] = (uint8_t)q;
        SplitBlend1[c][q] = blk >= 1 ? 0x80 : 0;
        SplitBlend2[c][q] = blk == 2 ? 0x80 : 0;
      }
  }
};

constexpr Masks kMasks;

// The AVX2 loops' masks: the 16-byte masks above in both 128-bit lanes (the byte shuffle
// and blend work within lanes), or, for the last group of gray from RGB, group 0 in the
// low lane and group 3 in the high one. One aligned load each.
struct WideMasks {
  alignas(32) uint8_t RedGreen[32], RedGreenLast[32], Blue[32], BlueLast[32];
  alignas(32) uint8_t Spread[3][32];
  alignas(32) uint8_t SplitBlend1[3][32], SplitBlend2[3][32], SplitOrder[3][32];

  static constexpr void Pair(uint8_t* out, const uint8_t* lo, const uint8_t* hi) {
    for (int i = 0; i < 16; ++i) {
      out[i] = lo[i];
      out[16 + i] = hi[i];
    }
  }
  constexpr WideMasks()
      : RedGreen(), RedGreenLast(), Blue(), BlueLast(), Spread(), SplitBlend1(), SplitBlend2(), SplitOrder() {
    Pair(RedGreen, kMasks.RedGreen[0], kMasks.RedGreen[0]);
    Pair(RedGreenLast, kMasks.RedGreen[0], kMasks.RedGreen[3]);
    Pair(Blue, kMasks.Blue[0], kMasks.Blue[0]);
    Pair(BlueLast, kMasks.Blue[0], kMasks.Blue[3]);
    for (int c = 0; c < 3; ++c) {
      Pair(Spread[c], kMasks.Spread[c], kMasks.Spread[c]);
      Pair(SplitBlend1[c], kMasks.SplitBlend1[c], kMasks.SplitBlend1[c]);
      Pair(SplitBlend2[c], kMasks.SplitBlend2[c], kMasks.SplitBlend2[c]);
      Pair(SplitOrder[c], kMasks.SplitOrder[c], kMasks.SplitOrder[c]);
    }
  }
};

constexpr WideMasks kWideMasks;

inline __m128i Load(const void* p) { return _mm_loadu_si128((const __m128i*)p); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128((__m128i*)p, v); }

// 16 gray bytes from 16 (R, G) and (B, 1) pair groups: s = 299 R + 587 G + 114 B + 500 in
// 32-bit lanes, then (s >> 3) * 33555 >> 22 in 16-bit lanes (exact, see GrayFromRgb8).
inline __m128i GrayFromSums(__m128i s0, __m128i s1, __m128i s2, __m128i s3) {
  const __m128i k = _mm_set1_epi16((short)33555);
  __m128i lo = _mm_packs_epi32(_mm_srli_epi32(s0, 3), _mm_srli_epi32(s1, 3));
  __m128i hi = _mm_packs_epi32(_mm_srli_epi32(s2, 3), _mm_srli_epi32(s3, 3));
  lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, k), 6);
  hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, k), 6);
  return _mm_packus_epi16(lo, hi);
}

// The (R, G) and (B, 1) pairs of four pixels, multiplied and summed into 32-bit lanes.
__attribute__((target("ssse3"))) inline __m128i SumsOfFour(__m128i v, __m128i rg, __m128i bl) {
  const __m128i one = _mm_set1_epi32(1 << 16);
  const __m128i wRG = _mm_set1_epi32((587 << 16) | 299);
  const __m128i wB = _mm_set1_epi32((500 << 16) | 114);
  const __m128i pairs = _mm_shuffle_epi8(v, rg);
  const __m128i blue = _mm_or_si128(_mm_shuffle_epi8(v, bl), one);
  return _mm_add_epi32(_mm_madd_epi16(pairs, wRG), _mm_madd_epi16(blue, wB));
}

__attribute__((target("ssse3"))) void RgbToGrayShuffle(uint8_t* gray, const uint8_t* rgb, uint32_t count) {
  const Masks& m = kMasks;
  const __m128i rg0 = Load(m.RedGreen[0]), rg1 = Load(m.RedGreen[1]), rg2 = Load(m.RedGreen[2]),
                rg3 = Load(m.RedGreen[3]);
  const __m128i bl0 = Load(m.Blue[0]), bl1 = Load(m.Blue[1]), bl2 = Load(m.Blue[2]), bl3 = Load(m.Blue[3]);
  uint32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const uint8_t* p = rgb + 3 * (size_t)x;
    Store(gray + x, GrayFromSums(SumsOfFour(Load(p), rg0, bl0), SumsOfFour(Load(p + 12), rg1, bl1),
                                 SumsOfFour(Load(p + 24), rg2, bl2), SumsOfFour(Load(p + 32), rg3, bl3)));
  }
  if (x < count) Portable::RgbToGray(gray + x, rgb + 3 * (size_t)x, count - x);
}

__attribute__((target("ssse3"))) void GrayToRgbShuffle(uint8_t* rgb, const uint8_t* gray, uint32_t count) {
  const Masks& m = kMasks;
  const __m128i s0 = Load(m.Spread[0]), s1 = Load(m.Spread[1]), s2 = Load(m.Spread[2]);
  uint32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i g = Load(gray + x);
    uint8_t* p = rgb + 3 * (size_t)x;
    Store(p, _mm_shuffle_epi8(g, s0));
    Store(p + 16, _mm_shuffle_epi8(g, s1));
    Store(p + 32, _mm_shuffle_epi8(g, s2));
  }
  if (x < count) Portable::GrayToRgb(rgb + 3 * (size_t)x, gray + x, count - x);
}

__attribute__((target("ssse3"))) void Split3Shuffle(uint8_t* r, uint8_t* g, uint8_t* b, const uint8_t* rgb,
                                                    uint32_t count) {
  const Masks& m = kMasks;
  const __m128i r0 = Load(m.SplitFrom[0][0]), r1 = Load(m.SplitFrom[0][1]), r2 = Load(m.SplitFrom[0][2]);
  const __m128i g0 = Load(m.SplitFrom[1][0]), g1 = Load(m.SplitFrom[1][1]), g2 = Load(m.SplitFrom[1][2]);
  const __m128i b0 = Load(m.SplitFrom[2][0]), b1 = Load(m.SplitFrom[2][1]), b2 = Load(m.SplitFrom[2][2]);
  uint32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const uint8_t* p = rgb + 3 * (size_t)x;
    const __m128i v0 = Load(p), v1 = Load(p + 16), v2 = Load(p + 32);
    Store(r + x, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, r0), _mm_shuffle_epi8(v1, r1)),
                              _mm_shuffle_epi8(v2, r2)));
    Store(g + x, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, g0), _mm_shuffle_epi8(v1, g1)),
                              _mm_shuffle_epi8(v2, g2)));
    Store(b + x, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)),
                              _mm_shuffle_epi8(v2, b2)));
  }
  if (x < count) Portable::Split3(r + x, g + x, b + x, rgb + 3 * (size_t)x, count - x);
}

__attribute__((target("ssse3"))) void Merge3Shuffle(uint8_t* rgb, const uint8_t* r, const uint8_t* g,
                                                    const uint8_t* b, uint32_t count) {
  const Masks& m = kMasks;
  const __m128i r0 = Load(m.MergeFrom[0][0]), r1 = Load(m.MergeFrom[0][1]), r2 = Load(m.MergeFrom[0][2]);
  const __m128i g0 = Load(m.MergeFrom[1][0]), g1 = Load(m.MergeFrom[1][1]), g2 = Load(m.MergeFrom[1][2]);
  const __m128i b0 = Load(m.MergeFrom[2][0]), b1 = Load(m.MergeFrom[2][1]), b2 = Load(m.MergeFrom[2][2]);
  uint32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i vr = Load(r + x), vg = Load(g + x), vb = Load(b + x);
    uint8_t* p = rgb + 3 * (size_t)x;
    Store(p, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(vr, r0), _mm_shuffle_epi8(vg, g0)), _mm_shuffle_epi8(vb, b0)));
    Store(p + 16,
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(vr, r1), _mm_shuffle_epi8(vg, g1)), _mm_shuffle_epi8(vb, b1)));
    Store(p + 32,
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(vr, r2), _mm_shuffle_epi8(vg, g2)), _mm_shuffle_epi8(vb, b2)));
  }
  if (x < count) Portable::Merge3(rgb + 3 * (size_t)x, r + x, g + x, b + x, count - x);
}

// 32 pixels a step: each 256-bit register holds two 16-byte blocks, one per lane, since
// the byte shuffle works within lanes; the same masks serve both.
inline __attribute__((target("avx2"))) __m256i Load2(const void* lo, const void* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(lo)), Load(hi), 1);
}
inline __attribute__((target("avx2"))) __m256i Mask(const uint8_t* m) { return _mm256_load_si256((const __m256i*)m); }
inline __attribute__((target("avx2"))) void Store32(void* p, __m256i v) { _mm256_storeu_si256((__m256i*)p, v); }

// (s >> 3) of the eight pixels' sums s = 299 R + 587 G + 114 B + 500, four per lane.
inline __attribute__((target("avx2"))) __m256i Sums8(__m256i v, __m256i mrg, __m256i mbl) {
  const __m256i one = _mm256_set1_epi32(1 << 16);
  const __m256i wRG = _mm256_set1_epi32((587 << 16) | 299);
  const __m256i wB = _mm256_set1_epi32((500 << 16) | 114);
  const __m256i pairs = _mm256_shuffle_epi8(v, mrg);
  const __m256i blue = _mm256_or_si256(_mm256_shuffle_epi8(v, mbl), one);
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, wRG), _mm256_madd_epi16(blue, wB)), 3);
}

__attribute__((target("avx2"))) void RgbToGrayWide(uint8_t* gray, const uint8_t* rgb, uint32_t count) {
  const WideMasks& m = kWideMasks;
  // Groups 0 to 6 of four pixels are read in place; group 7 is read 4 bytes early.
  const __m256i rg = Mask(m.RedGreen), rgLast = Mask(m.RedGreenLast);
  const __m256i bl = Mask(m.Blue), blLast = Mask(m.BlueLast);
  const __m256i k = _mm256_set1_epi16((short)33555);
  uint32_t x = 0;
  for (; x + 32 <= count; x += 32) {
    const uint8_t* p = rgb + 3 * (size_t)x;
    // Lane 0: groups 0..3 (pixels 0..15), lane 1: groups 4..7 (pixels 16..31).
    const __m256i s0 = Sums8(Load2(p, p + 48), rg, bl);
    const __m256i s1 = Sums8(Load2(p + 12, p + 60), rg, bl);
    const __m256i s2 = Sums8(Load2(p + 24, p + 72), rg, bl);
    const __m256i s3 = Sums8(Load2(p + 36, p + 80), rgLast, blLast);
    __m256i lo = _mm256_packs_epi32(s0, s1);
    __m256i hi = _mm256_packs_epi32(s2, s3);
    lo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, k), 6);
    hi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, k), 6);
    Store32(gray + x, _mm256_packus_epi16(lo, hi));
  }
  if (x < count) RgbToGrayShuffle(gray + x, rgb + 3 * (size_t)x, count - x);
}

__attribute__((target("avx2"))) void GrayToRgbWide(uint8_t* rgb, const uint8_t* gray, uint32_t count) {
  const WideMasks& m = kWideMasks;
  const __m256i s0 = Mask(m.Spread[0]), s1 = Mask(m.Spread[1]), s2 = Mask(m.Spread[2]);
  uint32_t x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i g = _mm256_loadu_si256((const __m256i*)(gray + x));
    const __m256i a = _mm256_shuffle_epi8(g, s0), b = _mm256_shuffle_epi8(g, s1), c = _mm256_shuffle_epi8(g, s2);
    uint8_t* p = rgb + 3 * (size_t)x;
    Store32(p, _mm256_permute2x128_si256(a, b, 0x20));
    Store32(p + 32, _mm256_permute2x128_si256(c, a, 0x30));
    Store32(p + 64, _mm256_permute2x128_si256(b, c, 0x31));
  }
  if (x < count) GrayToRgbShuffle(rgb + 3 * (size_t)x, gray + x, count - x);
}

__attribute__((target("avx2"))) void Split3Wide(uint8_t* r, uint8_t* g, uint8_t* b, const uint8_t* rgb,
                                                uint32_t count) {
  const WideMasks& m = kWideMasks;
  __m256i sel1[3], sel2[3], order[3];
  #pragma GCC unroll 8
  for (int c = 0; c < 3; ++c) {
    sel1[c] = Mask(m.SplitBlend1[c]);
    sel2[c] = Mask(m.SplitBlend2[c]);
    order[c] = Mask(m.SplitOrder[c]);
  }
  // The stores go to 32-byte boundaries of the red plane, and so of all three when they
  // lie alike, as planes of one size from malloc do: planes 16 bytes off a boundary would
  // otherwise have every other store straddle two cache lines. The head goes the narrow way.
  uint32_t x = std::min(count, (uint32_t)((32 - (uintptr_t)r % 32) % 32));
  if (x > 0) Split3Shuffle(r, g, b, rgb, x);
  for (; x + 32 <= count; x += 32) {
    const uint8_t* p = rgb + 3 * (size_t)x;
    const __m256i a = _mm256_loadu_si256((const __m256i*)p), bb = _mm256_loadu_si256((const __m256i*)(p + 32)),
                  cc = _mm256_loadu_si256((const __m256i*)(p + 64));
    // Lane 0 takes bytes 0..47 (pixels 0..15), lane 1 bytes 48..95 (pixels 16..31).
    const __m256i x0 = _mm256_blend_epi32(a, bb, 0xF0);
    const __m256i x1 = _mm256_permute2x128_si256(a, cc, 0x21);
    const __m256i x2 = _mm256_blend_epi32(bb, cc, 0xF0);
    const __m256i vr = _mm256_blendv_epi8(_mm256_blendv_epi8(x0, x1, sel1[0]), x2, sel2[0]);
    const __m256i vg = _mm256_blendv_epi8(_mm256_blendv_epi8(x0, x1, sel1[1]), x2, sel2[1]);
    const __m256i vb = _mm256_blendv_epi8(_mm256_blendv_epi8(x0, x1, sel1[2]), x2, sel2[2]);
    Store32(r + x, _mm256_shuffle_epi8(vr, order[0]));
    Store32(g + x, _mm256_shuffle_epi8(vg, order[1]));
    Store32(b + x, _mm256_shuffle_epi8(vb, order[2]));
  }
  if (x < count) Split3Shuffle(r + x, g + x, b + x, rgb + 3 * (size_t)x, count - x);
}

// Rows of a few KiB, one call each: on some processors the C library's memcpy copies an
// image row by row in up to twice the time of one call over the whole image, where a
// plain register loop per row is as fast as the one call. The stores go to 32-byte
// boundaries of the destination: rows from malloc start 16 bytes off one, and then every
// other unaligned store would straddle two cache lines and cost two.
__attribute__((target("avx2"))) void CopyRowWide(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes < 32) {
    std::memcpy(dst, src, bytes);
    return;
  }
  // The first 32 bytes as they lie, then on from the next boundary; the last store may
  // overlap bytes already copied.
  Store32(dst, _mm256_loadu_si256((const __m256i*)src));
  size_t i = 32 - ((uintptr_t)dst & 31);
  for (; i + 128 <= bytes; i += 128) {
    __m256i v[4];
    #pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) v[k] = _mm256_loadu_si256((const __m256i*)(src + i + 32 * k));
    #pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) _mm256_store_si256((__m256i*)(dst + i + 32 * k), v[k]);
  }
  for (; i + 32 <= bytes; i += 32)
    _mm256_store_si256((__m256i*)(dst + i), _mm256_loadu_si256((const __m256i*)(src + i)));
  if (i < bytes) Store32(dst + bytes - 32, _mm256_loadu_si256((const __m256i*)(src + bytes - 32)));
}

const KernelSet kPortable = {"portable",        Portable::RgbToGray, Portable::GrayToRgb,
                             Portable::Split3,  Portable::Merge3,    Portable::CopyRow};
const KernelSet kShuffle = {"ssse3", RgbToGrayShuffle, GrayToRgbShuffle, Split3Shuffle, Merge3Shuffle,
                            Portable::CopyRow};
const KernelSet kWide = {"avx2", RgbToGrayWide, GrayToRgbWide, Split3Wide, Merge3Shuffle, CopyRowWide};

const KernelSet* Choose() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return &kWide;
  if (__builtin_cpu_supports("ssse3")) return &kShuffle;
  return &kPortable;
}

const KernelSet* const kChosen = Choose();

template <class T>
void SpreadT(uint8_t* const* planes, const uint8_t* src, uint32_t channels, uint32_t count) {
  for (uint32_t c = 0; c < channels; ++c) {
    uint8_t* d = planes[c];
    const uint8_t* s = src + c * sizeof(T);
    for (uint32_t x = 0; x < count; ++x)
      std::memcpy(d + x * sizeof(T), s + (size_t)x * channels * sizeof(T), sizeof(T));
  }
}
template <class T>
void InterleaveT(uint8_t* dst, const uint8_t* const* planes, uint32_t channels, uint32_t count) {
  for (uint32_t c = 0; c < channels; ++c) {
    const uint8_t* s = planes[c];
    uint8_t* d = dst + c * sizeof(T);
    for (uint32_t x = 0; x < count; ++x)
      std::memcpy(d + (size_t)x * channels * sizeof(T), s + x * sizeof(T), sizeof(T));
  }
}

}  // namespace

const KernelSet* ChosenKernels() { return kChosen; }


uint32_t SupportedKernels(const KernelSet** sets) {
  __builtin_cpu_init();
  uint32_t n = 0;
  sets[n++] = &kPortable;
  if (__builtin_cpu_supports("ssse3")) sets[n++] = &kShuffle;
  if (__builtin_cpu_supports("avx2")) sets[n++] = &kWide;
  return n;
}

void RgbToGray(uint8_t* gray, const uint8_t* rgb, uint32_t count) {
  kChosen->RgbToGray(gray, rgb, count);
}

void PlanarRgbToGray(uint8_t* gray, const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t count) {
  // Planes need no shuffles: plain SSE2 widening into (R, G) and (B, 1) pairs.
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
  const __m128i wRG = _mm_set1_epi32((587 << 16) | 299);
  const __m128i wB = _mm_set1_epi32((500 << 16) | 114);
  uint32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i vr = Load(r + x), vg = Load(g + x), vb = Load(b + x);
    __m128i s[4];
    for (int half = 0; half < 2; ++half) {
      const __m128i r16 = half ? _mm_unpackhi_epi8(vr, zero) : _mm_unpacklo_epi8(vr, zero);
      const __m128i g16 = half ? _mm_unpackhi_epi8(vg, zero) : _mm_unpacklo_epi8(vg, zero);
      const __m128i b16 = half ? _mm_unpackhi_epi8(vb, zero) : _mm_unpacklo_epi8(vb, zero);
      s[2 * half] = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r16, g16), wRG),
                                  _mm_madd_epi16(_mm_unpacklo_epi16(b16, ones), wB));
      s[2 * half + 1] = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r16, g16), wRG),
                                      _mm_madd_epi16(_mm_unpackhi_epi16(b16, ones), wB));
    }
    Store(gray + x, GrayFromSums(s[0], s[1], s[2], s[3]));
  }
  if (x < count) Portable::PlanarRgbToGray(gray + x, r + x, g + x, b + x, count - x);
}

void GrayToRgb(uint8_t* rgb, const uint8_t* gray, uint32_t count) {
  kChosen->GrayToRgb(rgb, gray, count);
}

void CopyRow(uint8_t* dst, const uint8_t* src, size_t bytes) { kChosen->CopyRow(dst, src, bytes); }

void Spread(uint8_t* const* planes, const uint8_t* src, uint32_t channels, uint32_t size, uint32_t count) {
  if (size == 1 && channels == 3) {
    kChosen->Split3(planes[0], planes[1], planes[2], src, count);
    return;
  }
  switch (size) {
    case 1: SpreadT<uint8_t>(planes, src, channels, count); break;
    case 2: SpreadT<uint16_t>(planes, src, channels, count); break;
    case 4: SpreadT<uint32_t>(planes, src, channels, count); break;
    default: SpreadT<uint64_t>(planes, src, channels, count); break;
  }
}

void Interleave(uint8_t* dst, const uint8_t* const* planes, uint32_t channels, uint32_t size, uint32_t count) {
  if (size == 1 && channels == 3) {
    kChosen->Merge3(dst, planes[0], planes[1], planes[2], count);
    return;
  }
  switch (size) {
    case 1: InterleaveT<uint8_t>(dst, planes, channels, count); break;
    case 2: InterleaveT<uint16_t>(dst, planes, channels, count); break;
    case 4: InterleaveT<uint32_t>(dst, planes, channels, count); break;
    default: InterleaveT<uint64_t>(dst, planes, channels, count); break;
  }
}

}  // namespace Kernels
}  // namespace Images
}  // namespace Kestrel
