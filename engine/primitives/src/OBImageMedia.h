// What feature extraction reads from: a picture, or a picture with its mask, and the
// image header through which engine code sees a toolkit image's pixels in place.
#pragma once

#include <cstdint>

#include "KTypes.h"

namespace Kestrel {
namespace Images {
class KImage;
}
namespace Orbiscan {
namespace Internal {

// Sample depths of an image header: the bit count, with the sign flag for signed samples.
constexpr uint32_t kIplDepthSign = 0x80000000u;
constexpr uint32_t kIplDepth1U = 1;
constexpr uint32_t kIplDepth8U = 8;
constexpr uint32_t kIplDepth16U = 16;
constexpr uint32_t kIplDepth32F = 32;
constexpr uint32_t kIplDepth64F = 64;
constexpr uint32_t kIplDepth8S = kIplDepthSign | 8;
constexpr uint32_t kIplDepth16S = kIplDepthSign | 16;
constexpr uint32_t kIplDepth32S = kIplDepthSign | 32;

// An image header laid over pixels it does not own: interleaved channels, rows
// widthStep bytes apart from the top-left pixel, no region of interest.
struct IplImage {
  int32_t nChannels;
  uint32_t depth;
  int32_t dataOrder;  // 0: interleaved
  int32_t origin;     // 0: top-left
  int32_t align;      // row alignment in bytes
  int32_t width;
  int32_t height;
  int32_t imageSize;  // widthStep * height
  uint8_t* imageData;
  int32_t widthStep;
  uint8_t* imageDataOrigin;  // always NULL: the header owns nothing
};

// Lays pHeader over the image's first pixel plane without copying; writes through it
// change the image. Refuses ("Not supported image format", -10) a pixel format
// without a header depth and an image whose stride is not the header's row length.
void KImageToIplImage(const Kestrel::Images::KImage* pImage, IplImage* pHeader);

class IFtrTypeId {
 public:
  virtual ~IFtrTypeId() {}
  virtual void GetTypeId(uint32_t* pTypeId) const = 0;
  virtual void GetVersion(uint32_t* pVersion) const = 0;
};

class IMedia : public IFtrTypeId {};

// The GetTypeId contract for objects without a type: writes 0.
void GetZeroTypeId(uint32_t* pTypeId);

// One picture, borrowed: the media never frees it.
class ImageMedia : public IMedia {
 public:
  explicit ImageMedia(Kestrel::Images::KImage* image) : image_(image) {}
  static uint32_t StaticTypeId() { return 1; }
  void GetTypeId(uint32_t* pTypeId) const override;
  void GetVersion(uint32_t* pVersion) const override;
  void GetIplImage(IplImage* pHeader) const;
  Kestrel::Images::KImage* GetImage() const { return image_; }

 private:
  Kestrel::Images::KImage* image_;
};

// A picture and a kpfGrayscale mask of its size whose non-zero pixels mark the object; both borrowed.
class ImageMediaWithMask : public ImageMedia {
 public:
  ImageMediaWithMask(Kestrel::Images::KImage* image, Kestrel::Images::KImage* mask)
      : ImageMedia(image), mask_(mask) {}
  static uint32_t StaticTypeId() { return 2; }
  void GetTypeId(uint32_t* pTypeId) const override;
  void GetVersion(uint32_t* pVersion) const override;
  void GetMaskIplImage(IplImage* pHeader) const;
  Kestrel::Images::KImage* GetMask() const { return mask_; }

 private:
  Kestrel::Images::KImage* mask_;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
