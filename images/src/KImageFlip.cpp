// Mirroring, flipping and quarter turns of whole images, plane by plane, for every
// pixel size from packed 1-bit pixels to pixels of many bytes.
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include <algorithm>

#include "ImageCore.h"
#include "KMemory.h"

using namespace Kestrel;
using namespace Kestrel::Images;

// Loops over a fixed handful of registers carry `#pragma GCC unroll`: at -O2 they would
// stay rolled, and their registers would live in memory.

namespace {

// ---- Row mirroring --------------------------------------------------------------------

// Reverses the order of the N-byte pixels inside one 64-bit word.
template <size_t N>
inline uint64_t ReverseWord(uint64_t w) {
  if constexpr (N == 1) {
    return __builtin_bswap64(w);
  } else if constexpr (N == 2) {
    w = (w >> 32) | (w << 32);
    return ((w & 0xFFFF0000FFFF0000ull) >> 16) | ((w & 0x0000FFFF0000FFFFull) << 16);
  } else {
    return (w >> 32) | (w << 32);  // N == 4
  }
}

// Four 3-byte pixels (12 bytes) in reversed order, through one 96-bit word.
inline void Reverse4x3(const uint8_t* p, uint8_t* out) {
  uint64_t lo;
  uint32_t hi;
  memcpy(&lo, p, 8);
  memcpy(&hi, p + 8, 4);
  const unsigned __int128 v = (unsigned __int128)lo | ((unsigned __int128)hi << 64);
  const unsigned __int128 m = 0xFFFFFF;
  const unsigned __int128 r = ((v >> 72) & m) | (((v >> 48) & m) << 24) | (((v >> 24) & m) << 48) | ((v & m) << 72);
  lo = uint64_t(r);
  hi = uint32_t(r >> 64);
  memcpy(out, &lo, 8);
  memcpy(out + 8, &hi, 4);
}

// 3-byte pixels with SSSE3 byte shuffles: sixteen pixels (48 bytes, three registers)
// from each end per step. Output byte k of a reversed block is input byte
// 3 * (15 - k / 3) + k % 3.
struct Rgb16Masks {
  alignas(16) int8_t lane[3][3][16];  // [output register][input register][lane]
  constexpr Rgb16Masks() : lane() {
    for (int o = 0; o < 3; ++o)
      for (int r = 0; r < 3; ++r)
        for (int t = 0; t < 16; ++t) {
          const int k = 16 * o + t, from = 3 * (15 - k / 3) + k % 3;
          lane[o][r][t] = int8_t(from / 16 == r ? from % 16 : -128);
        }
  }
};
constexpr Rgb16Masks kRgb16Masks;

__attribute__((target("ssse3"))) inline __m128i Gather(const __m128i in[3], int o, int r) {
  return _mm_shuffle_epi8(in[r], _mm_load_si128(reinterpret_cast<const __m128i*>(kRgb16Masks.lane[o][r])));
}

__attribute__((target("ssse3"))) inline void Reverse16x3(const __m128i in[3], __m128i out[3]) {
  // Output 0 draws on inputs 1 and 2, output 1 on all three, output 2 on inputs 0 and 1.
  out[0] = _mm_or_si128(Gather(in, 0, 1), Gather(in, 0, 2));
  out[1] = _mm_or_si128(_mm_or_si128(Gather(in, 1, 0), Gather(in, 1, 1)), Gather(in, 1, 2));
  out[2] = _mm_or_si128(Gather(in, 2, 0), Gather(in, 2, 1));
}

__attribute__((target("ssse3"))) size_t MirrorRgbSsse3(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0, j = count;
  while (j - i >= 32) {
    __m128i l[3], r[3], lr[3], rr[3];
    #pragma GCC unroll 8
    for (int k = 0; k < 3; ++k) {
      l[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 3 + 16 * k));
      r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (j - 16) * 3 + 16 * k));
    }
    Reverse16x3(l, lr);
    Reverse16x3(r, rr);
    #pragma GCC unroll 8
    for (int k = 0; k < 3; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 3 + 16 * k), rr[k]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (j - 16) * 3 + 16 * k), lr[k]);
    }
    i += 16;
    j -= 16;
  }
  return i;  // pixels [i, count - i) are left to the caller
}

