// The registry of the seven format descriptors, the choice of a format by file name,
// and writing images through a descriptor.
#include <cwctype>
#include <string>

#include "KBmp.h"
#include "FileNameText.h"
#include "KFileReplace.h"
#include "ImageCore.h"
#include "KFileStream.h"
#include "KIHead.h"
#include "KImageFormat.h"
#include "KJpeg.h"
#include "KJpeg2000.h"
#include "KMemory.h"
#include "KMemoryStream.h"
#include "KPng.h"
#include "KString.h"
#include "KTiff.h"
#include "KWsq.h"
#include "RegistryInternal.h"

using namespace Kestrel;
using namespace Kestrel::Images;

namespace {

// Descriptors are never freed: no free function, and each owns itself so KObjectFree ignores it.
const KType kImageFormatType = {L"KImageFormat", KObjectTypeOf, K_FALSE, sizeof(KImageFormat), 0, nullptr,
                                {}, nullptr, {}};

// The format modules' entries are named here, so a program that reaches the registry
// links every module the ordinary way; constant initialisation makes the table complete
// before any code of the program runs.
KImageFormat gFormats[K_IMAGE_FORMAT_COUNT] = {
    {{&kImageFormatType, &gFormats[0].Header}, L"BMP", L"bmp", L"*.bmp;*.dib", nullptr, nullptr, BmpFormatReadImage,
     BmpFormatCanWriteImage, BmpFormatWriteImage, nullptr},
    {{&kImageFormatType, &gFormats[1].Header}, L"TIFF", L"tif", L"*.tif;*.tiff", TiffFormatOpenFile,
     TiffFormatCloseFile, TiffFormatReadImage, nullptr, nullptr, nullptr},
    {{&kImageFormatType, &gFormats[2].Header}, L"JPEG", L"jpg", L"*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.jpb;*.jpl",
     nullptr, nullptr, JpegFormatReadImage, JpegFormatCanWriteImage, JpegFormatWriteImage, nullptr},
    {{&kImageFormatType, &gFormats[3].Header}, L"PNG", L"png", L"*.png", nullptr, nullptr, PngFormatReadImage,
     PngFormatCanWriteImage, PngFormatWriteImage, nullptr},
    {{&kImageFormatType, &gFormats[4].Header}, L"WSQ", L"wsq", L"*.wsq", nullptr, nullptr, WsqFormatReadImage,
     WsqFormatCanWriteImage, WsqFormatWriteImage, nullptr},
    {{&kImageFormatType, &gFormats[5].Header}, L"NIST IHead", L"pct", L"*.pct", nullptr, nullptr,
     IHeadFormatReadImage, IHeadFormatCanWriteImage, IHeadFormatWriteImage, nullptr},
    {{&kImageFormatType, &gFormats[6].Header}, L"JPEG 2000", L"jp2", L"*.jp2", nullptr, nullptr,
     Jpeg2000FormatReadImage, Jpeg2000FormatCanWriteImage, Jpeg2000FormatWriteImage, nullptr},
};

// Hands out the address of a header inside the static table, so nothing is allocated and the same
// index gives the same handle on each call. The index is not checked here: callers pass a registry
// constant or a value they have already tested against K_IMAGE_FORMAT_COUNT.
KResult GetFormat(uint32_t index, HKImageFormat* phImageFormat) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(phImageFormat);
    *phImageFormat = &gFormats[index].Header;
    return K_OK;
  });
}

// A format handle is the address of the Header that starts the descriptor, so the cast changes
// only the type. It tests nothing; exported functions run K_CHECK_HANDLE before a handle gets
// here.
const KImageFormat* FormatOf(HKImageFormat h) { return reinterpret_cast<const KImageFormat*>(h); }

// Either entry is enough, because WriteOne and WriteMany can each fall back on the other one.
bool CanWriteAny(const KImageFormat* f) { return f->WriteImage || f->WriteImages; }

