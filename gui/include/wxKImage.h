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

/// Wrapper of an image. Failures are thrown as new Kestrel::wxKException* objects that
/// the catcher deletes; every wxKImage* returned here is new and the caller deletes it.
class wxKImage : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKImage);

 public:
  static const KType* nativeType;

  /// Not claiming; a NULL handle throws wxKArgumentNullException*, a handle that is
  /// not an image wxKArgumentException*. FromHandle picks the typed class instead.
  explicit wxKImage(HKObject hImage) : wxKImage(hImage, nativeType) {}

  /// A new wrapper of the class that fits hImage's type; with claim it owns hImage.
  /// On failure hImage is untouched.
  static wxKImage* FromHandle(HKObject hImage, bool claim);
  /// The first image of a file; a NULL format lets the file name's extension choose.
  /// fileName goes to KImageCreateFromFileW, which converts it to the locale's multibyte
  /// encoding: a name outside ASCII needs a locale that holds its letters (a GTK program
  /// gets the user's locale when wxWidgets starts); in the "C" locale such a name is
  /// thrown as K_E_FORMAT even when the file exists.
  static wxKImage* FromFile(const wxString& fileName, wxKImageFormat* pFormat = nullptr);
  /// Claims a newly made native image, releasing it when it cannot be wrapped.
  static wxKImage* FromNewHandle(HKObject hImage);

  /// A new claimed wrapper of a copy of the image.
  wxKImage* Clone() const;
  /// A new claimed image in pixelFormat (stride 0: the format's own row length); this
  /// image is unchanged. The image library's refusal of the format is thrown.
  wxKImage* ConvertTo(KPixelFormat pixelFormat, uint32_t stride = 0) const;
  /// The width in pixels.
  uint32_t GetWidth() const;
  /// The height in pixels.
  uint32_t GetHeight() const;
  /// The image's pixel memory, owned by the image and valid while it lives.
  void* GetPixels() const;

 protected:
  /// For the typed subclasses: not claiming, checked against their own type.
  wxKImage(HKObject hImage, const KType* requiredType) : wxKObject(hImage, requiredType, false) {}
};

/// A typed image wrapper: its constructor takes a handle of its type (not claiming) and
/// throws wxKArgumentException* for another one.
#define KESTREL_WX_TYPED_IMAGE(Class)                           \
  class Class : public wxKImage {                               \
    wxDECLARE_ABSTRACT_CLASS(Class);                            \
                                                                \
   public:                                                      \
    static const KType* nativeType;                             \
    explicit Class(HKObject hImage) : wxKImage(hImage, nativeType) {} \
  }

/// Wrapper of a monochrome image.
KESTREL_WX_TYPED_IMAGE(wxKMonochromeImage);
/// Wrapper of a grayscale image.
KESTREL_WX_TYPED_IMAGE(wxKGrayscaleImage);
/// Wrapper of an RGB image.
KESTREL_WX_TYPED_IMAGE(wxKRgbImage);

#undef KESTREL_WX_TYPED_IMAGE

/// Declared for completeness of the class list; the programs never make one.
class wxKImageFile : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKImageFile);

 public:
  static const KType* nativeType;
  /// Checks the handle (wxKObject's constructor failures); with claimHandle the file is
  /// freed with the wrapper.
  wxKImageFile(HKObject hImageFile, bool claimHandle) : wxKObject(hImageFile, nativeType, claimHandle) {}
};

}  // namespace Images
}  // namespace Kestrel
