/*
 * Drives the memory stream through the general stream calls and its own creation, capacity and
 * detach functions, then compares content, length, position and capacity. The streams differ in
 * who holds the bytes: the stream itself, a caller's fixed or read-only memory, a block taken over
 * from the caller, or a stream embedded in an owner that is asked before the length grows.
 * Refusals are checked through the thread's error record, often followed by a look at the stream
 * to see that nothing changed. The fixture frees one handle, so a test that reuses it must free
 * the earlier stream first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KCore.h"
#include "LastError.h"
#include "StreamFiles.h"
#include "TestData.h"

namespace {

// Reaches the structure behind the handle for fields such as the maximum length. The cast checks
// nothing, so the handle must be a memory stream.
KMemoryStream* Mem(HKStream h) { return reinterpret_cast<KMemoryStream*>(h); }

uint32_t Capacity(HKStream h) {
  uint32_t v = 0;
  EXPECT_EQ(KMemoryStreamGetCapacity(h, &v), 0);
  return v;
}

int64_t Length(HKStream h) {
  // No stream has length -1, so a failed call cannot be mistaken for an empty stream.
  int64_t v = -1;
  EXPECT_EQ(KStreamGetLength(h, &v), 0);
  return v;
}

int64_t Position(HKStream h) {
  int64_t v = -1;
  EXPECT_EQ(KStreamGetPosition(h, &v), 0);
  return v;
}

// Returns the whole content wherever the position is, and leaves the position alone. The string is
// sized from the length first, because the copy call is given no buffer size.
std::string Content(HKStream h) {
  std::string s(static_cast<size_t>(Length(h)), '\0');
  EXPECT_EQ(KMemoryStreamCopyToBuffer(h, &s[0]), 0);
  return s;
}

struct MemoryStreamFixture : ::testing::Test {
  HKStream h = nullptr;
  // Also runs when an ASSERT ends a test early. Further streams that a test opens are its own to
  // free.
  void TearDown() override { KObjectFree(h); }
};

TEST_F(MemoryStreamFixture, GrowsByDoubling) {
  ASSERT_EQ(KMemoryStreamCreate(&h), 0);
  // The exact type is the memory stream's, yet the handle also counts as the general stream type,
  // which lets the KStream calls accept it.
  EXPECT_EQ(h->Type, KMemoryStreamTypeOf());
  EXPECT_TRUE(KObjectIsOfType(KStreamTypeOf(), h));
  EXPECT_EQ(Capacity(h), 16u);
  std::string data = "0123456789abcdefg";
  // One byte more than the 16 available, so the capacity doubles to 32.
  ASSERT_EQ(KStreamWrite(h, data.data(), 17), 0);
  EXPECT_EQ(Capacity(h), 32u);
  EXPECT_EQ(Length(h), 17);
  // 17 + 16 = 33 bytes no longer fit in 32, so it doubles again to 64.
  ASSERT_EQ(KStreamWrite(h, data.data(), 16), 0);
  EXPECT_EQ(Capacity(h), 64u);
  EXPECT_EQ(Length(h), 33);
  EXPECT_EQ(Position(h), 33);
  void* buffer = nullptr;
  ASSERT_EQ(KMemoryStreamGetBuffer(h, &buffer), 0);
  EXPECT_EQ(std::string(static_cast<char*>(buffer), 33), data + data.substr(0, 16));
  // Byte writes grow by the same rule.
  for (int i = 0; i < 31; i++) ASSERT_EQ(KStreamWriteByte(h, 'z'), 0);
  // 33 + 31 = 64 bytes fill the capacity exactly, which must not trigger growth; the next byte
  // does.
  EXPECT_EQ(Capacity(h), 64u);
  ASSERT_EQ(KStreamWriteByte(h, 'z'), 0);
  EXPECT_EQ(Capacity(h), 128u);
}

TEST_F(MemoryStreamFixture, CreationTable) {
  // A capacity or maximum below 16 is raised to 16, so 10 and 12 both become 16 and a 17-byte
  // write is refused. Delta 10 grows 16 to 26, delta -2 adds half of 16 to give 24, and a capacity
  // of 100 has no need to grow.
  struct Case {
    uint32_t capacity, maxCapacity;
    int32_t growDelta;
    KResult result;
    uint32_t expectCapacity, expectMax;
    uint32_t grownTo;  // capacity after writing 17 bytes, 0: that write is refused
    KResult writeResult;
  } cases[] = {
      {10, 12, -1, 0, 16, 16, 0, -12},
      {20, 12, -1, -10, 0, 0, 0, 0},
      {0, 0xFFFFFFFF, 0, 0, 16, 0xFFFFFFFF, 0, -7},
      {0, 0xFFFFFFFF, 10, 0, 16, 0xFFFFFFFF, 26, 0},
      {0, 0xFFFFFFFF, -2, 0, 16, 0xFFFFFFFF, 24, 0},
      {100, 200, -1, 0, 100, 200, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " " << c.maxCapacity << " " << c.growDelta);
    // A non-null start value, so that finding null after a refusal proves the function cleared the
    // result.
    HKStream s = reinterpret_cast<HKStream>(1);
    KErrorClear();
    ASSERT_EQ(KMemoryStreamCreateEx(c.capacity, c.maxCapacity, c.growDelta, &s), c.result);
    if (c.result < 0) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(KTestError::Message(), L"capacity is greater than maxCapacity");
      EXPECT_EQ(KTestError::Param(), L"");
      continue;
    }
    EXPECT_EQ(Capacity(s), c.expectCapacity);
    EXPECT_EQ(Mem(s)->Buffer.MaxLength, c.expectMax);
    KErrorClear();
    // 17 bytes is one more than the smallest capacity, so every case that starts at 16 has to grow
    // or refuse.
    EXPECT_EQ(KStreamWrite(s, "0123456789abcdefg", 17), c.writeResult);
    if (c.writeResult == -12) {
      EXPECT_EQ(KTestError::Message(), L"K_BUFFER_ENSURE_LENGTH_newLength is greater than KBuffer.MaxLength");
    }
    if (c.writeResult == -7) {
      EXPECT_EQ(KTestError::Message(), L"KBuffer is not growable");
    }
    if (c.writeResult < 0) {
      // The write is all or nothing: the 16 bytes that would have fitted are not stored either.
      EXPECT_EQ(Length(s), 0);
      EXPECT_EQ(Position(s), 0);
    } else {
      EXPECT_EQ(Capacity(s), c.grownTo);
    }
    KObjectFree(s);
  }
  EXPECT_FAILS(KMemoryStreamCreateEx(0, 16, -1, nullptr), -11, L"pHStream is NULL", L"pHStream");
  EXPECT_FAILS(KMemoryStreamCreate(nullptr), -11, L"pHStream is NULL", L"pHStream");
  ASSERT_EQ(KMemoryStreamCreateWithMaxCapacity(0, 40, &h), 0);
  EXPECT_EQ(Mem(h)->Buffer.MaxLength, 40u);
  EXPECT_EQ(Mem(h)->Buffer.GrowDelta, -1);
  // The handle is about to be overwritten, and TearDown frees only the last stream stored in it.
  KObjectFree(h);
  ASSERT_EQ(KMemoryStreamCreateWithCapacity(50, &h), 0);
  EXPECT_EQ(Capacity(h), 50u);
  EXPECT_EQ(Mem(h)->Buffer.MaxLength, K_BUFFER_NO_MAX_LENGTH);
}

TEST_F(MemoryStreamFixture, FixedCallerBuffer) {
  char memory[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  ASSERT_EQ(KMemoryStreamCreateFromBuffer(memory, 8, &h), 0);
  // The caller's memory counts as content from the start, so the length is 8 before anything is
  // written, while reading begins at position 0.
  EXPECT_EQ(Length(h), 8);
  EXPECT_EQ(Capacity(h), 8u);
  char read[3];
  uint32_t n = 0;
  ASSERT_EQ(KStreamRead(h, read, 3, &n), 0);
  EXPECT_EQ(std::string(read, n), "abc");
  // The read left the position at 3, from where 8 bytes would run past the fixed end.
  ASSERT_EQ(KStreamSetPosition(h, 0), 0);
  ASSERT_EQ(KStreamWrite(h, "12345678", 8), 0);
  EXPECT_EQ(std::string(memory, 8), "12345678");  // written through to the caller's memory
  // The position is now 8, at the end of memory that cannot grow, so even one byte is refused.
  EXPECT_FAILS(KStreamWriteByte(h, '9'), -7, L"KBuffer is not growable", L"");
  EXPECT_FAILS(KStreamWrite(h, "9", 1), -7, L"KBuffer is not growable", L"");
  EXPECT_EQ(Length(h), 8);
  void* p = nullptr;
  uint32_t len = 0;
  // The memory still belongs to the caller, so the stream has nothing it may hand over.
  EXPECT_FAILS(KMemoryStreamDetachBuffer(h, &p, &len), -7, L"Memory stream does not own buffer", L"");
  EXPECT_FAILS(KMemoryStreamGetBuffer(h, &p), -7, L"Memory stream buffer is not publically visible", L"");
  // 4 is below the length of 8 and gets the range code. 100 passes that check and is refused
  // because the buffer is fixed.
  EXPECT_FAILS(KMemoryStreamSetCapacity(h, 4), -12, L"value is less than stream length", L"");
  EXPECT_FAILS(KMemoryStreamSetCapacity(h, 100), -7, L"KBuffer is not growable", L"");
  // Shrinking the length is allowed; growing past the caller's memory is not.
  ASSERT_EQ(KStreamSetLength(h, 5), 0);
  EXPECT_EQ(Length(h), 5);
  EXPECT_FAILS(KStreamSetLength(h, 9), -7, L"KBuffer is not growable", L"");
  HKStream other = reinterpret_cast<HKStream>(1);
  EXPECT_FAILS(KMemoryStreamCreateFromBuffer(nullptr, 1, &other), -11, L"pBuffer is NULL", L"pBuffer");
  EXPECT_EQ(other, nullptr);
  // A null buffer is refused only together with a length above zero; with length 0 it makes an
  // empty stream.
  ASSERT_EQ(KMemoryStreamCreateFromBuffer(nullptr, 0, &other), 0);
  EXPECT_EQ(Length(other), 0);
  KObjectFree(other);
}

TEST_F(MemoryStreamFixture, ReadOnlyBuffer) {
  static const char memory[] = "readonly";
  ASSERT_EQ(KMemoryStreamCreateFromReadOnlyBuffer(memory, 8, &h), 0);
  KBool can = K_TRUE;
  EXPECT_EQ(KStreamCanWrite(h, &can), 0);
  EXPECT_FALSE(can);
  EXPECT_FAILS(KStreamWrite(h, "x", 1), -6, L"The specified stream does not support writing", L"");
  EXPECT_FAILS(KStreamWriteByte(h, 'x'), -6, L"The specified stream does not support writing", L"");
  // Even shortening counts as writing, although it would need no more memory.
  EXPECT_FAILS(KStreamSetLength(h, 2), -6, L"The specified stream does not support writing", L"");
  EXPECT_EQ(Content(h), "readonly");
  int32_t b = 0;
  // One before the end is position 7, the 'y'. The read after it succeeds and reports the end as
  // -1 in the value, not as an error code.
  ASSERT_EQ(KStreamSeek(h, -1, ksoEnd), 0);
  EXPECT_EQ(KStreamReadByte(h, &b), 0);
  EXPECT_EQ(b, 'y');
  EXPECT_EQ(KStreamReadByte(h, &b), 0);
  EXPECT_EQ(b, -1);
}

TEST_F(MemoryStreamFixture, OwnedCallerBufferIsHandedBack) {
  void* block = nullptr;
  // The stream takes this block over and may resize or release it, so it comes from the core's
  // allocator, and the detached block goes back through KFree.
  ASSERT_EQ(KAlloc(4, &block), 0);
  std::memcpy(block, "wxyz", 4);
  ASSERT_EQ(KMemoryStreamCreateFromBufferEx(block, 4, K_TRUE, K_TRUE, K_TRUE, &h), 0);
  void* visible = nullptr;
  ASSERT_EQ(KMemoryStreamGetBuffer(h, &visible), 0);
  // The very same pointer comes back, so the stream works on the caller's block and not on a copy.
  EXPECT_EQ(visible, block);
  // Owned but not growable by writes; an explicit capacity change may move it.
  EXPECT_EQ(KStreamWriteByte(h, 1), 0);  // position 0, inside the content
  ASSERT_EQ(KMemoryStreamSetCapacity(h, 32), 0);
  EXPECT_EQ(Capacity(h), 32u);
  void* out = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(KMemoryStreamDetachBuffer(h, &out, &len), 0);
  // The length handed out is that of the content, 4, and not the capacity of 32. The first byte is
  // the 1 written over 'w'.
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(std::string(static_cast<char*>(out), 4), "\x01xyz");
  KFree(out);
}

TEST_F(MemoryStreamFixture, DetachHandsOutTheContentAndCloses) {
  ASSERT_EQ(KMemoryStreamCreate(&h), 0);
  ASSERT_EQ(KStreamWrite(h, "content", 7), 0);
  void* out = nullptr;
  uint32_t len = 0;
  // A missing result pointer must be refused before the buffer is given up, since the same stream
  // is detached successfully further down.
  EXPECT_FAILS(KMemoryStreamDetachBuffer(h, nullptr, &len), -11, L"ppBuffer is NULL", L"ppBuffer");
  EXPECT_FAILS(KMemoryStreamDetachBuffer(h, &out, nullptr), -11, L"pBufferLength is NULL", L"pBufferLength");

  // A content longer than the 32-bit length it would be handed out with is refused.
  Mem(h)->Length = 0x100000007LL;
  EXPECT_FAILS(KMemoryStreamDetachBuffer(h, &out, &len), -8, L"Memory stream length does not fit the buffer length",
               L"");
  EXPECT_EQ(out, nullptr);
  // Put back before the real detach, which would otherwise be refused for the same reason.
  Mem(h)->Length = 7;

  ASSERT_EQ(KMemoryStreamDetachBuffer(h, &out, &len), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(len, 7u);
  EXPECT_EQ(std::string(static_cast<char*>(out), 7), "content");
  // After a successful detach the block belongs to the caller, who must free it.
  KFree(out);
  char b;
  uint32_t n;
  EXPECT_FAILS(KStreamRead(h, &b, 1, &n), -7, L"Can not perform the operation on a closed stream", L"");
  // Detaching has closed the stream, so a second attempt fails and the block cannot be handed out
  // twice.
  EXPECT_FAILS(KMemoryStreamDetachBuffer(h, &out, &len), -7, L"Can not perform the operation on a closed stream",
               L"");
  uint32_t cap;
  EXPECT_FAILS(KMemoryStreamGetCapacity(h, &cap), -7, L"Can not perform the operation on a closed stream", L"");
  // Starts non-null so that the null below is known to come from the call.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(KMemoryStreamGetBuffer(h, &p), 0);  // allowed when closed
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(KMemoryStreamCopyToBuffer(h, nullptr), 0);  // nothing left to copy
}

// One seek call lands in one place whichever stream it is made on.
TEST(MemoryStreamSeek, AgreesWithTheFileStream) {
  std::string path = KTest::TempDir() + "/seek.bin";
  KTestFiles::Write(path, "0123456789");
  // Both streams hold the same ten bytes, which lets the file stream serve as the measure for the
  // memory stream.
  HKStream file = nullptr, memory = nullptr;
  ASSERT_EQ(KFileStreamOpenReadA(path.c_str(), &file), 0);
  ASSERT_EQ(KMemoryStreamCreateFromReadOnlyBuffer("0123456789", 10, &memory), 0);
  // Each seek starts at position 3 of 10 bytes: -2 from the end gives 8, +4 from the current
  // position gives 7, and -4 from there would give -1 and is refused. Positions past the end, such
  // as 12 and 20, are accepted.
  struct Case {
    int64_t offset;
    KSeekOrigin origin;
    int64_t position;  // -1: refused with -10
  } cases[] = {{-2, ksoEnd, 8}, {0, ksoEnd, 10}, {2, ksoEnd, 12}, {-10, ksoEnd, 0}, {-11, ksoEnd, -1},
               {4, ksoCurrent, 7}, {-3, ksoCurrent, 0}, {-4, ksoCurrent, -1}, {5, ksoBegin, 5},
               {-1, ksoBegin, -1}, {20, ksoBegin, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    // What one stream did with a seek. The next byte is kept too, because equal positions alone
    // would not show that both streams read from the same place.
    struct Outcome {
      KResult result;
      int64_t position;
      int32_t next;
    } seen[2];
    int i = 0;
    for (HKStream h : {file, memory}) {
      // Set again for every case, so that offsets from the current position have a known base and
      // a refused seek can be seen to stay at 3.
      ASSERT_EQ(KStreamSetPosition(h, 3), 0);
      Outcome& o = seen[i++];
      o.result = KStreamSeek(h, c.offset, c.origin);
      o.position = Position(h);
      EXPECT_EQ(KStreamReadByte(h, &o.next), 0);
    }
    // The file stream is held against the table, and the memory stream is then held against the
    // file stream.
    EXPECT_EQ(seen[0].result, c.position < 0 ? -10 : 0);
    EXPECT_EQ(seen[0].position, c.position < 0 ? 3 : c.position);  // a refused seek leaves the position
    EXPECT_EQ(seen[1].result, seen[0].result);
    EXPECT_EQ(seen[1].position, seen[0].position);
    EXPECT_EQ(seen[1].next, seen[0].next);
  }
  EXPECT_FAILS(KStreamSeek(memory, -11, ksoEnd), -10, L"Can not set stream position before the start of the stream",
               L"");
  // The cast passes a number the compiler would not accept by itself, so the function has to check
  // the origin at run time.
  EXPECT_FAILS(KStreamSeek(memory, 0, (KSeekOrigin)3), -10, L"origin is invalid", L"origin");
  // The end is at 10, and 10 + INT64_MAX does not fit in 64 bits. It is refused as out of range
  // and must not wrap to a negative position.
  EXPECT_FAILS(KStreamSeek(memory, INT64_MAX, ksoEnd), -12, L"offset is out of range", L"offset");
  KObjectFree(file);
  KObjectFree(memory);
}

TEST_F(MemoryStreamFixture, PositionBeyondTheEnd) {
  ASSERT_EQ(KMemoryStreamCreate(&h), 0);
  ASSERT_EQ(KStreamWrite(h, "0123456789", 10), 0);
  // Moving past the end is allowed and does not change the length; what matters is the call that
  // follows.
  ASSERT_EQ(KStreamSetPosition(h, 20), 0);
  char b[4];
  // Starts at 9 so that the 0 below is known to be written by the read.
  uint32_t n = 9;
  EXPECT_EQ(KStreamRead(h, b, 4, &n), 0);
  EXPECT_EQ(n, 0u);
  int32_t v = 0;
  EXPECT_EQ(KStreamReadByte(h, &v), 0);
  EXPECT_EQ(v, -1);
  // A write at 20 would leave bytes 10 to 19 undefined, so it is refused instead of filling the
  // gap.
  EXPECT_FAILS(KStreamWrite(h, "x", 1), -14, L"Can not write beyond the end of the memory stream", L"");
  EXPECT_FAILS(KStreamWriteByte(h, 1), -14, L"Can not write byte beyond the end of the memory stream", L"");
  EXPECT_EQ(Length(h), 10);
  // At the end exactly, both writes append.
  ASSERT_EQ(KStreamSetPosition(h, 10), 0);
  ASSERT_EQ(KStreamWriteByte(h, 'A'), 0);
  ASSERT_EQ(KStreamWrite(h, "BC", 2), 0);
  EXPECT_EQ(Content(h), "0123456789ABC");
  // A read near the end returns what is there.
  ASSERT_EQ(KStreamSetPosition(h, 11), 0);
  // Four bytes are asked for at position 11 of 13, so the read succeeds with 2, and the count has
  // to be used.
  EXPECT_EQ(KStreamRead(h, b, 4, &n), 0);
  EXPECT_EQ(std::string(b, n), "BC");
}

TEST_F(MemoryStreamFixture, LengthAndCapacity) {
  ASSERT_EQ(KMemoryStreamCreateWithMaxCapacity(0, 100, &h), 0);
  ASSERT_EQ(KStreamWrite(h, "abc", 3), 0);
  ASSERT_EQ(KStreamSetLength(h, 40), 0);  // beyond the capacity: the capacity follows
  // The capacity becomes exactly the 40 that was asked for, since doubling 16 would give only 32.
  EXPECT_EQ(Capacity(h), 40u);
  EXPECT_EQ(Position(h), 3);
  // The 37 bytes between the old and the new end must read as zero and not show what the memory
  // held before.
  EXPECT_EQ(Content(h), std::string("abc") + std::string(37, '\0'));
  ASSERT_EQ(KStreamSetLength(h, 2), 0);
  EXPECT_EQ(Content(h), "ab");
  // Shortening the stream keeps its memory; only an explicit capacity change gives it back.
  EXPECT_EQ(Capacity(h), 40u);
  EXPECT_FAILS(KStreamSetLength(h, 101), -12, L"value is greater than KBuffer.MaxLength", L"");
  EXPECT_FAILS(KMemoryStreamSetCapacity(h, 1), -12, L"value is less than stream length", L"");
  EXPECT_FAILS(KMemoryStreamSetCapacity(h, 101), -12, L"value is greater than KBuffer.MaxLength", L"");
  // A request of 3 is valid, as the length is 2, but it is raised to the minimum of 16.
  ASSERT_EQ(KMemoryStreamSetCapacity(h, 3), 0);
  EXPECT_EQ(Capacity(h), 16u);
  EXPECT_EQ(Content(h), "ab");
  EXPECT_EQ(KStreamFlush(h), 0);
  uint32_t cap;
  EXPECT_FAILS(KMemoryStreamGetCapacity(h, nullptr), -11, L"pValue is NULL", L"pValue");
  HKStream null = nullptr;
  // The null stream is a real handle of another stream type, so it passes the null check and fails
  // on the type.
  KStreamGetNull(&null);
  const wchar_t* wrongType = L"hStream type is not the one that is expected";
  EXPECT_FAILS(KMemoryStreamGetCapacity(null, &cap), -10, wrongType, L"hStream");
  EXPECT_FAILS(KMemoryStreamSetCapacity(null, 1), -10, wrongType, L"hStream");
  // Both arguments are null, and the record names hStream, so the handle is checked first.
  EXPECT_FAILS(KMemoryStreamCopyToBuffer(nullptr, nullptr), -11, L"hStream is NULL", L"hStream");
}

TEST_F(MemoryStreamFixture, WriteToAndCopyOut) {
  ASSERT_EQ(KMemoryStreamCreate(&h), 0);
  ASSERT_EQ(KStreamWrite(h, "payload", 7), 0);
  HKStream other = nullptr;
  ASSERT_EQ(KMemoryStreamCreate(&other), 0);
  // The target already holds one byte, which shows that the copy goes to the target's position and
  // does not replace its content.
  ASSERT_EQ(KStreamWrite(other, ">", 1), 0);
  // The source position is at its end after the write, yet the whole content is copied, so the
  // position plays no part.
  ASSERT_EQ(KMemoryStreamWriteTo(h, other), 0);
  EXPECT_EQ(Content(other), ">payload");
  KObjectFree(other);

  std::string path = KTest::TempDir() + "/out.bin";
  HKStream file = nullptr;
  ASSERT_EQ(KFileStreamCreateA(path.c_str(), kfmCreateNew, &file), 0);
  ASSERT_EQ(KMemoryStreamWriteTo(h, file), 0);
  // The file is closed before it is read back, so that everything written has reached it.
  KObjectFree(file);
  EXPECT_EQ(KTestFiles::Read(path), "payload");

  HKStream readOnly = nullptr;
  ASSERT_EQ(KMemoryStreamCreateFromReadOnlyBuffer("r", 1, &readOnly), 0);
  // The target's own refusal is passed on, with its code and message.
  EXPECT_FAILS(KMemoryStreamWriteTo(h, readOnly), -6, L"The specified stream does not support writing", L"");
  EXPECT_FAILS(KMemoryStreamWriteTo(h, nullptr), -11, L"hStream is NULL", L"hStream");
  KObjectFree(readOnly);
  // With 7 bytes to copy, a null destination is refused; it is accepted only when there is nothing
  // to copy.
  EXPECT_FAILS(KMemoryStreamCopyToBuffer(h, nullptr), -11, L"pDstBlock is NULL", L"pDstBlock");

  ASSERT_EQ(KStreamClose(h), 0);
  char copy[7];
  EXPECT_EQ(KMemoryStreamCopyToBuffer(h, copy), 0);  // copying out is allowed when closed
  EXPECT_EQ(std::string(copy, 7), "payload");
  // The target is null as well, but the closed source is noticed first, so the code is -7 and not
  // -11.
  EXPECT_FAILS(KMemoryStreamWriteTo(h, nullptr), -7, L"Can not perform the operation on a closed stream", L"");
}

// Plays the object a stream is embedded in. The stream passes it back as the context of both
// callbacks, so it can answer growth requests and count the reported changes.
struct Owner {
  bool allow = true;
  std::vector<int64_t> asked;
  int changed = 0;
  static KBool CanGrow(int64_t newLength, void* context) {
    Owner* o = static_cast<Owner*>(context);
    o->asked.push_back(newLength);
    return o->allow ? K_TRUE : K_FALSE;
  }
  static void Changed(void* context) { static_cast<Owner*>(context)->changed++; }
};

TEST_F(MemoryStreamFixture, EmbeddedStreamAsksItsOwner) {
  Owner owner;
  ASSERT_EQ(KMemoryStreamCreateEmbedded(&owner, Owner::CanGrow, Owner::Changed, &h), 0);
  EXPECT_EQ(Capacity(h), 16u);
  ASSERT_EQ(KStreamWrite(h, "0123456789abcdefghij", 20), 0);
  // The owner is asked once for the whole write and is given the new total length, not the number
  // of added bytes.
  EXPECT_EQ(owner.asked, std::vector<int64_t>{20});
  EXPECT_EQ(owner.changed, 1);
  EXPECT_EQ(Capacity(h), 32u);
  ASSERT_EQ(KStreamSetPosition(h, 5), 0);
  // Bytes 5 and 6 lie within the length of 20, so the length stays as it is and the owner hears
  // nothing.
  ASSERT_EQ(KStreamWrite(h, "xy", 2), 0);  // inside the content: nothing to ask
  EXPECT_EQ(owner.asked.size(), 1u);

  owner.allow = false;
  // Back to the end, since a byte written at position 7 would not need the owner's approval.
  ASSERT_EQ(KStreamSetPosition(h, 20), 0);
  EXPECT_FAILS(KStreamWriteByte(h, 1), -8, L"Can not grow embedded memory stream beyond its length", L"");
  EXPECT_FAILS(KStreamSetLength(h, 30), -8, L"Can not grow embedded memory stream beyond its length", L"");
  EXPECT_EQ(Length(h), 20);
  // A refused growth must not be reported as a change, so the count is still 1.
  EXPECT_EQ(owner.changed, 1);
  ASSERT_EQ(KStreamSetLength(h, 10), 0);  // shrinking needs no approval, but is reported
  EXPECT_EQ(owner.changed, 2);
  // The last question is still the refused 30, which shows that shrinking to 10 did not ask.
  EXPECT_EQ(owner.asked.back(), 30);

  // Closing reports success but has no effect, so the content can still be reached afterwards.
  ASSERT_EQ(KStreamClose(h), 0);
  KBool open = K_FALSE;
  EXPECT_EQ(KStreamIsOpen(h, &open), 0);
  EXPECT_TRUE(open);  // an embedded stream never closes
  void* p = nullptr;
  EXPECT_EQ(KMemoryStreamGetBuffer(h, &p), 0);
  // The first ten bytes are left after the shrink, with 'x' and 'y' in place of '5' and '6'.
  EXPECT_EQ(std::string(static_cast<char*>(p), 10), "01234xy789");

  HKStream s = reinterpret_cast<HKStream>(1);
  EXPECT_FAILS(KMemoryStreamCreateEmbedded(&owner, Owner::CanGrow, Owner::Changed, nullptr), -11,
               L"pHStream is NULL", L"pHStream");
  // Both callbacks are required at creation, and a refusal also clears the result handle.
  EXPECT_FAILS(KMemoryStreamCreateEmbedded(&owner, nullptr, Owner::Changed, &s), -11,
               L"pCanLengthGrowToProc is NULL", L"pCanLengthGrowToProc");
  EXPECT_EQ(s, nullptr);
  EXPECT_FAILS(KMemoryStreamCreateEmbedded(&owner, Owner::CanGrow, nullptr, &s), -11, L"pLengthChangedProc is NULL",
               L"pLengthChangedProc");
}

}  // namespace