// Asked during static initialisation, so the processor record must be filled first.
const bool kHasSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();

// Whole pixels of N bytes; src and dst may be the same row. Both ends are loaded before
// either is stored, so the in-place case is safe.
template <size_t N>
void MirrorWhole(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0, j = count;  // pixels [i, j) still to place
  if constexpr (N == 1 || N == 2 || N == 4) {
    constexpr size_t kPer = 8 / N;  // eight bytes from each end at a time
    while (j - i >= 2 * kPer) {
      uint64_t a, b;
      memcpy(&a, src + i * N, 8);
      memcpy(&b, src + (j - kPer) * N, 8);
      a = ReverseWord<N>(a);
      b = ReverseWord<N>(b);
      memcpy(dst + i * N, &b, 8);
      memcpy(dst + (j - kPer) * N, &a, 8);
      i += kPer;
      j -= kPer;
    }
  } else if constexpr (N == 3) {
    if (kHasSsse3) {
      i = MirrorRgbSsse3(dst, src, count);
      j = count - i;
    }
    while (j - i >= 8) {
      uint8_t a[12], b[12];
      Reverse4x3(src + i * 3, a);
      Reverse4x3(src + (j - 4) * 3, b);
      memcpy(dst + i * 3, b, 12);
      memcpy(dst + (j - 4) * 3, a, 12);
      i += 4;
      j -= 4;
    }
  }
  while (j - i >= 2) {
    uint8_t a[N], b[N];
    memcpy(a, src + i * N, N);
    memcpy(b, src + (j - 1) * N, N);
    memcpy(dst + i * N, b, N);
    memcpy(dst + (j - 1) * N, a, N);
    ++i;
    --j;
  }
  if (j - i == 1 && dst != src) memcpy(dst + i * N, src + i * N, N);
}

// Pixels larger than 8 bytes: block copies, swaps through the one-pixel scratch.
void MirrorBlocks(uint8_t* dst, const uint8_t* src, size_t count, size_t bytes, uint8_t* scratch) {
  if (dst != src) {
    for (size_t i = 0; i < count; ++i) memcpy(dst + (count - 1 - i) * bytes, src + i * bytes, bytes);
    return;
  }
  for (size_t i = 0, j = count - 1; i < j; ++i, --j) {
    memcpy(scratch, dst + i * bytes, bytes);
    memcpy(dst + i * bytes, dst + j * bytes, bytes);
    memcpy(dst + j * bytes, scratch, bytes);
  }
}

// Table reversing the order of the packed pixels inside one byte.
struct ByteReverse {
  uint8_t t[3][256];  // 1, 2 and 4 bits
  ByteReverse() {
    for (int k = 0; k < 3; ++k) {
      const unsigned bits = 1u << k, per = 8 / bits, mask = (1u << bits) - 1;
      for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned p = 0; p < per; ++p) r |= ((v >> (p * bits)) & mask) << ((per - 1 - p) * bits);
        t[k][v] = uint8_t(r);
      }
    }
  }
};
const ByteReverse kByteReverse;

// Pixels of 1, 2 or 4 bits: the bytes are reversed with their pixels, which mirrors the
// row about the end of its last byte; shifting it left by the padding bits puts the first
// pixel back at the start and leaves the padding bits of the last byte 0.
void MirrorPacked(uint8_t* dst, const uint8_t* src, size_t count, unsigned bits) {
  const uint8_t* rev = kByteReverse.t[bits == 1 ? 0 : bits == 2 ? 1 : 2];
  const size_t bytes = (count * bits + 7) / 8;
  size_t i = 0, j = bytes;
  while (j - i >= 2) {
    uint8_t a = src[i], b = src[j - 1];
    dst[i] = rev[b];
    dst[j - 1] = rev[a];
    ++i;
    --j;
  }
  if (j - i == 1) dst[i] = rev[src[i]];
  const unsigned shift = unsigned((bytes * 8 - count * bits) % 8);
  if (shift == 0) return;
  for (size_t k = 0; k + 1 < bytes; ++k) dst[k] = uint8_t((dst[k] << shift) | (dst[k + 1] >> (8 - shift)));
  dst[bytes - 1] = uint8_t(dst[bytes - 1] << shift);
}