// One filter pattern against the end of a name: "*" then a literal suffix, compared
// from the last character backwards ignoring case.
bool PatternMatches(const KChar* pattern, size_t patternLength, const KChar* name, size_t nameLength) {
  // An empty piece of a filter, as between two semicolons, matches nothing. A lone "*" leaves an
  // empty suffix and so matches every name.
  if (patternLength == 0 || pattern[0] != L'*') return false;
  const KChar* suffix = pattern + 1;
  const size_t suffixLength = patternLength - 1;
  // Besides ruling out names that are too short, this keeps nameLength - 1 - i from wrapping below
  // zero in the loop.
  if (suffixLength > nameLength) return false;
  // For "*.tif" against "SCAN.TIF" four comparisons succeed, from F back to the dot. Against
  // "scan.tiff" the first f agrees and the second comparison, i with f, ends it.
  for (size_t i = 0; i < suffixLength; ++i) {
    const KChar p = suffix[suffixLength - 1 - i];
    // Only the leading star acts as a wildcard. A further one reached in the suffix makes the
    // pattern fail instead of being compared as a literal character.
    if (p == L'?' || p == L'*') return false;
    if (std::towupper(wint_t(p)) != std::towupper(wint_t(name[nameLength - 1 - i]))) return false;
  }
  return true;
}

// Cuts the filter at its semicolons without copying it. With "*.tif;*.tiff" and "a.tiff", the
// first piece (5 characters) fails, start moves to index 6, and the second piece (6 characters)
// matches.
bool FilterMatches(const KChar* filter, const KChar* name, size_t nameLength) {
  const KChar* start = filter;
  for (const KChar* p = filter;; ++p) {
    if (*p == L';' || *p == L'\0') {
      // The piece is tried before the terminator is looked at, so the last pattern counts although
      // no semicolon follows it.
      if (PatternMatches(start, size_t(p - start), name, nameLength)) return true;
      if (*p == L'\0') return false;
      start = p + 1;
    }
  }
}

// name: the argument that holds the image (hImage, or arhImages for one of several);
// a NULL image gives nullImage, -11 for the one image and -10 for one of several.
KResult CheckWritable(const KImageFormat* f, HKImage hImage, const KChar* szExtension, KResult nullImage,
                      const KChar* name) {
  // Tested before the type check, so that a missing image gets its own error and not a type error.
  if (!hImage) {
    // For an array element the argument itself is not null, so that case needs a message saying
    // that the array holds a NULL image.
    if (nullImage == K_E_ARGUMENT_NULL) return Flat::FailNull(name);
    return Flat::Fail(nullImage, (std::wstring(name) + L" holds a NULL image").c_str(), name);
  }
  if (!KObjectIsOfType(KImageTypeOf(), hImage)) return Flat::FailType(name);
  // A format without this entry accepts any image at this stage; a refusal can then come only from
  // its writer.
  if (!f->CanWriteImage) return K_OK;
  // Starts as false, so an entry that succeeds without setting the value counts as a refusal.
  KBool can = K_FALSE;
  // An error inside the query is passed on unchanged, which keeps it apart from a plain "no" and
  // its K_E_ARGUMENT.
  K_TRY(f->CanWriteImage(hImage, szExtension, &can));
  if (!can) {
    const std::wstring text = std::wstring(L"The ") + f->Name + L" format cannot write this image";
    return Flat::Fail(K_E_ARGUMENT, text.c_str(), name);
  }
  return K_OK;
}

// Searches the registry in index order for a format that can do what flags ask with
// files of this name.
const KImageFormat* FormatFor(const KChar* szFileName, uint32_t flags) {
  const size_t nameLength = wcslen(szFileName);
  // The lowest index wins when several filters match. If flags hold both bits, one format must
  // offer both abilities: with the table as initialised, "a.tif" finds TIFF for reading but
  // nothing for reading and writing together, since TIFF has no writer there.
  for (const KImageFormat& f : gFormats) {
    if ((flags & K_IMAGE_FORMAT_SELECT_READ) && !f.ReadImage) continue;
    if ((flags & K_IMAGE_FORMAT_SELECT_WRITE) && !CanWriteAny(&f)) continue;
    if (FilterMatches(f.FileFilter, szFileName, nameLength)) return &f;
  }
  return nullptr;
}

// The extension owned for the duration of one save.
struct Extension {
  // Starts as null so that the destructor sees a defined value when a function returns before the
  // string is made. The destructor frees the text, so a copy of this struct would free it twice;
  // pass the text pointer on instead.
  KChar* text = nullptr;
  ~Extension() { KFree(text); }
};

}  // namespace

