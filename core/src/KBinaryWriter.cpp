/*
 * Writes fixed-size values to a stream, as the mirror image of the binary reader. Each typed write
 * goes through OnStream, which checks the handle and hands the record's stream to a small
 * callback. Multi-byte values are first encoded in the record's byte order; single bytes go
 * straight to the stream. Nothing is held back in the writer, so values reach the stream in the
 * order of the calls.
 */
#include "KBinaryWriter.h"

#include "BinaryIO.h"

using namespace Kestrel;

namespace {

// Also the type of the static null writer, which therefore passes CheckWriter.
const KType kWriterType = {L"KBinaryWriter", KObjectTypeOf, K_FALSE, sizeof(KBinaryWriter), 0, BinaryIO::Free,
                           {}, nullptr, {}};

KBinaryWriter* AsWriter(HKBinaryWriter h) { return reinterpret_cast<KBinaryWriter*>(h); }

KResult CheckWriter(HKBinaryWriter hWriter) {
  K_CHECK_HANDLE(hWriter, KBinaryWriterTypeOf());
  return K_OK;
}

// The one gate to the stream: call runs only after the handle check, and its result becomes the
// function's result.
template <class Call>
KResult OnStream(HKBinaryWriter hWriter, Call call) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckWriter(hWriter));
    return call(AsWriter(hWriter)->Stream);
  });
}

// Encodes into a local array and sends it in one KStreamWrite. The int32_t 0x01020304 goes out as
// 04 03 02 01 in little-endian order and as 01 02 03 04 in big-endian order.
template <class T>
KResult WriteValue(HKBinaryWriter hWriter, T value) {
  return OnStream(hWriter, [&](HKStream s) {
    uint8_t bytes[sizeof(T)];
    BinaryIO::Encode(value, AsWriter(hWriter)->ByteOrder, bytes);
    return KStreamWrite(s, bytes, sizeof(T));
  });
}

KResult WriteOne(HKBinaryWriter hWriter, uint8_t value) {
  return OnStream(hWriter, [&](HKStream s) { return KStreamWriteByte(s, value); });
}

// Its own owner, so KObjectFree leaves it alone.
KBinaryWriter g_nullWriter = {{&kWriterType, &g_nullWriter.Header}, nullptr, K_FALSE, kboLittleEndian};

// The address of the static object is valid at once, but its Stream is NULL until this has run, so
// the null writer must be obtained through here.
KBinaryWriter* NullWriter() {
  // The null stream lives in another file: bind it once, on first use.
  static const bool bound = [] { return KStreamGetNull(&g_nullWriter.Stream) == K_OK; }();
  (void)bound;
  return &g_nullWriter;
}

}  // namespace

extern "C" {

const KType* KBinaryWriterTypeOf(void) { return &kWriterType; }

// The flag false makes Create ask for a writable stream instead of a readable one.
KResult KBinaryWriterCreate(HKStream hStream, KBool ownsStream, KByteOrder byteOrder, HKBinaryWriter* pHWriter) {
  return Flat::Keep([&]() -> KResult {
    return BinaryIO::Create(&kWriterType, hStream, ownsStream, byteOrder, pHWriter, false, L"pHWriter");
  });
}

KResult KBinaryWriterGetNull(HKBinaryWriter* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    *pValue = &NullWriter()->Header;
    return K_OK;
  });
}

KResult KBinaryWriterGetByteOrder(HKBinaryWriter hWriter, KByteOrder* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckWriter(hWriter));
    K_CHECK_NOT_NULL(pValue);
    *pValue = AsWriter(hWriter)->ByteOrder;
    return K_OK;
  });
}

// Ownership does not pass to the caller; an owned stream is still released with the writer.
KResult KBinaryWriterGetStream(HKBinaryWriter hWriter, HKStream* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckWriter(hWriter));
    K_CHECK_NOT_NULL(pValue);
    *pValue = AsWriter(hWriter)->Stream;
    return K_OK;
  });
}

// Raw bytes go out as they are, untouched by the byte order. Buffer and count are handed to the
// stream without a check here.
KResult KBinaryWriterWrite(HKBinaryWriter hWriter, const void* pBuffer, uint32_t count) {
  return OnStream(hWriter, [&](HKStream s) { return KStreamWrite(s, pBuffer, count); });
}

KResult KBinaryWriterWriteBytes(HKBinaryWriter hWriter, const void* pBuffer, uint32_t count) {
  return KBinaryWriterWrite(hWriter, pBuffer, count);
}

// The parameter type alone decides the width written, so changing a type here changes the data
// format that the matching read expects.
KResult KBinaryWriterWriteDouble(HKBinaryWriter hWriter, double value) { return WriteValue(hWriter, value); }
KResult KBinaryWriterWriteSingle(HKBinaryWriter hWriter, float value) { return WriteValue(hWriter, value); }
KResult KBinaryWriterWriteInt64(HKBinaryWriter hWriter, int64_t value) { return WriteValue(hWriter, value); }
KResult KBinaryWriterWriteUInt64(HKBinaryWriter hWriter, uint64_t value) { return WriteValue(hWriter, value); }
KResult KBinaryWriterWriteInt32(HKBinaryWriter hWriter, int32_t value) { return WriteValue(hWriter, value); }
KResult KBinaryWriterWriteUInt32(HKBinaryWriter hWriter, uint32_t value) { return WriteValue(hWriter, value); }
KResult KBinaryWriterWriteInt16(HKBinaryWriter hWriter, int16_t value) { return WriteValue(hWriter, value); }
KResult KBinaryWriterWriteUInt16(HKBinaryWriter hWriter, uint16_t value) { return WriteValue(hWriter, value); }
KResult KBinaryWriterWriteByte(HKBinaryWriter hWriter, uint8_t value) { return WriteOne(hWriter, value); }
// The cast keeps the bits: -1 is stored as 0xFF, which KBinaryReaderReadSByte turns back into -1.
KResult KBinaryWriterWriteSByte(HKBinaryWriter hWriter, int8_t value) {
  return WriteOne(hWriter, static_cast<uint8_t>(value));
}
KResult KBinaryWriterWriteUInt8(HKBinaryWriter hWriter, uint8_t value) { return WriteOne(hWriter, value); }
// Stores exactly 0 or 1, whatever nonzero number the caller uses for true.
KResult KBinaryWriterWriteBoolean(HKBinaryWriter hWriter, KBool value) { return WriteOne(hWriter, value ? 1 : 0); }

// Moves the stream itself, so anyone else using that stream sees the new position.
KResult KBinaryWriterSeek(HKBinaryWriter hWriter, int64_t offset, KSeekOrigin origin) {
  return OnStream(hWriter, [&](HKStream s) { return KStreamSeek(s, offset, origin); });
}

KResult KBinaryWriterSetPosition(HKBinaryWriter hWriter, int64_t value) {
  return OnStream(hWriter, [&](HKStream s) { return KStreamSetPosition(s, value); });
}

KResult KBinaryWriterGetPosition(HKBinaryWriter hWriter, int64_t* pValue) {
  return OnStream(hWriter, [&](HKStream s) { return KStreamGetPosition(s, pValue); });
}

KResult KBinaryWriterFlush(HKBinaryWriter hWriter) {
  return OnStream(hWriter, [&](HKStream s) { return KStreamFlush(s); });
}

// Closes the stream even when the writer does not own it; the writer object remains to be freed.
KResult KBinaryWriterClose(HKBinaryWriter hWriter) {
  return OnStream(hWriter, [&](HKStream s) { return KStreamClose(s); });
}

}  // extern "C"
