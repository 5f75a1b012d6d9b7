/* Typed reads over a stream in a chosen byte order. Reading fewer bytes than a value
   needs is an error (-15), unlike a short read of the stream itself. */
#ifndef KBINARYREADER_H
#define KBINARYREADER_H

#include "KStream.h"

K_EXTERN_C_BEGIN

/* kboLittleEndian: least significant byte first; kboBigEndian: most significant first. */
typedef int32_t KByteOrder;
enum { kboLittleEndian = 0, kboBigEndian = 1 };

typedef HKObject HKBinaryReader;

typedef struct KBinaryReader {
  KObjectHeader Header;
  HKStream Stream;
  KBool OwnsStream; /* the reader owns the stream and releases it */
  KByteOrder ByteOrder;
} KBinaryReader;

const KType* KBinaryReaderTypeOf(void);

/* With ownsStream the reader becomes the stream's owner (refused when it has one). */
KResult KBinaryReaderCreate(HKStream hStream, KBool ownsStream, KByteOrder byteOrder, HKBinaryReader* pHReader);
/* The static reader over the null stream: self-owned, little-endian. */
KResult KBinaryReaderGetNull(HKBinaryReader* pValue);
KResult KBinaryReaderGetByteOrder(HKBinaryReader hReader, KByteOrder* pValue);
KResult KBinaryReaderGetStream(HKBinaryReader hReader, HKStream* pValue);

/* Exactly count bytes, or -15 (the bytes that were there are consumed). */
KResult KBinaryReaderRead(HKBinaryReader hReader, void* pBuffer, uint32_t count);
KResult KBinaryReaderReadBytes(HKBinaryReader hReader, void* pBuffer, uint32_t count);
KResult KBinaryReaderReadDouble(HKBinaryReader hReader, double* pValue);
KResult KBinaryReaderReadSingle(HKBinaryReader hReader, float* pValue);
KResult KBinaryReaderReadInt64(HKBinaryReader hReader, int64_t* pValue);
KResult KBinaryReaderReadUInt64(HKBinaryReader hReader, uint64_t* pValue);
KResult KBinaryReaderReadInt32(HKBinaryReader hReader, int32_t* pValue);
KResult KBinaryReaderReadUInt32(HKBinaryReader hReader, uint32_t* pValue);
KResult KBinaryReaderReadInt16(HKBinaryReader hReader, int16_t* pValue);
KResult KBinaryReaderReadUInt16(HKBinaryReader hReader, uint16_t* pValue);
KResult KBinaryReaderReadByte(HKBinaryReader hReader, uint8_t* pValue);
KResult KBinaryReaderReadUInt8(HKBinaryReader hReader, uint8_t* pValue);
KResult KBinaryReaderReadSByte(HKBinaryReader hReader, int8_t* pValue);
/* One byte: 1 when it is nonzero. */
KResult KBinaryReaderReadBoolean(HKBinaryReader hReader, KBool* pValue);
/* The next byte, or -1 at the end without error. */
KResult KBinaryReaderReadNext(HKBinaryReader hReader, int32_t* pValue);
/* The next byte as a signed 8-bit value, without consuming it; -1 at the end or when
   the stream cannot seek. */
KResult KBinaryReaderPeekChar(HKBinaryReader hReader, int32_t* pValue);

KResult KBinaryReaderSeek(HKBinaryReader hReader, int64_t offset, KSeekOrigin origin);
KResult KBinaryReaderSetPosition(HKBinaryReader hReader, int64_t value);
KResult KBinaryReaderGetPosition(HKBinaryReader hReader, int64_t* pValue);
KResult KBinaryReaderClose(HKBinaryReader hReader);

K_EXTERN_C_END

#endif /* KBINARYREADER_H */