namespace Kestrel {
namespace Images {

// The error names the parameter hImageFormat, so this suits functions whose format argument has
// that name.
KResult FailCannotRead(const KImageFormat* f) {
  const std::wstring text = std::wstring(L"The ") + f->Name + L" format cannot read images";
  return Flat::Fail(K_E_NOT_SUPPORTED, text.c_str(), L"hImageFormat");
}

// Meant for a format with neither write entry. A format that can write but refuses one particular
// image is reported by CheckWritable with K_E_ARGUMENT.
KResult FailCannotWrite(const KImageFormat* f) {
  const std::wstring text = std::wstring(L"The ") + f->Name + L" format is read-only";
  return Flat::Fail(K_E_NOT_SUPPORTED, text.c_str(), L"hImageFormat");
}

// Returns an error on every path: the composed one, or the failure met while taking the extension
// from the name. With the table as initialised, writing "scan.tif" gives: No image format writes
// ".tif" files: TIFF is read-only.
KResult FailNoFormatFor(const KChar* szFileName, uint32_t flags) {
  Extension ext;
  K_TRY(FileNameGetExtensionW(szFileName, &ext.text));
  // When flags ask for both abilities, the wording for writing is used.
  const bool write = (flags & K_IMAGE_FORMAT_SELECT_WRITE) != 0;
  std::wstring text = write ? L"No image format writes " : L"No image format reads ";
  // The extension text includes its dot; null means that the name has none.
  text += ext.text ? L"\"" + std::wstring(ext.text) + L"\" files" : L"files without an extension";
  // No writer matched, so a format that reads such files cannot write.
  if (const KImageFormat* reader = write ? FormatFor(szFileName, K_IMAGE_FORMAT_SELECT_READ) : nullptr)
    text += std::wstring(L": ") + reader->Name + L" is read-only";
  return Flat::Fail(K_E_NOT_SUPPORTED, text.c_str(), L"szFileName");
}

// Widens the name and forwards it, so the message is composed in one place. The wide copy is freed
// only after the inner call has returned.
KResult FailNoFormatFor(const char* szFileName, uint32_t flags) {
  Extension wide;
  K_TRY(DuplicateFileNameToW(szFileName, &wide.text));
  return FailNoFormatFor(wide.text, flags);
}

// Must succeed before WriteOne is called. The format's ability is tested first, so a read-only
// format is reported as such even when the image is NULL. szExtension is null for saves to a
// stream or to memory.
KResult CheckImage(HKImageFormat hImageFormat, HKImage hImage, const KChar* szExtension) {
  const KImageFormat* f = FormatOf(hImageFormat);
  if (!CanWriteAny(f)) return FailCannotWrite(f);
  return CheckWritable(f, hImage, szExtension, K_E_ARGUMENT_NULL, L"hImage");
}

KResult CheckImages(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages, const KChar* szExtension) {
  const KImageFormat* f = FormatOf(hImageFormat);
  // Comes first so that a zero or negative count is reported as such, whatever the array pointer
  // is.
  K_CHECK_ARG(count >= 1, K_E_ARGUMENT_OUT_OF_RANGE, count, nullptr);
  K_CHECK_NOT_NULL(arhImages);
  if (!CanWriteAny(f)) return FailCannotWrite(f);
  // One image passes with either write entry; two or more need WriteImages. A format with only
  // WriteImage therefore accepts count 1 and rejects count 2, and WriteMany relies on this.
  if (!(count == 1 && f->WriteImage) && !f->WriteImages)
    return Flat::Fail(K_E_NOT_SUPPORTED, (std::wstring(L"The ") + f->Name + L" format writes one image a file").c_str(),
                      L"count");
  // The whole array is checked before anything is written, so a bad last image is found before any
  // output starts. The first failure ends the loop.
  for (int32_t i = 0; i < count; ++i) K_TRY(CheckWritable(f, arhImages[i], szExtension, K_E_ARGUMENT, L"arhImages"));
  return K_OK;
}

// Relies on CheckImage having passed: with neither entry set, the second call would go through a
// null pointer. The address of the parameter serves as an array of one image.
KResult WriteOne(HKImageFormat hImageFormat, HKImage hImage, const KChar* szExtension, HKStream hStream) {
  const KImageFormat* f = FormatOf(hImageFormat);
  if (f->WriteImage) return f->WriteImage(hImage, szExtension, hStream);
  return f->WriteImages(1, &hImage, szExtension, hStream);
}

// Prefers WriteImages even for one image, the reverse of WriteOne. The fallback writes only
// element 0, which is complete because CheckImages lets a format without WriteImages through only
// when count is 1.
KResult WriteMany(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages, const KChar* szExtension,
                  HKStream hStream) {
  const KImageFormat* f = FormatOf(hImageFormat);
  if (f->WriteImages) return f->WriteImages(count, arhImages, szExtension, hStream);
  return f->WriteImage(arhImages[0], szExtension, hStream);
}

// Gives a new string that the caller must free, which the Extension struct does. Success with a
// null result means that the name has no extension.
KResult FileNameGetExtensionW(const KChar* szFileName, KChar** pSzExt) {
  if (!pSzExt) return Flat::FailNull(L"pSzExt");
  int32_t length = 0;
  // A failure here returns before *pSzExt is changed.
  K_TRY(KStringGetLengthW(szFileName, &length));
  *pSzExt = nullptr;
  // Going backwards finds the last dot first: "a.tar.gz" gives ".gz", and "scan." gives just ".".
  // An empty name starts at -1 and takes no step.
  for (int32_t i = length - 1; i >= 0; --i) {
    const KChar c = szFileName[i];
    // Stops at the end of the directory or drive part, so a dot in a folder name is not taken for
    // an extension: "dir.v2/scan" has none.
    if (c == L'\\' || c == L'/' || c == L':') return K_OK;
    if (c == L'.') {
      K_TRY(KStringDuplicateW(szFileName + i, pSzExt));
      return K_OK;
    }
  }
  return K_OK;
}

// The same scan over a narrow name. The result is wide all the same, so the checks and writers
// take one kind of extension whichever function was called.
KResult FileNameGetExtensionA(const char* szFileName, KChar** pSzExt) {
  if (!pSzExt) return Flat::FailNull(L"pSzExt");
  int32_t length = 0;
  K_TRY(KStringGetLengthA(szFileName, &length));
  *pSzExt = nullptr;
  for (int32_t i = length - 1; i >= 0; --i) {
    const char c = szFileName[i];
    if (c == '\\' || c == '/' || c == ':') return K_OK;
    if (c == '.') {
      // Only the tail from the dot is converted, not the whole path.
      K_TRY(DuplicateFileNameToW(szFileName + i, pSzExt));
      return K_OK;
    }
  }
  return K_OK;
}

}  // namespace Images
}  // namespace Kestrel

