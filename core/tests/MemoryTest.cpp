/*
 * Exercises the block allocators and the byte helpers of the C interface. Calls report through a
 * KResult, 0 for success and a negative code for failure, while the block itself comes back
 * through an out pointer. Several tests seed that pointer with the bogus address 1, so that a NULL
 * afterwards proves the callee wrote it. The two re-allocators differ on failure: the aligned one
 * gives up the old block, the plain one keeps it. EXPECT_FAILS ties a refused call to its code,
 * message and parameter name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "KCore.h"
#include "LastError.h"

namespace {

// The alignment holds for p + offset, not for p. With size 1, alignment 64 and offset 1 the block
// has to start at an address that leaves 63 modulo 64, so that the byte after it falls on the
// boundary.
TEST(AlignedMemory, AddressPlusOffsetIsAMultipleOfTheAlignment) {
  struct Case {
    // effective is the alignment the address is checked against. It differs from the requested one
    // in the rows that ask for 0, 1 or 2, which are raised to 4.
    size_t size, alignment, offset, effective;
  } cases[] = {
      {100, 16, 0, 16}, {100, 16, 4, 16}, {100, 16, 1, 16}, {100, 16, 100, 16}, {1, 64, 1, 64},
      {10, 0, 0, 4},  // alignment 0 means 4
      {10, 1, 3, 4},  {10, 2, 1, 4},      // raised to at least 4
      {0, 8, 0, 8},   {5000, 4096, 7, 4096}, {33, 32, 33, 32},
  };
  for (bool zeroed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.size << "/" << c.alignment << "/" << c.offset << (zeroed ? " zeroed" : ""));
      void* p = reinterpret_cast<void*>(1);
      KResult r = zeroed ? KAlignedCAlloc(c.size, c.alignment, c.offset, &p) : KAlignedAlloc(c.size, c.alignment,
                                                                                               c.offset, &p);
      ASSERT_EQ(r, 0);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + c.offset) % c.effective, 0u);
      unsigned char* bytes = static_cast<unsigned char*>(p);
      if (zeroed) {
        // This has to run before the memset below, which overwrites the zeroes.
        for (size_t i = 0; i < c.size; i++) ASSERT_EQ(bytes[i], 0) << i;
      }
      std::memset(p, 0xA5, c.size);  // the whole block is writable (the sanitizers check the bounds)
      KAlignedFree(p);
    }
  }
  KAlignedFree(nullptr);
}

// A refusal also sets the out pointer to NULL, so a caller cannot go on with a stale address. A
// bad alignment or offset gives -10, a missing out pointer -11 and an impossible size -4.
TEST(AlignedMemory, Refusals) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_FAILS(KAlignedAlloc(10, 12, 0, &p), -10, L"alignment must be power of 2", L"");
  EXPECT_EQ(p, nullptr);
  p = reinterpret_cast<void*>(1);
  // Offset 11 lies beyond the 10 bytes. The bound includes the size itself: the table above
  // accepts offset 100 for a block of 100.
  EXPECT_FAILS(KAlignedAlloc(10, 16, 11, &p), -10, L"offset is invalid", L"offset");
  EXPECT_EQ(p, nullptr);
  EXPECT_FAILS(KAlignedCAlloc(10, 3, 0, &p), -10, L"alignment must be power of 2", L"");
  EXPECT_FAILS(KAlignedAlloc(10, 16, 0, nullptr), -11, L"ppBlock is NULL", L"ppBlock");
  EXPECT_FAILS(KAlignedReAlloc(nullptr, 10, 16, 0), -11, L"ppBlock is NULL", L"ppBlock");
  p = reinterpret_cast<void*>(1);
  // The size alone still fits size_t, but room for alignment would wrap it: SIZE_MAX - 8 + 16
  // comes out as 7. The request has to fail and not return a tiny block.
  EXPECT_FAILS(KAlignedAlloc(SIZE_MAX - 8, 16, 0, &p), -4, L"Out of memory", L"");
  EXPECT_EQ(p, nullptr);
}

TEST(AlignedMemory, ReAllocationKeepsTheLeadingBytes) {
  void* p = nullptr;
  ASSERT_EQ(KAlignedReAlloc(&p, 8, 32, 0), 0);  // from NULL: a new block
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcdefgh", 8);
  ASSERT_EQ(KAlignedReAlloc(&p, 1000, 64, 3), 0);  // grow, with a new alignment and offset
  EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + 3) % 64, 0u);
  EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
  // The 8 kept bytes and these 992 make up the full 1000, so a block that came out too short shows
  // under the sanitizers.
  std::memset(static_cast<char*>(p) + 8, 'z', 992);
  ASSERT_EQ(KAlignedReAlloc(&p, 3, 16, 0), 0);  // shrink: the first 3 bytes
  EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
  ASSERT_EQ(KAlignedReAlloc(&p, 0, 16, 0), 0);  // size 0 releases
  EXPECT_EQ(p, nullptr);

  // A failed re-allocation releases the old block too (the sanitizers see no leak) and leaves NULL.
  ASSERT_EQ(KAlignedAlloc(16, 16, 0, &p), 0);
  EXPECT_FAILS(KAlignedReAlloc(&p, SIZE_MAX - 8, 16, 0), -4, L"Out of memory", L"");
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(KAlignedAlloc(16, 16, 0, &p), 0);
  // 24 is refused as an argument, before any question of memory, and still the old block is
  // released. After a failed aligned re-allocation there is nothing left for the caller to free.
  EXPECT_FAILS(KAlignedReAlloc(&p, 16, 24, 0), -10, L"alignment must be power of 2", L"");
  EXPECT_EQ(p, nullptr);
}

TEST(PlainMemory, AllocationAndReAllocation) {
  void* p = reinterpret_cast<void*>(1);
  ASSERT_EQ(KAlloc(0, &p), 0);  // a NULL block of size 0 is a success
  KFree(p);
  ASSERT_EQ(KCAlloc(32, &p), 0);
  for (int i = 0; i < 32; i++) ASSERT_EQ(static_cast<unsigned char*>(p)[i], 0);
  std::memcpy(p, "keep", 4);
  ASSERT_EQ(KReAlloc(&p, 4096), 0);
  EXPECT_EQ(std::memcmp(p, "keep", 4), 0);
  // Remembered because success and failure treat p differently here: a failed plain re-allocation
  // must leave both the address and the bytes alone, and the caller still has to release them.
  void* before = p;
  EXPECT_FAILS(KReAlloc(&p, SIZE_MAX - 8), -4, L"Out of memory", L"");
  EXPECT_EQ(p, before);  // the old block stays, with its contents
  EXPECT_EQ(std::memcmp(p, "keep", 4), 0);
  // Size 0 releases the block and sets p to NULL, which is why no KFree follows.
  ASSERT_EQ(KReAlloc(&p, 0), 0);
  EXPECT_EQ(p, nullptr);
  p = reinterpret_cast<void*>(1);
  EXPECT_FAILS(KAlloc(SIZE_MAX - 8, &p), -4, L"Out of memory", L"");
  EXPECT_EQ(p, nullptr);
  EXPECT_FAILS(KCAlloc(SIZE_MAX - 8, &p), -4, L"Out of memory", L"");
  EXPECT_FAILS(KAlloc(1, nullptr), -11, L"ppBlock is NULL", L"ppBlock");
  EXPECT_FAILS(KCAlloc(1, nullptr), -11, L"ppBlock is NULL", L"ppBlock");
  EXPECT_FAILS(KReAlloc(nullptr, 1), -11, L"ppBlock is NULL", L"ppBlock");
  KFree(nullptr);
}

TEST(ByteUtilities, CopyMoveFill) {
  // With a count of 0 the blocks are not required, so NULL passes. The same NULL with a count of 1
  // is refused below.
  EXPECT_EQ(KCopy(nullptr, nullptr, 0), 0);
  EXPECT_EQ(KMove(nullptr, nullptr, 0), 0);
  EXPECT_EQ(KFill(nullptr, 1, 0), 0);
  char dst[8] = {};
  EXPECT_FAILS(KCopy(nullptr, "a", 1), -11, L"pDstBlock is NULL", L"pDstBlock");
  EXPECT_FAILS(KCopy(dst, nullptr, 1), -11, L"pSrcBlock is NULL", L"pSrcBlock");
  EXPECT_FAILS(KMove(nullptr, "a", 1), -11, L"pDstBlock is NULL", L"pDstBlock");
  EXPECT_FAILS(KMove(dst, nullptr, 1), -11, L"pSrcBlock is NULL", L"pSrcBlock");
  EXPECT_FAILS(KFill(nullptr, 1, 1), -11, L"pBlock is NULL", L"pBlock");
  ASSERT_EQ(KCopy(dst, "abcdef", 6), 0);
  // Moving "abcd" two places up gives "ababcd". A plain forward byte copy would read bytes it had
  // already overwritten and end with "ababab".
  ASSERT_EQ(KMove(dst + 2, dst, 4), 0);  // overlapping
  EXPECT_EQ(std::string(dst, 6), "ababcd");
  for (auto fill : {KFill, KFillByte, KFillChar, KFillMemory}) {
    std::memset(dst, 0, sizeof dst);
    ASSERT_EQ(fill(dst + 1, 0xEE, 3), 0);
    // The length 5 is explicit because the expected text contains zero bytes. The zeroes at both
    // ends show that just the 3 requested bytes changed.
    EXPECT_EQ(std::string(dst, 5), std::string("\0\xEE\xEE\xEE\0", 5));
    EXPECT_EQ(fill(nullptr, 0, 0), 0);
  }
}

// The return value is the status and the ordering goes to r as -1, 0 or 1. Bytes count as
// unsigned: 0x80 is above 0x7F, while as signed chars it would be -128 and sort below.
TEST(ByteUtilities, CompareAsUnsignedBytes) {
  const unsigned char a[] = {1, 2, 3}, b[] = {1, 2, 4}, hi[] = {0x80}, lo[] = {0x7F};
  int32_t r = 9;
  EXPECT_EQ(KCompare(a, b, 3, &r), 0);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(KCompare(a, b, 2, &r), 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(KCompare(b, a, 3, &r), 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(KCompare(hi, lo, 1, &r), 0);
  EXPECT_EQ(r, 1);
  r = 9;
  EXPECT_EQ(KCompare(nullptr, nullptr, 0, &r), 0);
  EXPECT_EQ(r, 0);
  // The result pointer is required even for a count of 0, unlike the two blocks.
  EXPECT_FAILS(KCompare(a, b, 0, nullptr), -11, L"pResult is NULL", L"pResult");
  EXPECT_FAILS(KCompare(nullptr, b, 1, &r), -11, L"pBlock1 is NULL", L"pBlock1");
  EXPECT_FAILS(KCompare(a, nullptr, 1, &r), -11, L"pBlock2 is NULL", L"pBlock2");
}

// Each row fill writes exactly count elements, never a byte more.
template <class T>
void CheckRowFill(KResult (*fill)(T*, T, size_t), T value) {
  for (size_t count : {0u, 1u, 2u, 3u, 7u}) {
    // Ten elements of filler: one in front of the row, up to 7 written, and so at least 2 behind
    // it. A write on either side of the row changes a 0x33.
    std::vector<unsigned char> guard(sizeof(T) * 10, 0x33);
    T* row = reinterpret_cast<T*>(guard.data() + sizeof(T));
    ASSERT_EQ(fill(row, value, count), 0);
    for (size_t i = 0; i < count; i++) EXPECT_EQ(std::memcmp(&row[i], &value, sizeof(T)), 0) << count;
    for (size_t i = 0; i < sizeof(T); i++) EXPECT_EQ(guard[i], 0x33);
    for (size_t i = sizeof(T) * (count + 1); i < guard.size(); i++) EXPECT_EQ(guard[i], 0x33) << count;
  }
  EXPECT_EQ(fill(nullptr, value, 0), 0);
  EXPECT_FAILS(fill(nullptr, value, 1), -11, L"pRow is NULL", L"pRow");
}

// The element type is spelled out because deduction would see two candidates in calls such as the
// first: int16_t from the function and int from the literal -2.
TEST(ByteUtilities, RowFills) {
  CheckRowFill<int16_t>(KFillInt16, -2);
  CheckRowFill<uint16_t>(KFillUInt16, 0xBEEF);
  CheckRowFill<int32_t>(KFillInt32, -123456);
  CheckRowFill<uint32_t>(KFillUInt32, 0xDEADBEEF);
  CheckRowFill<int64_t>(KFillInt64, INT64_MIN + 5);
  CheckRowFill<double>(KFillDouble, -0.5);
  // A 16-bit fill of three elements writes exactly 6 bytes, in the host's order
  // (little-endian here), also where the row is not 4-byte aligned.
  alignas(4) unsigned char bytes[10] = {};
  ASSERT_EQ(KFillUInt16(reinterpret_cast<uint16_t*>(bytes + 2), 0x0102, 3), 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[8], 0);
  for (int i = 2; i < 8; i += 2) {
    EXPECT_EQ(bytes[i], 0x02);
    EXPECT_EQ(bytes[i + 1], 0x01);
  }
}

}  // namespace
