/*
 * Keeps one shared wrapper per image format and finds it by native handle. InitializeFormats fills
 * the slot table and then the collection on first use, and the static lookups call it before they
 * touch that state. The slots own the wrappers, so the pointers that FromHandle returns are
 * borrowed and must not be deleted.
 */
#include "wxKImageFormat.h"

#include "wxKException.h"
#include "wxKWideText.h"

namespace Kestrel {
namespace Images {

namespace {

// One signature lets InitializeFormats call the getters by index. A table with fewer than
// kFormatCount entries would end in null pointers, which that loop would call.
typedef KResult (*DescriptorGetter)(HKImageFormat* phImageFormat);

// Registry order: BMP, TIFF, JPEG, PNG, WSQ, NIST IHead, JPEG 2000.
const DescriptorGetter kDescriptorGetters[wxKImageFormat::kFormatCount] = {
    KImageFormatGetBmp, KImageFormatGetTiff,  KImageFormatGetJpeg,    KImageFormatGetPng,
    KImageFormatGetWsq, KImageFormatGetIHead, KImageFormatGetJpeg2000};

}  // namespace

wxKImageFormat::ImageFormatCollection::ImageFormatCollection()
    : wxKObjectStaticReadOnlyCollection<wxKImageFormat>(KImageFormatGetFormatCount, KImageFormatGetFormat,
                                                        wxKImageFormat::FromHandle, false) {}

wxKImageFormat::ImageFormatCollection::~ImageFormatCollection() = default;

void wxKImageFormat::InitializeFormats() {
  if (s_formatsInitialized) return;
  for (int i = 0; i < kFormatCount; ++i) {
    Slot& slot = s_slots[i];
    wxKCheck(kDescriptorGetters[i](&slot.handle));
    // This loop can run again after a failed attempt. A wrapper whose handle has not changed is
    // kept, so pointers to it stay valid.
    if (!slot.handle) {
      slot.wrapper.reset();
    } else if (!slot.wrapper || slot.wrapper->GetHandle() != slot.handle) {
      slot.wrapper = std::make_unique<wxKImageFormat>(slot.handle);
    }
  }
  // Set before the collection is built: its refresh asks FromHandle, which comes here.
  s_formatsInitialized = true;
  try {
    std::unique_ptr<ImageFormatCollection> formats = std::make_unique<ImageFormatCollection>();
    s_formats = std::move(formats);
  } catch (...) {
    // Otherwise every later call would find the flag set and no collection.
    s_formatsInitialized = false;
    throw;
  }
}

wxKImageFormat* wxKImageFormat::FromHandle(HKObject handle) {
  InitializeFormats();
  // A slot whose format is absent holds a null handle, so without this test a null argument could
  // match it and return a null wrapper.
  if (!handle) wxKArgumentNullException::Throw("handle");
  for (const Slot& slot : s_slots)
    if (slot.handle == handle) return slot.wrapper.get();
  throw new wxKArgumentException("Unknown KImageFormat handle", wxString());
}

wxKImageFormat::ImageFormatCollection* wxKImageFormat::GetFormats() {
  InitializeFormats();
  return s_formats.get();
}

wxString wxKImageFormat::GetReadFileFilters() {
  InitializeFormats();
  wxString filters;
  for (int32_t index = 0; index < GetFormats()->GetCount(); ++index) {
    wxKImageFormat* format = GetFormats()->Get(index);
    if (!format->CanRead()) continue;
    // The separator goes in only before a later entry, so skipped formats leave no stray one:
    // "*.bmp" and "*.png" would join as "*.bmp;*.png".
    if (!filters.empty()) filters += ';';
    filters += format->GetFileFilter();
  }
  return filters;
}

bool wxKImageFormat::CanRead() const {
  KBool value = K_FALSE;
  wxKCheck(KImageFormatCanRead(GetHandle(), &value));
  return value != K_FALSE;
}

wxString wxKImageFormat::GetName() const {
  return wxKReadWideText([this](KChar* buffer) { return KImageFormatGetNameW(GetHandle(), buffer); });
}

wxString wxKImageFormat::GetFileFilter() const {
  return wxKReadWideText([this](KChar* buffer) { return KImageFormatGetFileFilterW(GetHandle(), buffer); });
}

}  // namespace Images
}  // namespace Kestrel
