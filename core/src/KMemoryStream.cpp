/*
 * Implements a stream over one block of memory, reached through the function table
 * kMemoryStreamType. Each creation call ends in Make, which joins a stream instance to a buffer
 * that is either owned by the stream or merely borrowed. Length is the size of the content,
 * Buffer.Length is the capacity, and Position may lie beyond the content. Writes past the end go
 * through GrowContent, EnsureLength and Reallocate, whereas explicit length and capacity changes
 * go through SetCapacity. An embedded stream also asks its owner before it grows and tells the
 * owner after a length change.
 */
#include "KMemoryStream.h"

#include <cstring>

#include "Growth.h"
#include "KFlat.h"
#include "KMemory.h"
#include "StreamCheck.h"

using namespace Kestrel;
using namespace Kestrel::StreamCheck;

namespace {

// Lower bound for the buffers that the stream allocates itself; adopted or borrowed buffers may be
// smaller.
const uint32_t kMinCapacity = 16;

// A plain cast without a type check, so the handle must address the start of a KMemoryStream. The
// public functions run CheckMemoryStream before they use it.
KMemoryStream* AsMemory(HKStream h) { return reinterpret_cast<KMemoryStream*>(h); }

// Re-allocates the buffer to `capacity` bytes with the pair that matches its alignment.
KResult Reallocate(KMemoryStream* m, uint32_t capacity) {
  KBuffer& b = m->Buffer;
  void* data = b.Data;
  KResult r = b.Alignment ? KAlignedReAlloc(&data, capacity, b.Alignment, 0) : KReAlloc(&data, capacity);
  if (r < 0) {
    // A failed aligned re-allocation has released the old block with its content.
    if (b.Alignment) {
      b.Data = nullptr;
      b.Length = 0;
      m->Length = 0;
    }
    return r;
  }
  // Reached only on success. After a failed plain re-allocation the old block, capacity and
  // content all remain in use.
  b.Data = data;
  b.Length = capacity;
  return K_OK;
}

// Sets the capacity exactly as asked, without the growth rule, except that values below 16 become
// 16. It also shrinks, but not below the content: with Length 20, a value of 10 is refused.
KResult SetCapacity(KMemoryStream* m, int64_t value) {
  K_CHECK(value >= m->Length, K_E_ARGUMENT_OUT_OF_RANGE, L"value is less than stream length");
  K_CHECK(value <= m->Buffer.MaxLength, K_E_ARGUMENT_OUT_OF_RANGE, L"value is greater than KBuffer.MaxLength");
  K_CHECK(m->OwnsBuffer, K_E_INVALID_OPERATION, L"KBuffer is not growable");
  // The narrowing cast loses nothing, since value has been checked against Length and the 32-bit
  // MaxLength.
  uint32_t capacity = value < kMinCapacity ? kMinCapacity : static_cast<uint32_t>(value);
  if (capacity != m->Buffer.Length) K_TRY(Reallocate(m, capacity));
  return K_OK;
}

// Makes the buffer hold `needed` bytes by the growth rule shared with KList.
KResult EnsureLength(KMemoryStream* m, int64_t needed) {
  KBuffer& b = m->Buffer;
  int64_t newLength = b.Length;
  if (needed > b.Length) {
    // A GrowDelta of 0 marks a fixed buffer, as on streams made from a caller's buffer; they can
    // be overwritten within their capacity but not extended by a write.
    K_CHECK(b.GrowDelta != 0, K_E_INVALID_OPERATION, L"KBuffer is not growable");
    newLength = Growth::Next(b.Length, b.GrowDelta, needed);
  }
  K_CHECK(newLength <= b.MaxLength, K_E_ARGUMENT_OUT_OF_RANGE,
          L"K_BUFFER_ENSURE_LENGTH_newLength is greater than KBuffer.MaxLength");
  if (newLength < kMinCapacity) newLength = kMinCapacity;
  if (newLength != b.Length) K_TRY(Reallocate(m, static_cast<uint32_t>(newLength)));
  return K_OK;
}

// Grows the content to `end` bytes, asking an embedded stream's owner first.
KResult GrowContent(KMemoryStream* m, int64_t end) {
  // The owner is asked before anything changes, so a refusal leaves buffer and length as they
  // were.
  if (m->IsEmbedded && !m->CanLengthGrowTo(end, m->Context))
    return Flat::Fail(K_E_OVERFLOW, L"Can not grow embedded memory stream beyond its length", nullptr);
  K_TRY(EnsureLength(m, end));
  m->Length = end;
  // The owner is told once Length has its new value, but before MemWrite or MemWriteByte stores
  // the new bytes, so the callback must not rely on them.
  if (m->IsEmbedded) m->LengthChanged(m->Context);
  return K_OK;
}

KResult MemClose(HKStream h) {
  KMemoryStream* m = AsMemory(h);
  // An embedded stream stays open when closed through its handle.
  if (!m->IsEmbedded) m->Stream.IsOpen = K_FALSE;
  return K_OK;
}

void MemReleaseData(HKStream h) {
  KMemoryStream* m = AsMemory(h);
  // A borrowed buffer belongs to the caller and is left alone.
  if (!m->OwnsBuffer) return;
  if (m->Buffer.Alignment) KAlignedFree(m->Buffer.Data);
  else KFree(m->Buffer.Data);
  // Clearing the pointer means a repeated release frees null, which does nothing.
  m->Buffer.Data = nullptr;
  m->Buffer.Length = 0;
}

KResult MemFlush(HKStream) { return K_OK; }

KResult MemGetLength(HKStream h, int64_t* pValue) {
  *pValue = AsMemory(h)->Length;
  return K_OK;
}

// Shortening keeps the capacity. With Length 10 and capacity 16, a value of 12 only zeroes bytes
// 10 and 11, while a value of 40 first raises the capacity to exactly 40 and then zeroes bytes
// 10-39.
KResult MemSetLength(HKStream h, int64_t value) {
  KMemoryStream* m = AsMemory(h);
  if (m->IsEmbedded && value > m->Length && !m->CanLengthGrowTo(value, m->Context))
    return Flat::Fail(K_E_OVERFLOW, L"Can not grow embedded memory stream beyond its length", nullptr);
  if (value > m->Buffer.Length) K_TRY(SetCapacity(m, value));
  // The new bytes are zeroed so that no stale memory becomes content.
  if (value > m->Length)
    std::memset(static_cast<char*>(m->Buffer.Data) + m->Length, 0, static_cast<size_t>(value - m->Length));
  // Position is not adjusted, so after shortening it can lie beyond the content; reads there
  // return nothing and writes are refused until it is moved back.
  m->Length = value;
  if (m->IsEmbedded) m->LengthChanged(m->Context);
  return K_OK;
}

KResult MemGetPosition(HKStream h, int64_t* pValue) {
  *pValue = AsMemory(h)->Position;
  return K_OK;
}

KResult MemSetPosition(HKStream h, int64_t value) {
  AsMemory(h)->Position = value;
  return K_OK;
}

KResult MemSeek(HKStream h, int64_t offset, KSeekOrigin origin) {
  KMemoryStream* m = AsMemory(h);
  int64_t base;
  switch (origin) {
    case ksoBegin: base = 0; break;
    case ksoCurrent: base = m->Position; break;
    // end + offset, as the file stream does, so one call lands in one place on both.
    case ksoEnd: base = m->Length; break;
    default: return Flat::Fail(K_E_ARGUMENT, L"origin is invalid", L"origin");
  }
  int64_t position = 0;
  // The sum is tested for overflow before use, because overflowing a signed addition is undefined
  // behavior. From ksoEnd with Length 100, an offset of -10 gives position 90; positions past the
  // end are accepted.
  if (__builtin_add_overflow(base, offset, &position))
    return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, L"offset is out of range", L"offset");
  K_CHECK(position >= 0, K_E_ARGUMENT, L"Can not set stream position before the start of the stream");
  m->Position = position;
  return K_OK;
}