// Pixel i of src becomes pixel count - 1 - i of dst; src and dst may be the same row.
// scratch: one pixel, needed only for pixels over 64 bits mirrored in place.
void MirrorRow(const uint8_t* src, uint8_t* dst, size_t count, uint32_t bitsPerPixel, uint8_t* scratch) {
  switch (bitsPerPixel) {
    case 1: case 2: case 4: MirrorPacked(dst, src, count, bitsPerPixel); return;
    case 8: MirrorWhole<1>(dst, src, count); return;
    case 16: MirrorWhole<2>(dst, src, count); return;
    case 24: MirrorWhole<3>(dst, src, count); return;
    case 32: MirrorWhole<4>(dst, src, count); return;
    case 40: MirrorWhole<5>(dst, src, count); return;
    case 48: MirrorWhole<6>(dst, src, count); return;
    case 56: MirrorWhole<7>(dst, src, count); return;
    case 64: MirrorWhole<8>(dst, src, count); return;
    default: MirrorBlocks(dst, src, count, bitsPerPixel / 8, scratch); return;
  }
}

// Exchanging two rows, 64 bytes per step, while asking for the next pair of rows (nextA,
// nextB): the bottom rows run backwards through memory, which the processor's own
// prefetching does not follow from one row to the next. Each step is written out
// register by register, so that it stays four loads and four stores at every
// optimisation level. Both return how many bytes they exchanged.
inline void Prefetch(const uint8_t* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }

__attribute__((target("avx2"))) size_t SwapRowsAvx2(uint8_t* a, uint8_t* b, size_t bytes, const uint8_t* nextA,
                                                   const uint8_t* nextB) {
  size_t k = 0;
  for (; k + 64 <= bytes; k += 64) {
    Prefetch(nextA + k);
    Prefetch(nextB + k);
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k + 32));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + k), b0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + k + 32), b1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + k), a0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + k + 32), a1);
  }
  return k;
}

size_t SwapRowsSse2(uint8_t* a, uint8_t* b, size_t bytes, const uint8_t* nextA, const uint8_t* nextB) {
  size_t k = 0;
  for (; k + 64 <= bytes; k += 64) {
    Prefetch(nextA + k);
    Prefetch(nextB + k);
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k + 16));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k + 32));
    const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k + 48));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k + 16));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k + 32));
    const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k), b0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k + 16), b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k + 32), b2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k + 48), b3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + k), a0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + k + 16), a1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + k + 32), a2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + k + 48), a3);
  }
  return k;
}

const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// Exchanges two rows: the 64-byte steps through AVX2 registers where the processor has
// them, else through SSE2 registers; the rest 16 bytes, then one byte, at a time.
void SwapRows(uint8_t* a, uint8_t* b, size_t bytes, const uint8_t* nextA, const uint8_t* nextB) {
  size_t k = kHasAvx2 ? SwapRowsAvx2(a, b, bytes, nextA, nextB) : SwapRowsSse2(a, b, bytes, nextA, nextB);
  for (; k + 16 <= bytes; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + k), y);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + k), x);
  }
  for (; k < bytes; ++k) std::swap(a[k], b[k]);
}

