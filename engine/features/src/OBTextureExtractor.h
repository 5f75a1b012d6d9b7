// Turns an object's picture region into a texture descriptor: the region is
// resampled to 112 x 112, filtered by the texture filter bank (6 orientations, 16
// scales), and each response condensed to its share of textured tiles.
#pragma once

#include <cstdint>

#include "OBFeatureInterfaces.h"
#include "OBTextureFilterBank.h"
#include "OBTextureTemplate.h"

namespace Kestrel {
namespace Images {
class KImage;
}
namespace Orbiscan {
namespace Internal {

// The side every region is resampled to, so the descriptor is relative to the region's size.
constexpr int32_t kTextureRegionSide = 112;

class FtrExtractorTexture : public IExtractor {
 public:
  FtrExtractorTexture();
  ~FtrExtractorTexture() override;
  FtrExtractorTexture(const FtrExtractorTexture&) = delete;
  FtrExtractorTexture& operator=(const FtrExtractorTexture&) = delete;

  void GetTypeId(uint32_t* pTypeID) const override;
  void GetVersion(uint32_t* pVersion) const override;
  // pMedia: an ImageMedia (the whole picture) or an ImageMediaWithMask (the largest
  // square centred in the mask's bounds); pTemplate: an FtrTemplateTexture.
  void Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int32_t* pExtracted) override;
  void GetTemplateSize(uint32_t* pSize) override;

  // Fills the template's values (its header stays) from the rectangle of an 8-bit
  // grey image; the rectangle must lie inside the image.
  void ExtractFromRegion(FtrTemplateTexture* textureTemplate, const Kestrel::Images::KImage* image, int32_t x,
                         int32_t y, int32_t width, int32_t height);

  // The region a mask selects in a picture of width x height: the largest square
  // centred in the bounds of the mask's non-zero bytes, or in the whole picture
  // when it has none.
  static void MaskRegion(const Kestrel::Images::KImage* mask, int32_t* pX, int32_t* pY, int32_t* pWidth,
                         int32_t* pHeight);
  // The tile side that scale s is measured with: 2^(2 + s / 4), truncated.
  static int32_t TileSide(int32_t scale);

  // Wall-clock seconds of the last filtering and measuring.
  double GetLastComputeSeconds() const { return lastComputeSeconds_; }
  const TextureFilterBank& GetBank() const { return bank; }

 private:
  void ComputeTexture(FtrTemplateTexture* textureTemplate, const Kestrel::Images::KImage* image);

  int32_t orientations;
  int32_t scales;
  int32_t valueCount;
  TextureFilterBank bank;
  double lastComputeSeconds_ = 0.0;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
