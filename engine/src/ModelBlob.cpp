// The model blob: header (total size S, instance count, next instance id), one record
// per instance, then the size M of the associative-memory blob and that blob. Every
// field is little-endian; a reader knows a damaged blob only by its sizes.
#include <limits>

#include "KException.h"
#include "OBByteOrder.h"
#include "OBErrors.h"
#include "OBModelClass.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr uint32_t kModelHeaderSize = 12;
// The header and M: the size of a model without instances, less the memory blob.
constexpr uint32_t kModelFixedSize = 16;
// An instance record without its embedded blobs: size, id, three flags, five doubles.
constexpr uint32_t kRecordFixedSize = 51;
constexpr uint32_t kBoxSize = 40;

uint32_t Checked32(uint64_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) RaiseOverflow();
  return static_cast<uint32_t>(size);
}

[[noreturn]] void RaiseEndOfStream() { throw new KEndOfStreamException(); }

// Writes one embedded blob at *pPosition and checks that the record still holds it.
template <class Write>
void PutEmbedded(uint8_t* pBuffer, uint32_t bufferSize, uint32_t recordSize, uint32_t* pPosition, Write write) {
  uint32_t written = 0;
  write(pBuffer + *pPosition, bufferSize - *pPosition, &written);
  if (static_cast<uint64_t>(*pPosition) + written > recordSize) RaiseFormat();
  *pPosition += written;
}

// The five box doubles in blob order.
void PutBox(uint8_t* p, const OBBox& box) {
  const double values[] = {box.Angle, box.CenterX, box.CenterY, box.Width, box.Height};
  for (int i = 0; i < 5; ++i) PutLeDouble(p + 8 * i, values[i]);
}

OBBox GetBox(const uint8_t* p) {
  OBBox box;
  box.Angle = GetLeDouble(p);
  box.CenterX = GetLeDouble(p + 8);
  box.CenterY = GetLeDouble(p + 16);
  box.Width = GetLeDouble(p + 24);
  box.Height = GetLeDouble(p + 32);
  return box;
}

}  // namespace

// ---- one instance record ----

void OBModel::Node::GetSerializedSize(uint32_t* pSize) const {
  if (!pSize) RaiseNull(L"pSize");
  if (!shape) RaiseFormat();  // an added instance always has its outline
  uint64_t size = kRecordFixedSize + static_cast<uint64_t>(shape->GetSerializedSize());
  uint32_t part = 0;
  if (kmsfTemplate) {
    kmsfTemplate->GetSize(&part);
    size += part;
  }
  if (textureTemplate) {
    textureTemplate->GetSize(&part);
    size += part;
  }
  *pSize = Checked32(size);
}

void OBModel::Node::Serialize(uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) const {
  uint32_t recordSize = 0;
  GetSerializedSize(&recordSize);
  if (!pBuffer) RaiseNull(L"pBuffer");
  if (!pSize) RaiseNull(L"pSize");
  if (recordSize > bufferSize) RaiseBufferTooSmall();
  PutLe32(pBuffer, recordSize);
  PutLe32(pBuffer + 4, id);
  uint32_t position = 8;
  pBuffer[position++] = kmsfTemplate ? 1 : 0;
  if (kmsfTemplate)
    PutEmbedded(pBuffer, bufferSize, recordSize, &position,
                [&](uint8_t* p, uint32_t space, uint32_t* pWritten) { kmsfTemplate->Serialize(p, space, pWritten); });
  pBuffer[position++] = textureTemplate ? 1 : 0;
  if (textureTemplate)
    PutEmbedded(pBuffer, bufferSize, recordSize, &position, [&](uint8_t* p, uint32_t space, uint32_t* pWritten) {
      textureTemplate->Serialize(p, space, pWritten);
    });
  pBuffer[position++] = indexed ? 1 : 0;
  PutEmbedded(pBuffer, bufferSize, recordSize, &position,
              [&](uint8_t* p, uint32_t space, uint32_t* pWritten) { shape->Serialize(p, space, pWritten); });
  if (static_cast<uint64_t>(position) + kBoxSize != recordSize) RaiseFormat();
  // The box means something only for an instance written into the memory.
  PutBox(pBuffer + position, indexed ? box : OBBox{0.0, 0.0, 0.0, 0.0, 0.0});
  *pSize = recordSize;
}

