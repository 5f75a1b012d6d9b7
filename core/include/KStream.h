/** @file
    The abstract byte stream, its type record with the twelve operations, the flat
    stream functions and the process-wide null stream. File and memory streams are in
    KFileStream.h and KMemoryStream.h; every stream is released with KObjectFree (which
    closes it first). A stream is used by one thread at a time.

    The stream checks, in this order: K_E_ARGUMENT_NULL for a NULL handle or out pointer,
    K_E_ARGUMENT for a handle that is not a stream, K_E_INVALID_OPERATION for a closed
    stream, K_E_NOT_SUPPORTED when the stream cannot read, write or seek as the call
    needs; the operation's own failure (K_E_IO and codes mapped from errno for files)
    is returned unchanged. These functions leave the last-error record untouched unless
    they fail. */
#ifndef KSTREAM_H
#define KSTREAM_H

#include "KObject.h"

K_EXTERN_C_BEGIN

/** The handle of a stream; released with KObjectFree. */
typedef HKObject HKStream;

typedef int32_t KSeekOrigin;
enum { ksoBegin = 0, ksoCurrent = 1, ksoEnd = 2 };

/* Instance of every stream: the object header, then four 32-bit booleans. Derived
   streams append their own fields. */
typedef struct KStream {
  KObjectHeader Header;
  KBool CanRead;
  KBool CanWrite;
  KBool CanSeek;
  KBool IsOpen;
} KStream;

/* The stream operations, each receiving the stream handle first. */
typedef KResult (*KStreamCloseProc)(HKStream hStream); /* result ignored */
typedef void (*KStreamReleaseDataProc)(HKStream hStream);
typedef KResult (*KStreamFlushProc)(HKStream hStream);
typedef KResult (*KStreamGetLengthProc)(HKStream hStream, int64_t* pValue);
typedef KResult (*KStreamSetLengthProc)(HKStream hStream, int64_t value);
typedef KResult (*KStreamGetPositionProc)(HKStream hStream, int64_t* pValue);
typedef KResult (*KStreamSetPositionProc)(HKStream hStream, int64_t value);
typedef KResult (*KStreamSeekProc)(HKStream hStream, int64_t offset, KSeekOrigin origin);
typedef KResult (*KStreamReadByteProc)(HKStream hStream, int32_t* pValue); /* -1 at the end */
typedef KResult (*KStreamReadProc)(HKStream hStream, void* pBuffer, uint32_t count, uint32_t* pCountRead);
typedef KResult (*KStreamWriteByteProc)(HKStream hStream, uint8_t value);
typedef KResult (*KStreamWriteProc)(HKStream hStream, const void* pBuffer, uint32_t count);

/* The type record of a stream type: the KType, directly followed by the twelve
   operation slots in this order. The flat functions reach them through the
   object's Type, so every type derived from KStream must use this record. */
typedef struct KStreamType {
  KType Type;
  KStreamCloseProc Close;
  KStreamReleaseDataProc ReleaseData;
  KStreamFlushProc Flush;
  KStreamGetLengthProc GetLength;
  KStreamSetLengthProc SetLength;
  KStreamGetPositionProc GetPosition;
  KStreamSetPositionProc SetPosition;
  KStreamSeekProc Seek;
  KStreamReadByteProc ReadByte;
  KStreamReadProc Read;
  KStreamWriteByteProc WriteByte;
  KStreamWriteProc Write;
} KStreamType;

/** The abstract stream type record, base of every stream type. Never NULL. */
const KType* KStreamTypeOf(void);
/** The type record of the null stream (KStreamGetNull). Never NULL. */
const KType* KNullStreamTypeOf(void);

/** Closes the stream (a file stream closes its file when it owns it); closing a closed
    stream succeeds. The handle stays the caller's until KObjectFree. Results: K_OK, the
    handle checks above. */
KResult KStreamClose(HKStream hStream);
/** Writes out what the stream buffers. Results: K_OK, the stream checks above. */
KResult KStreamFlush(HKStream hStream);
/** Sets *pValue to the stream's length in bytes. Results: K_OK, the stream checks above
    (seeking needed). */
KResult KStreamGetLength(HKStream hStream, int64_t* pValue);
/** Sets the stream's length. Results: K_OK, the stream checks above (seeking and writing
    needed), K_E_ARGUMENT_OUT_OF_RANGE for a negative value, K_E_NOT_SUPPORTED for file
    streams. */
KResult KStreamSetLength(HKStream hStream, int64_t value);
/** Sets *pValue to the position in bytes from the start. Results: K_OK, the stream
    checks above (seeking needed). */
KResult KStreamGetPosition(HKStream hStream, int64_t* pValue);
/** Moves to value bytes from the start. Results: K_OK, the stream checks above (seeking
    needed), K_E_ARGUMENT_OUT_OF_RANGE for a negative value. */
KResult KStreamSetPosition(HKStream hStream, int64_t value);
/** Moves offset bytes from the start, the position or the end (origin). Results: K_OK,
    the stream checks above (seeking needed). */
KResult KStreamSeek(HKStream hStream, int64_t offset, KSeekOrigin origin);
/** Reads one byte into *pValue, -1 at the end. Results: K_OK, the stream checks above
    (reading needed). */
KResult KStreamReadByte(HKStream hStream, int32_t* pValue);
/** Reads up to count bytes into pBuffer and sets *pCountRead to how many; fewer only at
    the end. Results: K_OK, the stream checks above (reading needed). */
KResult KStreamRead(HKStream hStream, void* pBuffer, uint32_t count, uint32_t* pCountRead);
/** Writes one byte. Results: K_OK, the stream checks above (writing needed). */
KResult KStreamWriteByte(HKStream hStream, uint8_t value);
/** Writes count bytes from pBuffer, all of them or fails. Results: K_OK, the stream
    checks above (writing needed). */
KResult KStreamWrite(HKStream hStream, const void* pBuffer, uint32_t count);
/** Sets *pValue to whether the stream is open and can read. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_ARGUMENT for a handle that is not a stream. */
KResult KStreamCanRead(HKStream hStream, KBool* pValue);
/** Sets *pValue to whether the stream is open and can write; results as for
    KStreamCanRead. */
KResult KStreamCanWrite(HKStream hStream, KBool* pValue);
/** Sets *pValue to whether the stream is open and can seek; results as for
    KStreamCanRead. */
KResult KStreamCanSeek(HKStream hStream, KBool* pValue);
/** Sets *pValue to whether the stream is open; results as for KStreamCanRead. */
KResult KStreamIsOpen(HKStream hStream, KBool* pValue);

/** Sets *pValue to the static null stream: always open, owned by itself (KObjectFree
    and KStreamClose leave it alone), reads nothing, accepts every write. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KStreamGetNull(HKStream* pValue);

/** For stream types: the creation step, KObjectCreate of the concrete type, then the
    capabilities and IsOpen set. The new *pHStream is the caller's: release it with
    KObjectFree. Results: K_OK, the failures of KObjectCreate. */
KResult KStreamCreateInstance(const KStreamType* pType, KBool canRead, KBool canWrite, KBool canSeek,
                              HKStream* pHStream);
/** For stream types: the free function of every concrete stream type (Close when still
    open, ReleaseData, then KObjectDefaultFree). Programs call KObjectFree. */
void KStreamFreeInstance(HKObject hStream);

K_EXTERN_C_END

#endif /* KSTREAM_H */
