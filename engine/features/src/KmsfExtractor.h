// The engine's KMSF feature extractor: a picture, optionally with a mask, becomes
// the keypoints of a KMSF template. Pictures other than 8-bit gray or three 8-bit
// channels are brought to 8-bit gray through the image library first.
#pragma once

#include <cstdint>
#include <memory>

#include "KmsfTemplate.h"
#include "OBFeatureInterfaces.h"
#include "OBImageMedia.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class KeypointPipeline;

// The keypoints the template is reserved for; more make it grow.
constexpr uint32_t kKmsfReservedKeypoints = 3000;

class FtrExtracorKMSF : public IExtractor {
 public:
  FtrExtracorKMSF();
  FtrExtracorKMSF(const FtrExtracorKMSF&) = delete;
  FtrExtracorKMSF& operator=(const FtrExtracorKMSF&) = delete;
  ~FtrExtracorKMSF() override;

  static uint32_t StaticTypeId() { return kExtractorKmsfTypeId; }

  void GetTypeId(uint32_t* pTypeId) const override;
  void GetVersion(uint32_t* pVersion) const override;
  // pTemplate must be a FtrTemplateKMSF. With no keypoint (or none on the mask)
  // *pExtracted stays 0 and the template keeps what it held.
  void Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int32_t* pExtracted) override;
  void GetTemplateSize(uint32_t* pSize) override;
  uint32_t GetDescriptorLength() const;

 private:
  std::unique_ptr<KeypointPipeline> pipeline;
};

// Whether the mask pixel of a keypoint is set: the pixel at the position rounded
// half away from zero (10.5 reads column 11, 10.49 column 10); outside is unset.
bool KeypointOnMask(const IplImage& mask, float x, float y);

// (byte0 + byte1 + byte2) / 3 for every pixel of a three-channel 8-bit image into a
// one-channel one of the same size, each at its own row length.
void AverageToGray(const IplImage& src, IplImage& dst);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
