/// @file wxKImageFormat.h
/// The seven formats of the image registry as static wx objects, with the list the
/// programs' file dialogs and directory scans walk. The descriptors own themselves:
/// the wrappers never claim them and nothing here ever frees one.
#pragma once

#include <memory>

#include <wx/string.h>

#include "KImageFormat.h"
#include "wxKCollections.h"
#include "wxKObject.h"

namespace Kestrel {
namespace Images {

/// Wrapper of one image format descriptor. Failures are thrown as new
/// Kestrel::wxKException* objects that the catcher deletes.
class wxKImageFormat : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKImageFormat);

 public:
  /// The registry's formats in registry order; the wrappers are the static ones, never
  /// deleted by the collection.
  class ImageFormatCollection : public wxKObjectStaticReadOnlyCollection<wxKImageFormat> {
   public:
    /// Reads the registry's format list.
    ImageFormatCollection();
    /// Leaves the static wrappers alone.
    ~ImageFormatCollection() override;
  };

  static const KType* nativeType;
  enum { kFormatCount = 7 };

  /// Not claiming; checks hFormat (wxKObject's constructor failures). Programs take the
  /// static wrappers from FromHandle or GetFormats instead.
  explicit wxKImageFormat(HKObject hFormat) : wxKObject(hFormat, nativeType, false) {}

  /// Makes the static wrappers of the seven formats and their list, once; a failure is
  /// thrown and the next call tries again. The other statics call it themselves.
  static void InitializeFormats();
  /// The static wrapper of a registry descriptor: the same pointer on every call.
  /// Never delete it. NULL throws wxKArgumentNullException*, a handle of no
  /// registry format wxKArgumentException*.
  static wxKImageFormat* FromHandle(HKObject handle);
  /// The list of the static wrappers; owned by the class, never deleted by the caller.
  static ImageFormatCollection* GetFormats();
  /// The file filters of every readable format, joined by ';'.
  static wxString GetReadFileFilters();

  /// True when the format can read files.
  bool CanRead() const;
  /// The format's name.
  wxString GetName() const;
  /// The format's file filter.
  wxString GetFileFilter() const;

 private:
  struct Slot {
    HKObject handle = nullptr;
    std::unique_ptr<wxKImageFormat> wrapper;
  };
  /// Defined with the class records; freed at process exit without touching a handle.
  static bool s_formatsInitialized;
  static Slot s_slots[kFormatCount];
  static std::unique_ptr<ImageFormatCollection> s_formats;
};

}  // namespace Images
}  // namespace Kestrel