void OBModel::Node::Deserialize(const uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) {
  Empty();
  if (!pBuffer) RaiseNull(L"pBuffer");
  if (!pSize) RaiseNull(L"pSize");
  try {
    if (bufferSize <= 8) RaiseEndOfStream();
    const uint32_t recordSize = GetLe32(pBuffer);
    const uint32_t recordId = GetLe32(pBuffer + 4);
    if (recordSize > bufferSize) RaiseEndOfStream();
    if (recordSize <= 8) RaiseFormat();
    // Every fixed field is read only when the record still holds it; the record lies
    // within the buffer, so nothing is read past either.
    uint32_t position = 8;
    auto flag = [&]() -> bool {
      if (position >= recordSize) RaiseFormat();
      return pBuffer[position++] != 0;
    };
    auto embedded = [&](IFtrTemplate* target) {
      uint32_t consumed = 0;
      target->Deserialize(pBuffer + position, bufferSize - position, &consumed);
      if (static_cast<uint64_t>(position) + consumed >= recordSize) RaiseFormat();
      position += consumed;
    };
    id = recordId;
    if (flag()) {
      kmsfTemplate = new FtrTemplateKMSF();
      embedded(kmsfTemplate);
    }
    if (flag()) {
      textureTemplate = new FtrTemplateTexture();
      embedded(textureTemplate);
    }
    indexed = flag() ? pBuffer[position - 1] : 0;
    shape = new OBShape();
    uint32_t shapeSize = 0;
    shape->Deserialize(pBuffer + position, bufferSize - position, &shapeSize);
    if (static_cast<uint64_t>(position) + shapeSize + kBoxSize != recordSize) RaiseFormat();
    box = GetBox(pBuffer + position + shapeSize);
    *pSize = recordSize;
  } catch (...) {
    Empty();
    throw;
  }
}

// ---- the model ----

void OBModel::GetSerializedSize(uint32_t* pSize) const {
  if (!pSize) RaiseNull(L"pSize");
  uint64_t size = kModelFixedSize + static_cast<uint64_t>(memory.GetSize());
  for (int32_t i = 0; i < instances.GetCount(); ++i) {
    uint32_t recordSize = 0;
    instances.Get(i)->GetSerializedSize(&recordSize);
    size += recordSize;
  }
  *pSize = Checked32(size);
}

uint32_t OBModel::Serialize(uint8_t* pBuffer, uint32_t bufferSize) const {
  uint32_t size = 0;
  GetSerializedSize(&size);
  if (!pBuffer) RaiseNull(L"pBuffer");
  if (size > bufferSize) RaiseBufferTooSmall();
  PutLe32(pBuffer, size);
  PutLe32(pBuffer + 4, static_cast<uint32_t>(instances.GetCount()));
  PutLe32(pBuffer + 8, nextInstanceId);
  uint64_t position = kModelHeaderSize;
  for (int32_t i = 0; i < instances.GetCount(); ++i) {
    uint32_t written = 0;
    instances.Get(i)->Serialize(pBuffer + position, bufferSize - static_cast<uint32_t>(position), &written);
    position += written;
    if (position > size) RaiseFormat();
  }
  if (position + 4 > size) RaiseFormat();
  const uint32_t memorySize = memory.GetSize();
  PutLe32(pBuffer + position, memorySize);
  position += 4;
  uint32_t written = 0;
  memory.Serialize(pBuffer + position, bufferSize - static_cast<uint32_t>(position), &written);
  if (position + written != size) RaiseFormat();
  return size;
}

uint32_t OBModel::Deserialize(const uint8_t* pBuffer, uint32_t bufferSize) {
  CheckUnlocked();
  Clear();
  try {
    ReadContent(pBuffer, bufferSize);
  } catch (...) {
    Clear();
    throw;
  }
  return GetLe32(pBuffer);
}

void OBModel::ReadContent(const uint8_t* pBuffer, uint32_t bufferSize) {
  if (!pBuffer) RaiseNull(L"pBuffer");
  if (bufferSize < kModelHeaderSize) RaiseEndOfStream();
  const uint32_t size = GetLe32(pBuffer);
  const int32_t count = static_cast<int32_t>(GetLe32(pBuffer + 4));
  nextInstanceId = GetLe32(pBuffer + 8);
  if (size > bufferSize) RaiseEndOfStream();
  if (size < kModelHeaderSize) RaiseFormat();
  // Every record takes at least its fixed 51 bytes, so the count is bounded by the
  // bytes there are before any node is made for it: a short blob cannot ask for
  // millions of nodes.
  const int64_t maxCount = size >= kModelFixedSize ? (size - kModelFixedSize) / kRecordFixedSize : 0;
  if (count < 0 || count > maxCount) RaiseFormat();
  instances.EnsureCapacity(count);
  for (int32_t i = 0; i < count; ++i) {
    Node* node = nullptr;
    instances.Add(&node);
    node->Empty();
  }
  uint64_t position = kModelHeaderSize;
  for (int32_t i = 0; i < count; ++i) {
    Node* node = instances.Get(i);
    uint32_t recordSize = 0;
    node->Deserialize(pBuffer + position, bufferSize - static_cast<uint32_t>(position), &recordSize);
    AddOwnedObject(node->shape);
    position += recordSize;
    if (position > size) RaiseFormat();
  }
  if (position + 4 > size) RaiseFormat();
  position += 4;  // M itself is not trusted: the memory reports what it read
  uint32_t consumed = 0;
  memory.Deserialize(pBuffer + position, bufferSize - static_cast<uint32_t>(position), &consumed);
  if (position + consumed != size) RaiseFormat();
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
