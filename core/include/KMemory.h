/** @file
    Plain and aligned memory blocks and byte and row utilities. Every block and string a
    flat function of the toolkit hands to its caller is a plain block released with
    KFree. No state of its own: safe from any thread as far as the C library's heap is.
    Failures: K_E_ARGUMENT_NULL for a missing pointer, K_E_OUT_OF_MEMORY when the heap
    refuses a block. */
#ifndef KMEMORY_H
#define KMEMORY_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

/** Allocates size bytes (uninitialised) into *ppBlock; release it with KFree. Size 0 may
    give NULL, which is a success. Results: K_OK, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY. */
KResult KAlloc(size_t size, void** ppBlock);
/** KAlloc with the block zero-filled. */
KResult KCAlloc(size_t size, void** ppBlock);
/** Resizes the plain block *ppBlock to size bytes, keeping its contents up to the
    smaller size (size 0 releases it). On failure the old block stays in *ppBlock.
    Results: K_OK, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY. */
KResult KReAlloc(void** ppBlock, size_t size);
/** Releases a plain block (KAlloc, KCAlloc, KReAlloc and every block the toolkit hands
    out); NULL is ignored. */
void KFree(void* pBlock);

/** Allocates size bytes whose address plus offset is a multiple of alignment (a power
    of two; 0 means 4) into *ppBlock; release it with KAlignedFree, never KFree. Results:
    K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for an alignment that is not a power of two or
    an offset above size, K_E_OUT_OF_MEMORY. */
KResult KAlignedAlloc(size_t size, size_t alignment, size_t offset, void** ppBlock);
/** KAlignedAlloc with the block zero-filled. */
KResult KAlignedCAlloc(size_t size, size_t alignment, size_t offset, void** ppBlock);
/** Moves the aligned block *ppBlock into a new one of size bytes with that alignment and
    offset, keeping the contents up to the smaller size (size 0 releases it). On failure
    the old block is released too and *ppBlock is NULL. Results as for KAlignedAlloc. */
KResult KAlignedReAlloc(void** ppBlock, size_t size, size_t alignment, size_t offset);
/** Releases an aligned block; NULL is ignored. */
void KAlignedFree(void* pBlock);

/** Copies size bytes between blocks that do not overlap. Size 0 succeeds whatever the
    pointers. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KCopy(void* pDstBlock, const void* pSrcBlock, size_t size);
/** KCopy for blocks that may overlap. */
KResult KMove(void* pDstBlock, const void* pSrcBlock, size_t size);
/** Sets size bytes to value. Size 0 succeeds whatever the pointer. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KFill(void* pBlock, uint8_t value, size_t size);
/** Another name of KFill. */
KResult KFillByte(void* pBlock, uint8_t value, size_t size);
/** Another name of KFill. */
KResult KFillChar(void* pBlock, uint8_t value, size_t size);
/** Another name of KFill. */
KResult KFillMemory(void* pBlock, uint8_t value, size_t size);
/** Compares size bytes as unsigned values and sets *pResult to -1, 0 or 1 by the first
    difference; size 0 gives 0. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KCompare(const void* pBlock1, const void* pBlock2, size_t size, int32_t* pResult);

/** Stores value into count consecutive elements of pRow; count 0 succeeds whatever the
    pointer. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KFillInt16(int16_t* pRow, int16_t value, size_t count);
/** KFillInt16 for unsigned 16-bit elements. */
KResult KFillUInt16(uint16_t* pRow, uint16_t value, size_t count);
/** KFillInt16 for 32-bit elements. */
KResult KFillInt32(int32_t* pRow, int32_t value, size_t count);
/** KFillInt16 for unsigned 32-bit elements. */
KResult KFillUInt32(uint32_t* pRow, uint32_t value, size_t count);
/** KFillInt16 for 64-bit elements. */
KResult KFillInt64(int64_t* pRow, int64_t value, size_t count);
/** KFillInt16 for doubles. */
KResult KFillDouble(double* pRow, double value, size_t count);

K_EXTERN_C_END

#endif /* KMEMORY_H */
