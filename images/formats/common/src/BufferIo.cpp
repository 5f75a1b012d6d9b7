/*
 * Reads big-endian values from a byte range and appends them to a fixed block, testing the space
 * before touching data or position. The bit writer at the end is separate: it collects bits in a
 * byte and a position held by the caller, sends each full byte through StoreByte, and needs
 * BufferFlushBits after the last code so that a partial byte is not lost.
 */
#include "BufferIo.h"

#include <string.h>

namespace Kestrel {
namespace Codec {

int BufferGetByte(uint8_t* pValue, const uint8_t** cursor, const uint8_t* end) {
  if (*cursor >= end) return kBufferNoDataByte;
  *pValue = *(*cursor)++;
  return 0;
}

int BufferGetBytes(uint8_t** ppDst, int32_t n, const uint8_t** cursor, const uint8_t* end) {
  // Comparing the distance to end with n avoids forming a pointer past the range for a large n.
  if (n < 0 || *cursor > end || end - *cursor < n) return kBufferNoData;
  if (n) memcpy(*ppDst, *cursor, (size_t)n);
  *cursor += n;
  return 0;
}

int BufferGetUInt16(uint16_t* pValue, const uint8_t** cursor, const uint8_t* end) {
  if (*cursor > end || end - *cursor < 2) return kBufferNoData;
  const uint8_t* p = *cursor;
  *pValue = (uint16_t)((p[0] << 8) | p[1]);
  *cursor += 2;
  return 0;
}

int BufferGetUInt32(uint32_t* pValue, const uint8_t** cursor, const uint8_t* end) {
  if (*cursor > end || end - *cursor < 4) return kBufferNoData;
  const uint8_t* p = *cursor;
  *pValue = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
  *cursor += 4;
  return 0;
}

int BufferPutByte(uint8_t value, uint8_t* block, int32_t capacity, int32_t* pLength) {
  if (*pLength < 0 || *pLength >= capacity) return kBufferNoRoomByte;
  block[(*pLength)++] = value;
  return 0;
}

int BufferPutBytes(const uint8_t* src, int32_t n, uint8_t* block, int32_t capacity, int32_t* pLength) {
  // The free space is found by subtraction, because adding n to the length could overflow int32_t.
  if (n < 0 || *pLength < 0 || *pLength > capacity || n > capacity - *pLength) return kBufferNoRoom;
  if (n) memcpy(block + *pLength, src, (size_t)n);
  *pLength += n;
  return 0;
}

int BufferPutUInt16(uint16_t value, uint8_t* block, int32_t capacity, int32_t* pLength) {
  uint8_t bytes[2] = {(uint8_t)(value >> 8), (uint8_t)value};
  return BufferPutBytes(bytes, 2, block, capacity, pLength);
}

int BufferPutUInt32(uint32_t value, uint8_t* block, int32_t capacity, int32_t* pLength) {
  uint8_t bytes[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
  return BufferPutBytes(bytes, 4, block, capacity, pLength);
}

namespace {

void StoreByte(uint8_t** pOut, uint8_t byte, int* pByteCount) {
  *(*pOut)++ = byte;
  ++*pByteCount;
  if (byte == 0xFF) {  // a data 0xFF must not read as a marker
    *(*pOut)++ = 0x00;
    ++*pByteCount;
  }
}

}  // namespace

void BufferPutBits(uint8_t** pOut, uint32_t code, int size, int* pBitPos, uint8_t* pByte, int* pByteCount) {
  if (size > 32) size = 32;
  for (int i = size - 1; i >= 0; --i) {
    *pByte = (uint8_t)((*pByte << 1) | ((code >> i) & 1));
    // The position starts at 7 for an empty byte and drops with each bit, so the eighth bit takes
    // it to -1.
    if (--*pBitPos < 0) {
      StoreByte(pOut, *pByte, pByteCount);
      *pByte = 0;
      *pBitPos = 7;
    }
  }
}

void BufferFlushBits(uint8_t** pOut, int* pBitPos, uint8_t* pByte, int* pByteCount) {
  if (*pBitPos == 7) return;
  // After the three bits 101 the position is 4, so fill is 5 and the byte becomes 10111111 (0xBF).
  int fill = *pBitPos + 1;
  *pByte = (uint8_t)((*pByte << fill) | ((1u << fill) - 1));
  StoreByte(pOut, *pByte, pByteCount);
  *pByte = 0;
  *pBitPos = 7;
}

}  // namespace Codec
}  // namespace Kestrel
