/*
 * Holds a set of keypoints in one heap block and converts it to and from a portable byte stream.
 * Allocate obtains and aligns the block, then Layout points the header and column pointers into
 * it; CopyFrom and Deserialize go through Allocate before they fill in data. A null header marks
 * the empty template, and the getters take the count and descriptor length from the header words,
 * so these must agree with the layout. Deserialize tests its input completely before it calls
 * Allocate, which keeps the old content intact when the input is rejected.
 */
#include "KmsfTemplate.h"

#include <cstring>

#include "KException.h"
#include "KMemory.h"
#include "OBByteOrder.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// A zero size skips the copy, so a template without keypoints passes no descriptor bytes to KCopy.
void CheckedCopy(void* dst, const void* src, size_t size) {
  if (size > 0) Kestrel::KCheck(KCopy(dst, src, size));
}

// A loaded keypoint with a non-finite position, direction or scale would poison
// every later fit and vote that reads it. A float is infinite or NaN exactly when its
// exponent bits are all set; testing the bit patterns without an early exit lets the
// loop run vectorised over the whole column block.
bool FloatsAreFinite(const uint8_t* p, uint64_t count) {
  constexpr uint32_t kExponent = 0x7F800000u;
  uint32_t nonFinite = 0;
  for (uint64_t i = 0; i < count; ++i) nonFinite |= (GetLe32(p + 4 * i) & kExponent) == kExponent;
  return nonFinite == 0;
}

}  // namespace

FtrTemplateKMSF::~FtrTemplateKMSF() { Free(); }

uint32_t FtrTemplateKMSF::GetSizeFor(uint32_t count, uint32_t length) {
  // With 100 keypoints of 128 bytes this is 20 + 1600 + 12800 = 14420.
  const uint64_t size = kKmsfHeaderSize + 16ull * count + static_cast<uint64_t>(count) * length;
  // Room for the 16 alignment bytes too, so that the buffer size cannot wrap.
  if (size > UINT32_MAX - 16u) RaiseOverflow();
  return static_cast<uint32_t>(size);
}

void FtrTemplateKMSF::GetTypeId(uint32_t* pTypeID) const {
  if (pTypeID == nullptr) RaiseNull(L"pTypeID");
  *pTypeID = header != nullptr ? header[0] : kTemplateKmsfTypeId;
}

void FtrTemplateKMSF::GetVersion(uint32_t* pVersion) const {
  if (pVersion == nullptr) RaiseNull(L"pVersion");
  *pVersion = header != nullptr ? header[2] : kTemplateKmsfVersion;
}

void FtrTemplateKMSF::GetBuffer(const uint8_t** pBuffer) const {
  if (pBuffer == nullptr) RaiseNull(L"pBuffer");
  *pBuffer = header != nullptr ? blob : nullptr;
}

void FtrTemplateKMSF::GetSize(uint32_t* pSize) const {
  // The sum is in 32 bits; it cannot wrap for a header written by Allocate, because GetSizeFor has
  // already bounded the same total.
  if (pSize == nullptr) RaiseNull(L"pSize");
  *pSize = header != nullptr ? (header[4] + 16u) * header[3] + kKmsfHeaderSize : 0;
}

void FtrTemplateKMSF::IsUsable(int32_t* pValue) const {
  // Eleven keypoints are the fewest that count as usable; an empty template gives 0.
  if (pValue == nullptr) RaiseNull(L"pValue");
  *pValue = static_cast<int32_t>(Count()) > 10 ? 1 : 0;
}

void FtrTemplateKMSF::GetCount(uint32_t* pCount) const {
  if (pCount == nullptr) RaiseNull(L"pCount");
  *pCount = Count();
}

void FtrTemplateKMSF::GetKeypoint(int32_t index, float* pX, float* pY, float* pDirection, float* pScale) const {
  const uint32_t n = Count();
  if (pX == nullptr) RaiseNull(L"pX");
  if (pY == nullptr) RaiseNull(L"pY");
  if (pDirection == nullptr) RaiseNull(L"pDirection");
  if (pScale == nullptr) RaiseNull(L"pScale");
  // An empty template has n = 0, so it rejects every index and the null column pointers are not
  // read.
  if (index < 0 || static_cast<uint32_t>(index) >= n) throw new KArgumentOutOfRangeException(nullptr, nullptr);
  *pX = X[index];
  *pY = Y[index];
  *pDirection = direction[index];
  *pScale = scale[index];
}

void FtrTemplateKMSF::Allocate(uint32_t count, uint32_t length) {
  const uint32_t size = GetSizeFor(count, length);
  // Growing discards the old keypoints without copying them. Freeing first also leaves a
  // consistent empty template if the new allocation throws.
  if (size > capacity) {
    Free();
    buffer = new uint8_t[static_cast<size_t>(size) + 16];
    capacity = size;
  }
  // The descriptors, not the blob, are what the matcher reads sixteen bytes at a time.
  const uintptr_t descriptorsAt = reinterpret_cast<uintptr_t>(buffer) + kKmsfHeaderSize + 16ull * count;
  // For a buffer at a multiple of 16 and one keypoint the descriptors would start at 36, so pad is
  // 12 and they move to 48. The header and the floats stay 4-byte aligned because their offsets
  // are multiples of 4.
  const uintptr_t pad = (16 - (descriptorsAt & 15)) & 15;
  blob = buffer + pad;
  Layout(count, length, true);
}