// Flips src into dst (same format and size; may be the same image).
KResult FlipInto(const KImage* src, KImage* dst, bool horizontally, bool vertically) {
  const bool inPlace = src == dst;
  if (inPlace && !horizontally && !vertically) return K_OK;
  const uint32_t bits = BitsPerPixel(src->PixelFormat);
  const size_t rowBytes = (size_t(bits) * src->Width + 7) / 8;
  const uint32_t width = src->Width, height = src->Height;
  // Scratch is taken before anything changes, so a failed allocation leaves the image as it was.
  uint8_t* pixel = nullptr;
  uint8_t* row = nullptr;
  if (inPlace && horizontally && bits > 64) K_TRY(KAlloc(bits / 8, reinterpret_cast<void**>(&pixel)));
  if (inPlace && horizontally && vertically && height > 1) {
    KResult r = KAlloc(rowBytes, reinterpret_cast<void**>(&row));
    if (r < 0) {
      KFree(pixel);
      return r;
    }
  }
  for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(src->PixelFormat); ++c) {
    const uint8_t* s = static_cast<const uint8_t*>(src->Planes[c]);
    uint8_t* d = static_cast<uint8_t*>(dst->Planes[c]);
    auto srcRow = [&](uint32_t y) { return s + size_t(y) * src->Stride; };
    auto dstRow = [&](uint32_t y) { return d + size_t(y) * dst->Stride; };
    if (!inPlace) {
      for (uint32_t y = 0; y < height; ++y) {
        uint8_t* to = dstRow(vertically ? height - 1 - y : y);
        if (horizontally)
          MirrorRow(srcRow(y), to, width, bits, pixel);
        else
          memcpy(to, srcRow(y), rowBytes);
      }
    } else if (!vertically) {
      for (uint32_t y = 0; y < height; ++y) MirrorRow(dstRow(y), dstRow(y), width, bits, pixel);
    } else {
      uint32_t top = 0, bottom = height - 1;
      for (; top < bottom; ++top, --bottom) {
        if (horizontally) {
          MirrorRow(dstRow(top), row, width, bits, pixel);
          MirrorRow(dstRow(bottom), dstRow(top), width, bits, pixel);
          memcpy(dstRow(bottom), row, rowBytes);
        } else {
          SwapRows(dstRow(top), dstRow(bottom), rowBytes, dstRow(top + 1), dstRow(bottom - 1));
        }
      }
      if (top == bottom && horizontally) MirrorRow(dstRow(top), dstRow(top), width, bits, pixel);
    }
  }
  KFree(row);
  KFree(pixel);
  return K_OK;
}

// ---- Quarter turn clockwise: source (x, y) becomes destination (H - 1 - y, x) ----------

// Turns the 8 x 8 bytes whose source block starts at `in` into the destination block
// starting at `out`: source row 7 - k becomes destination column k, so a plain SSE2
// transpose of the rows read bottom-up gives the clockwise turn.
inline void Turn8x8(const uint8_t* in, size_t sStride, uint8_t* out, size_t dStride) {
  __m128i r[8];
  #pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + size_t(7 - k) * sStride));
  const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]), t1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]), t3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
  const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
  const __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                        _mm_unpackhi_epi32(u1, u3)};
  #pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(2 * i) * dStride), v[i]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(2 * i + 1) * dStride), _mm_srli_si128(v[i], 8));
  }
}

// The same for 4 x 4 pixels of 3 bytes: each source row is split into its four pixels,
// and each destination row is assembled from one pixel of every source row, bottom-up.
inline void Turn4x4x3(const uint8_t* in, size_t sStride, uint8_t* out, size_t dStride) {
  constexpr uint64_t m = 0xFFFFFF;
  uint64_t p[4][4];  // p[k][i]: pixel i of source row 3 - k
  #pragma GCC unroll 8
  for (int k = 0; k < 4; ++k) {
    const uint8_t* row = in + size_t(3 - k) * sStride;
    uint64_t lo;
    uint32_t hi;
    memcpy(&lo, row, 8);
    memcpy(&hi, row + 8, 4);
    p[k][0] = lo & m;
    p[k][1] = (lo >> 24) & m;
    p[k][2] = ((lo >> 48) | (uint64_t(hi) << 16)) & m;
    p[k][3] = hi >> 8;
  }
  #pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    const uint64_t lo = p[0][i] | (p[1][i] << 24) | (p[2][i] << 48);
    const uint32_t hi = uint32_t((p[2][i] >> 16) | (p[3][i] << 8));
    uint8_t* row = out + size_t(i) * dStride;
    memcpy(row, &lo, 8);
    memcpy(row + 8, &hi, 4);
  }
}

