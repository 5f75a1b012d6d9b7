// Wrapper classes of the image library over its handles: images (with the subclasses
// matching the three image subtypes), image files and format descriptors.
#pragma once

#include "KImageFile.h"
#include "KObjectClass.h"

namespace Kestrel {
namespace Images {

class KImageFormat : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  KImageFormat(HKObject handle, bool claimHandle);
};

class KImage : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  KImage(HKObject handle, bool claimHandle);

  // A new wrapper (delete it) of the class that matches the handle's type. A handle of
  // no image type throws Kestrel::KArgumentException "handle type is not KImage".
  static KImage* FromHandle(HKObject handle, bool claimHandle);

 protected:
  KImage(HKObject handle, const KType* requiredType, bool claimHandle);
};

class KImageFile : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  KImageFile(HKObject handle, bool claimHandle);
};

class KMonochromeImage : public KImage {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  KMonochromeImage(HKObject handle, bool claimHandle);
};

class KGrayscaleImage : public KImage {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  KGrayscaleImage(HKObject handle, bool claimHandle);
};

class KRgbImage : public KImage {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  KRgbImage(HKObject handle, bool claimHandle);
};

}  // namespace Images
}  // namespace Kestrel
