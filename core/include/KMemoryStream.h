/* The memory stream: a stream over a growable buffer of its own, over a caller's
   buffer (writable or read-only, owned or borrowed), or embedded in an outside owner
   that approves its growth. */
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

const KType* KMemoryStreamTypeOf(void);

/* Creation; *pHStream is NULL on failure. Capacities below 16 are raised to 16. */
KResult KMemoryStreamCreateEx(uint32_t capacity, uint32_t maxCapacity, int32_t growDelta, HKStream* pHStream);
KResult KMemoryStreamCreateWithMaxCapacity(uint32_t capacity, uint32_t maxCapacity, HKStream* pHStream);
KResult KMemoryStreamCreateWithCapacity(uint32_t capacity, HKStream* pHStream);
KResult KMemoryStreamCreate(HKStream* pHStream);
/* Over the caller's memory; not growable. With ownsBuffer the stream releases the
   block with KFree and may hand it out with KMemoryStreamDetachBuffer. */
KResult KMemoryStreamCreateFromBufferEx(void* pBuffer, uint32_t length, KBool canWrite, KBool ownsBuffer,
                                        KBool publiclyVisible, HKStream* pHStream);
KResult KMemoryStreamCreateFromBuffer(void* pBuffer, uint32_t length, HKStream* pHStream);
KResult KMemoryStreamCreateFromReadOnlyBuffer(const void* pBuffer, uint32_t length, HKStream* pHStream);
KResult KMemoryStreamCreateEmbedded(void* context, KMemoryStreamCanLengthGrowToProc pCanLengthGrowToProc,
                                    KMemoryStreamLengthChangedProc pLengthChangedProc, HKStream* pHStream);

KResult KMemoryStreamGetBuffer(HKStream hStream, void** ppBuffer);
KResult KMemoryStreamGetCapacity(HKStream hStream, uint32_t* pValue);
KResult KMemoryStreamSetCapacity(HKStream hStream, uint32_t value);
/* Hands the memory and the content length to the caller (release it with KFree, or
   KAlignedFree for an aligned buffer); the stream forgets it and is closed. */
KResult KMemoryStreamDetachBuffer(HKStream hStream, void** ppBuffer, uint32_t* pBufferLength);
/* Writes the whole content to another stream. */
KResult KMemoryStreamWriteTo(HKStream hStream, HKStream hOtherStream);
/* Copies the whole content (Length bytes) into the caller's buffer; allowed when closed. */
KResult KMemoryStreamCopyToBuffer(HKStream hStream, void* pBuffer);

K_EXTERN_C_END

#endif /* KMEMORYSTREAM_H */