// The same with SSSE3 shuffles: each source row's four pixels are spread to four 32-bit
// lanes, the 4 x 4 lanes transposed with SSE2 unpacks, and each destination row packed
// back to 12 bytes.
struct Turn3Masks {
  alignas(16) int8_t Spread[16];    // 12 pixel bytes to four lanes, the fourth byte of each 0
  alignas(16) int8_t PackLow[16];   // four lanes to bytes 0..11
  alignas(16) int8_t PackHigh[16];  // four lanes to bytes 4..15
  constexpr Turn3Masks() : Spread(), PackLow(), PackHigh() {
    for (int i = 0; i < 16; ++i) {
      Spread[i] = int8_t(i % 4 == 3 ? -128 : i / 4 * 3 + i % 4);
      PackLow[i] = int8_t(i < 12 ? i / 3 * 4 + i % 3 : -128);
      PackHigh[i] = int8_t(i < 4 ? -128 : (i - 4) / 3 * 4 + (i - 4) % 3);
    }
  }
};
constexpr Turn3Masks kTurn3Masks;

inline __m128i LoadMask(const int8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

// Four pixels of a source row as four lanes. `roomAfter`: the 4 bytes after the 12 are
// still in the row, so one 16-byte load reads them all.
__attribute__((target("ssse3"))) inline __m128i LoadPixels4x3(const uint8_t* p, bool roomAfter) {
  __m128i v;
  if (roomAfter) {
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    uint32_t hi;
    memcpy(&hi, p + 8, 4);
    v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(int(hi)));
  }
  return _mm_shuffle_epi8(v, LoadMask(kTurn3Masks.Spread));
}

// Four lanes as 12 bytes at p. `roomBefore`: the 4 bytes before p are in the row and
// still to be written (by a block of a later source row), so one 16-byte store ending
// at p + 12 may overwrite them.
__attribute__((target("ssse3"))) inline void StorePixels4x3(uint8_t* p, __m128i lanes, bool roomBefore) {
  if (roomBefore) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p - 4), _mm_shuffle_epi8(lanes, LoadMask(kTurn3Masks.PackHigh)));
    return;
  }
  const __m128i v = _mm_shuffle_epi8(lanes, LoadMask(kTurn3Masks.PackLow));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  const uint32_t hi = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
  memcpy(p + 8, &hi, 4);
}

__attribute__((target("ssse3"))) inline void Turn4x4x3Ssse3(const uint8_t* in, size_t sStride, uint8_t* out,
                                                            size_t dStride, bool roomAfter, bool roomBefore) {
  __m128i r[4];  // r[k]: source row 3 - k
  #pragma GCC unroll 8
  for (int k = 0; k < 4; ++k) r[k] = LoadPixels4x3(in + size_t(3 - k) * sStride, roomAfter);
  const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
  const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
  StorePixels4x3(out, _mm_unpacklo_epi64(t0, t1), roomBefore);
  StorePixels4x3(out + dStride, _mm_unpackhi_epi64(t0, t1), roomBefore);
  StorePixels4x3(out + 2 * dStride, _mm_unpacklo_epi64(t2, t3), roomBefore);
  StorePixels4x3(out + 3 * dStride, _mm_unpackhi_epi64(t2, t3), roomBefore);
}

// The 4 x 4 blocks of 3-byte pixels of one tile. Blocks are turned in order of their
// source rows (tiles too, row of tiles by row of tiles), so the 4 bytes left of a block
// in the destination, which come from source rows y + 4 and y + 5, are written after it:
// a block whose source rows are followed by two more may store 16 bytes. Its last 4
// bytes are read with one load when two more pixels follow in the source row.
__attribute__((target("ssse3"))) void TurnBlocks4x4x3Ssse3(const uint8_t* s, size_t sStride, uint8_t* d,
                                                           size_t dStride, uint32_t w, uint32_t h, uint32_t x0,
                                                           uint32_t xb, uint32_t y0, uint32_t yb) {
  for (uint32_t y = y0; y < yb; y += 4) {
    const bool roomBefore = y + 6 <= h;
    for (uint32_t x = x0; x < xb; x += 4)
      Turn4x4x3Ssse3(s + size_t(y) * sStride + size_t(x) * 3, sStride, d + size_t(x) * dStride + size_t(h - 4 - y) * 3,
                     dStride, x + 6 <= w, roomBefore);
  }
}