namespace {

// Writes through a fresh memory stream and hands its buffer over.
template <class Write>
KResult SaveToMemory(Write&& write, void** ppBuffer, uint32_t* pBufferLength) {
  HKStream hStream = nullptr;
  K_TRY(KMemoryStreamCreate(&hStream));
  // The result is kept instead of returned at once, because the stream has to be freed on the
  // failing path too.
  KResult r = write(hStream);
  void* buffer = nullptr;
  uint32_t length = 0;
  // Detached only after a successful write, and before the stream is freed, so that the buffer
  // outlives the stream and passes to the caller.
  if (r >= 0) r = KMemoryStreamDetachBuffer(hStream, &buffer, &length);
  KObjectFree(hStream);
  // The caller's two outputs are set only on success; on failure they keep their former values.
  if (r < 0) return r;
  *ppBuffer = buffer;
  *pBufferLength = length;
  return K_OK;
}

}  // namespace

extern "C" {

const KType* KImageFormatTypeOf(void) { return &kImageFormatType; }

// Replaces all six entries together and merges nothing: one left null in the record becomes null
// in the descriptor. A null record clears them all, after which the format can neither read nor
// write.
KBool KImageFormatBindEntries(uint32_t index, const KImageFormatEntries* pEntries) {
  // The index is unsigned, so this one comparison covers the whole invalid range.
  if (index >= K_IMAGE_FORMAT_COUNT) return K_FALSE;
  static const KImageFormatEntries kNone = {};
  const KImageFormatEntries& e = pEntries ? *pEntries : kNone;
  KImageFormat& f = gFormats[index];
  // The header, names and filter stay as they are, so handles already given out remain valid and
  // use the new entries from their next call.
  f.OpenFile = e.OpenFile;
  f.CloseFile = e.CloseFile;
  f.ReadImage = e.ReadImage;
  f.CanWriteImage = e.CanWriteImage;
  f.WriteImage = e.WriteImage;
  f.WriteImages = e.WriteImages;
  return K_TRUE;
}

// These constants serve as indexes into gFormats, so the order of the table and the constants must
// change together.
KResult KImageFormatGetBmp(HKImageFormat* phImageFormat) { return GetFormat(K_IMAGE_FORMAT_BMP, phImageFormat); }
KResult KImageFormatGetTiff(HKImageFormat* phImageFormat) { return GetFormat(K_IMAGE_FORMAT_TIFF, phImageFormat); }
KResult KImageFormatGetJpeg(HKImageFormat* phImageFormat) { return GetFormat(K_IMAGE_FORMAT_JPEG, phImageFormat); }
KResult KImageFormatGetPng(HKImageFormat* phImageFormat) { return GetFormat(K_IMAGE_FORMAT_PNG, phImageFormat); }
KResult KImageFormatGetWsq(HKImageFormat* phImageFormat) { return GetFormat(K_IMAGE_FORMAT_WSQ, phImageFormat); }
KResult KImageFormatGetIHead(HKImageFormat* phImageFormat) { return GetFormat(K_IMAGE_FORMAT_IHEAD, phImageFormat); }
KResult KImageFormatGetJpeg2000(HKImageFormat* phImageFormat) {
  return GetFormat(K_IMAGE_FORMAT_JPEG2000, phImageFormat);
}

KResult KImageFormatGetFormatCount(int32_t* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    *pValue = K_IMAGE_FORMAT_COUNT;
    return K_OK;
  });
}

