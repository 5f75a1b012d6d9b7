/*
 * Wraps the C heap and the block functions in entry points that return a KResult, and adds blocks
 * of chosen alignment. An aligned block is cut out of a larger heap block, and a header below it
 * remembers the requested size and the raw address, which re-allocation and freeing read back. The
 * plain and the aligned functions are therefore two separate pairs, and a block must be released
 * by the pair that made it. Copy, move and fill calls accept null pointers when the size or count
 * is zero.
 */
#include "KMemory.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "KFlat.h"

using namespace Kestrel;

namespace {

// Below every aligned block, at its address rounded down to 8, sit two words:
// the requested size and the raw heap address. Both are pointer-sized, so the
// raw address survives on 64-bit.
struct AlignedHeader {
  uintptr_t size;
  uintptr_t raw;
};
// Rounding a block address down to 8 can cost up to 7 bytes, so this much room keeps the header
// inside the raw block. On a 64-bit build it is 16 + 7 = 23: a block at raw + 23 rounds down to
// raw + 16, and its header starts exactly at raw.
const size_t kHeaderRoom = sizeof(AlignedHeader) + 7;

// Allocation, re-allocation and freeing must all find the header by this one calculation. It is
// valid only for a non-null block from the aligned functions; for any other pointer it would read
// unrelated memory.
AlignedHeader* HeaderOf(void* block) {
  uintptr_t p = reinterpret_cast<uintptr_t>(block) & ~static_cast<uintptr_t>(7);
  return reinterpret_cast<AlignedHeader*>(p) - 1;
}

bool IsPowerOfTwo(size_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Places the block so that the address offset bytes into it, not necessarily its start, is
// aligned. Example for 64 bits with size 100, alignment 64, offset 0 and raw address 4096: rawSize
// is 63 + 100 + 23 = 186, lowest is 4119, the block starts at 4160 and its header at 4144. The
// block ends at 4260, within the raw end of 4282.
KResult AlignedAllocate(size_t size, size_t alignment, size_t offset, bool zero, void** ppBlock) {
  K_CHECK_NOT_NULL(ppBlock);
  *ppBlock = nullptr;
  if (alignment == 0) alignment = 4;
  if (!IsPowerOfTwo(alignment)) return Flat::Fail(K_E_ARGUMENT, L"alignment must be power of 2", nullptr);
  // An offset no larger than size also keeps the address arithmetic below within the raw block.
  K_CHECK_ARG(offset <= size, K_E_ARGUMENT, offset, L"offset is invalid");
  if (alignment < 4) alignment = 4;
  // Tests by subtraction, because the sum for rawSize could itself wrap around and yield a block
  // that is far too small.
  if (size > SIZE_MAX - alignment - kHeaderRoom) return Flat::Fail(K_E_OUT_OF_MEMORY);
  size_t rawSize = alignment - 1 + size + kHeaderRoom;
  void* raw = zero ? std::calloc(1, rawSize) : std::malloc(rawSize);
  if (!raw) return Flat::Fail(K_E_OUT_OF_MEMORY);
  uintptr_t lowest = reinterpret_cast<uintptr_t>(raw) + kHeaderRoom;
  // Smallest p >= lowest with (p + offset) a multiple of alignment.
  uintptr_t p = ((lowest + offset + alignment - 1) & ~(uintptr_t)(alignment - 1)) - offset;
  void* block = reinterpret_cast<void*>(p);
  AlignedHeader* header = HeaderOf(block);
  header->size = size;
  header->raw = reinterpret_cast<uintptr_t>(raw);
  *ppBlock = block;
  return K_OK;
}

// Returns 1, neither K_OK nor an error, when there is nothing to do. KCopy and KMove turn that
// into K_OK without touching the pointers, which may then be null.
KResult CheckBlocks(void* dst, const void* src, size_t size) {
  if (size == 0) return 1;
  if (!dst) return Flat::FailNull(L"pDstBlock");
  if (!src) return Flat::FailNull(L"pSrcBlock");
  return K_OK;
}

// Inside the frame like every flat function: the NULL check records an error, and
// recording may fail.
template <class T>
KResult FillRow(T* pRow, T value, size_t count) {
  return Flat::Keep([&]() -> KResult {
    if (count == 0) return K_OK;
    K_CHECK_NOT_NULL(pRow);
    for (size_t i = 0; i < count; i++) pRow[i] = value;
    return K_OK;
  });
}

}  // namespace

// Every flat function runs its checks and work inside the frame: recording a failure
// may itself run out of memory, and no exception may leave a C entry point.
extern "C" {

KResult KAlloc(size_t size, void** ppBlock) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(ppBlock);
    *ppBlock = std::malloc(size);
    // malloc may return null for size 0, so null counts as a failure only when bytes were asked
    // for.
    if (!*ppBlock && size > 0) return Flat::Fail(K_E_OUT_OF_MEMORY);
    return K_OK;
  });
}

KResult KCAlloc(size_t size, void** ppBlock) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(ppBlock);
    *ppBlock = std::calloc(1, size);
    if (!*ppBlock && size > 0) return Flat::Fail(K_E_OUT_OF_MEMORY);
    return K_OK;
  });
}

KResult KReAlloc(void** ppBlock, size_t size) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(ppBlock);
    // Size 0 is handled apart because the result of realloc with size 0 depends on the C library;
    // here it frees the block and leaves null.
    if (size == 0) {
      std::free(*ppBlock);
      *ppBlock = nullptr;
      return K_OK;
    }
    void* block = std::realloc(*ppBlock, size);
    // On failure *ppBlock is not written, and realloc has kept the old block, so the caller still
    // owns it.
    if (!block) return Flat::Fail(K_E_OUT_OF_MEMORY);
    *ppBlock = block;
    return K_OK;
  });
}

