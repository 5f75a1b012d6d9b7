// Little-endian words and floats of the engine's blobs, so that a blob reads the same on
// any host whatever its byte order or the buffer's alignment. Each word goes through
// memcpy, which compilers turn into one unaligned move, and is byte-swapped only on a
// big-endian host. Floats travel as their bit patterns, never through pointer casts.
#pragma once

#include <cstdint>
#include <cstring>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline uint32_t HostToLe32(uint32_t v) { return kHostIsLittleEndian ? v : __builtin_bswap32(v); }
inline uint64_t HostToLe64(uint64_t v) { return kHostIsLittleEndian ? v : __builtin_bswap64(v); }

inline void PutLe32(uint8_t* p, uint32_t v) {
  v = HostToLe32(v);
  std::memcpy(p, &v, sizeof v);
}

inline uint32_t GetLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return HostToLe32(v);
}

inline void PutLeFloat(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutLe32(p, bits);
}

inline float GetLeFloat(const uint8_t* p) {
  const uint32_t bits = GetLe32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void PutLe64(uint8_t* p, uint64_t v) {
  v = HostToLe64(v);
  std::memcpy(p, &v, sizeof v);
}

inline uint64_t GetLe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return HostToLe64(v);
}

inline void PutLeDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  PutLe64(p, bits);
}

inline double GetLeDouble(const uint8_t* p) {
  const uint64_t bits = GetLe64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