KResult MemReadByte(HKStream h, int32_t* pValue) {
  KMemoryStream* m = AsMemory(h);
  if (m->Position >= m->Length) {
    *pValue = -1;
    return K_OK;
  }
  *pValue = static_cast<const unsigned char*>(m->Buffer.Data)[m->Position++];
  return K_OK;
}

KResult MemRead(HKStream h, void* pBuffer, uint32_t count, uint32_t* pCountRead) {
  KMemoryStream* m = AsMemory(h);
  // Bytes left after Position, or 0 when it lies beyond the end. With Length 10, Position 7 and
  // count 8, three bytes are read; a short read is a success and the caller learns of it from the
  // count.
  int64_t available = m->Position < m->Length ? m->Length - m->Position : 0;
  uint32_t n = available < count ? static_cast<uint32_t>(available) : count;
  // Skipping the copy for n == 0 matters because an empty stream may have a null Data pointer.
  if (n > 0) std::memcpy(pBuffer, static_cast<const char*>(m->Buffer.Data) + m->Position, n);
  m->Position += n;
  *pCountRead = n;
  return K_OK;
}

KResult MemWrite(HKStream h, const void* pBuffer, uint32_t count) {
  KMemoryStream* m = AsMemory(h);
  // A gap between content and new data is not filled in; the write is refused instead, even when
  // count is 0.
  K_CHECK(m->Position <= m->Length, K_E_IO, L"Can not write beyond the end of the memory stream");
  // The sum is 64-bit and may exceed Length. With Position 6, Length 10 and count 8, end is 14:
  // the content grows by 4 bytes, all 8 are copied at offset 6, and Position becomes 14.
  int64_t end = m->Position + count;
  if (end > m->Length) K_TRY(GrowContent(m, end));
  if (count > 0) std::memcpy(static_cast<char*>(m->Buffer.Data) + m->Position, pBuffer, count);
  m->Position = end;
  return K_OK;
}

