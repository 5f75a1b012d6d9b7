/// @file wxKImage.h
/// The image library's objects as wx objects. Every frame a camera, a video file, an
/// image file or the engine hands to a program travels as a wxKImage: of the typed
/// subclass that fits its pixel format, claimed (freed with the wrapper) or not.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "KImage.h"
#include "wxKObject.h"

namespace Kestrel {
namespace Images {

class wxKImageFormat;

class wxKImage : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKImage);

 public:
  static const KType* nativeType;

  /// Not claiming; a handle that is not exactly a plain image is refused.
  explicit wxKImage(HKObject hImage) : wxKImage(hImage, nativeType) {}

  /// A new wrapper of the class that fits hImage's type; with claim it owns hImage.
  /// On failure hImage is untouched.
  static wxKImage* FromHandle(HKObject hImage, bool claim);
  /// The first image of a file; a NULL format lets the file name's extension choose.
  static wxKImage* FromFile(const wxString& fileName, wxKImageFormat* pFormat = nullptr);
  /// Claims a newly made native image, releasing it when it cannot be wrapped.
  static wxKImage* FromNewHandle(HKObject hImage);

  wxKImage* Clone() const;
  wxKImage* ConvertTo(KPixelFormat pixelFormat, uint32_t stride = 0) const;
  uint32_t GetWidth() const;
  uint32_t GetHeight() const;
  void* GetPixels() const;

 protected:
  wxKImage(HKObject hImage, const KType* requiredType) : wxKObject(hImage, requiredType, false) {}
};

#define KESTREL_WX_TYPED_IMAGE(Class)                           \
  class Class : public wxKImage {                               \
    wxDECLARE_ABSTRACT_CLASS(Class);                            \
                                                                \
   public:                                                      \
    static const KType* nativeType;                             \
    explicit Class(HKObject hImage) : wxKImage(hImage, nativeType) {} \
  }

KESTREL_WX_TYPED_IMAGE(wxKMonochromeImage);
KESTREL_WX_TYPED_IMAGE(wxKGrayscaleImage);
KESTREL_WX_TYPED_IMAGE(wxKRgbImage);

#undef KESTREL_WX_TYPED_IMAGE

/// Declared for completeness of the class list; the programs never make one.
class wxKImageFile : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKImageFile);

 public:
  static const KType* nativeType;
  wxKImageFile(HKObject hImageFile, bool claimHandle) : wxKObject(hImageFile, nativeType, claimHandle) {}
};

}  // namespace Images
}  // namespace Kestrel
