/* Plain and aligned memory blocks and byte and row utilities. */
#ifndef KMEMORY_H
#define KMEMORY_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

KResult KAlloc(size_t size, void** ppBlock);
KResult KCAlloc(size_t size, void** ppBlock);
KResult KReAlloc(void** ppBlock, size_t size);
void KFree(void* pBlock);

KResult KAlignedAlloc(size_t size, size_t alignment, size_t offset, void** ppBlock);
KResult KAlignedCAlloc(size_t size, size_t alignment, size_t offset, void** ppBlock);
KResult KAlignedReAlloc(void** ppBlock, size_t size, size_t alignment, size_t offset);
void KAlignedFree(void* pBlock);

KResult KCopy(void* pDstBlock, const void* pSrcBlock, size_t size);
KResult KMove(void* pDstBlock, const void* pSrcBlock, size_t size);
KResult KFill(void* pBlock, uint8_t value, size_t size);
KResult KFillByte(void* pBlock, uint8_t value, size_t size);
KResult KFillChar(void* pBlock, uint8_t value, size_t size);
KResult KFillMemory(void* pBlock, uint8_t value, size_t size);
KResult KCompare(const void* pBlock1, const void* pBlock2, size_t size, int32_t* pResult);

KResult KFillInt16(int16_t* pRow, int16_t value, size_t count);
KResult KFillUInt16(uint16_t* pRow, uint16_t value, size_t count);
KResult KFillInt32(int32_t* pRow, int32_t value, size_t count);
KResult KFillUInt32(uint32_t* pRow, uint32_t value, size_t count);
KResult KFillInt64(int64_t* pRow, int64_t value, size_t count);
KResult KFillDouble(double* pRow, double value, size_t count);

K_EXTERN_C_END

#endif /* KMEMORY_H */
