#include "KImageClasses.h"

#include <memory>

namespace Kestrel {
namespace Images {

// Bound here, during static initialisation, before any wrapper can be made.
const KType* KImageFormat::NativeType = KImageFormatTypeOf();
const KType* KImage::NativeType = KImageTypeOf();
const KType* KImageFile::NativeType = KImageFileTypeOf();
const KType* KMonochromeImage::NativeType = KMonochromeImageTypeOf();
const KType* KGrayscaleImage::NativeType = KGrayscaleImageTypeOf();
const KType* KRgbImage::NativeType = KRgbImageTypeOf();

K_DEFINE_CLASS(KImageFormat, L"KImageFormat", Kestrel::KObject, false)
K_DEFINE_CLASS(KImage, L"KImage", Kestrel::KObject, false)
K_DEFINE_CLASS(KImageFile, L"KImageFile", Kestrel::KObject, false)
K_DEFINE_CLASS(KMonochromeImage, L"KMonochromeImage", KImage, false)
K_DEFINE_CLASS(KGrayscaleImage, L"KGrayscaleImage", KImage, false)
K_DEFINE_CLASS(KRgbImage, L"KRgbImage", KImage, false)

KImageFormat::KImageFormat(HKObject handle, bool claimHandle) : KObject(handle, NativeType, claimHandle) {}
KImage::KImage(HKObject handle, bool claimHandle) : KObject(handle, NativeType, claimHandle) {}
KImage::KImage(HKObject handle, const KType* requiredType, bool claimHandle)
    : KObject(handle, requiredType, claimHandle) {}
KImageFile::KImageFile(HKObject handle, bool claimHandle) : KObject(handle, NativeType, claimHandle) {}
KMonochromeImage::KMonochromeImage(HKObject handle, bool claimHandle) : KImage(handle, NativeType, claimHandle) {}
KGrayscaleImage::KGrayscaleImage(HKObject handle, bool claimHandle) : KImage(handle, NativeType, claimHandle) {}
KRgbImage::KRgbImage(HKObject handle, bool claimHandle) : KImage(handle, NativeType, claimHandle) {}

namespace {

bool IsInstance(const KType* type, HKObject handle) {
  KBool result = K_FALSE;
  KCheck(KTypeIsInstanceOfType(type, handle, &result));
  return result != 0;
}

}  // namespace

KImage* KImage::FromHandle(HKObject handle, bool claimHandle) {
  std::unique_ptr<KImage> wrapper;
  if (IsInstance(KMonochromeImage::NativeType, handle)) {
    wrapper.reset(new KMonochromeImage(handle, false));
  } else if (IsInstance(KGrayscaleImage::NativeType, handle)) {
    wrapper.reset(new KGrayscaleImage(handle, false));
  } else if (IsInstance(KRgbImage::NativeType, handle)) {
    wrapper.reset(new KRgbImage(handle, false));
  } else {
    // The type is asked first, so a NULL handle fails in the type query itself.
    const KType* type = nullptr;
    KCheck(KObjectGetType(handle, &type));
    if (type != KImage::NativeType) ThrowArgumentException(L"handle type is not KImage", L"handle", nullptr);
    wrapper.reset(new KImage(handle, false));
  }
  if (claimHandle) wrapper->ClaimHandle();
  return wrapper.release();
}

}  // namespace Images
}  // namespace Kestrel
