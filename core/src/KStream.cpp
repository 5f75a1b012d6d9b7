/*
 * Forwards stream operations to a per-type table of function pointers. The read, write, flush,
 * seek, length and position calls first check the handle, the open flag and any capability they
 * need, then go through K_STREAM_CALL, which answers K_E_NOT_IMPLEMENTED when the type left that
 * slot empty. KStreamCreateInstance sets the flags, and nothing here clears IsOpen, so a type's
 * Close slot has to do that if the stream is to count as closed. The null stream is one static
 * object handed to every caller that asks for it.
 */
#include "KStream.h"

#include "KFlat.h"
#include "StreamCheck.h"

using namespace Kestrel;

namespace {

const KType* StreamBase() { return KStreamTypeOf(); }

// The base type leaves every slot null. A derived type does not inherit slots, because
// K_STREAM_CALL looks only in the object's own table.
const KStreamType kStreamType = {
    {L"KStream", KObjectTypeOf, K_TRUE, sizeof(KStream), 0, nullptr, {}, nullptr, {}},
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The null stream: every operation succeeds and does nothing.
KResult NullClose(HKStream) { return K_OK; }
void NullReleaseData(HKStream) {}
KResult NullSucceed(HKStream) { return K_OK; }
KResult NullGetZero(HKStream, int64_t* pValue) {
  *pValue = 0;
  return K_OK;
}
KResult NullSetValue(HKStream, int64_t) { return K_OK; }
KResult NullSeek(HKStream, int64_t, KSeekOrigin) { return K_OK; }
// -1 lies outside the byte range 0 to 255, so it can mark the end of the stream without being
// taken for data.
KResult NullReadByte(HKStream, int32_t* pValue) {
  *pValue = -1;
  return K_OK;
}
// Success with a count of 0 is how the null stream shows it has no data, whatever size was asked
// for.
KResult NullRead(HKStream, void*, uint32_t, uint32_t* pCountRead) {
  *pCountRead = 0;
  return K_OK;
}
KResult NullWriteByte(HKStream, uint8_t) { return K_OK; }
KResult NullWrite(HKStream, const void*, uint32_t) { return K_OK; }

// The slots are filled by position, so their order must match KStreamType. NullGetZero and
// NullSetValue each appear twice, once for the length and once for the position. NullClose leaves
// IsOpen set, so closing the shared null stream does not disable it for other users.
const KStreamType kNullStreamType = {
    {L"KNullStream", StreamBase, K_FALSE, sizeof(KStream), 0, KStreamFreeInstance, {}, nullptr, {}},
    NullClose, NullReleaseData, NullSucceed, NullGetZero, NullSetValue, NullGetZero, NullSetValue, NullSeek,
    NullReadByte, NullRead, NullWriteByte, NullWrite};

// Owned by itself, so KObjectFree leaves it alone.
KStream g_nullStream = {{&kNullStreamType.Type, &g_nullStream.Header}, K_TRUE, K_TRUE, K_TRUE, K_TRUE};

KResult NotImplemented() { return Flat::Fail(K_E_NOT_IMPLEMENTED); }

}  // namespace

namespace Kestrel {
namespace StreamCheck {

// Callers test this before the capability checks, so a closed stream reports K_E_INVALID_OPERATION
// even if it also lacks the capability.
KResult Open(HKStream h) {
  K_CHECK(AsStream(h)->IsOpen, K_E_INVALID_OPERATION, L"Can not perform the operation on a closed stream");
  return K_OK;
}
KResult Readable(HKStream h) {
  K_CHECK(AsStream(h)->CanRead, K_E_NOT_SUPPORTED, L"The specified stream does not support reading");
  return K_OK;
}
KResult Writable(HKStream h) {
  K_CHECK(AsStream(h)->CanWrite, K_E_NOT_SUPPORTED, L"The specified stream does not support writing");
  return K_OK;
}
KResult Seekable(HKStream h) {
  K_CHECK(AsStream(h)->CanSeek, K_E_NOT_SUPPORTED, L"The specified stream does not support seeking");
  return K_OK;
}

}  // namespace StreamCheck
}  // namespace Kestrel

using namespace Kestrel::StreamCheck;

// Calls an operation slot, refusing a stream type that left it empty.
#define K_STREAM_CALL(h, slot, ...) (Ops(h)->slot ? Ops(h)->slot((h), ##__VA_ARGS__) : NotImplemented())

extern "C" {

const KType* KStreamTypeOf(void) { return &kStreamType.Type; }
const KType* KNullStreamTypeOf(void) { return &kNullStreamType.Type; }

// Meant for stream types built on KStream: the new object is accessed as one, so pType must
// describe an object that begins with that layout. On failure after the pointer check, *pHStream
// is null.
KResult KStreamCreateInstance(const KStreamType* pType, KBool canRead, KBool canWrite, KBool canSeek,
                              HKStream* pHStream) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pHStream);
    *pHStream = nullptr;
    HKObject object = nullptr;
    K_TRY(KObjectCreate(pType ? &pType->Type : nullptr, &object));
    KStream* stream = AsStream(object);
    // Any nonzero argument is stored as K_TRUE, so the flags hold just two values.
    stream->CanRead = canRead ? K_TRUE : K_FALSE;
    stream->CanWrite = canWrite ? K_TRUE : K_FALSE;
    stream->CanSeek = canSeek ? K_TRUE : K_FALSE;
    stream->IsOpen = K_TRUE;
    *pHStream = object;
    return K_OK;
  });
}