template <size_t N>
void TurnWhole(const uint8_t* s, size_t sStride, uint8_t* d, size_t dStride, uint32_t w, uint32_t h) {
  // Tiles keep the source rows and the destination rows of a block in cache. Each tile
  // writes a piece of every destination row it reaches, and the rest of the cache line at
  // either end of the piece only a whole row of tiles later: pieces of 64 pixels keep
  // that share small (RGB: 192 bytes, three lines, in place of one and a half).
  constexpr uint32_t kTile = N == 1 || N == 3 ? 64 : 16;
  for (uint32_t y0 = 0; y0 < h; y0 += kTile) {
    const uint32_t y1 = std::min(h, y0 + kTile);
    for (uint32_t x0 = 0; x0 < w; x0 += kTile) {
      const uint32_t x1 = std::min(w, x0 + kTile);
      if constexpr (N == 1) {
        // Whole 8 x 8 blocks through the SSE2 transpose, the ragged edges byte by byte.
        const uint32_t xb = x0 + (x1 - x0) / 8 * 8, yb = y0 + (y1 - y0) / 8 * 8;
        for (uint32_t y = y0; y < yb; y += 8)
          for (uint32_t x = x0; x < xb; x += 8)
            Turn8x8(s + size_t(y) * sStride + x, sStride, d + size_t(x) * dStride + (h - 8 - y), dStride);
        for (uint32_t y = y0; y < y1; ++y)
          for (uint32_t x = (y < yb ? xb : x0); x < x1; ++x) d[size_t(x) * dStride + (h - 1 - y)] = s[size_t(y) * sStride + x];
      } else if constexpr (N == 3) {
        const uint32_t xb = x0 + (x1 - x0) / 4 * 4, yb = y0 + (y1 - y0) / 4 * 4;
        if (kHasSsse3)
          TurnBlocks4x4x3Ssse3(s, sStride, d, dStride, w, h, x0, xb, y0, yb);
        else
          for (uint32_t y = y0; y < yb; y += 4)
            for (uint32_t x = x0; x < xb; x += 4)
              Turn4x4x3(s + size_t(y) * sStride + size_t(x) * 3, sStride,
                        d + size_t(x) * dStride + size_t(h - 4 - y) * 3, dStride);
        for (uint32_t y = y0; y < y1; ++y)
          for (uint32_t x = (y < yb ? xb : x0); x < x1; ++x)
            memcpy(d + size_t(x) * dStride + size_t(h - 1 - y) * 3, s + size_t(y) * sStride + size_t(x) * 3, 3);
      } else {
        for (uint32_t y = y0; y < y1; ++y) {
          const uint8_t* in = s + size_t(y) * sStride + size_t(x0) * N;
          uint8_t* out = d + size_t(x0) * dStride + size_t(h - 1 - y) * N;
          for (uint32_t x = x0; x < x1; ++x, in += N, out += dStride) memcpy(out, in, N);
        }
      }
    }
  }
}

void TurnBlocks(const uint8_t* s, size_t sStride, uint8_t* d, size_t dStride, uint32_t w, uint32_t h,
                size_t bytes) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      memcpy(d + size_t(x) * dStride + size_t(h - 1 - y) * bytes, s + size_t(y) * sStride + size_t(x) * bytes,
             bytes);
}

