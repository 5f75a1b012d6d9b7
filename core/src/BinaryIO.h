// What the binary reader and writer share: their creation over a stream, their
// release, and the byte-order coding of multi-byte values.
#pragma once

#include <cstring>
#include <type_traits>

#include "KBinaryReader.h"
#include "KBinaryWriter.h"
#include "KFlat.h"

namespace Kestrel {
namespace BinaryIO {

static_assert(sizeof(KBinaryReader) == sizeof(KBinaryWriter), "reader and writer share one layout");
static_assert(offsetof(KBinaryReader, ByteOrder) == offsetof(KBinaryWriter, ByteOrder), "same layout");

// Creates a reader (reading) or writer over hStream. outName names the out-pointer.
KResult Create(const KType* type, HKStream hStream, KBool ownsStream, KByteOrder byteOrder, HKObject* pHandle,
               bool reading, const KChar* outName);
// The Free of both types: releases an owned stream that is still theirs, then the object.
void Free(HKObject hObject);

template <size_t N>
struct Unsigned;
template <>
struct Unsigned<2> { using type = uint16_t; };
template <>
struct Unsigned<4> { using type = uint32_t; };
template <>
struct Unsigned<8> { using type = uint64_t; };

// Value of sizeof(T) bytes in the given order; independent of the host's order.
template <class T>
T Decode(const uint8_t* bytes, KByteOrder order) {
  using U = typename Unsigned<sizeof(T)>::type;
  U u = 0;
  for (size_t i = 0; i < sizeof(T); i++) {
    size_t from = order == kboBigEndian ? sizeof(T) - 1 - i : i;
    u |= static_cast<U>(static_cast<U>(bytes[from]) << (8 * i));
  }
  T value;
  std::memcpy(&value, &u, sizeof(T));
  return value;
}

template <class T>
void Encode(T value, KByteOrder order, uint8_t* bytes) {
  using U = typename Unsigned<sizeof(T)>::type;
  U u;
  std::memcpy(&u, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T); i++) {
    size_t to = order == kboBigEndian ? sizeof(T) - 1 - i : i;
    bytes[to] = static_cast<uint8_t>(u >> (8 * i));
  }
}

}  // namespace BinaryIO
}  // namespace Kestrel