KResult KImageFormatGetFormat(int32_t index, HKImageFormat* phImageFormat) {
  return Flat::Clear([&]() -> KResult {
    // Checked while still signed: after the cast below, -1 would be 4294967295, far outside the
    // table.
    K_CHECK_ARG(index >= 0 && index < K_IMAGE_FORMAT_COUNT, K_E_ARGUMENT_OUT_OF_RANGE, index, nullptr);
    return GetFormat(uint32_t(index), phImageFormat);
  });
}

// The expression is expanded where f is in scope, which is why the uses below can mention f. The
// handle is checked before FormatOf casts it.
#define K_FORMAT_QUERY(function, expr)                            \
  KResult function(HKImageFormat hImageFormat, KBool* pValue) {  \
    return Flat::Clear([&]() -> KResult {                         \
      K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());         \
      K_CHECK_NOT_NULL(pValue);                                   \
      const KImageFormat* f = FormatOf(hImageFormat);             \
      *pValue = (expr) ? K_TRUE : K_FALSE;                        \
      return K_OK;                                                \
    });                                                           \
  }

// The answers come from the entries at the time of the call, so KImageFormatBindEntries changes
// them.
K_FORMAT_QUERY(KImageFormatCanRead, f->ReadImage != nullptr)
K_FORMAT_QUERY(KImageFormatCanWrite, CanWriteAny(f))
K_FORMAT_QUERY(KImageFormatCanWriteMultiple, f->WriteImages != nullptr)

#undef K_FORMAT_QUERY

#define K_FORMAT_TEXT(function, field, charType, copy)                \
  KResult function(HKImageFormat hImageFormat, charType* szValue) {  \
    return Flat::Clear([&]() -> KResult {                             \
      K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());             \
      return copy(FormatOf(hImageFormat)->field, szValue);            \
    });                                                               \
  }

K_FORMAT_TEXT(KImageFormatGetNameW, Name, KChar, KStringCopyW)
K_FORMAT_TEXT(KImageFormatGetDefaultExtensionW, DefaultExtension, KChar, KStringCopyW)
K_FORMAT_TEXT(KImageFormatGetFileFilterW, FileFilter, KChar, KStringCopyW)
K_FORMAT_TEXT(KImageFormatGetNameA, Name, char, KStringConvertWToUtf8)
K_FORMAT_TEXT(KImageFormatGetDefaultExtensionA, DefaultExtension, char, KStringConvertWToUtf8)
K_FORMAT_TEXT(KImageFormatGetFileFilterA, FileFilter, char, KStringConvertWToUtf8)

#undef K_FORMAT_TEXT

KResult KImageFormatSelectByFileNameW(const KChar* szFileName, uint32_t flags, HKImageFormat* phImageFormat) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(szFileName);
    K_CHECK_NOT_NULL(phImageFormat);
    // Zero is refused because FormatFor would then skip both ability tests and match by name
    // alone.
    K_CHECK_ARG(flags >= 1 && flags <= 3, K_E_ARGUMENT, flags, nullptr);
    // Finding no format is not an error: the call succeeds with a null handle, which callers must
    // test for.
    const KImageFormat* f = FormatFor(szFileName, flags);
    *phImageFormat = f ? const_cast<KObjectHeader*>(&f->Header) : nullptr;
    return K_OK;
  });
}

KResult KImageFormatSelectByFileNameA(const char* szFileName, uint32_t flags, HKImageFormat* phImageFormat) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(szFileName);
    K_CHECK_NOT_NULL(phImageFormat);
    Extension name;
    K_TRY(DuplicateFileNameToW(szFileName, &name.text));
    // The flags are checked only in the wide function, so a name that cannot be converted is
    // reported before bad flags. The handle points into the static table and does not depend on
    // the temporary name.
    return KImageFormatSelectByFileNameW(name.text, flags, phImageFormat);
  });
}

