/*
 * Creates, clones and inspects toolkit images through their C handles and hands new ones out as
 * ImagePtr. New handles pass through AdoptImage, so ownership changes hands in one place.
 */
#include "OBImageHandles.h"

#include "KPixelFormat.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Takes over the handle even on failure: if wrapping throws, the handle is freed before the
// exception goes on, so callers must not free it again.
ImagePtr AdoptImage(HKImage handle) {
  try {
    return ImagePtr(Kestrel::Images::KImage::FromHandle(handle, true));
  } catch (...) {
    KObjectFree(handle);
    throw;
  }
}

ImagePtr NewGrayImage(uint32_t width, uint32_t height) {
  HKImage handle = nullptr;
  KCheck(KImageCreate(kpfGrayscale, width, height, 0, 0.0f, 0.0f, &handle));
  return AdoptImage(handle);
}

ImagePtr NewMaskFor(const Kestrel::Images::KImage* picture) {
  uint32_t w = 0, h = 0;
  ImageSize(picture, &w, &h);
  return NewGrayImage(w, h);
}

ImagePtr CloneImage(const Kestrel::Images::KImage* image) {
  if (!image) RaiseNull(L"image");
  HKImage handle = nullptr;
  KCheck(KImageClone(image->GetHandle(), &handle));
  return AdoptImage(handle);
}

// Checks the object's type before the cast, since the cast itself verifies nothing. The record is
// borrowed and stays owned by the image.
const ::KImage* ImageRecord(const Kestrel::Images::KImage* image) {
  if (!image) RaiseNull(L"image");
  HKObject handle = image->GetHandle();
  if (!handle || !KObjectIsOfType(KImageTypeOf(), handle)) RaiseArgument(L"Not supported image format");
  return reinterpret_cast<const ::KImage*>(handle);
}

void ImageSize(const Kestrel::Images::KImage* image, uint32_t* pWidth, uint32_t* pHeight) {
  if (!image) RaiseNull(L"image");
  KCheck(KImageGetWidth(image->GetHandle(), pWidth));
  KCheck(KImageGetHeight(image->GetHandle(), pHeight));
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
