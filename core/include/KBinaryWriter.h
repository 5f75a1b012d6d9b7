/** @file
    Typed writes over a stream in a chosen byte order. A writer is used by one thread at
    a time and released with KObjectFree (with the stream it owns). The writer check:
    K_E_ARGUMENT_NULL for a NULL handle or out pointer, K_E_ARGUMENT for a handle that
    is not a writer. Failures are recorded in the last-error record; success leaves it
    untouched. */
#ifndef KBINARYWRITER_H
#define KBINARYWRITER_H

#include "KBinaryReader.h"

K_EXTERN_C_BEGIN

/** The handle of a binary writer; released with KObjectFree. */
typedef HKObject HKBinaryWriter;

typedef struct KBinaryWriter {
  KObjectHeader Header;
  HKStream Stream;
  KBool OwnsStream; /* the writer owns the stream and releases it */
  KByteOrder ByteOrder;
} KBinaryWriter;

/** The type record of binary writers, for KObjectIsOfType. Never NULL. */
const KType* KBinaryWriterTypeOf(void);

/** Creates a writer over hStream in byteOrder; with ownsStream the writer becomes the stream's
    owner and releases it with itself (refused when the stream has an owner), otherwise the stream
    must outlive the writer. The new *pHWriter is the caller's: release it with KObjectFree.
    Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for a handle that is not a stream, a stream with
    an owner or another byte order, K_E_OUT_OF_MEMORY. */
KResult KBinaryWriterCreate(HKStream hStream, KBool ownsStream, KByteOrder byteOrder, HKBinaryWriter* pHWriter);
/** Sets *pValue to the static writer over the null stream: self-owned (never released), little-endian.
    Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KBinaryWriterGetNull(HKBinaryWriter* pValue);
/** Sets *pValue to the writer's byte order. Results: K_OK, the writer check. */
KResult KBinaryWriterGetByteOrder(HKBinaryWriter hWriter, KByteOrder* pValue);
/** Sets *pValue to the writer's stream, borrowed. Results: K_OK, the writer check. */
KResult KBinaryWriterGetStream(HKBinaryWriter hWriter, HKStream* pValue);

/** Writes count bytes from pBuffer. Results: K_OK, the writer check, the stream's failures
    (KStreamWrite). */
KResult KBinaryWriterWrite(HKBinaryWriter hWriter, const void* pBuffer, uint32_t count);
/** Another name of KBinaryWriterWrite. */
KResult KBinaryWriterWriteBytes(HKBinaryWriter hWriter, const void* pBuffer, uint32_t count);
/** Writes an 8-byte IEEE double in the writer's byte order. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteDouble(HKBinaryWriter hWriter, double value);
/** Writes a 4-byte IEEE float in the writer's byte order. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteSingle(HKBinaryWriter hWriter, float value);
/** Writes a signed 64-bit integer in the writer's byte order. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteInt64(HKBinaryWriter hWriter, int64_t value);
/** Writes an unsigned 64-bit integer. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteUInt64(HKBinaryWriter hWriter, uint64_t value);
/** Writes a signed 32-bit integer. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteInt32(HKBinaryWriter hWriter, int32_t value);
/** Writes an unsigned 32-bit integer. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteUInt32(HKBinaryWriter hWriter, uint32_t value);
/** Writes a signed 16-bit integer. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteInt16(HKBinaryWriter hWriter, int16_t value);
/** Writes an unsigned 16-bit integer. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteUInt16(HKBinaryWriter hWriter, uint16_t value);
/** Writes one byte. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteByte(HKBinaryWriter hWriter, uint8_t value);
/** Writes one signed byte. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteSByte(HKBinaryWriter hWriter, int8_t value);
/** Another name of KBinaryWriterWriteByte. */
KResult KBinaryWriterWriteUInt8(HKBinaryWriter hWriter, uint8_t value);
/** Writes one byte: 1 when value is nonzero, else 0. Results as for KBinaryWriterWrite. */
KResult KBinaryWriterWriteBoolean(HKBinaryWriter hWriter, KBool value);

/** KStreamSeek on the writer's stream. */
KResult KBinaryWriterSeek(HKBinaryWriter hWriter, int64_t offset, KSeekOrigin origin);
/** KStreamSetPosition on the writer's stream. */
KResult KBinaryWriterSetPosition(HKBinaryWriter hWriter, int64_t value);
/** KStreamGetPosition on the writer's stream. */
KResult KBinaryWriterGetPosition(HKBinaryWriter hWriter, int64_t* pValue);
/** KStreamFlush on the writer's stream. */
KResult KBinaryWriterFlush(HKBinaryWriter hWriter);
/** Closes the writer's stream (KStreamClose). Results: K_OK, the writer check. */
KResult KBinaryWriterClose(HKBinaryWriter hWriter);

K_EXTERN_C_END

#endif /* KBINARYWRITER_H */