void KFree(void* pBlock) { std::free(pBlock); }

KResult KAlignedAlloc(size_t size, size_t alignment, size_t offset, void** ppBlock) {
  return Flat::Keep([&]() -> KResult {
    return AlignedAllocate(size, alignment, offset, false, ppBlock);
  });
}

KResult KAlignedCAlloc(size_t size, size_t alignment, size_t offset, void** ppBlock) {
  return Flat::Keep([&]() -> KResult {
    return AlignedAllocate(size, alignment, offset, true, ppBlock);
  });
}

// Never resizes in place: it allocates a fresh block, copies and releases the old one. The new
// alignment and offset may therefore differ from the old ones.
KResult KAlignedReAlloc(void** ppBlock, size_t size, size_t alignment, size_t offset) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(ppBlock);
    void* old = *ppBlock;
    *ppBlock = nullptr;
    // The old contents are lost on failure, as callers of the aligned pair expect:
    // released however this ends, a failure whose recording throws included.
    std::unique_ptr<void, void (*)(void*)> oldBlock(old, KAlignedFree);
    if (size == 0) return K_OK;
    void* fresh = nullptr;
    K_TRY(AlignedAllocate(size, alignment, offset, false, &fresh));
    if (old) {
      // Only the smaller of the two sizes is copied. Growing from 40 to 100 bytes copies 40 and
      // leaves the other 60 uninitialized.
      size_t oldSize = HeaderOf(old)->size;
      std::memcpy(fresh, old, oldSize < size ? oldSize : size);
    }
    *ppBlock = fresh;
    return K_OK;
  });
}

void KAlignedFree(void* pBlock) {
  if (!pBlock) return;
  // The heap knows only the raw address, so that is what must be freed, not the aligned one.
  std::free(reinterpret_cast<void*>(HeaderOf(pBlock)->raw));
}

KResult KCopy(void* pDstBlock, const void* pSrcBlock, size_t size) {
  return Flat::Keep([&]() -> KResult {
    KResult r = CheckBlocks(pDstBlock, pSrcBlock, size);
    if (r != K_OK) return r < 0 ? r : K_OK;
    // memcpy requires that the two blocks do not overlap; KMove is the call for overlapping ones.
    std::memcpy(pDstBlock, pSrcBlock, size);
    return K_OK;
  });
}

KResult KMove(void* pDstBlock, const void* pSrcBlock, size_t size) {
  return Flat::Keep([&]() -> KResult {
    KResult r = CheckBlocks(pDstBlock, pSrcBlock, size);
    if (r != K_OK) return r < 0 ? r : K_OK;
    std::memmove(pDstBlock, pSrcBlock, size);
    return K_OK;
  });
}

KResult KFill(void* pBlock, uint8_t value, size_t size) {
  return Flat::Keep([&]() -> KResult {
    if (size == 0) return K_OK;
    K_CHECK_NOT_NULL(pBlock);
    std::memset(pBlock, value, size);
    return K_OK;
  });
}
KResult KFillByte(void* pBlock, uint8_t value, size_t size) { return KFill(pBlock, value, size); }
KResult KFillChar(void* pBlock, uint8_t value, size_t size) { return KFill(pBlock, value, size); }
KResult KFillMemory(void* pBlock, uint8_t value, size_t size) { return KFill(pBlock, value, size); }

KResult KCompare(const void* pBlock1, const void* pBlock2, size_t size, int32_t* pResult) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pResult);
    if (size == 0) {
      *pResult = 0;
      return K_OK;
    }
    // These checks come after the size test, so comparing zero bytes succeeds even with null
    // blocks.
    K_CHECK_NOT_NULL(pBlock1);
    K_CHECK_NOT_NULL(pBlock2);
    int c = std::memcmp(pBlock1, pBlock2, size);  // memcmp compares as unsigned char
    *pResult = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return K_OK;
  });
}

KResult KFillInt16(int16_t* pRow, int16_t value, size_t count) {
  return Flat::Keep([&]() -> KResult {
    return KFillUInt16(reinterpret_cast<uint16_t*>(pRow), static_cast<uint16_t>(value), count);
  });
}

KResult KFillUInt16(uint16_t* pRow, uint16_t value, size_t count) {
  return Flat::Keep([&]() -> KResult {
    if (count == 0) return K_OK;
    K_CHECK_NOT_NULL(pRow);
    // Pairs as 32-bit words, then the odd last element alone.
    uint32_t pair = (static_cast<uint32_t>(value) << 16) | value;
    size_t pairs = count / 2;
    // Both halves of the word are equal, so byte order does not matter, and memcpy permits a row
    // that is only 2-byte aligned. With count 5, two pairs fill elements 0-3 and element 4 is set
    // alone.
    for (size_t i = 0; i < pairs; i++) std::memcpy(pRow + 2 * i, &pair, sizeof(pair));
    if (count & 1) pRow[count - 1] = value;
    return K_OK;
  });
}

KResult KFillInt32(int32_t* pRow, int32_t value, size_t count) { return FillRow(pRow, value, count); }
KResult KFillUInt32(uint32_t* pRow, uint32_t value, size_t count) { return FillRow(pRow, value, count); }
KResult KFillInt64(int64_t* pRow, int64_t value, size_t count) { return FillRow(pRow, value, count); }
KResult KFillDouble(double* pRow, double value, size_t count) { return FillRow(pRow, value, count); }

}  // extern "C"
