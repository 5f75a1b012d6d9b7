// Image files opened for reading through a format descriptor, the loading of a first
// image, and loading and saving images by file name.
#include "ImageCore.h"
#include "KFileStream.h"
#include "KImageFile.h"
#include "KMemory.h"
#include "KMemoryStream.h"
#include "RegistryInternal.h"

using namespace Kestrel;
using namespace Kestrel::Images;

namespace {

// KObjectCreate builds image files from this descriptor and K_CHECK_HANDLE tests handles against
// it. It also names KImageFileDispose as the cleanup, so freeing an image file releases its format
// state and, where owned, its stream.
const KType kImageFileType = {L"KImageFile", KObjectTypeOf, K_FALSE, sizeof(KImageFile), 0, KImageFileDispose,
                              {}, nullptr, {}};

// Plain casts with no test of their own: check a handle with K_CHECK_HANDLE before passing it to
// either helper.
KImageFile* FileOf(HKImageFile h) { return reinterpret_cast<KImageFile*>(h); }
const KImageFormat* FormatOf(HKImageFormat h) { return reinterpret_cast<const KImageFormat*>(h); }

// Never releases hStream on failure: the caller still owns it then.
KResult CreateFile(HKImageFormat hImageFormat, HKStream hStream, KBool bOwnsStream, HKImageFile* phImageFile) {
  // Cleared ahead of the checks, so a caller that ignores the result finds a null handle and not a
  // stale one.
  if (phImageFile) *phImageFile = nullptr;
  K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
  K_CHECK_HANDLE(hStream, KStreamTypeOf());
  K_CHECK_NOT_NULL(phImageFile);
  const KImageFormat* format = FormatOf(hImageFormat);
  if (!format->ReadImage) return FailCannotRead(format);
  HKObject object = nullptr;
  K_TRY(KObjectCreate(&kImageFileType, &object));
  KImageFile* file = FileOf(object);
  file->IsOpen = K_TRUE;
  file->Format = hImageFormat;
  file->Stream = hStream;
  // State has two possible makers. A format with OpenFile builds its own; for one without it, four
  // zeroed bytes serve as the KBool "already read" flag that KImageFileReadImage tests.
  // KImageFileDispose makes the same distinction on OpenFile, so the two must stay in step.
  KResult r = format->OpenFile ? format->OpenFile(hStream, &file->State) : KCAlloc(4, &file->State);
  if (r < 0) {
    // With a null State, KImageFileDispose skips CloseFile, so a format is not asked to close what
    // it failed to open.
    file->State = nullptr;
    KObjectFree(object);  // OwnsStream is still 0: the stream is left alone
    return r;
  }
  // Ownership passes only once nothing more can fail. Setting it earlier would make the
  // KObjectFree above release a stream that the caller still holds.
  file->OwnsStream = bOwnsStream ? K_TRUE : K_FALSE;
  *phImageFile = object;
  return K_OK;
}

// Opens over a stream made here; the stream is released exactly once on failure.
KResult CreateOwningFile(HKImageFormat hImageFormat, HKStream hStream, HKImageFile* phImageFile) {
  KResult r = CreateFile(hImageFormat, hStream, K_TRUE, phImageFile);
  // The failed file never took ownership, so this is the only release of the stream.
  if (r < 0) KObjectFree(hStream);
  return r;
}

// Run before a stream is made, so a bad handle or a format that cannot read fails without opening
// anything. CreateFile repeats the checks because it is also reached directly.
KResult CheckOpenArguments(HKImageFormat hImageFormat, HKImageFile* phImageFile) {
  if (phImageFile) *phImageFile = nullptr;
  K_CHECK_HANDLE(hImageFormat, KImageFormatTypeOf());
  K_CHECK_NOT_NULL(phImageFile);
  if (!FormatOf(hImageFormat)->ReadImage) return FailCannotRead(FormatOf(hImageFormat));
  return K_OK;
}

// Reads the first image through an image file that `open` makes, and releases the file.
template <class Open>
KResult LoadFirst(HKImage* phImage, Open&& open) {
  // K_E_ARGUMENT, not K_E_ARGUMENT_NULL: the loads of a first image have always said so.
  if (!phImage) return Flat::Fail(K_E_ARGUMENT, L"phImage is NULL", L"phImage");
  *phImage = nullptr;
  HKImageFile hFile = nullptr;
  // A failed open leaves no file behind, so returning here leaks nothing.
  K_TRY(open(&hFile));
  HKImage hImage = nullptr;
  KResult r = KImageFileReadImage(hFile, &hImage);
  // Freed before the result is examined, so success, failure and an empty file all release it. A
  // stream owned by the file goes with it.
  KObjectFree(hFile);
  if (r < 0) return r;
  // KImageFileReadImage can succeed with a null image, which means there are no more. For a first
  // image that counts as an error, so a successful load always yields an image.
  if (!hImage) return Flat::Fail(K_E_ARGUMENT, L"The file holds no image", nullptr);
  *phImage = hImage;
  return K_OK;
}

// A NULL format is chosen by the file name; no matching format gives -6 with a
// message that says why.
template <class Char>
KResult ChooseFormat(const Char* szFileName, uint32_t flags, HKImageFormat* phImageFormat) {
  // A format given by the caller wins, and the file name is then not looked at here, not even for
  // null.
  if (*phImageFormat) return K_OK;
  if (!szFileName) return Flat::FailNull(L"szFileName");
  // The character size picks the narrow or wide selector at compile time; the branch not taken is
  // discarded, so its mismatched pointer type does no harm.
  if constexpr (sizeof(Char) == 1)
    K_TRY(KImageFormatSelectByFileNameA(szFileName, flags, phImageFormat));
  else
    K_TRY(KImageFormatSelectByFileNameW(szFileName, flags, phImageFormat));
  // The selector can succeed without finding a format, so the handle needs its own test.
  if (!*phImageFormat) return FailNoFormatFor(szFileName, flags);
  return K_OK;
}

}  // namespace

