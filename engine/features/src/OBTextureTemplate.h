// One texture descriptor: 96 single-precision values (16 scales by 6 orientations,
// value s * 6 + o for scale s and orientation o) behind a six-word header, read and
// written as a little-endian blob of 24 + 4n bytes.
#pragma once

#include <cstdint>

#include "OBFeatureInterfaces.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

constexpr int32_t kTextureScales = 16;
constexpr int32_t kTextureOrientations = 6;
constexpr int32_t kTextureValueCount = kTextureScales * kTextureOrientations;
constexpr uint32_t kTextureHeaderWords = 6;
constexpr uint32_t kTextureHeaderSize = 4 * kTextureHeaderWords;
constexpr uint32_t kTextureBlobSize = kTextureHeaderSize + 4 * kTextureValueCount;  // 408

class FtrTemplateTexture : public IFtrTemplate {
 public:
  // Header 6, 408, 1, 96, 16, 6; the values start at 0.
  FtrTemplateTexture();
  ~FtrTemplateTexture() override;
  FtrTemplateTexture(const FtrTemplateTexture&) = delete;
  FtrTemplateTexture& operator=(const FtrTemplateTexture&) = delete;

  void GetTypeId(uint32_t* pTypeId) const override;
  void GetVersion(uint32_t* pVersion) const override;
  // The whole blob is checked before anything changes: a refused blob leaves the
  // template as it was.
  void Deserialize(const uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) override;
  void Serialize(uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) const override;
  // The header block with the values copied behind it, in host byte order.
  void GetBuffer(const uint8_t** pBuffer) const override;
  void GetSize(uint32_t* pSize) const override;
  // 1 when the template holds the full descriptor of 96 values.
  void IsUsable(int32_t* pValue) const override;
  // The same as GetTypeId, under the second spelling its callers use.
  void GetTypeID(uint32_t* pTypeID) const;

  // Copies the header and, for its value count, the values of another template.
  void CopyFrom(const FtrTemplateTexture* textureTemplate);

  // Header words 0 to 2, as a completed extraction marks them.
  void SetIdentity(uint32_t typeId, uint32_t totalSize, uint32_t version);
  uint32_t GetValueCount() const { return static_cast<uint32_t>(header_[3]); }
  float* Values() { return values_; }
  const float* Values() const { return values_; }

 private:
  float* values_;
  uint8_t ownsValues_;
  // Six header words followed by room for the values: GetBuffer's memory image.
  int32_t* header_;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
