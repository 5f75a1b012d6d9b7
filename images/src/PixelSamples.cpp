// Sample normalisation: samples of any supported kind to rows of doubles in [0, 1] and
// back, with the four range cases (empty, default, reversed default, any other) each in
// its own loop so that the common ranges cost one operation per sample.
#include "PixelSamples.h"

#include <cmath>
#include <limits>

#include "KFlat.h"
#include "KPixelConverter.h"
#include "PixelDefaults.h"

namespace Kestrel {
namespace Images {

bool IsSupportedSampleKind(uint32_t sampleType, uint32_t bits) {
  // The sub-byte widths are accepted first because the default table answers NULL for them; any
  // other kind is supported exactly when it has a default maximum.
  if (sampleType == kpstUnsigned && (bits == 1 || bits == 2 || bits == 4)) return true;
  return DefaultValueTable(sampleType, bits, true) != nullptr;
}

void ReadIndices(const uint8_t* p, uint32_t bits, uint32_t count, uint32_t* out) {
  if (bits == 8) {
    for (uint32_t x = 0; x < count; ++x) out[x] = p[x];
    return;
  }
  // Indices are packed from the high bits down, and none crosses a byte as the width divides 8.
  // With 2 bits, index 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
  const uint32_t mask = (1u << bits) - 1u;
  for (uint32_t x = 0; x < count; ++x) {
    // Widened before multiplying, as a large pixel number times the width can exceed 32 bits.
    uint64_t bit = (uint64_t)x * bits;
    out[x] = (p[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
  }
}

// Inverse of ReadIndices. Whole bytes are overwritten, not merged with what the buffer held, and
// index bits above the width are dropped.
void WriteIndices(uint8_t* p, uint32_t bits, uint32_t count, const uint32_t* in) {
  if (bits == 8) {
    for (uint32_t x = 0; x < count; ++x) p[x] = (uint8_t)in[x];
    return;
  }
  const uint32_t mask = (1u << bits) - 1u;
  const uint32_t perByte = 8 / bits;
  uint32_t x = 0;
  while (x < count) {
    uint32_t byte = 0;
    for (uint32_t k = 0; k < perByte; ++k, ++x) {
      // Slots past the end of the row are filled with 0: three 4-bit indices 1, 2, 3 become bytes
      // 0x12, 0x30.
      uint32_t v = x < count ? in[x] & mask : 0u;
      byte |= v << (8 - bits - k * bits);
    }
    *p++ = (uint8_t)byte;
  }
}

namespace {

// How a channel's minimum and maximum relate to the defaults of its kind; picks the formula for
// the whole row once, before the samples are visited.
enum class Range { Empty, Default, Reversed, Other };

// The range case of one channel, from its bytes compared with the defaults of the kind.
Range Classify(const uint8_t* m, const uint8_t* M, const uint8_t* defMin, const uint8_t* defMax, size_t size,
               bool equalValues) {
  // Tested first, and by value rather than by bytes: 0.0 and -0.0 differ in bytes but are equal,
  // and so are large 64-bit integers that round to the same double. Range::Other can therefore
  // divide by the width without meeting zero.
  if (equalValues) return Range::Empty;
  if (std::memcmp(m, defMin, size) == 0 && std::memcmp(M, defMax, size) == 0) return Range::Default;
  if (std::memcmp(m, defMax, size) == 0 && std::memcmp(M, defMin, size) == 0) return Range::Reversed;
  return Range::Other;
}

template <class T>
Range ClassifyChannel(const void* pMin, const void* pMax, uint32_t channel, T* m, T* M) {
  // Both pointers address one sample per channel and must not be NULL here; PackRow and UnpackRow
  // put the default tables in place beforehand.
  const uint8_t* pm = (const uint8_t*)pMin + channel * sizeof(T);
  const uint8_t* pM = (const uint8_t*)pMax + channel * sizeof(T);
  *m = LoadSample<T>(pm);
  *M = LoadSample<T>(pM);
  const uint32_t bits = sizeof(T) * 8;
  // These codes go to DefaultValueTable as its sample type, so they must agree with the kpst
  // values: 0 unsigned, 1 signed, 2 floating point.
  const uint32_t type = std::numeric_limits<T>::is_integer ? (std::numeric_limits<T>::is_signed ? 1u : 0u) : 2u;
  return Classify(pm, pM, (const uint8_t*)DefaultValueTable(type, bits, false),
                  (const uint8_t*)DefaultValueTable(type, bits, true), sizeof(T),
                  SampleToDouble(*m) == SampleToDouble(*M));
}

// Span 2^b - 1 and the offset that brings the type's minimum to 0, as doubles.
template <class T>
inline double Span() {
  // 255 for 8 bits. For 64 bits the subtraction is lost to rounding and the span is 2^64, which
  // Saturate has to absorb when packing.
  return std::numeric_limits<T>::is_integer ? std::ldexp(1.0, (int)sizeof(T) * 8) - 1.0 : 1.0;
}
template <class T>
inline double TypeOffset() {
  // For signed 8-bit samples this is 128, moving -128..127 to 0..255; unsigned and floating-point
  // types need no shift.
  return std::numeric_limits<T>::is_signed && std::numeric_limits<T>::is_integer
             ? std::ldexp(1.0, (int)sizeof(T) * 8 - 1)
             : 0.0;
}

inline double Clamp01(double v) { return v > 1.0 ? 1.0 : (v >= 0.0 ? v : 0.0); }  // NaN to 0

template <class T>
void UnpackChannel(const uint8_t* p, int32_t step, const void* pMin, const void* pMax, uint32_t channel,
                   uint32_t count, double* out) {
  T m, M;
  const Range range = ClassifyChannel<T>(pMin, pMax, channel, &m, &M);
  // Step counts samples, the pointer moves in bytes; the product is formed in pointer width so
  // that it cannot overflow 32 bits.
  const ptrdiff_t advance = (ptrdiff_t)step * (ptrdiff_t)sizeof(T);
  const double span = Span<T>();
  const double offset = TypeOffset<T>();
  const bool isFloat = !std::numeric_limits<T>::is_integer;
  switch (range) {
    // With no width there is nothing to scale by, so the samples are not even read.
    case Range::Empty:
      for (uint32_t x = 0; x < count; ++x) out[x] = 0.0;
      break;
    case Range::Default:
      // Floating-point samples may lie outside 0..1 or be NaN and need the clamp; integers cannot
      // leave the range, as the offset and span cover the whole type.
      if (isFloat) {
        for (uint32_t x = 0; x < count; ++x, p += advance) out[x] = Clamp01(SampleToDouble(LoadSample<T>(p)));
      } else {
        for (uint32_t x = 0; x < count; ++x, p += advance)
          out[x] = (SampleToDouble(LoadSample<T>(p)) + offset) / span;
      }
      break;
    case Range::Reversed:
      if (isFloat) {
        for (uint32_t x = 0; x < count; ++x, p += advance)
          out[x] = 1.0 - Clamp01(SampleToDouble(LoadSample<T>(p)));
      } else {
        // Dividing by the negated span flips the direction: an unsigned 8-bit 255 gives 0, and 51
        // gives 1 - 0.2 = 0.8.
        for (uint32_t x = 0; x < count; ++x, p += advance)
          out[x] = 1.0 + (SampleToDouble(LoadSample<T>(p)) + offset) / -span;
      }
      break;
    case Range::Other: {
      const double dm = SampleToDouble(m), dM = SampleToDouble(M);
      // The clamp needs ordered bounds, but the scaling keeps the signed width, so descending
      // ranges work too: with minimum 200 and maximum 100, 150 gives -50 / -100 = 0.5, and 250 is
      // clamped to 200 and gives 0.
      const double lo = dm < dM ? dm : dM, hi = dm < dM ? dM : dm;
      const double width = dM - dm;
      for (uint32_t x = 0; x < count; ++x, p += advance) {
        double v = SampleToDouble(LoadSample<T>(p));
        // The second comparison is false for NaN, which thus becomes the lower bound.
        v = v > hi ? hi : (v >= lo ? v : lo);
        out[x] = (v - dm) / width;
      }
      break;
    }
  }
}

// Single-channel counterpart of UnpackChannel for 1, 2 and 4 bits: samples are adjacent, so there
// is no step, and the range is one byte each for minimum and maximum. In the default range a 2-bit
// sample of 2 gives 2 / 3.
void UnpackSubByte(const uint8_t* p, uint32_t bits, const void* pMin, const void* pMax, uint32_t count,
                   double* out) {
  const uint8_t m = *(const uint8_t*)pMin, M = *(const uint8_t*)pMax;
  const uint8_t top = (uint8_t)((1u << bits) - 1u), zero = 0;
  const Range range = Classify(&m, &M, &zero, &top, 1, m == M);
  const double span = top;
  const double dm = m, dM = M, lo = m < M ? dm : dM, hi = m < M ? dM : dm;
  const uint32_t mask = top;
  for (uint32_t x = 0; x < count; ++x) {
    uint64_t bit = (uint64_t)x * bits;
    double v = (p[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
    switch (range) {
      case Range::Empty: out[x] = 0.0; break;
      case Range::Default: out[x] = v / span; break;
      case Range::Reversed: out[x] = 1.0 + v / -span; break;
      case Range::Other: v = v > hi ? hi : (v >= lo ? v : lo); out[x] = (v - dm) / (dM - dm); break;
    }
  }
}

// Integer packing: the result is formed in a wider type and saturated to the sample type,
// since 64-bit samples at the top of the range (d x span rounds to 2^64) and premultiplied
// colours above their alpha (d > 1) would otherwise wrap.
template <class T>
using Wide = typename std::conditional<sizeof(T) == 8, __int128, int64_t>::type;

// Adds the rounded offset to the integer base in the wide type, then limits the sum to T. An
// unsigned 8-bit 1.5 arrives as 383 and is stored as 255; a signed 8-bit 0.5 arrives as 128 on
// base -128 and is stored as 0.
template <class T>
inline T Saturate(double t, Wide<T> base) {
  // t is integral already; bound it first so that the conversion to Wide is defined.
  const double bound = sizeof(T) == 8 ? 1e30 : 4e18;
  // The negated comparison also catches NaN, which a plain t < -bound would let through to an
  // undefined conversion.
  if (!(t >= -bound)) t = t != t ? 0.0 : -bound;  // NaN to 0, -inf to the bound
  if (t > bound) t = bound;
  Wide<T> v = base + (Wide<T>)t;
  const Wide<T> lo = (Wide<T>)std::numeric_limits<T>::min(), hi = (Wide<T>)std::numeric_limits<T>::max();
  return (T)(v < lo ? lo : (v > hi ? hi : v));
}

template <class T>
void PackChannel(uint8_t* p, int32_t step, const void* pMin, const void* pMax, uint32_t channel, uint32_t count,
                 const double* in) {
  T m, M;
  const Range range = ClassifyChannel<T>(pMin, pMax, channel, &m, &M);
  const ptrdiff_t advance = (ptrdiff_t)step * (ptrdiff_t)sizeof(T);
  // Floating-point samples are neither rounded nor clamped, so values outside 0..1 are carried
  // over. The integer code below is still compiled for these types but not reached.
  if (!std::numeric_limits<T>::is_integer) {
    const double dm = SampleToDouble(m), width = SampleToDouble(M) - dm;
    for (uint32_t x = 0; x < count; ++x, p += advance) {
      double d = in[x];
      double v = range == Range::Empty ? dm : range == Range::Default ? d : range == Range::Reversed ? 1.0 - d
                                                                                                   : dm + width * d;
      StoreSample<T>(p, (T)v);
    }
    return;
  }
  const double span = Span<T>();
  // Undoes TypeOffset, but as an integer: adding it in double would cost the low bits of 64-bit
  // samples.
  const Wide<T> typeMin = (Wide<T>)std::numeric_limits<T>::min();
  switch (range) {
    case Range::Empty:
      for (uint32_t x = 0; x < count; ++x, p += advance) StoreSample<T>(p, m);
      break;
    case Range::Default:
      // Adding 0.5 before truncating rounds to the nearest step: 0.5 on 8 bits is 127.5 + 0.5 =
      // 128.
      for (uint32_t x = 0; x < count; ++x, p += advance)
        StoreSample<T>(p, Saturate<T>(std::trunc(in[x] * span + 0.5), typeMin));
      break;
    case Range::Reversed:
      for (uint32_t x = 0; x < count; ++x, p += advance)
        StoreSample<T>(p, Saturate<T>(std::trunc((1.0 - in[x]) * span + 0.5), typeMin));
      break;
    case Range::Other: {
      // The offset counts from the channel's own minimum, not the type's: for 100..200, 0.25 gives
      // 25 and stores 125. The result is limited by the type only, so 1.5 stores 250, beyond the
      // maximum.
      const double width = SampleToDouble(M) - SampleToDouble(m);
      for (uint32_t x = 0; x < count; ++x, p += advance)
        StoreSample<T>(p, Saturate<T>(std::trunc(width * in[x] + 0.5), (Wide<T>)m));
      break;
    }
  }
}

// Packs from the high bits down, as UnpackSubByte reads, and overwrites whole bytes.
void PackSubByte(uint8_t* p, uint32_t bits, const void* pMin, const void* pMax, uint32_t count, const double* in) {
  const uint8_t m = *(const uint8_t*)pMin, M = *(const uint8_t*)pMax;
  const uint8_t top = (uint8_t)((1u << bits) - 1u), zero = 0;
  const Range range = Classify(&m, &M, &zero, &top, 1, m == M);
  const double span = top, width = (double)M - (double)m;
  const uint32_t perByte = 8 / bits;
  uint32_t x = 0;
  while (x < count) {
    uint32_t byte = 0;
    // Stops at the end of the row, which leaves the unused low bits of the last byte 0.
    for (uint32_t k = 0; k < perByte && x < count; ++k, ++x) {
      double t, base;
      switch (range) {
        case Range::Empty: t = 0.0; base = m; break;
        case Range::Default: t = std::trunc(in[x] * span + 0.5); base = 0.0; break;
        case Range::Reversed: t = std::trunc((1.0 - in[x]) * span + 0.5); base = 0.0; break;
        default: t = std::trunc(width * in[x] + 0.5); base = m; break;
      }
      double v = base + t;
      // Limits to the largest sample of the width before shifting; a larger value would spill into
      // its neighbour's bits.
      uint32_t s = v >= span ? top : (v > 0.0 ? (uint32_t)v : 0u);  // NaN to 0
      byte |= s << (8 - bits - k * bits);
    }
    *p++ = (uint8_t)byte;
  }
}

using Kestrel::Flat::Fail;
using Kestrel::Flat::FailNull;

}  // namespace

KResult PackRow(void* pSamples, int32_t step, uint32_t sampleType, uint32_t bits, const void* pMin,
                const void* pMax, uint32_t channel, const double* row, uint32_t count) {
  // Has to come before the defaults and the type dispatch, which count on a kind that exists.
  if (!IsSupportedSampleKind(sampleType, bits)) return Fail(K_E_NOT_IMPLEMENTED);
  if (!pMin) pMin = DefaultValueTable(sampleType, bits, false);
  if (!pMax) pMax = DefaultValueTable(sampleType, bits, true);
  if (bits < 8) {
    // The table has no sub-byte entries, so a missing bound is still NULL here and is built from
    // the width: 0 and, for 4 bits, 15. Step and channel play no part in this case.
    uint8_t zero = 0, top = (uint8_t)((1u << bits) - 1u);
    PackSubByte((uint8_t*)pSamples, bits, pMin ? pMin : &zero, pMax ? pMax : &top, count, row);
    return K_OK;
  }
  // The argument only carries the sample type into the template; its value is not used.
  return WithSampleType(sampleType, bits, [&](auto t) -> KResult {
    PackChannel<decltype(t)>((uint8_t*)pSamples, step, pMin, pMax, channel, count, row);
    return K_OK;
  });
}

// Works in a fixed order: check the format, unpack each channel to its row, derive gray from RGB
// or RGB from gray, then adapt the colours to the wanted alpha kind. All five rows are filled on
// success, whatever the source colour space.
KResult UnpackRow(const void* const* arSamples, int32_t step, uint32_t colorSpace, uint32_t alphaKind,
                  uint32_t sampleType, uint32_t bits, const void* pMin, const void* pMax, uint32_t count,
                  double* grayRow, double* redRow, double* greenRow, double* blueRow, double* alphaRow,
                  int32_t dstAlphaKind) {
  if (count != 0 && !alphaRow) return FailNull(L"alphaRow");
  // Done ahead of the format checks, so the alpha row is opaque even when the call then fails, and
  // sources without alpha need no further step.
  for (uint32_t x = 0; x < count; ++x) alphaRow[x] = 1.0;
  if (colorSpace == kpcsNone) return Fail(K_E_NOT_SUPPORTED);
  if (colorSpace != kpcsGrayscale && colorSpace != kpcsRgb) return Fail(K_E_NOT_IMPLEMENTED);
  // Sub-byte samples are accepted only as gray without alpha, since UnpackSubByte handles one
  // channel.
  if (!IsSupportedSampleKind(sampleType, bits) || (bits < 8 && (colorSpace != kpcsGrayscale || alphaKind != 0)))
    return Fail(K_E_NOT_IMPLEMENTED);
  // Placed after the format checks but before the pointer checks: an empty row still reports a bad
  // format, yet may pass NULL for its buffers.
  if (count == 0) return K_OK;
  K_CHECK_NOT_NULL(arSamples);
  K_CHECK_NOT_NULL(grayRow);
  K_CHECK_NOT_NULL(redRow);
  K_CHECK_NOT_NULL(greenRow);
  K_CHECK_NOT_NULL(blueRow);
  const uint32_t colours = colorSpace == kpcsRgb ? 3u : 1u;
  // Alpha is the last channel, index 1 after gray and index 3 after RGB; the row table below
  // follows the same order.
  const uint32_t channels = colours + (alphaKind != 0 ? 1u : 0u);
  for (uint32_t c = 0; c < channels; ++c)
    if (!arSamples[c]) return Fail(K_E_ARGUMENT_NULL, L"arSamples holds a NULL pointer", L"arSamples");
  if (!pMin) pMin = DefaultValueTable(sampleType, bits, false);
  if (!pMax) pMax = DefaultValueTable(sampleType, bits, true);
  double* rows[4] = {grayRow, alphaRow, nullptr, nullptr};
  if (colours == 3) {
    rows[0] = redRow;
    rows[1] = greenRow;
    rows[2] = blueRow;
    rows[3] = alphaRow;
  }
  if (bits < 8) {
    uint8_t zero = 0, top = (uint8_t)((1u << bits) - 1u);
    UnpackSubByte((const uint8_t*)arSamples[0], bits, pMin ? pMin : &zero, pMax ? pMax : &top, count, grayRow);
  } else {
    WithSampleType(sampleType, bits, [&](auto t) -> KResult {
      // The channel number picks the source pointer, the minimum and maximum, and the target row
      // alike.
      for (uint32_t c = 0; c < channels; ++c)
        UnpackChannel<decltype(t)>((const uint8_t*)arSamples[c], step, pMin, pMax, c, count, rows[c]);
      return K_OK;
    });
  }
  if (colours == 1) {
    for (uint32_t x = 0; x < count; ++x) redRow[x] = greenRow[x] = blueRow[x] = grayRow[x];
  } else {
    for (uint32_t x = 0; x < count; ++x) grayRow[x] = Luma(redRow[x], greenRow[x], blueRow[x]);
  }
  // Kinds 0 and 2 want colours multiplied by alpha, kind 1 wants them straight; other combinations
  // leave the rows alone. Straight red 0.8 at alpha 0.25 becomes 0.2.
  if (alphaKind == kpakStraight && (dstAlphaKind == 0 || dstAlphaKind == 2)) {
    for (uint32_t x = 0; x < count; ++x) {
      const double a = alphaRow[x];
      if (a == 1.0) continue;
      grayRow[x] *= a;
      redRow[x] *= a;
      greenRow[x] *= a;
      blueRow[x] *= a;
    }
  } else if (alphaKind == kpakPremultiplied && dstAlphaKind == 1) {
    for (uint32_t x = 0; x < count; ++x) {
      const double a = alphaRow[x];
      // Alpha 0 would divide by zero, so those colours stay as they are. Elsewhere 0.2 at alpha
      // 0.25 returns to 0.8, and a colour above its alpha comes out above 1, as nothing clamps it
      // here.
      if (a == 0.0 || a == 1.0) continue;
      grayRow[x] /= a;
      redRow[x] /= a;
      greenRow[x] /= a;
      blueRow[x] /= a;
    }
  }
  return K_OK;
}

}  // namespace Images
}  // namespace Kestrel

KResult KPixelUnpackRow(const void* const* arSamples, int32_t step, uint32_t colorSpace, uint32_t alphaKind,
                        uint32_t sampleType, uint32_t bitsPerChannel, const void* pMinValue, const void* pMaxValue,
                        uint32_t count, double* grayRow, double* redRow, double* greenRow, double* blueRow,
                        double* alphaRow, int32_t dstAlphaKind) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    return Kestrel::Images::UnpackRow(arSamples, step, colorSpace, alphaKind, sampleType, bitsPerChannel,
                                      pMinValue, pMaxValue, count, grayRow, redRow, greenRow, blueRow, alphaRow,
                                      dstAlphaKind);
  });
}

KResult KPixelPackRow(void* pSamples, int32_t step, uint32_t sampleType, uint32_t bitsPerChannel,
                      const void* pMinValue, const void* pMaxValue, uint32_t channel, const double* row,
                      uint32_t count) {
  return Kestrel::Flat::Clear([&]() -> KResult {
    // PackRow does not check these pointers itself; an empty row may leave them NULL.
    if (count != 0) {
      K_CHECK_NOT_NULL(pSamples);
      K_CHECK_NOT_NULL(row);
    }
    // The channel indexes the minimum and maximum tables, which hold K_PIXEL_FORMAT_MAX_CHANNELS
    // samples when the defaults are used; sub-byte samples have channel 0 only.
    K_CHECK_ARG(channel < K_PIXEL_FORMAT_MAX_CHANNELS && (bitsPerChannel >= 8 || channel == 0), K_E_ARGUMENT,
                channel, nullptr);
    return Kestrel::Images::PackRow(pSamples, step, sampleType, bitsPerChannel, pMinValue, pMaxValue, channel,
                                    row, count);
  });
}
