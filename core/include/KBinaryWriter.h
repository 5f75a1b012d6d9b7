/* Typed writes over a stream in a chosen byte order. */
#ifndef KBINARYWRITER_H
#define KBINARYWRITER_H

#include "KBinaryReader.h"

K_EXTERN_C_BEGIN

typedef HKObject HKBinaryWriter;

typedef struct KBinaryWriter {
  KObjectHeader Header;
  HKStream Stream;
  KBool OwnsStream; /* the writer owns the stream and releases it */
  KByteOrder ByteOrder;
} KBinaryWriter;

const KType* KBinaryWriterTypeOf(void);

KResult KBinaryWriterCreate(HKStream hStream, KBool ownsStream, KByteOrder byteOrder, HKBinaryWriter* pHWriter);
/* The static writer over the null stream: self-owned, little-endian. */
KResult KBinaryWriterGetNull(HKBinaryWriter* pValue);
KResult KBinaryWriterGetByteOrder(HKBinaryWriter hWriter, KByteOrder* pValue);
KResult KBinaryWriterGetStream(HKBinaryWriter hWriter, HKStream* pValue);

KResult KBinaryWriterWrite(HKBinaryWriter hWriter, const void* pBuffer, uint32_t count);
KResult KBinaryWriterWriteBytes(HKBinaryWriter hWriter, const void* pBuffer, uint32_t count);
KResult KBinaryWriterWriteDouble(HKBinaryWriter hWriter, double value);
KResult KBinaryWriterWriteSingle(HKBinaryWriter hWriter, float value);
KResult KBinaryWriterWriteInt64(HKBinaryWriter hWriter, int64_t value);
KResult KBinaryWriterWriteUInt64(HKBinaryWriter hWriter, uint64_t value);
KResult KBinaryWriterWriteInt32(HKBinaryWriter hWriter, int32_t value);
KResult KBinaryWriterWriteUInt32(HKBinaryWriter hWriter, uint32_t value);
KResult KBinaryWriterWriteInt16(HKBinaryWriter hWriter, int16_t value);
KResult KBinaryWriterWriteUInt16(HKBinaryWriter hWriter, uint16_t value);
KResult KBinaryWriterWriteByte(HKBinaryWriter hWriter, uint8_t value);
KResult KBinaryWriterWriteSByte(HKBinaryWriter hWriter, int8_t value);
KResult KBinaryWriterWriteUInt8(HKBinaryWriter hWriter, uint8_t value);
/* One byte: 1 when value is nonzero, else 0. */
KResult KBinaryWriterWriteBoolean(HKBinaryWriter hWriter, KBool value);

KResult KBinaryWriterSeek(HKBinaryWriter hWriter, int64_t offset, KSeekOrigin origin);
KResult KBinaryWriterSetPosition(HKBinaryWriter hWriter, int64_t value);
KResult KBinaryWriterGetPosition(HKBinaryWriter hWriter, int64_t* pValue);
KResult KBinaryWriterFlush(HKBinaryWriter hWriter);
KResult KBinaryWriterClose(HKBinaryWriter hWriter);

K_EXTERN_C_END

#endif /* KBINARYWRITER_H */
