/* The abstract byte stream, its type record with the twelve operations, the flat
   stream functions and the process-wide null stream. File and memory streams are in
   KFileStream.h and KMemoryStream.h. */
#ifndef KSTREAM_H
#define KSTREAM_H

#include "KObject.h"

K_EXTERN_C_BEGIN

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

const KType* KStreamTypeOf(void);
const KType* KNullStreamTypeOf(void);

/* Flat stream functions; they accept every stream type. */
KResult KStreamClose(HKStream hStream);
KResult KStreamFlush(HKStream hStream);
KResult KStreamGetLength(HKStream hStream, int64_t* pValue);
KResult KStreamSetLength(HKStream hStream, int64_t value);
KResult KStreamGetPosition(HKStream hStream, int64_t* pValue);
KResult KStreamSetPosition(HKStream hStream, int64_t value);
KResult KStreamSeek(HKStream hStream, int64_t offset, KSeekOrigin origin);
KResult KStreamReadByte(HKStream hStream, int32_t* pValue);
KResult KStreamRead(HKStream hStream, void* pBuffer, uint32_t count, uint32_t* pCountRead);
KResult KStreamWriteByte(HKStream hStream, uint8_t value);
KResult KStreamWrite(HKStream hStream, const void* pBuffer, uint32_t count);
KResult KStreamCanRead(HKStream hStream, KBool* pValue);
KResult KStreamCanWrite(HKStream hStream, KBool* pValue);
KResult KStreamCanSeek(HKStream hStream, KBool* pValue);
KResult KStreamIsOpen(HKStream hStream, KBool* pValue);

/* The static null stream: always open, owned by itself, reads nothing, accepts everything. */
KResult KStreamGetNull(HKStream* pValue);

/* For stream types: the creation step (KObjectCreate of the concrete type, then the
   capabilities, IsOpen set) and the Free of every concrete stream type (Close when
   still open, ReleaseData, then KObjectDefaultFree). */
KResult KStreamCreateInstance(const KStreamType* pType, KBool canRead, KBool canWrite, KBool canSeek,
                              HKStream* pHStream);
void KStreamFreeInstance(HKObject hStream);

K_EXTERN_C_END

#endif /* KSTREAM_H */
