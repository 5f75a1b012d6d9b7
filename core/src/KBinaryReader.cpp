/*
 * Reads fixed-size values from a stream through a reader record that holds the stream, its
 * ownership flag and a byte order. Each exported read checks the handle and the out-pointer,
 * fetches raw bytes from the stream, then decodes them into the caller's variable. The reader
 * buffers nothing, so its position is the stream's own, and other users of the same stream move it
 * too. Running out of data is an error for the typed reads, while ReadNext and PeekChar report it
 * as a value.
 */
#include "KBinaryReader.h"

#include "BinaryIO.h"

using namespace Kestrel;

namespace {

// The null reader below uses this same type record, so it passes the same handle check as created
// readers.
const KType kReaderType = {L"KBinaryReader", KObjectTypeOf, K_FALSE, sizeof(KBinaryReader), 0, BinaryIO::Free,
                           {}, nullptr, {}};

KBinaryReader* AsReader(HKBinaryReader h) { return reinterpret_cast<KBinaryReader*>(h); }

KResult CheckReader(HKBinaryReader hReader) {
  K_CHECK_HANDLE(hReader, KBinaryReaderTypeOf());
  return K_OK;
}

// Reads exactly count bytes; a stream that ends first gives -15.
KResult ReadExact(HKBinaryReader hReader, void* pBuffer, uint32_t count) {
  HKStream stream = AsReader(hReader)->Stream;
  uint32_t done = 0;
  while (done < count) {
    uint32_t n = 0;
    // A stream may deliver less than was asked for. If 8 bytes are wanted and 3 arrive, the next
    // round asks for 5 and stores them at offset 3.
    K_TRY(KStreamRead(stream, static_cast<uint8_t*>(pBuffer) + done, count - done, &n));
    if (n == 0) return Flat::Fail(K_E_END_OF_STREAM);
    done += n;
  }
  return K_OK;
}

// Common path of the multi-byte reads; the size comes from T. The bytes are gathered in a local
// array first, so a stream that ends early leaves *pValue untouched, but the bytes already taken
// are not put back.
template <class T>
KResult ReadValue(HKBinaryReader hReader, T* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckReader(hReader));
    K_CHECK_NOT_NULL(pValue);
    uint8_t bytes[sizeof(T)];
    K_TRY(ReadExact(hReader, bytes, sizeof(T)));
    *pValue = BinaryIO::Decode<T>(bytes, AsReader(hReader)->ByteOrder);
    return K_OK;
  });
}

// One byte through the stream's ReadByte; the end is -15.
KResult ReadOne(HKBinaryReader hReader, uint8_t* pByte) {
  // The stream reports its end as a negative number, which is why the byte travels in a wider
  // signed integer.
  int32_t b = -1;
  K_TRY(KStreamReadByte(AsReader(hReader)->Stream, &b));
  if (b < 0) return Flat::Fail(K_E_END_OF_STREAM);
  *pByte = static_cast<uint8_t>(b);
  return K_OK;
}

// Single bytes have no byte order, so they skip Decode; convert gives the byte its meaning as a T.
template <class T, class Convert>
KResult ReadByteAs(HKBinaryReader hReader, T* pValue, Convert convert) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckReader(hReader));
    K_CHECK_NOT_NULL(pValue);
    uint8_t b = 0;
    K_TRY(ReadOne(hReader, &b));
    *pValue = convert(b);
    return K_OK;
  });
}

// For calls that merely forward to the stream: only the handle is checked here, and the stream
// function's result is returned unchanged.
template <class Call>
KResult OnStream(HKBinaryReader hReader, Call call) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckReader(hReader));
    return call(AsReader(hReader)->Stream);
  });
}

// Its own owner, so KObjectFree leaves it alone.
KBinaryReader g_nullReader = {{&kReaderType, &g_nullReader.Header}, nullptr, K_FALSE, kboLittleEndian};

// A function-local static is initialized once even when several threads make the first call
// together.
KBinaryReader* NullReader() {
  // The null stream lives in another file: bind it once, on first use.
  static const bool bound = [] { return KStreamGetNull(&g_nullReader.Stream) == K_OK; }();
  (void)bound;
  return &g_nullReader;
}

}  // namespace

extern "C" {

const KType* KBinaryReaderTypeOf(void) { return &kReaderType; }

// The flag true asks for a readable stream; the name is the one reported when pHReader is NULL.
KResult KBinaryReaderCreate(HKStream hStream, KBool ownsStream, KByteOrder byteOrder, HKBinaryReader* pHReader) {
  return Flat::Keep([&]() -> KResult {
    return BinaryIO::Create(&kReaderType, hStream, ownsStream, byteOrder, pHReader, true, L"pHReader");
  });
}

// Gives out the same static object on each call, so callers share one reader.
KResult KBinaryReaderGetNull(HKBinaryReader* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    *pValue = &NullReader()->Header;
    return K_OK;
  });
}

KResult KBinaryReaderGetByteOrder(HKBinaryReader hReader, KByteOrder* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckReader(hReader));
    K_CHECK_NOT_NULL(pValue);
    *pValue = AsReader(hReader)->ByteOrder;
    return K_OK;
  });
}

