/*
 * Holds a texture feature vector behind a small word header and converts it to and from a
 * little-endian blob. The values live in their own array, while the header block has spare room
 * after its words so that GetBuffer can present both as one run of memory. Serialize and GetSize
 * work the size out from the value count instead of trusting the stored size word.
 */
#include "OBTextureTemplate.h"

#include <cstring>

#include "KException.h"
#include "OBByteOrder.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

uint32_t BlobSizeFor(uint32_t valueCount) { return kTextureHeaderSize + 4 * valueCount; }

// Thrown as a pointer, so a handler has to catch a pointer type.
[[noreturn]] void RaiseEndOfStream() { throw new KEndOfStreamException(); }

}  // namespace

FtrTemplateTexture::FtrTemplateTexture() : values_(nullptr), ownsValues_(1), header_(nullptr) {
  header_ = new int32_t[kTextureHeaderWords + kTextureValueCount]();
  // The destructor does not run for an object whose constructor throws, so the header must be
  // freed here.
  try {
    values_ = new float[kTextureValueCount]();
  } catch (...) {
    delete[] header_;
    throw;
  }
  header_[0] = static_cast<int32_t>(kTemplateTextureTypeId);
  header_[1] = static_cast<int32_t>(kTextureBlobSize);
  header_[2] = static_cast<int32_t>(kTemplateTextureVersion);
  header_[3] = kTextureValueCount;
  header_[4] = kTextureScales;
  header_[5] = kTextureOrientations;
}

FtrTemplateTexture::~FtrTemplateTexture() {
  delete[] header_;
  if (ownsValues_) delete[] values_;
}

void FtrTemplateTexture::GetTypeId(uint32_t* pTypeId) const {
  if (!pTypeId) RaiseNull(L"pTypeID");
  *pTypeId = static_cast<uint32_t>(header_[0]);
}

void FtrTemplateTexture::GetTypeID(uint32_t* pTypeID) const { GetTypeId(pTypeID); }

void FtrTemplateTexture::GetVersion(uint32_t* pVersion) const {
  if (!pVersion) RaiseNull(L"pVersion");
  *pVersion = static_cast<uint32_t>(header_[2]);
}

void FtrTemplateTexture::GetSize(uint32_t* pSize) const {
  if (!pSize) RaiseNull(L"pSize");
  *pSize = BlobSizeFor(GetValueCount());
}

// Usable means holding the full number of values; a shorter vector can still be read and written.
void FtrTemplateTexture::IsUsable(int32_t* pValue) const {
  if (!pValue) RaiseNull(L"pValue");
  *pValue = GetValueCount() == static_cast<uint32_t>(kTextureValueCount) ? 1 : 0;
}

void FtrTemplateTexture::Serialize(uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) const {
  if (!pBuffer) RaiseNull(L"pBuffer");
  if (!pSize) RaiseNull(L"pSize");
  uint32_t size = 0;
  GetSize(&size);
  // Checked before the first byte is written, so a refused call leaves the buffer untouched.
  if (size > bufferSize) RaiseBufferTooSmall();
  PutLe32(pBuffer, static_cast<uint32_t>(header_[0]));
  PutLe32(pBuffer + 4, size);
  for (uint32_t w = 2; w < kTextureHeaderWords; ++w) PutLe32(pBuffer + 4 * w, static_cast<uint32_t>(header_[w]));
  const uint32_t n = GetValueCount();
  for (uint32_t i = 0; i < n; ++i) PutLeFloat(pBuffer + kTextureHeaderSize + 4 * i, values_[i]);
  *pSize = size;
}

void FtrTemplateTexture::Deserialize(const uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) {
  if (!pBuffer) RaiseNull(L"pBuffer");
  if (!pSize) RaiseNull(L"pSize");
  // The buffer must cover the size this template already records in word 1, as well as a whole
  // header. Reading a blob leaves that word unchanged.
  if (static_cast<uint32_t>(header_[1]) > bufferSize || bufferSize < kTextureHeaderSize) RaiseEndOfStream();
  // Every word is checked before the template changes, so a refused blob never
  // leaves a half-read template behind and the values are never written past
  // their room.
  const uint32_t totalSize = GetLe32(pBuffer + 4);
  const uint32_t n = GetLe32(pBuffer + 12);
  // Bounding the count first also keeps the size formula on the next line from wrapping round.
  if (n > static_cast<uint32_t>(kTextureValueCount)) RaiseFormat();
  if (totalSize != BlobSizeFor(n)) RaiseFormat();
  if (totalSize > bufferSize) RaiseEndOfStream();

  header_[0] = static_cast<int32_t>(GetLe32(pBuffer));
  for (uint32_t w = 2; w < kTextureHeaderWords; ++w) header_[w] = static_cast<int32_t>(GetLe32(pBuffer + 4 * w));
  // Values past n keep their earlier contents, so readers must respect the count.
  for (uint32_t i = 0; i < n; ++i) values_[i] = GetLeFloat(pBuffer + kTextureHeaderSize + 4 * i);
  ownsValues_ = 1;
  *pSize = totalSize;
}

// The pointer refers to this object's own memory and dies with it. Values are copied in on each
// call, so later changes show only after another call; the layout is in native byte order, unlike
// Serialize.
void FtrTemplateTexture::GetBuffer(const uint8_t** pBuffer) const {
  if (!pBuffer) RaiseNull(L"pBuffer");
  std::memcpy(header_ + kTextureHeaderWords, values_, 4 * static_cast<size_t>(GetValueCount()));
  *pBuffer = reinterpret_cast<const uint8_t*>(header_);
}

void FtrTemplateTexture::CopyFrom(const FtrTemplateTexture* textureTemplate) {
  if (!textureTemplate) RaiseNull(L"textureTemplate");
  if (textureTemplate == this) return;
  // The header goes first so that the count used for the values is the source's.
  std::memcpy(header_, textureTemplate->header_, kTextureHeaderSize);
  std::memcpy(values_, textureTemplate->values_, 4 * static_cast<size_t>(GetValueCount()));
}

// The size set here reaches GetBuffer's header and Deserialize's length check, but not Serialize,
// which writes a computed size.
void FtrTemplateTexture::SetIdentity(uint32_t typeId, uint32_t totalSize, uint32_t version) {
  header_[0] = static_cast<int32_t>(typeId);
  header_[1] = static_cast<int32_t>(totalSize);
  header_[2] = static_cast<int32_t>(version);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