void FtrTemplateKMSF::Layout(uint32_t count, uint32_t length, bool writeHeader) {
  const uint32_t size = GetSizeFor(count, length);
  // This also stops a call without a buffer: capacity is then 0 and the smallest size is 20.
  if (size > capacity) throw new KInvalidOperationException(L"Object too small");
  X = reinterpret_cast<float*>(blob + kKmsfHeaderSize);
  // The offsets count floats, not bytes. For 10 keypoints X starts at byte 20, Y at 60, direction
  // at 100, scale at 140 and the descriptors at 180.
  Y = X + count;
  direction = X + 2ull * count;
  scale = X + 3ull * count;
  descriptors = reinterpret_cast<uint8_t*>(X + 4ull * count);
  header = reinterpret_cast<uint32_t*>(blob);
  if (writeHeader) {
    header[0] = kTemplateKmsfTypeId;
    header[1] = size;
    header[2] = kTemplateKmsfVersion;
    header[3] = count;
    header[4] = length;
  }
}

void FtrTemplateKMSF::Free() {
  delete[] buffer;
  buffer = nullptr;
  blob = nullptr;
  header = nullptr;
  X = Y = direction = scale = nullptr;
  descriptors = nullptr;
  // Zero capacity makes the next Allocate obtain a new buffer instead of using the deleted one.
  capacity = 0;
}

void FtrTemplateKMSF::CopyFrom(const FtrTemplateKMSF& other) {
  if (other.header == nullptr) RaiseNull(L"bin");
  if (&other == this) return;
  // The pointers come from this object's own layout, since the two buffers may need different
  // padding; only the blob bytes are then copied, header included.
  Allocate(other.Count(), other.DescriptorLength());
  CheckedCopy(blob, other.blob, other.header[1]);
}

void FtrTemplateKMSF::Serialize(uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) const {
  if (pBuffer == nullptr) RaiseNull(L"pBuffer");
  if (pSize == nullptr) RaiseNull(L"pSize");
  uint32_t size;
  GetSize(&size);
  if (size > bufferSize) RaiseBufferTooSmall();
  // An empty template has size 0 and stops here, before its null header is read.
  if (size < kKmsfHeaderSize) RaiseFormat();
  const uint32_t n = header[3];
  const uint32_t len = header[4];
  PutLe32(pBuffer, header[0]);
  PutLe32(pBuffer + 4, size);
  PutLe32(pBuffer + 8, header[2]);
  PutLe32(pBuffer + 12, n);
  PutLe32(pBuffer + 16, len);
  const uint64_t arraysEnd = kKmsfHeaderSize + 16ull * n;
  if (arraysEnd > size) RaiseFormat();
  uint8_t* out = pBuffer + kKmsfHeaderSize;
  for (const float* column : {X, Y, direction, scale})
    for (uint32_t i = 0; i < n; ++i, out += 4) PutLeFloat(out, column[i]);
  if (arraysEnd + static_cast<uint64_t>(n) * len != size) RaiseFormat();
  CheckedCopy(out, descriptors, static_cast<size_t>(n) * len);
  *pSize = size;
}

void FtrTemplateKMSF::Deserialize(const uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) {
  if (pBuffer == nullptr) RaiseNull(L"pBuffer");
  if (pSize == nullptr) RaiseNull(L"pSize");
  if (bufferSize < kKmsfHeaderSize) RaiseBufferTooSmall();
  const uint32_t size = GetLe32(pBuffer + 4);
  const uint32_t n = GetLe32(pBuffer + 12);
  const uint32_t len = GetLe32(pBuffer + 16);
  // Every check before the template changes, sizes in 64 bits so none can wrap.
  const uint64_t arraysEnd = kKmsfHeaderSize + 16ull * n;
  if (arraysEnd > size) RaiseFormat();
  if (arraysEnd + static_cast<uint64_t>(n) * len != size) RaiseFormat();
  // A buffer longer than the blob is accepted, and pSize tells the caller how many bytes were
  // used.
  if (size > bufferSize) RaiseFormat();
  if (len != kKmsfDescriptorLength) RaiseFormat();
  // The size checks must come first: they guarantee that the 4 x n floats lie inside the buffer.
  if (!FloatsAreFinite(pBuffer + kKmsfHeaderSize, 4ull * n)) RaiseFormat();

  Allocate(n, len);
  const uint8_t* in = pBuffer + kKmsfHeaderSize;
  for (float* column : {X, Y, direction, scale})
    for (uint32_t i = 0; i < n; ++i, in += 4) column[i] = GetLeFloat(in);
  CheckedCopy(descriptors, in, static_cast<size_t>(n) * len);
  *pSize = size;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
