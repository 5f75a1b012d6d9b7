/** @file
    The memory stream: a stream over a growable buffer of its own, over a caller's
    buffer (writable or read-only, owned or borrowed), or embedded in an outside owner
    that approves its growth. A stream is used by one thread at a time and released
    with KObjectFree. Functions given a stream check it first: K_E_ARGUMENT_NULL for
    NULL, K_E_ARGUMENT for another type; most then refuse a closed stream with
    K_E_INVALID_OPERATION. The stream functions of KStream.h work on it too. */
#ifndef KMEMORYSTREAM_H
#define KMEMORYSTREAM_H

#include "KStream.h"

K_EXTERN_C_BEGIN

#define K_BUFFER_NO_MAX_LENGTH 0xFFFFFFFFu

/* The memory behind a memory stream. */
typedef struct KBuffer {
  uint32_t MaxLength; /* K_BUFFER_NO_MAX_LENGTH: no limit */
  int32_t GrowDelta;  /* as in KList; 0 forbids growth */
  uint32_t Length;    /* bytes allocated: the capacity */
  uint32_t Alignment; /* 0: plain heap block; else an aligned block with offset 0 */
  void* Data;
} KBuffer;

/* An embedded stream asks its owner before it grows, and tells it after its length changed. */
typedef KBool (*KMemoryStreamCanLengthGrowToProc)(int64_t newLength, void* context);
typedef void (*KMemoryStreamLengthChangedProc)(void* context);

typedef struct KMemoryStream {
  KStream Stream;
  void* Context;
  KBool IsEmbedded; /* growth approved by CanLengthGrowTo; Close leaves the stream open */
  KMemoryStreamCanLengthGrowToProc CanLengthGrowTo;
  KMemoryStreamLengthChangedProc LengthChanged;
  KBuffer Buffer;
  KBool OwnsBuffer;        /* the stream releases the memory; needed to detach it */
  KBool IsPubliclyVisible; /* KMemoryStreamGetBuffer may hand out the memory */
  int64_t Length;          /* bytes of content */
  int64_t Position;        /* may lie beyond Length */
} KMemoryStream;

/** The type record of memory streams, for KObjectIsOfType. Never NULL. */
const KType* KMemoryStreamTypeOf(void);

/** Creates an empty, growable stream over a buffer of its own of capacity bytes (at
    least 16, at most maxCapacity; growDelta as in KList). The new *pHStream is the
    caller's: release it with KObjectFree; on failure it is NULL. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_ARGUMENT for a capacity above the maximum, K_E_OUT_OF_MEMORY. */
KResult KMemoryStreamCreateEx(uint32_t capacity, uint32_t maxCapacity, int32_t growDelta, HKStream* pHStream);
/** KMemoryStreamCreateEx doubling at each growth. */
KResult KMemoryStreamCreateWithMaxCapacity(uint32_t capacity, uint32_t maxCapacity, HKStream* pHStream);
/** KMemoryStreamCreateEx without maximum, doubling at each growth. */
KResult KMemoryStreamCreateWithCapacity(uint32_t capacity, HKStream* pHStream);
/** KMemoryStreamCreateWithCapacity of 16 bytes. */
KResult KMemoryStreamCreate(HKStream* pHStream);
/** Creates a stream over the caller's length bytes at pBuffer, which it cannot grow;
    with ownsBuffer the stream releases the block with KFree (and may hand it out with
    KMemoryStreamDetachBuffer), otherwise it must outlive the stream. publiclyVisible
    lets KMemoryStreamGetBuffer hand it out. The new *pHStream is the caller's: release
    it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY. */
KResult KMemoryStreamCreateFromBufferEx(void* pBuffer, uint32_t length, KBool canWrite, KBool ownsBuffer,
                                        KBool publiclyVisible, HKStream* pHStream);
/** KMemoryStreamCreateFromBufferEx writable, borrowed and not visible. */
KResult KMemoryStreamCreateFromBuffer(void* pBuffer, uint32_t length, HKStream* pHStream);
/** KMemoryStreamCreateFromBufferEx read-only, borrowed and not visible. */
KResult KMemoryStreamCreateFromReadOnlyBuffer(const void* pBuffer, uint32_t length, HKStream* pHStream);
/** Creates a stream for an outside owner: it asks pCanLengthGrowToProc before it grows
    and calls pLengthChangedProc after its length changed, both with context; closing
    leaves it open. The new *pHStream is the caller's: release it with KObjectFree.
    Results: K_OK, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY. */
KResult KMemoryStreamCreateEmbedded(void* context, KMemoryStreamCanLengthGrowToProc pCanLengthGrowToProc,
                                    KMemoryStreamLengthChangedProc pLengthChangedProc, HKStream* pHStream);

/** Sets *ppBuffer to the stream's memory, borrowed: valid until the stream grows or is
    released. Results: K_OK, the stream check, K_E_ARGUMENT_NULL, K_E_INVALID_OPERATION
    for a buffer that is not publicly visible. */
KResult KMemoryStreamGetBuffer(HKStream hStream, void** ppBuffer);
/** Sets *pValue to the bytes allocated. Results: K_OK, the stream check,
    K_E_ARGUMENT_NULL, K_E_INVALID_OPERATION when closed. */
KResult KMemoryStreamGetCapacity(HKStream hStream, uint32_t* pValue);
/** Re-allocates the stream's memory to value bytes (at least 16). Results: K_OK, the
    stream check, K_E_INVALID_OPERATION when closed or over a buffer the stream does not
    own, K_E_ARGUMENT_OUT_OF_RANGE below the content's length or above the maximum,
    K_E_OUT_OF_MEMORY. */
KResult KMemoryStreamSetCapacity(HKStream hStream, uint32_t value);
/** Hands the memory and the content length to the caller: release it with KFree (or
    KAlignedFree for an aligned buffer); the stream forgets it and is closed. Results:
    K_OK, the stream check, K_E_INVALID_OPERATION when closed or not owning its buffer,
    K_E_ARGUMENT_NULL. */
KResult KMemoryStreamDetachBuffer(HKStream hStream, void** ppBuffer, uint32_t* pBufferLength);
/** Writes the whole content to another stream. Results: K_OK, the stream check,
    K_E_INVALID_OPERATION when closed, the failures of KStreamWrite. */
KResult KMemoryStreamWriteTo(HKStream hStream, HKStream hOtherStream);
/** Copies the whole content into the caller's buffer, which must hold it; allowed on a
    closed stream. Results: K_OK, the stream check, K_E_ARGUMENT_NULL. */
KResult KMemoryStreamCopyToBuffer(HKStream hStream, void* pBuffer);

K_EXTERN_C_END

#endif /* KMEMORYSTREAM_H */