KResult MemWriteByte(HKStream h, uint8_t value) {
  KMemoryStream* m = AsMemory(h);
  K_CHECK(m->Position <= m->Length, K_E_IO, L"Can not write byte beyond the end of the memory stream");
  // Only a byte written exactly at the end adds to the content; anywhere before it, the byte is
  // overwritten in place.
  if (m->Position == m->Length) K_TRY(GrowContent(m, m->Length + 1));
  static_cast<unsigned char*>(m->Buffer.Data)[m->Position++] = value;
  return K_OK;
}

const KType* StreamBase() { return KStreamTypeOf(); }

// The entries are matched to the fields of KStreamType by position, so their order has to follow
// that struct.
const KStreamType kMemoryStreamType = {
    {L"KMemoryStream", StreamBase, K_FALSE, sizeof(KMemoryStream), 0, KStreamFreeInstance, {}, nullptr, {}},
    MemClose, MemReleaseData, MemFlush, MemGetLength, MemSetLength, MemGetPosition, MemSetPosition, MemSeek,
    MemReadByte, MemRead, MemWriteByte, MemWrite};

// Creates an open memory stream over `data` (adopted when ownsBuffer).
KResult Make(void* data, uint32_t capacity, int64_t length, const KBuffer& shape, KBool canWrite, KBool ownsBuffer,
             KBool visible, HKStream* pHStream) {
  HKStream h = nullptr;
  // If this fails, data has not been adopted and still belongs to the caller, which is why
  // MakeOwned frees it afterwards.
  K_TRY(KStreamCreateInstance(&kMemoryStreamType, K_TRUE, canWrite, K_TRUE, &h));
  KMemoryStream* m = AsMemory(h);
  m->Buffer = shape;
  m->Buffer.Length = capacity;
  m->Buffer.Data = data;
  m->OwnsBuffer = ownsBuffer ? K_TRUE : K_FALSE;
  m->IsPubliclyVisible = visible ? K_TRUE : K_FALSE;
  m->Length = length;
  *pHStream = h;
  return K_OK;
}

