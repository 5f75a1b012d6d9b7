/*
 * Checks big-endian reads and writes on bounded byte blocks and the bit writer used for
 * entropy-coded data. Readers move a cursor towards an end pointer, writers advance a length up to
 * a capacity, and a refused call must leave that position as it was. The bit writer keeps its
 * state in variables of the caller, which pass from call to call until the flush.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BufferIo.h"

namespace {

using namespace Kestrel::Codec;

TEST(BufferIo, ReadersAreBigEndianAndStopAtTheEnd) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  const uint8_t* cursor = data;
  const uint8_t* end = data + sizeof data;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint8_t u8 = 0;
  ASSERT_EQ(BufferGetUInt16(&u16, &cursor, end), 0);
  EXPECT_EQ(u16, 258);
  ASSERT_EQ(BufferGetUInt32(&u32, &cursor, end), 0);
  EXPECT_EQ(u32, 0x03040506u);
  // Six of the seven bytes are consumed, so both wider reads fail while the single-byte read below
  // still succeeds.
  EXPECT_EQ(BufferGetUInt16(&u16, &cursor, end), kBufferNoData);
  EXPECT_EQ(BufferGetUInt32(&u32, &cursor, end), kBufferNoData);
  EXPECT_EQ(cursor, data + 6);  // failed reads move nothing
  ASSERT_EQ(BufferGetByte(&u8, &cursor, end), 0);
  EXPECT_EQ(u8, 7);
  EXPECT_EQ(BufferGetByte(&u8, &cursor, end), kBufferNoDataByte);

  uint8_t copy[4] = {0};
  uint8_t* dst = copy;
  cursor = data + 4;
  EXPECT_EQ(BufferGetBytes(&dst, 4, &cursor, end), kBufferNoData);
  ASSERT_EQ(BufferGetBytes(&dst, 3, &cursor, end), 0);
  // The destination is passed by address, yet it still points at the start of the copied bytes.
  EXPECT_EQ(dst, copy);
  EXPECT_EQ(copy[2], 7);
  EXPECT_EQ(cursor, end);
}

TEST(BufferIo, WritersRespectTheCapacity) {
  uint8_t block[6] = {0};
  int32_t length = 0;
  ASSERT_EQ(BufferPutUInt16(0x0102, block, 6, &length), 0);
  ASSERT_EQ(BufferPutUInt32(0x03040506, block, 6, &length), 0);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(BufferPutByte(9, block, 6, &length), kBufferNoRoomByte);
  // Leaves one free byte, too few for the three writes below; block[5] must keep its 6 until the
  // one-byte write replaces it.
  length = 5;
  EXPECT_EQ(BufferPutUInt16(0xFFFF, block, 6, &length), kBufferNoRoom);
  EXPECT_EQ(BufferPutUInt32(0xFFFFFFFF, block, 6, &length), kBufferNoRoom);
  const uint8_t two[2] = {7, 8};
  EXPECT_EQ(BufferPutBytes(two, 2, block, 6, &length), kBufferNoRoom);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(block[5], 6);
  ASSERT_EQ(BufferPutBytes(two, 1, block, 6, &length), 0);
  EXPECT_EQ(block[5], 7);
}

TEST(BufferIo, BitWriterStuffsAndPadsWithOnes) {
  struct Case {
    std::vector<std::pair<uint32_t, int>> codes;  // (code, size)
    std::vector<uint8_t> bytes;
    int count;
  } cases[] = {
      {{{0xFF, 8}}, {0xFF, 0x00}, 2},
      {{{0x5, 3}}, {0xBF}, 1},
      {{{0x1, 1}, {0x7F, 7}, {0x0, 0}}, {0xFF, 0x00}, 2},
      {{{0x3FF, 10}}, {0xFF, 0x00, 0xFF, 0x00}, 4},  // padding completes a second 0xFF
      {{{0x1234, 16}}, {0x12, 0x34}, 2},
  };
  for (const Case& c : cases) {
    uint8_t out[16] = {0};
    uint8_t* p = out;
    // Bits fill a byte from the top, so 7 marks an empty one. The count includes the stuffed zero
    // bytes.
    int bitPos = 7, count = 0;
    uint8_t byte = 0;
    for (auto [code, size] : c.codes) BufferPutBits(&p, code, size, &bitPos, &byte, &count);
    BufferFlushBits(&p, &bitPos, &byte, &count);
    BufferFlushBits(&p, &bitPos, &byte, &count);  // nothing left: nothing more
    EXPECT_EQ(std::vector<uint8_t>(out, p), c.bytes);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(bitPos, 7);
  }
}

}  // namespace