KResult KImageFormatSaveImageToFileW(HKImageFormat hImageFormat, HKImage hImage, const KChar* szFileName) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
    Extension ext;
    // Taken first because both the check and the writer receive it.
    K_TRY(FileNameGetExtensionW(szFileName, &ext.text));
    // Runs before the file is touched, so an image that the format refuses leaves an existing file
    // alone.
    K_TRY(CheckImage(hImageFormat, hImage, ext.text));
    // The callback captures by reference, so ext has to stay alive until the writing is done; as a
    // local of this lambda it does.
    return ReplaceFileW(szFileName, [&](HKStream s) { return WriteOne(hImageFormat, hImage, ext.text, s); });
  });
}

KResult KImageFormatSaveImageToFileA(HKImageFormat hImageFormat, HKImage hImage, const char* szFileName) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
    Extension ext;
    // Only the extension is widened here; ReplaceFileA gets the name in its narrow form.
    K_TRY(FileNameGetExtensionA(szFileName, &ext.text));
    K_TRY(CheckImage(hImageFormat, hImage, ext.text));
    return ReplaceFileA(szFileName, [&](HKStream s) { return WriteOne(hImageFormat, hImage, ext.text, s); });
  });
}

KResult KImageFormatSaveImagesToFileW(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                      const KChar* szFileName) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
    Extension ext;
    K_TRY(FileNameGetExtensionW(szFileName, &ext.text));
    // Also validates count and the array pointer, which are used unchecked inside the callback.
    K_TRY(CheckImages(hImageFormat, count, arhImages, ext.text));
    return ReplaceFileW(szFileName, [&](HKStream s) { return WriteMany(hImageFormat, count, arhImages, ext.text, s); });
  });
}

KResult KImageFormatSaveImagesToFileA(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                      const char* szFileName) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
    Extension ext;
    K_TRY(FileNameGetExtensionA(szFileName, &ext.text));
    K_TRY(CheckImages(hImageFormat, count, arhImages, ext.text));
    return ReplaceFileA(szFileName, [&](HKStream s) { return WriteMany(hImageFormat, count, arhImages, ext.text, s); });
  });
}

KResult KImageFormatSaveImageToStream(HKImageFormat hImageFormat, HKImage hImage, HKStream hStream) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
    K_CHECK_NOT_NULL(hStream);
    // A stream has no file name, so the format gets a null extension both here and in the write.
    // Checking first means that a refused image adds nothing to the caller's stream.
    K_TRY(CheckImage(hImageFormat, hImage, nullptr));
    return WriteOne(hImageFormat, hImage, nullptr, hStream);
  });
}

KResult KImageFormatSaveImagesToStream(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                       HKStream hStream) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
    K_CHECK_NOT_NULL(hStream);
    K_TRY(CheckImages(hImageFormat, count, arhImages, nullptr));
    // The stream remains the caller's: it is neither freed nor moved back here, whether or not the
    // writer succeeds.
    return WriteMany(hImageFormat, count, arhImages, nullptr, hStream);
  });
}

KResult KImageFormatSaveImageToMemory(HKImageFormat hImageFormat, HKImage hImage, void** ppBuffer,
                                      uint32_t* pBufferLength) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
    // Both outputs are required, since SaveToMemory stores through them without testing. Checking
    // them here also avoids encoding an image whose result could not be returned.
    K_CHECK_NOT_NULL(ppBuffer);
    K_CHECK_NOT_NULL(pBufferLength);
    K_TRY(CheckImage(hImageFormat, hImage, nullptr));
    return SaveToMemory([&](HKStream s) { return WriteOne(hImageFormat, hImage, nullptr, s); }, ppBuffer,
                        pBufferLength);
  });
}

KResult KImageFormatSaveImagesToMemory(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages,
                                       void** ppBuffer, uint32_t* pBufferLength) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
    K_CHECK_NOT_NULL(ppBuffer);
    K_CHECK_NOT_NULL(pBufferLength);
    K_TRY(CheckImages(hImageFormat, count, arhImages, nullptr));
    // The array is read inside the callback, while this call is still running, so the caller needs
    // to keep it only until the function returns.
    return SaveToMemory([&](HKStream s) { return WriteMany(hImageFormat, count, arhImages, nullptr, s); }, ppBuffer,
                        pBufferLength);
  });
}

}  // extern "C"
