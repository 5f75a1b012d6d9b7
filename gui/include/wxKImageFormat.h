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

class wxKImageFormat : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKImageFormat);

 public:
  class ImageFormatCollection : public wxKObjectStaticReadOnlyCollection<wxKImageFormat> {
   public:
    ImageFormatCollection();
    ~ImageFormatCollection() override;
  };

  static const KType* nativeType;
  enum { kFormatCount = 7 };

  explicit wxKImageFormat(HKObject hFormat) : wxKObject(hFormat, nativeType, false) {}

  static void InitializeFormats();
  /// The static wrapper of a registry descriptor: the same pointer on every call.
  static wxKImageFormat* FromHandle(HKObject handle);
  static ImageFormatCollection* GetFormats();
  /// The file filters of every readable format, joined by ';'.
  static wxString GetReadFileFilters();

  bool CanRead() const;
  wxString GetName() const;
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