// A stream with a fresh buffer of its own.
KResult MakeOwned(uint32_t capacity, uint32_t maxCapacity, int32_t growDelta, HKStream* pHStream) {
  void* data = nullptr;
  K_TRY(KAlloc(capacity, &data));
  // Alignment is 0 because the block comes from KAlloc, so later re-allocation and release use the
  // plain pair.
  KResult r = Make(data, capacity, 0, KBuffer{maxCapacity, growDelta, 0, 0, nullptr}, K_TRUE, K_TRUE, K_TRUE,
                   pHStream);
  if (r < 0) KFree(data);
  return r;
}

KResult CheckMemoryStream(HKStream hStream) {
  K_CHECK_HANDLE(hStream, KMemoryStreamTypeOf());
  return K_OK;
}

}  // namespace

extern "C" {

const KType* KMemoryStreamTypeOf(void) { return &kMemoryStreamType.Type; }

KResult KMemoryStreamCreateEx(uint32_t capacity, uint32_t maxCapacity, int32_t growDelta, HKStream* pHStream) {
  return Flat::Keep([&]() -> KResult {
    if (pHStream) *pHStream = nullptr;
    K_CHECK(capacity <= maxCapacity, K_E_ARGUMENT, L"capacity is greater than maxCapacity");
    K_CHECK_NOT_NULL(pHStream);
    // Both limits are raised to the minimum, so a capacity of 0 with a maximum of 8 becomes 16 and
    // 16.
    if (capacity < kMinCapacity) capacity = kMinCapacity;
    if (maxCapacity < kMinCapacity) maxCapacity = kMinCapacity;
    K_CHECK(capacity <= maxCapacity, K_E_ARGUMENT, L"capacity is greater than maxCapacity");
    return MakeOwned(capacity, maxCapacity, growDelta, pHStream);
  });
}

KResult KMemoryStreamCreateWithMaxCapacity(uint32_t capacity, uint32_t maxCapacity, HKStream* pHStream) {
  return KMemoryStreamCreateEx(capacity, maxCapacity, -1, pHStream);
}

KResult KMemoryStreamCreateWithCapacity(uint32_t capacity, HKStream* pHStream) {
  return KMemoryStreamCreateEx(capacity, K_BUFFER_NO_MAX_LENGTH, -1, pHStream);
}

KResult KMemoryStreamCreate(HKStream* pHStream) { return KMemoryStreamCreateWithCapacity(0, pHStream); }

KResult KMemoryStreamCreateFromBufferEx(void* pBuffer, uint32_t length, KBool canWrite, KBool ownsBuffer,
                                        KBool publiclyVisible, HKStream* pHStream) {
  return Flat::Keep([&]() -> KResult {
    if (pHStream) *pHStream = nullptr;
    if (length > 0) K_CHECK_NOT_NULL(pBuffer);
    K_CHECK_NOT_NULL(pHStream);
    // Alignment 0 means that an adopted buffer is released with KFree and so must come from the
    // plain allocation functions. GrowDelta 0 keeps writes within the buffer, though a stream that
    // owns it can still be enlarged through SetCapacity.
    return Make(pBuffer, length, length, KBuffer{K_BUFFER_NO_MAX_LENGTH, 0, 0, 0, nullptr}, canWrite, ownsBuffer,
                publiclyVisible, pHStream);
  });
}

KResult KMemoryStreamCreateFromBuffer(void* pBuffer, uint32_t length, HKStream* pHStream) {
  return KMemoryStreamCreateFromBufferEx(pBuffer, length, K_TRUE, K_FALSE, K_FALSE, pHStream);
}

KResult KMemoryStreamCreateFromReadOnlyBuffer(const void* pBuffer, uint32_t length, HKStream* pHStream) {
  // Never written through: the stream cannot write.
  return KMemoryStreamCreateFromBufferEx(const_cast<void*>(pBuffer), length, K_FALSE, K_FALSE, K_FALSE, pHStream);
}

KResult KMemoryStreamCreateEmbedded(void* context, KMemoryStreamCanLengthGrowToProc pCanLengthGrowToProc,
                                    KMemoryStreamLengthChangedProc pLengthChangedProc, HKStream* pHStream) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pHStream);
    *pHStream = nullptr;
    // Both callbacks are required, because the growing and length-setting code calls them without
    // testing for null.
    K_CHECK_NOT_NULL(pCanLengthGrowToProc);
    K_CHECK_NOT_NULL(pLengthChangedProc);
    HKStream h = nullptr;
    K_TRY(MakeOwned(kMinCapacity, K_BUFFER_NO_MAX_LENGTH, -1, &h));
    KMemoryStream* m = AsMemory(h);
    m->Context = context;
    m->IsEmbedded = K_TRUE;
    m->CanLengthGrowTo = pCanLengthGrowToProc;
    m->LengthChanged = pLengthChangedProc;
    *pHStream = h;
    return K_OK;
  });
}

