// Little-endian words and floats of the engine's blobs, byte by byte, so that a blob
// reads the same on any host whatever its byte order or the buffer's alignment.
// Floats travel as their bit patterns, never through pointer casts.
#pragma once

#include <cstdint>
#include <cstring>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetLe32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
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
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint64_t GetLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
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
