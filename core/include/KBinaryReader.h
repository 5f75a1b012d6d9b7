/** @file
    Typed reads over a stream in a chosen byte order. Reading fewer bytes than a value
    needs is an error (K_E_END_OF_STREAM), unlike a short read of the stream itself. A
    reader is used by one thread at a time and released with KObjectFree (with the
    stream it owns). The reader check: K_E_ARGUMENT_NULL for a NULL handle or out
    pointer, K_E_ARGUMENT for a handle that is not a reader. Failures are recorded in
    the last-error record; success leaves it untouched. */
#ifndef KBINARYREADER_H
#define KBINARYREADER_H

#include "KStream.h"

K_EXTERN_C_BEGIN

/* kboLittleEndian: least significant byte first; kboBigEndian: most significant first. */
typedef int32_t KByteOrder;
enum { kboLittleEndian = 0, kboBigEndian = 1 };

/** The handle of a binary reader; released with KObjectFree. */
typedef HKObject HKBinaryReader;

typedef struct KBinaryReader {
  KObjectHeader Header;
  HKStream Stream;
  KBool OwnsStream; /* the reader owns the stream and releases it */
  KByteOrder ByteOrder;
} KBinaryReader;

/** The type record of binary readers, for KObjectIsOfType. Never NULL. */
const KType* KBinaryReaderTypeOf(void);

/** Creates a reader over hStream in byteOrder; with ownsStream the reader becomes the stream's
    owner and releases it with itself (refused when the stream has an owner), otherwise the stream
    must outlive the reader. The new *pHReader is the caller's: release it with KObjectFree.
    Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for a handle that is not a stream, a stream with
    an owner or another byte order, K_E_OUT_OF_MEMORY. */
KResult KBinaryReaderCreate(HKStream hStream, KBool ownsStream, KByteOrder byteOrder, HKBinaryReader* pHReader);
/** Sets *pValue to the static reader over the null stream: self-owned (never released), little-endian.
    Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KBinaryReaderGetNull(HKBinaryReader* pValue);
/** Sets *pValue to the reader's byte order. Results: K_OK, the reader check. */
KResult KBinaryReaderGetByteOrder(HKBinaryReader hReader, KByteOrder* pValue);
/** Sets *pValue to the reader's stream, borrowed. Results: K_OK, the reader check. */
KResult KBinaryReaderGetStream(HKBinaryReader hReader, HKStream* pValue);

/** Reads exactly count bytes into pBuffer. Results: K_OK, the reader check, K_E_END_OF_STREAM when
    fewer are left (those are consumed), the stream's failures. */
KResult KBinaryReaderRead(HKBinaryReader hReader, void* pBuffer, uint32_t count);
/** Another name of KBinaryReaderRead. */
KResult KBinaryReaderReadBytes(HKBinaryReader hReader, void* pBuffer, uint32_t count);
/** Reads an 8-byte IEEE double in the reader's byte order. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadDouble(HKBinaryReader hReader, double* pValue);
/** Reads a 4-byte IEEE float in the reader's byte order. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadSingle(HKBinaryReader hReader, float* pValue);
/** Reads a signed 64-bit integer in the reader's byte order. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadInt64(HKBinaryReader hReader, int64_t* pValue);
/** Reads an unsigned 64-bit integer. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadUInt64(HKBinaryReader hReader, uint64_t* pValue);
/** Reads a signed 32-bit integer. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadInt32(HKBinaryReader hReader, int32_t* pValue);
/** Reads an unsigned 32-bit integer. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadUInt32(HKBinaryReader hReader, uint32_t* pValue);
/** Reads a signed 16-bit integer. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadInt16(HKBinaryReader hReader, int16_t* pValue);
/** Reads an unsigned 16-bit integer. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadUInt16(HKBinaryReader hReader, uint16_t* pValue);
/** Reads one byte. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadByte(HKBinaryReader hReader, uint8_t* pValue);
/** Another name of KBinaryReaderReadByte. */
KResult KBinaryReaderReadUInt8(HKBinaryReader hReader, uint8_t* pValue);
/** Reads one signed byte. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadSByte(HKBinaryReader hReader, int8_t* pValue);
/** Reads one byte: *pValue is 1 when it is nonzero. Results as for KBinaryReaderRead. */
KResult KBinaryReaderReadBoolean(HKBinaryReader hReader, KBool* pValue);
/** Reads the next byte into *pValue, -1 at the end without error. Results: K_OK, the reader check,
    the stream's failures. */
KResult KBinaryReaderReadNext(HKBinaryReader hReader, int32_t* pValue);
/** Sets *pValue to the next byte as a signed 8-bit value without consuming it; -1 at the end or
    when the stream cannot seek. Results: K_OK, the reader check, the stream's failures. */
KResult KBinaryReaderPeekChar(HKBinaryReader hReader, int32_t* pValue);

/** KStreamSeek on the reader's stream. */
KResult KBinaryReaderSeek(HKBinaryReader hReader, int64_t offset, KSeekOrigin origin);
/** KStreamSetPosition on the reader's stream. */
KResult KBinaryReaderSetPosition(HKBinaryReader hReader, int64_t value);
/** KStreamGetPosition on the reader's stream. */
KResult KBinaryReaderGetPosition(HKBinaryReader hReader, int64_t* pValue);
/** Closes the reader's stream (KStreamClose). Results: K_OK, the reader check. */
KResult KBinaryReaderClose(HKBinaryReader hReader);

K_EXTERN_C_END

#endif /* KBINARYREADER_H */
