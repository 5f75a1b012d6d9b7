// The flat memory functions' frame: whatever recording a failure does (succeed, run
// out of memory, throw), the call returns its code and no exception leaves it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "ErrorSlot.h"
#include "KCore.h"

namespace {

// Acts as a record allocation that fails quietly: the error is not recorded, but the call must
// still return its own code.
void* NoRecord(size_t) { return nullptr; }
// Acts as a record allocation that throws from inside the error path, where the flat function has
// to catch it.
void* ThrowingRecord(size_t) { throw std::bad_alloc(); }

// One call that must fail, with the code it returns when recording works or quietly fails.
struct FailingCall {
  std::string name;
  std::function<KResult()> call;
  KResult code;
};

// The table shared by the three failure tests. It mixes null arguments, an alignment that is no
// power of two (3), an offset beyond the block (9 in 8 bytes) and sizes that cannot be allocated.
std::vector<FailingCall> FailingCalls() {
  // Static because the lambdas use the arrays without capturing them and run after this function
  // has returned.
  static uint8_t a[8], b[8];
  return {
      {"KAlloc without a result", [] { return KAlloc(8, nullptr); }, K_E_ARGUMENT_NULL},
      {"KCAlloc without a result", [] { return KCAlloc(8, nullptr); }, K_E_ARGUMENT_NULL},
      {"KReAlloc without a block", [] { return KReAlloc(nullptr, 8); }, K_E_ARGUMENT_NULL},
      {"KAlignedAlloc, alignment 3", [] { void* p; return KAlignedAlloc(8, 3, 0, &p); }, K_E_ARGUMENT},
      {"KAlignedCAlloc, offset past the size", [] { void* p; return KAlignedCAlloc(8, 16, 9, &p); }, K_E_ARGUMENT},
      {"KAlignedAlloc, impossible size", [] { void* p; return KAlignedAlloc(SIZE_MAX, 16, 0, &p); },
       K_E_OUT_OF_MEMORY},
      // The old block is released on failure; the sanitizer build sees a leak otherwise.
      {"KAlignedReAlloc, impossible size",
       [] {
         void* p = nullptr;
         // If the setup fails, K_OK differs from the expected code, so the case is reported
         // instead of passing unnoticed.
         if (KAlignedAlloc(64, 16, 0, &p) < 0) return K_OK;
         return KAlignedReAlloc(&p, SIZE_MAX, 16, 0);
       },
       K_E_OUT_OF_MEMORY},
      {"KCopy without a target", [] { return KCopy(nullptr, b, 4); }, K_E_ARGUMENT_NULL},
      {"KMove without a source", [] { return KMove(a, nullptr, 4); }, K_E_ARGUMENT_NULL},
      {"KFill without a block", [] { return KFill(nullptr, 0, 4); }, K_E_ARGUMENT_NULL},
      {"KCompare without a result", [] { return KCompare(a, b, 4, nullptr); }, K_E_ARGUMENT_NULL},
      {"KFillUInt16 without a row", [] { return KFillUInt16(nullptr, 1, 3); }, K_E_ARGUMENT_NULL},
      {"KFillInt32 without a row", [] { return KFillInt32(nullptr, 1, 3); }, K_E_ARGUMENT_NULL},
      {"KFillInt64 without a row", [] { return KFillInt64(nullptr, 1, 3); }, K_E_ARGUMENT_NULL},
      {"KFillDouble without a row", [] { return KFillDouble(nullptr, 1.0, 3); }, K_E_ARGUMENT_NULL},
  };
}

class MemoryFrame : public ::testing::Test {
 protected:
  // A replacement left in place would outlive the test and spoil error recording in later ones.
  void TearDown() override { Kestrel::ErrorSlot::SetRecordAllocator(nullptr); }
};

TEST_F(MemoryFrame, FailuresAreRecordedWithTheirCode) {
  for (const FailingCall& c : FailingCalls()) {
    // Without this, a call that records nothing could pass on the record of the row before it.
    KErrorClear();
    EXPECT_EQ(c.code, c.call()) << c.name;
    EXPECT_EQ(c.code, KErrorGetCode(KErrorGetLast())) << c.name;
  }
}

TEST_F(MemoryFrame, FailuresReturnTheirCodeWhenNoRecordCanBeMade) {
  Kestrel::ErrorSlot::SetRecordAllocator(NoRecord);
  for (const FailingCall& c : FailingCalls()) {
    KErrorClear();
    EXPECT_EQ(c.code, c.call()) << c.name;
    EXPECT_EQ(nullptr, KErrorGetLast()) << c.name;
  }
}

// Recording that throws is an exhausted allocation: the calls end with -4 and no
// record, and nothing escapes (a throw here would end the test program).
TEST_F(MemoryFrame, NoExceptionLeavesAFlatFunctionWhenRecordingThrows) {
  Kestrel::ErrorSlot::SetRecordAllocator(ThrowingRecord);
  for (const FailingCall& c : FailingCalls()) {
    KErrorClear();
    // Stays 0 if an exception escapes before the assignment, so the code check fails as well.
    KResult r = 0;
    EXPECT_NO_THROW(r = c.call()) << c.name;
    // The row's own code is not used here: even a null argument comes back as out of memory once
    // recording it throws.
    EXPECT_EQ(K_E_OUT_OF_MEMORY, r) << c.name;
    EXPECT_EQ(nullptr, KErrorGetLast()) << c.name;
  }
}

TEST_F(MemoryFrame, SuccessDoesNotNeedARecord) {
  // With this allocator, an attempt to make a record would turn the success codes below into
  // failures.
  Kestrel::ErrorSlot::SetRecordAllocator(ThrowingRecord);
  void* p = nullptr;
  ASSERT_EQ(K_OK, KAlignedAlloc(32, 16, 0, &p));
  EXPECT_EQ(K_OK, KFill(p, 7, 32));
  EXPECT_EQ(K_OK, KAlignedReAlloc(&p, 64, 16, 0));
  // Byte 31 is the last one filled before the block grew from 32 to 64, so it shows that the old
  // content was carried over.
  EXPECT_EQ(7, static_cast<uint8_t*>(p)[31]);
  KAlignedFree(p);
}

}  // namespace
