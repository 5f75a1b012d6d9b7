// The KMSF keypoints of one picture region: position, direction and scale of every
// keypoint and its descriptor bytes, all in one buffer laid out exactly as the
// little-endian blob, so that copying, saving and matching touch one block.
#pragma once

#include <cstdint>

#include "OBFeatureInterfaces.h"
#include "OBGeometry.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Blob layout: five uint32 header words (type id, total size, version, count,
// descriptor length), then the X, Y, direction and scale arrays (float32 each),
// then count x length descriptor bytes.
constexpr uint32_t kKmsfHeaderSize = 20;
// The only descriptor length there is: the matcher reads 128 bytes per keypoint.
constexpr uint32_t kKmsfDescriptorLength = 128;

class FtrTemplateKMSF : public IFtrTemplate {
 public:
  FtrTemplateKMSF() = default;
  FtrTemplateKMSF(const FtrTemplateKMSF&) = delete;
  FtrTemplateKMSF& operator=(const FtrTemplateKMSF&) = delete;
  ~FtrTemplateKMSF() override;

  static uint32_t StaticTypeId() { return kTemplateKmsfTypeId; }
  static uint32_t StaticVersion() { return kTemplateKmsfVersion; }
  // 20 + 16 x count + count x length; the product in 64 bits, -8 beyond 32.
  static uint32_t GetSizeFor(uint32_t count, uint32_t length);

  void GetTypeId(uint32_t* pTypeID) const override;
  void GetVersion(uint32_t* pVersion) const override;
  void Deserialize(const uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) override;
  void Serialize(uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) const override;
  void GetBuffer(const uint8_t** pBuffer) const override;
  void GetSize(uint32_t* pSize) const override;
  void IsUsable(int32_t* pValue) const override;
  virtual void GetCount(uint32_t* pCount) const;
  virtual void GetKeypoint(int32_t index, float* pX, float* pY, float* pDirection, float* pScale) const;

  // Makes room for and lays out count keypoints with a fresh header; the buffer is
  // reused when it is large enough and never shrinks.
  void Allocate(uint32_t count, uint32_t length);
  // Places header and arrays in the current buffer (-7 "Object too small" when the
  // blob would not fit).
  void Layout(uint32_t count, uint32_t length, bool writeHeader);
  void Free();
  // This becomes a byte copy of other, which must have content (-11 "bin").
  void CopyFrom(const FtrTemplateKMSF& other);

  uint32_t Count() const { return header != nullptr ? header[3] : 0; }
  uint32_t DescriptorLength() const { return header != nullptr ? header[4] : 0; }
  uint32_t Capacity() const { return capacity; }
  // The positions as the geometry fits of the primitives read them.
  KeypointCoordinates Coordinates() const { return KeypointCoordinates{X, Y, Count()}; }

  // Read directly by the matcher; all point into buffer, none when empty.
  float* X = nullptr;
  float* Y = nullptr;
  float* direction = nullptr;
  float* scale = nullptr;
  uint8_t* descriptors = nullptr;  // 16-byte aligned
  uint8_t* blob = nullptr;
  uint32_t* header = nullptr;

 private:
  uint8_t* buffer = nullptr;  // capacity + 16 bytes, room to align the descriptors
  uint32_t capacity = 0;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