// Packed pixels: destination rows are cleared, then each source row is or-ed into one
// destination column, from the rightmost column leftwards.
void TurnPacked(const uint8_t* s, size_t sStride, uint8_t* d, size_t dStride, uint32_t w, uint32_t h,
                unsigned bits) {
  const size_t dRowBytes = (size_t(h) * bits + 7) / 8;
  for (uint32_t x = 0; x < w; ++x) memset(d + size_t(x) * dStride, 0, dRowBytes);
  const unsigned mask = (1u << bits) - 1;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = s + size_t(y) * sStride;
    const uint64_t column = uint64_t(h - 1 - y) * bits;
    const size_t outByte = size_t(column / 8);
    const unsigned outShift = 8 - bits - unsigned(column % 8);
    for (uint32_t x = 0; x < w; ++x) {
      const uint64_t bit = uint64_t(x) * bits;
      const unsigned v = (in[bit / 8] >> (8 - bits - unsigned(bit % 8))) & mask;
      d[size_t(x) * dStride + outByte] |= uint8_t(v << outShift);
    }
  }
}

void TurnPlane(const uint8_t* s, size_t sStride, uint8_t* d, size_t dStride, uint32_t w, uint32_t h, uint32_t bits) {
  switch (bits) {
    case 1: case 2: case 4: TurnPacked(s, sStride, d, dStride, w, h, bits); return;
    case 8: TurnWhole<1>(s, sStride, d, dStride, w, h); return;
    case 16: TurnWhole<2>(s, sStride, d, dStride, w, h); return;
    case 24: TurnWhole<3>(s, sStride, d, dStride, w, h); return;
    case 32: TurnWhole<4>(s, sStride, d, dStride, w, h); return;
    case 40: TurnWhole<5>(s, sStride, d, dStride, w, h); return;
    case 48: TurnWhole<6>(s, sStride, d, dStride, w, h); return;
    case 56: TurnWhole<7>(s, sStride, d, dStride, w, h); return;
    case 64: TurnWhole<8>(s, sStride, d, dStride, w, h); return;
    default: TurnBlocks(s, sStride, d, dStride, w, h, bits / 8); return;
  }
}

KResult FlipFlat(HKImage hImage, bool horizontally, bool vertically) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    KImage* image = ImageOf(hImage);
    return FlipInto(image, image, horizontally, vertically);
  });
}

}  // namespace

extern "C" {

KResult KImageFlipHorizontally(HKImage hImage) { return FlipFlat(hImage, true, false); }
KResult KImageFlipVertically(HKImage hImage) { return FlipFlat(hImage, false, true); }
KResult KImageFlipBoth(HKImage hImage) { return FlipFlat(hImage, true, true); }

KResult KImageRotate(HKImage hImage, uint32_t flags, HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImage, KImageTypeOf());
    K_CHECK_ARG(!(flags & ~uint32_t(0xF)), K_E_ARGUMENT, flags, nullptr);
    K_CHECK_NOT_NULL(phImage);
    const KImage* src = ImageOf(hImage);
    uint32_t q = flags % 4;
    bool horizontally = (flags & K_IMAGE_ROTATE_FLIP_HORIZONTALLY) != 0;
    bool vertically = (flags & K_IMAGE_ROTATE_FLIP_VERTICALLY) != 0;
    if (q >= 2) {  // a half turn is a flip both ways
      q -= 2;
      horizontally = !horizontally;
      vertically = !vertically;
    }
    const bool turn = q == 1;
    HKImage hNew = nullptr;
    K_TRY(KImageCreateEx(src->PixelFormat, src->MinValue, src->MaxValue, src->Palette, src->PaletteLength,
                         turn ? src->Height : src->Width, turn ? src->Width : src->Height, 0,
                         turn ? src->VertResolution : src->HorzResolution,
                         turn ? src->HorzResolution : src->VertResolution, &hNew));
    KImage* dst = ImageOf(hNew);
    KResult r;
    if (!turn) {
      r = FlipInto(src, dst, horizontally, vertically);
    } else {
      const uint32_t bits = BitsPerPixel(src->PixelFormat);
      for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(src->PixelFormat); ++c)
        TurnPlane(static_cast<const uint8_t*>(src->Planes[c]), src->Stride, static_cast<uint8_t*>(dst->Planes[c]),
                  dst->Stride, src->Width, src->Height, bits);
      r = FlipInto(dst, dst, horizontally, vertically);
    }
    if (r < 0) {
      KObjectFree(hNew);
      return r;
    }
    *phImage = hNew;
    return K_OK;
  });
}

}  // extern "C"