extern "C" {

const KType* KImageFileTypeOf(void) { return &kImageFileType; }

void KImageFileDispose(HKObject hImageFile) {
  if (!hImageFile) return;
  KImageFile* file = FileOf(hImageFile);
  // Format is null if the object is freed before CreateFile has filled it in.
  const KImageFormat* format = file->Format ? FormatOf(file->Format) : nullptr;
  // State is given up before the stream, since a format's state may still refer to the stream it
  // was opened on.
  if (format && format->OpenFile) {
    if (file->State && format->CloseFile) format->CloseFile(file->State);
  } else {
    KFree(file->State);
  }
  // KImageFileClose closes an owned stream but does not release it; the release happens here,
  // whether or not the file was closed first.
  if (file->OwnsStream) KObjectFree(file->Stream);
  KObjectDefaultFree(hImageFile);
}

// With bOwnsStream set, the file takes the stream only on success. After a failure the caller must
// still release it.
KResult KImageFormatOpenFileFromStream(HKImageFormat hImageFormat, HKStream hStream, KBool bOwnsStream,
                                       HKImageFile* phImageFile) {
  return Flat::Clear([&]() -> KResult { return CreateFile(hImageFormat, hStream, bOwnsStream, phImageFile); });
}

KResult KImageFormatOpenFileFromMemory(HKImageFormat hImageFormat, const void* pBuffer, uint32_t bufferLength,
                                       HKImageFile* phImageFile) {
  return Flat::Clear([&]() -> KResult {
    K_TRY(CheckOpenArguments(hImageFormat, phImageFile));
    HKStream hStream = nullptr;
    K_TRY(KMemoryStreamCreateFromBufferEx(const_cast<void*>(pBuffer), bufferLength, K_FALSE, K_FALSE, K_TRUE,
                                          &hStream));
    return CreateOwningFile(hImageFormat, hStream, phImageFile);
  });
}

KResult KImageFormatOpenFileW(HKImageFormat hImageFormat, const KChar* szFileName, HKImageFile* phImageFile) {
  return Flat::Clear([&]() -> KResult {
    K_TRY(CheckOpenArguments(hImageFormat, phImageFile));
    HKStream hStream = nullptr;
    // If the open fails there is no stream to release; from the next line on, CreateOwningFile
    // answers for it.
    K_TRY(KFileStreamOpenReadW(szFileName, &hStream));
    return CreateOwningFile(hImageFormat, hStream, phImageFile);
  });
}

KResult KImageFormatOpenFileA(HKImageFormat hImageFormat, const char* szFileName, HKImageFile* phImageFile) {
  return Flat::Clear([&]() -> KResult {
    K_TRY(CheckOpenArguments(hImageFormat, phImageFile));
    HKStream hStream = nullptr;
    K_TRY(KFileStreamOpenReadA(szFileName, &hStream));
    return CreateOwningFile(hImageFormat, hStream, phImageFile);
  });
}

KResult KImageFileOpenW(const KChar* szFileName, HKImageFormat hImageFormat, HKImageFile* phImageFile) {
  return Flat::Clear([&]() -> KResult {
    // hImageFormat is passed by value, so the chosen format replaces only this function's copy.
    K_TRY(ChooseFormat(szFileName, K_IMAGE_FORMAT_SELECT_READ, &hImageFormat));
    return KImageFormatOpenFileW(hImageFormat, szFileName, phImageFile);
  });
}

KResult KImageFileOpenA(const char* szFileName, HKImageFormat hImageFormat, HKImageFile* phImageFile) {
  return Flat::Clear([&]() -> KResult {
    K_TRY(ChooseFormat(szFileName, K_IMAGE_FORMAT_SELECT_READ, &hImageFormat));
    return KImageFormatOpenFileA(hImageFormat, szFileName, phImageFile);
  });
}

KResult KImageFileReadImage(HKImageFile hImageFile, HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFile, KImageFileTypeOf());
    K_CHECK_NOT_NULL(phImage);
    KImageFile* file = FileOf(hImageFile);
    // After KImageFileClose the object is still a valid handle, but reading from it fails.
    if (!file->IsOpen) return Flat::Fail(K_E_INVALID_OPERATION);
    const KImageFormat* format = FormatOf(file->Format);
    // Without OpenFile the format yields one image per file. The first call finds the flag 0, sets
    // it and reads; a second call finds it set and returns K_OK with a null image, without
    // touching the stream.
    if (!format->OpenFile) {
      KBool* read = static_cast<KBool*>(file->State);
      if (*read) {
        *phImage = nullptr;
        return K_OK;
      }
      // Set before reading: a single-image file whose read failed is at its end.
      *read = K_TRUE;
    }
    return format->ReadImage(file->Stream, file->State, phImage);
  });
}

