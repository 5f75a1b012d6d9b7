/// @file KImageClasses.h
/// Wrapper classes of the image library over its handles: images (with the subclasses
/// matching the three image subtypes), image files and format descriptors.
#pragma once

#include "KImageFile.h"
#include "KObjectClass.h"

namespace Kestrel {
namespace Images {

/// Wrapper of an image format descriptor of the registry (descriptors are never freed).
class KImageFormat : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Throws Kestrel::KException* as KObject's constructor for a NULL or foreign handle.
  KImageFormat(HKObject handle, bool claimHandle);
};

/// Wrapper of an image of any pixel format.
class KImage : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Any image handle; throws Kestrel::KException* as KObject's constructor for a NULL or
  /// non-image handle. With claimHandle the image is freed with the wrapper.
  KImage(HKObject handle, bool claimHandle);

  /// A new wrapper (delete it) of the class that matches the handle's type. A handle of
  /// no image type throws Kestrel::KArgumentException "handle type is not KImage".
  static KImage* FromHandle(HKObject handle, bool claimHandle);

 protected:
  /// For the subclasses: checks the handle against their own type.
  KImage(HKObject handle, const KType* requiredType, bool claimHandle);
};

/// Wrapper of an image file.
class KImageFile : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Throws Kestrel::KException* as KObject's constructor for a NULL or foreign handle.
  KImageFile(HKObject handle, bool claimHandle);
};

/// Wrapper of a monochrome image.
class KMonochromeImage : public KImage {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Throws Kestrel::KArgumentException* unless the handle is a monochrome image.
  KMonochromeImage(HKObject handle, bool claimHandle);
};

/// Wrapper of a grayscale image.
class KGrayscaleImage : public KImage {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Throws Kestrel::KArgumentException* unless the handle is a grayscale image.
  KGrayscaleImage(HKObject handle, bool claimHandle);
};

/// Wrapper of an RGB image.
class KRgbImage : public KImage {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Throws Kestrel::KArgumentException* unless the handle is an RGB image.
  KRgbImage(HKObject handle, bool claimHandle);
};

}  // namespace Images
}  // namespace Kestrel