// The stream keeps ownership of the returned buffer. The pointer goes stale as soon as a write or
// a capacity change re-allocates the block.
KResult KMemoryStreamGetBuffer(HKStream hStream, void** ppBuffer) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckMemoryStream(hStream));
    K_CHECK_NOT_NULL(ppBuffer);
    K_CHECK(AsMemory(hStream)->IsPubliclyVisible, K_E_INVALID_OPERATION,
            L"Memory stream buffer is not publically visible");
    *ppBuffer = AsMemory(hStream)->Buffer.Data;
    return K_OK;
  });
}

KResult KMemoryStreamGetCapacity(HKStream hStream, uint32_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckMemoryStream(hStream));
    K_CHECK_NOT_NULL(pValue);
    K_TRY(Open(hStream));
    *pValue = AsMemory(hStream)->Buffer.Length;
    return K_OK;
  });
}

KResult KMemoryStreamSetCapacity(HKStream hStream, uint32_t value) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckMemoryStream(hStream));
    K_TRY(Open(hStream));
    return SetCapacity(AsMemory(hStream), value);
  });
}

// Hands the block to the caller, who must then release it. The length reported is that of the
// content, not the capacity: 10 bytes in a 64-byte buffer are reported as 10.
KResult KMemoryStreamDetachBuffer(HKStream hStream, void** ppBuffer, uint32_t* pBufferLength) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckMemoryStream(hStream));
    K_TRY(Open(hStream));
    KMemoryStream* m = AsMemory(hStream);
    K_CHECK(m->OwnsBuffer, K_E_INVALID_OPERATION, L"Memory stream does not own buffer");
    K_CHECK_NOT_NULL(ppBuffer);
    K_CHECK_NOT_NULL(pBufferLength);
    // Handing out the low 32 bits of a longer content would cut it silently.
    K_CHECK(m->Length <= UINT32_MAX, K_E_OVERFLOW, L"Memory stream length does not fit the buffer length");
    *ppBuffer = m->Buffer.Data;
    *pBufferLength = static_cast<uint32_t>(m->Length);
    // The stream must forget the block, or MemReleaseData would free memory that now belongs to
    // the caller.
    m->Buffer.Data = nullptr;
    m->Buffer.Length = 0;
    m->Length = 0;
    m->Position = 0;
    m->Stream.IsOpen = K_FALSE;
    return K_OK;
  });
}

KResult KMemoryStreamWriteTo(HKStream hStream, HKStream hOtherStream) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckMemoryStream(hStream));
    K_TRY(Open(hStream));
    const KMemoryStream* m = AsMemory(hStream);
    // Writes from the start of the content whatever Position is, and leaves Position unchanged.
    return KStreamWrite(hOtherStream, m->Buffer.Data, static_cast<uint32_t>(m->Length));
  });
}

KResult KMemoryStreamCopyToBuffer(HKStream hStream, void* pBuffer) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckMemoryStream(hStream));
    const KMemoryStream* m = AsMemory(hStream);
    // The caller's buffer must hold at least Length bytes, since its size is not passed; for empty
    // content it may be null.
    return KCopy(pBuffer, m->Buffer.Data, static_cast<size_t>(m->Length));
  });
}

}  // extern "C"