// The order matters. Close runs first, while the type's data still exists, then ReleaseData drops
// that data, and KObjectDefaultFree comes last because the steps before it still use the object. A
// stream that was closed earlier skips Close but still releases its data. Null is ignored.
void KStreamFreeInstance(HKObject hStream) {
  if (!hStream) return;
  const KStreamType* ops = Ops(hStream);
  if (AsStream(hStream)->IsOpen && ops->Close) ops->Close(hStream);
  if (ops->ReleaseData) ops->ReleaseData(hStream);
  KObjectDefaultFree(hStream);
}

// Closing a stream that is no longer open succeeds and does nothing, and so does closing one whose
// type has no Close slot. The object itself stays allocated until it is freed.
KResult KStreamClose(HKStream hStream) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    if (AsStream(hStream)->IsOpen && Ops(hStream)->Close) Ops(hStream)->Close(hStream);
    return K_OK;
  });
}

KResult KStreamFlush(HKStream hStream) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_TRY(Open(hStream));
    return K_STREAM_CALL(hStream, Flush);
  });
}

KResult KStreamGetLength(HKStream hStream, int64_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_CHECK_NOT_NULL(pValue);
    K_TRY(Open(hStream));
    K_TRY(Seekable(hStream));
    return K_STREAM_CALL(hStream, GetLength, pValue);
  });
}

// Needs both seeking and writing, and rejects a negative length before the slot sees it.
KResult KStreamSetLength(HKStream hStream, int64_t value) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_TRY(Open(hStream));
    K_TRY(Seekable(hStream));
    K_TRY(Writable(hStream));
    K_CHECK_ARG(value >= 0, K_E_ARGUMENT_OUT_OF_RANGE, value, L"value is less than zero");
    return K_STREAM_CALL(hStream, SetLength, value);
  });
}

KResult KStreamGetPosition(HKStream hStream, int64_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_CHECK_NOT_NULL(pValue);
    K_TRY(Open(hStream));
    K_TRY(Seekable(hStream));
    return K_STREAM_CALL(hStream, GetPosition, pValue);
  });
}

KResult KStreamSetPosition(HKStream hStream, int64_t value) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_TRY(Open(hStream));
    K_TRY(Seekable(hStream));
    K_CHECK_ARG(value >= 0, K_E_ARGUMENT_OUT_OF_RANGE, value, L"value is less than zero");
    return K_STREAM_CALL(hStream, SetPosition, value);
  });
}

// The offset is passed on unchecked, since a negative one can be valid relative to the current
// position or the end. Judging the resulting position is left to the slot.
KResult KStreamSeek(HKStream hStream, int64_t offset, KSeekOrigin origin) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_TRY(Open(hStream));
    K_TRY(Seekable(hStream));
    return K_STREAM_CALL(hStream, Seek, offset, origin);
  });
}

KResult KStreamReadByte(HKStream hStream, int32_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_CHECK_NOT_NULL(pValue);
    K_TRY(Open(hStream));
    K_TRY(Readable(hStream));
    return K_STREAM_CALL(hStream, ReadByte, pValue);
  });
}

// The count is zeroed before the state checks, so a caller that reads it after a refusal sees 0. A
// null buffer is accepted when count is 0, and the slot is still called in that case.
KResult KStreamRead(HKStream hStream, void* pBuffer, uint32_t count, uint32_t* pCountRead) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_CHECK_NOT_NULL(pCountRead);
    *pCountRead = 0;
    K_TRY(Open(hStream));
    K_TRY(Readable(hStream));
    if (count > 0) K_CHECK_NOT_NULL(pBuffer);
    return K_STREAM_CALL(hStream, Read, pBuffer, count, pCountRead);
  });
}

KResult KStreamWriteByte(HKStream hStream, uint8_t value) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_TRY(Open(hStream));
    K_TRY(Writable(hStream));
    return K_STREAM_CALL(hStream, WriteByte, value);
  });
}

KResult KStreamWrite(HKStream hStream, const void* pBuffer, uint32_t count) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_TRY(Open(hStream));
    K_TRY(Writable(hStream));
    if (count > 0) K_CHECK_NOT_NULL(pBuffer);
    return K_STREAM_CALL(hStream, Write, pBuffer, count);
  });
}

// Reports the chosen flag only while the stream is open, so a closed stream answers K_FALSE for
// reading, writing and seeking even though its stored flags are unchanged. The member pointer lets
// the four getters below share this code.
static KResult QueryFlag(HKStream hStream, KBool* pValue, KBool KStream::*flag) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStream, KStreamTypeOf());
    K_CHECK_NOT_NULL(pValue);
    const KStream* s = AsStream(hStream);
    *pValue = s->IsOpen && s->*flag ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

KResult KStreamCanRead(HKStream hStream, KBool* pValue) { return QueryFlag(hStream, pValue, &KStream::CanRead); }
KResult KStreamCanWrite(HKStream hStream, KBool* pValue) { return QueryFlag(hStream, pValue, &KStream::CanWrite); }
KResult KStreamCanSeek(HKStream hStream, KBool* pValue) { return QueryFlag(hStream, pValue, &KStream::CanSeek); }
KResult KStreamIsOpen(HKStream hStream, KBool* pValue) { return QueryFlag(hStream, pValue, &KStream::IsOpen); }

KResult KStreamGetNull(HKStream* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    *pValue = &g_nullStream.Header;
    return K_OK;
  });
}

}  // extern "C"
