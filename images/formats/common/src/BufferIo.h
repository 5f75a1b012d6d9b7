// Big-endian readers over a memory range, writers into a block of fixed capacity,
// and the stuffing bit writer of the JPEG-family entropy coders.
//
// Reader state: a cursor (advanced by what is consumed) and the end (one past the
// last byte). Writer state: block, capacity and the current length. A failed read or
// write moves nothing.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Codec {

constexpr int kBufferNoRoomByte = -32;   // BufferPutByte: no room for one byte
constexpr int kBufferNoRoom = -33;       // the other writers: not enough room
constexpr int kBufferNoDataByte = -39;   // BufferGetByte: no byte left
constexpr int kBufferNoData = -40;       // the other readers: not enough bytes left

int BufferGetByte(uint8_t* pValue, const uint8_t** cursor, const uint8_t* end);
// Copies n bytes into the block *ppDst (that pointer is not advanced).
int BufferGetBytes(uint8_t** ppDst, int32_t n, const uint8_t** cursor, const uint8_t* end);
int BufferGetUInt16(uint16_t* pValue, const uint8_t** cursor, const uint8_t* end);
int BufferGetUInt32(uint32_t* pValue, const uint8_t** cursor, const uint8_t* end);

int BufferPutByte(uint8_t value, uint8_t* block, int32_t capacity, int32_t* pLength);
int BufferPutBytes(const uint8_t* src, int32_t n, uint8_t* block, int32_t capacity, int32_t* pLength);
int BufferPutUInt16(uint16_t value, uint8_t* block, int32_t capacity, int32_t* pLength);
int BufferPutUInt32(uint32_t value, uint8_t* block, int32_t capacity, int32_t* pLength);

// Appends the low size bits of code, most significant first; a completed 0xFF byte is
// followed by a stuffed 0x00. Unchecked: the caller sizes the output for every byte.
void BufferPutBits(uint8_t** pOut, uint32_t code, int size, int* pBitPos, uint8_t* pByte, int* pByteCount);
// Pads a partly filled byte with 1-bits and stores it (with the same stuffing).
void BufferFlushBits(uint8_t** pOut, int* pBitPos, uint8_t* pByte, int* pByteCount);

}  // namespace Codec
}  // namespace Kestrel
