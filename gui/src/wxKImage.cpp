/*
 * Wraps native image handles in the C++ class that fits their native type and forwards size and
 * pixel queries to the native library. Loading, cloning and converting each create a new handle
 * and pass it to FromNewHandle, which claims it, so deleting the returned wrapper also frees the
 * image. The caller owns the returned wrapper.
 */
#include "wxKImage.h"

#include <memory>

#include "KImageFile.h"
#include "wxKException.h"
#include "wxKImageFormat.h"

namespace Kestrel {
namespace Images {

namespace {

bool IsOfType(HKObject hImage, const KType* type) {
  if (!hImage) return false;
  KBool isInstance = K_FALSE;
  wxKCheck(KTypeIsInstanceOfType(type, hImage, &isInstance));
  return isInstance != K_FALSE;
}

// The typed wrapper for hImage, not claiming; the plain class when no typed one fits.
std::unique_ptr<wxKImage> WrapperFor(HKObject hImage) {
  if (IsOfType(hImage, wxKMonochromeImage::nativeType)) return std::make_unique<wxKMonochromeImage>(hImage);
  if (IsOfType(hImage, wxKGrayscaleImage::nativeType)) return std::make_unique<wxKGrayscaleImage>(hImage);
  if (IsOfType(hImage, wxKRgbImage::nativeType)) return std::make_unique<wxKRgbImage>(hImage);
  auto plain = std::make_unique<wxKImage>(hImage);
  // An image subtype with no wrapper class of its own must not pass as a plain image.
  const KType* type = nullptr;
  // IsOfType also accepts subtypes, so the exact type is read and compared by pointer instead.
  wxKCheck(KObjectGetType(hImage, &type));
  if (type != wxKImage::nativeType) throw new wxKArgumentException("handle type is not KImage", "handle");
  return plain;
}

}  // namespace

// Without claim, deleting the wrapper leaves the native image alive, and someone else must free
// it.
wxKImage* wxKImage::FromHandle(HKObject hImage, bool claim) {
  std::unique_ptr<wxKImage> wrapper = WrapperFor(hImage);
  if (claim) wrapper->Claim();
  return wrapper.release();
}

// Takes over hImage whatever happens, so callers must not free it after a throw. The wrapper is
// unclaimed until Claim succeeds, so one destroyed on the way out has not freed the handle and the
// free here is the only one.
wxKImage* wxKImage::FromNewHandle(HKObject hImage) {
  try {
    return FromHandle(hImage, true);
  } catch (...) {
    KObjectFree(hImage);
    throw;
  }
}

wxKImage* wxKImage::FromFile(const wxString& fileName, wxKImageFormat* pFormat) {
  HKObject hImage = nullptr;
  wxKCheck(KImageCreateFromFileW(fileName.wc_str(), pFormat ? pFormat->GetHandle() : nullptr, &hImage));
  return FromNewHandle(hImage);
}

wxKImage* wxKImage::Clone() const {
  HKObject hImage = nullptr;
  wxKCheck(KImageClone(GetHandle(), &hImage));
  return FromNewHandle(hImage);
}

wxKImage* wxKImage::ConvertTo(KPixelFormat pixelFormat, uint32_t stride) const {
  HKObject hImage = nullptr;
  wxKCheck(KImageCreateFromImage(pixelFormat, stride, GetHandle(), &hImage));
  return FromNewHandle(hImage);
}

uint32_t wxKImage::GetWidth() const {
  uint32_t value = 0;
  wxKCheck(KImageGetWidth(GetHandle(), &value));
  return value;
}

uint32_t wxKImage::GetHeight() const {
  uint32_t value = 0;
  wxKCheck(KImageGetHeight(GetHandle(), &value));
  return value;
}

void* wxKImage::GetPixels() const {
  void* pixels = nullptr;
  wxKCheck(KImageGetPixels(GetHandle(), &pixels));
  return pixels;
}

}  // namespace Images
}  // namespace Kestrel