// The handle is only lent: a reader that owns its stream still releases it when freed.
KResult KBinaryReaderGetStream(HKBinaryReader hReader, HKStream* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckReader(hReader));
    K_CHECK_NOT_NULL(pValue);
    *pValue = AsReader(hReader)->Stream;
    return K_OK;
  });
}

KResult KBinaryReaderRead(HKBinaryReader hReader, void* pBuffer, uint32_t count) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckReader(hReader));
    // A NULL buffer is allowed for zero bytes, because ReadExact's loop then never runs.
    if (count > 0) K_CHECK_NOT_NULL(pBuffer);
    return ReadExact(hReader, pBuffer, count);
  });
}

KResult KBinaryReaderReadBytes(HKBinaryReader hReader, void* pBuffer, uint32_t count) {
  return KBinaryReaderRead(hReader, pBuffer, count);
}

// The pointer type picks T and so the bytes consumed: 8 for double, 4 for float, 2 for int16_t.
KResult KBinaryReaderReadDouble(HKBinaryReader hReader, double* pValue) { return ReadValue(hReader, pValue); }
KResult KBinaryReaderReadSingle(HKBinaryReader hReader, float* pValue) { return ReadValue(hReader, pValue); }
KResult KBinaryReaderReadInt64(HKBinaryReader hReader, int64_t* pValue) { return ReadValue(hReader, pValue); }
KResult KBinaryReaderReadUInt64(HKBinaryReader hReader, uint64_t* pValue) { return ReadValue(hReader, pValue); }
KResult KBinaryReaderReadInt32(HKBinaryReader hReader, int32_t* pValue) { return ReadValue(hReader, pValue); }
KResult KBinaryReaderReadUInt32(HKBinaryReader hReader, uint32_t* pValue) { return ReadValue(hReader, pValue); }
KResult KBinaryReaderReadInt16(HKBinaryReader hReader, int16_t* pValue) { return ReadValue(hReader, pValue); }
KResult KBinaryReaderReadUInt16(HKBinaryReader hReader, uint16_t* pValue) { return ReadValue(hReader, pValue); }

KResult KBinaryReaderReadByte(HKBinaryReader hReader, uint8_t* pValue) {
  return ReadByteAs(hReader, pValue, [](uint8_t b) { return b; });
}

KResult KBinaryReaderReadUInt8(HKBinaryReader hReader, uint8_t* pValue) {
  return KBinaryReaderReadByte(hReader, pValue);
}

// The bits are kept and reread as signed: 0xFF gives -1.
KResult KBinaryReaderReadSByte(HKBinaryReader hReader, int8_t* pValue) {
  return ReadByteAs(hReader, pValue, [](uint8_t b) { return static_cast<int8_t>(b); });
}

// Nonzero bytes other than 1 are accepted too and normalized, so 2 gives K_TRUE.
KResult KBinaryReaderReadBoolean(HKBinaryReader hReader, KBool* pValue) {
  return ReadByteAs(hReader, pValue, [](uint8_t b) -> KBool { return b ? K_TRUE : K_FALSE; });
}

// Unlike ReadByte, this passes the stream's negative end mark through as a value with a successful
// result.
KResult KBinaryReaderReadNext(HKBinaryReader hReader, int32_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckReader(hReader));
    K_CHECK_NOT_NULL(pValue);
    return KStreamReadByte(AsReader(hReader)->Stream, pValue);
  });
}

// Looks ahead by reading one byte and stepping back over it, so it needs a seekable stream; on
// others nothing is read and the answer is -1.
KResult KBinaryReaderPeekChar(HKBinaryReader hReader, int32_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckReader(hReader));
    K_CHECK_NOT_NULL(pValue);
    HKStream stream = AsReader(hReader)->Stream;
    KBool canSeek = K_FALSE;
    K_TRY(KStreamCanSeek(stream, &canSeek));
    int32_t b = -1;
    if (canSeek) K_TRY(KStreamReadByte(stream, &b));
    // At the end nothing was consumed, so stepping back would move the position wrongly.
    if (b >= 0) K_TRY(KStreamSeek(stream, -1, ksoCurrent));
    *pValue = b < 0 ? -1 : static_cast<int8_t>(b);
    return K_OK;
  });
}

KResult KBinaryReaderSeek(HKBinaryReader hReader, int64_t offset, KSeekOrigin origin) {
  return OnStream(hReader, [&](HKStream s) { return KStreamSeek(s, offset, origin); });
}

KResult KBinaryReaderSetPosition(HKBinaryReader hReader, int64_t value) {
  return OnStream(hReader, [&](HKStream s) { return KStreamSetPosition(s, value); });
}

KResult KBinaryReaderGetPosition(HKBinaryReader hReader, int64_t* pValue) {
  return OnStream(hReader, [&](HKStream s) { return KStreamGetPosition(s, pValue); });
}

// Goes to the stream whether or not the reader owns it. The reader object itself stays and must
// still be freed.
KResult KBinaryReaderClose(HKBinaryReader hReader) {
  return OnStream(hReader, [&](HKStream s) { return KStreamClose(s); });
}

}  // extern "C"
