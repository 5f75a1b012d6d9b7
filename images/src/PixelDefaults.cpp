/*
 * Supplies the lowest and highest sample values a format has by default, as constant arrays with
 * the same value for every channel. Integers use the full range of their type and floating-point
 * samples run from 0 to 1. DefaultValueTable only picks an array, so callers must neither change
 * nor free the result.
 */
#include "PixelDefaults.h"

#include <limits>

#include "KPixelFormat.h"

namespace Kestrel {
namespace Images {

namespace {

template <class T>
struct Table {
  T v[K_PIXEL_FORMAT_MAX_CHANNELS];
  // The array is initialised first because a constexpr constructor may not leave it unset in older
  // language versions; the loop then gives each channel the same value.
  constexpr explicit Table(T x) : v() {
    for (T& e : v) e = x;
  }
};

template <class T>
constexpr Table<T> MinTable() { return Table<T>(std::numeric_limits<T>::lowest()); }
template <class T>
constexpr Table<T> MaxTable() { return Table<T>(std::numeric_limits<T>::max()); }

constexpr Table<uint8_t> kMaxU8 = MaxTable<uint8_t>();
constexpr Table<uint16_t> kMaxU16 = MaxTable<uint16_t>();
constexpr Table<uint32_t> kMaxU32 = MaxTable<uint32_t>();
constexpr Table<uint64_t> kMaxU64 = MaxTable<uint64_t>();
constexpr Table<int8_t> kMinS8 = MinTable<int8_t>();
constexpr Table<int16_t> kMinS16 = MinTable<int16_t>();
constexpr Table<int32_t> kMinS32 = MinTable<int32_t>();
constexpr Table<int64_t> kMinS64 = MinTable<int64_t>();
constexpr Table<int8_t> kMaxS8 = MaxTable<int8_t>();
constexpr Table<int16_t> kMaxS16 = MaxTable<int16_t>();
constexpr Table<int32_t> kMaxS32 = MaxTable<int32_t>();
constexpr Table<int64_t> kMaxS64 = MaxTable<int64_t>();
// Floating-point maxima are written out because MaxTable would give the largest finite number
// instead of 1.
constexpr Table<float> kOneF32 = Table<float>(1.0f);
constexpr Table<double> kOneF64 = Table<double>(1.0);
// The minimum of unsigned and float formats is all zero bits; one block serves every width.
constexpr Table<uint64_t> kZero = Table<uint64_t>(0);

}  // namespace

// Returns null for an unknown sample type or width. CreateValue tells unsigned samples below 8
// bits apart from formats that really have no default.
const void* DefaultValueTable(uint32_t sampleType, uint32_t bits, bool maximum) {
  switch (sampleType) {
    case kpstUnsigned:
      switch (bits) {
        // The cast gives both branches a common pointer type, since the arrays have different
        // element types.
        case 8: return maximum ? (const void*)kMaxU8.v : kZero.v;
        case 16: return maximum ? (const void*)kMaxU16.v : kZero.v;
        case 32: return maximum ? (const void*)kMaxU32.v : kZero.v;
        case 64: return maximum ? (const void*)kMaxU64.v : kZero.v;
        default: return nullptr;
      }
    case kpstSigned:
      switch (bits) {
        // Signed defaults are not symmetric: 8 bits run from -128 to 127.
        case 8: return maximum ? (const void*)kMaxS8.v : kMinS8.v;
        case 16: return maximum ? (const void*)kMaxS16.v : kMinS16.v;
        case 32: return maximum ? (const void*)kMaxS32.v : kMinS32.v;
        case 64: return maximum ? (const void*)kMaxS64.v : kMinS64.v;
        default: return nullptr;
      }
    case kpstFloat:
      switch (bits) {
        case 32: return maximum ? (const void*)kOneF32.v : kZero.v;
        case 64: return maximum ? (const void*)kOneF64.v : kZero.v;
        default: return nullptr;
      }
    default: return nullptr;
  }
}

}  // namespace Images
}  // namespace Kestrel