KResult KImageFileClose(HKImageFile hImageFile) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFile, KImageFileTypeOf());
    KImageFile* file = FileOf(hImageFile);
    // Closing twice is harmless: the second call returns K_OK and does nothing.
    if (!file->IsOpen) return K_OK;
    // A stream the file does not own stays open for its owner. The format state is kept until the
    // object is freed.
    if (file->OwnsStream) KStreamClose(file->Stream);
    file->IsOpen = K_FALSE;
    return K_OK;
  });
}

// Does not look at IsOpen, so the format can still be asked for after a close.
KResult KImageFileGetFormat(HKImageFile hImageFile, HKImageFormat* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFile, KImageFileTypeOf());
    K_CHECK_NOT_NULL(pValue);
    *pValue = FileOf(hImageFile)->Format;
    return K_OK;
  });
}

// Reports the file's own flag, true from creation until KImageFileClose. A stream closed by other
// means does not change it.
KResult KImageFileIsOpen(HKImageFile hImageFile, KBool* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hImageFile, KImageFileTypeOf());
    K_CHECK_NOT_NULL(pValue);
    *pValue = FileOf(hImageFile)->IsOpen;
    return K_OK;
  });
}

KResult KImageFormatLoadImageFromStream(HKImageFormat hImageFormat, HKStream hStream, HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    // K_FALSE keeps the stream with the caller: freeing the temporary image file leaves it
    // unreleased, on success and on failure.
    return LoadFirst(phImage, [&](HKImageFile* ph) { return CreateFile(hImageFormat, hStream, K_FALSE, ph); });
  });
}

KResult KImageFormatLoadImageFromMemory(HKImageFormat hImageFormat, const void* pBuffer, uint32_t bufferLength,
                                        HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    // The memory stream belongs to the temporary image file, so it is gone by the time this
    // returns.
    return LoadFirst(phImage, [&](HKImageFile* ph) {
      return KImageFormatOpenFileFromMemory(hImageFormat, pBuffer, bufferLength, ph);
    });
  });
}

KResult KImageFormatLoadImageFromFileW(HKImageFormat hImageFormat, const KChar* szFileName, HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    // The file on disk is held only for this call, as LoadFirst frees the image file that owns its
    // stream.
    return LoadFirst(phImage, [&](HKImageFile* ph) { return KImageFormatOpenFileW(hImageFormat, szFileName, ph); });
  });
}

KResult KImageFormatLoadImageFromFileA(HKImageFormat hImageFormat, const char* szFileName, HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    return LoadFirst(phImage, [&](HKImageFile* ph) { return KImageFormatOpenFileA(hImageFormat, szFileName, ph); });
  });
}

KResult KImageCreateFromFileW(const KChar* szFileName, HKImageFormat hImageFormat, HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    K_TRY(ChooseFormat(szFileName, K_IMAGE_FORMAT_SELECT_READ, &hImageFormat));
    return KImageFormatLoadImageFromFileW(hImageFormat, szFileName, phImage);
  });
}

KResult KImageCreateFromFileA(const char* szFileName, HKImageFormat hImageFormat, HKImage* phImage) {
  return Flat::Clear([&]() -> KResult {
    K_TRY(ChooseFormat(szFileName, K_IMAGE_FORMAT_SELECT_READ, &hImageFormat));
    return KImageFormatLoadImageFromFileA(hImageFormat, szFileName, phImage);
  });
}

KResult KImageSaveToFileW(HKImage hImage, const KChar* szFileName, HKImageFormat hImageFormat) {
  return Flat::Clear([&]() -> KResult {
    // Selecting with the write flag asks for a format that can save, so a name may resolve for
    // loading and still fail here.
    K_TRY(ChooseFormat(szFileName, K_IMAGE_FORMAT_SELECT_WRITE, &hImageFormat));
    return KImageFormatSaveImageToFileW(hImageFormat, hImage, szFileName);
  });
}

KResult KImageSaveToFileA(HKImage hImage, const char* szFileName, HKImageFormat hImageFormat) {
  return Flat::Clear([&]() -> KResult {
    K_TRY(ChooseFormat(szFileName, K_IMAGE_FORMAT_SELECT_WRITE, &hImageFormat));
    return KImageFormatSaveImageToFileA(hImageFormat, hImage, szFileName);
  });
}

}  // extern "C"
