// The load/save frame shared by every image format module.
//
// A module supplies its cores in a traits struct and gets its whole public family
// (stream, memory, wide and narrow file names, with and without an information
// record, header-only reads, reads on an open KImageFile, saves with and without
// options) and its registry entries from the templates and macros below:
//
//   struct BmpModule : Kestrel::Formats::ModuleBase<BmpModule, BmpInfo, BmpOptions> {
//     static constexpr uint32_t kFormatIndex = K_IMAGE_FORMAT_BMP;
//     static KResult Decode(HKStream, uint32_t flags, BmpInfo*, KBool bInfoOnly, HKImage*);
//     static KResult Encode(HKImage, const BmpOptions*, HKStream);
//     static KResult DefaultOptions(HKImage, BmpOptions*);
//     static KResult CanWrite(HKImage, const BmpOptions*, KBool*);
//   };
//   K_FORMAT_DEFINE_LOAD_MEMBERS(Bmp, BmpModule)      // in the module's .cpp
//   K_FORMAT_DEFINE_SAVE_MEMBERS(Bmp, BmpModule)
//   K_FORMAT_DEFINE_PRESET_MEMBERS(Bmp, BmpModule)
//
// inside extern "C", one definition for each prototype written out in its public
// header (the family of KFormatModule.h); a definition that does not match its
// declaration fails to compile (K_FORMAT_MEMBER_). The registry's descriptor names the
// module's entries (BmpFormatReadImage, ...) itself, so nothing here runs at static
// initialisation.
//
// A multi-image module (one whose descriptor has OpenFile) sets kMultiImage and
// supplies DecodeNext(flags, pState, pInfo, bInfoOnly, phImage, pbRead) instead of
// Decode; its load members then read the first image of a KImageFile opened over
// the stream, and ImageFileReadImage walks the file's images.
//
// Rules the frame keeps for every module: each member clears the thread's last
// error first; the module's own failures carry the code's default message and no
// parameter name; a callee's failure is passed on unchanged; every stream a member
// creates is released before it returns; a caller's stream stays open, positioned
// after what was read or written; a save to a file name replaces the old file only
// once the new one is completely written.
#pragma once

#include <string>

#include <type_traits>

#include "KFileReplace.h"
#include "KFlat.h"
#include "KFormatModule.h"
#include "KMemory.h"
#include "KMemoryStream.h"

namespace Kestrel {
namespace Formats {

// The module's own failure: the code's default text, no parameter name.
inline KResult Fail(KResult code) { return ::Kestrel::Flat::Fail(code); }

// Defaults a module may hide with its own static members (Self is the module).
template <class Self, class InfoT, class OptionsT>
struct ModuleBase {
  using Info = InfoT;
  using Options = OptionsT;
  // A module turns this on by declaring its own member of the same name, which hides this one when
  // Family reads M::kMultiImage. The value is tested at compile time, so it must stay a constant.
  static constexpr bool kMultiImage = false;
  // The options the registry entries write with; szExtension is the target name's
  // extension with its dot, or null. Most modules ignore it.
  static KResult EntryOptions(HKImage hImage, const KChar* /*szExtension*/, OptionsT* pOptions) {
    // The call goes through Self, so the module's own DefaultOptions runs without a virtual
    // function. A module whose options depend on the file extension hides EntryOptions instead and
    // leaves DefaultOptions independent of the name.
    return Self::DefaultOptions(hImage, pOptions);
  }
};

// Holds no state: everything is a static function that checks its arguments and then calls the
// module's cores. Members of a class template are instantiated only when used, so a module that
// defines only its load members needs no Encode or CanWrite. None of these functions clears the
// last error; the macros below do that around them, so a new public member has to go through
// K_FORMAT_FRAME_ as well.
template <class M>
struct Family {
  using Info = typename M::Info;
  using Options = typename M::Options;

  // Looks the descriptor up in the registry by the module's index. The result code is not
  // examined; h stays null unless the lookup sets it.
  static HKImageFormat Descriptor() {
    HKImageFormat h = nullptr;
    KImageFormatGetFormat((int32_t)M::kFormatIndex, &h);
    return h;
  }

  // ---- Reading ------------------------------------------------------------------

  // Reads one image (or its headers) from a stream as the load members do.
  static KResult ReadFromStream(HKStream hStream, uint32_t flags, Info* pInfo, KBool bInfoOnly, HKImage* phImage) {
    // Because the condition depends on M, the branch not taken is never instantiated. A module
    // therefore needs only DecodeNext or only Decode, whichever its kMultiImage selects.
    if constexpr (M::kMultiImage) {
      // The pointer is checked here because it is written before the module runs, so that a failed
      // open leaves a null image. In the single-image branch, checking and clearing phImage is up
      // to M::Decode.
      if (!phImage) return ::Kestrel::Flat::FailNull(L"phImage");
      *phImage = nullptr;
      HKImageFile hFile = nullptr;
      K_TRY(KImageFormatOpenFileFromStream(Descriptor(), hStream, K_FALSE, &hFile));
      KBool read = K_FALSE;
      // The result is kept instead of returned at once, so that hFile is released after a failed
      // decode too. State is the position and data that the open step prepared for this format; it
      // must not be used once hFile is freed.
      KResult r = M::DecodeNext(flags, ((KImageFile*)hFile)->State, pInfo, bInfoOnly, phImage, &read);
      KObjectFree(hFile);
      return r;
    } else {
      return M::Decode(hStream, flags, pInfo, bInfoOnly, phImage);
    }
  }

  // pInfo may be null here: the members without an information record pass nullptr with flags of
  // 0. A module's core has to test it before filling it in.
  static KResult LoadFromStreamEx(HKStream hStream, uint32_t flags, Info* pInfo, HKImage* phImage) {
    if (!hStream) return ::Kestrel::Flat::FailNull(L"hStream");
    return ReadFromStream(hStream, flags, pInfo, K_FALSE, phImage);
  }

  static KResult LoadInfoFromStream(HKStream hStream, uint32_t flags, Info* pInfo) {
    if (!hStream) return ::Kestrel::Flat::FailNull(L"hStream");
    if (!pInfo) return ::Kestrel::Flat::FailNull(L"pInfo");
    // A placeholder, since the cores take an image pointer even for header-only reads. Nobody
    // releases hNone, so a core must not create an image when bInfoOnly is K_TRUE; it would leak.
    HKImage hNone = nullptr;
    return ReadFromStream(hStream, flags, pInfo, K_TRUE, &hNone);
  }

  // Runs read(hStream) over a stream made by open, releasing the stream afterwards.
  template <class Open, class Read>
  static KResult OverOwnStream(Open open, Read read) {
    HKStream hStream = nullptr;
    // When open fails its error is returned, read does not run and there is no stream to release.
    K_TRY(open(&hStream));
    // The result is held until the stream is released, so success and failure take the same path
    // out.
    KResult r = read(hStream);
    KObjectFree(hStream);
    return r;
  }
  // Returns a function that opens the stream later, when OverOwnStream calls it. It captures the
  // pointer and the length, not the bytes, so the caller's buffer has to stay valid until the load
  // returns.
  static auto MemorySource(const void* pBuffer, uint32_t bufferLength) {
    return [=](HKStream* ph) { return KMemoryStreamCreateFromReadOnlyBuffer(pBuffer, bufferLength, ph); };
  }
  // A null name is detected only when the source is opened. Checks made before that win:
  // LoadInfoFrom called with both pInfo and the name null reports pInfo.
  static auto FileSourceW(const KChar* szFileName) {
    return [=](HKStream* ph) {
      return szFileName ? KFileStreamOpenReadW(szFileName, ph) : ::Kestrel::Flat::FailNull(L"szFileName");
    };
  }
  // The narrow-name twin of FileSourceW; the name goes to the A variant of the stream opener
  // without conversion here.
  static auto FileSourceA(const char* szFileName) {
    return [=](HKStream* ph) {
      return szFileName ? KFileStreamOpenReadA(szFileName, ph) : ::Kestrel::Flat::FailNull(L"szFileName");
    };
  }
  template <class Open>
  static KResult LoadFrom(Open open, uint32_t flags, Info* pInfo, HKImage* phImage) {
    // Capturing by reference is sound because OverOwnStream runs the lambda before it returns.
    // phImage is not examined at this level, so a null one is noticed only after the source has
    // been opened.
    return OverOwnStream(open, [&](HKStream h) { return LoadFromStreamEx(h, flags, pInfo, phImage); });
  }
  template <class Open>
  static KResult LoadInfoFrom(Open open, uint32_t flags, Info* pInfo) {
    // Tested before the source is opened, so a null pInfo is reported without touching the file.
    // LoadInfoFromStream tests it again because the stream member calls that function directly.
    if (!pInfo) return ::Kestrel::Flat::FailNull(L"pInfo");
    return OverOwnStream(open, [&](HKStream h) { return LoadInfoFromStream(h, flags, pInfo); });
  }

  // Checks an open KImageFile of this module's descriptor.
  static KResult CheckImageFile(HKImageFile hImageFile) {
    // The type test has to come before the cast, as the caller may pass a handle to some other
    // kind of object.
    if (!KObjectIsOfType(KImageFileTypeOf(), hImageFile)) return ::Kestrel::Flat::FailType(L"hImageFile");
    const KImageFile* file = (const KImageFile*)hImageFile;
    // Descriptors are compared by address. The check matters because State has a layout private to
    // its format: ReadFromImageFile would otherwise interpret another module's state as its own.
    if (file->Format != Descriptor())
      return ::Kestrel::Flat::Fail(K_E_ARGUMENT, L"hImageFile was opened with another format", L"hImageFile");
    if (!file->IsOpen) return Fail(K_E_INVALID_OPERATION);
    return K_OK;
  }

  static KResult ReadFromImageFile(HKImageFile hImageFile, uint32_t flags, Info* pInfo, KBool bInfoOnly,
                                   HKImage* phImage, KBool* pbRead) {
    // Expects phImage and pbRead to be non-null, which both callers ensure: the single-image
    // branch writes to them without a test.
    K_TRY(CheckImageFile(hImageFile));
    KImageFile* file = (KImageFile*)hImageFile;
    if constexpr (M::kMultiImage) {
      // The module keeps its place in State, so successive calls walk through the images of the
      // file.
      return M::DecodeNext(flags, file->State, pInfo, bInfoOnly, phImage, pbRead);
    } else {
      // One image per file: the first read consumes it, whatever its outcome.
      int32_t* alreadyRead = (int32_t*)file->State;
      *phImage = nullptr;
      *pbRead = K_FALSE;
      // A second read is the normal end of the file and not an error: K_OK, a null image and
      // *pbRead false. A loop over images can thus treat formats with one image and formats with
      // many alike.
      if (*alreadyRead) return K_OK;
      *alreadyRead = 1;
      // A failure returns from here, so *pbRead is still false and only a complete decode reports
      // an image.
      K_TRY(M::Decode(file->Stream, flags, pInfo, bInfoOnly, phImage));
      *pbRead = K_TRUE;
      return K_OK;
    }
  }

  // The read flag is not passed on to the caller. For a single-image format the end of the file
  // shows as K_OK with a null *phImage, so callers have to test the image as well as the result.
  static KResult ImageFileReadImage(HKImageFile hImageFile, uint32_t flags, Info* pInfo, HKImage* phImage) {
    if (!hImageFile) return ::Kestrel::Flat::FailNull(L"hImageFile");
    if (!phImage) return ::Kestrel::Flat::FailNull(L"phImage");
    KBool read = K_FALSE;
    return ReadFromImageFile(hImageFile, flags, pInfo, K_FALSE, phImage, &read);
  }

  // Reports through pbRead whether there was an image, since no image comes back to show it. In a
  // single-image format this read consumes the image too: after one successful call here,
  // ImageFileReadImage on the same file returns K_OK and a null image.
  static KResult ImageFileReadImageInfo(HKImageFile hImageFile, uint32_t flags, Info* pInfo, KBool* pbRead) {
    if (!hImageFile) return ::Kestrel::Flat::FailNull(L"hImageFile");
    if (!pInfo) return ::Kestrel::Flat::FailNull(L"pInfo");
    if (!pbRead) return ::Kestrel::Flat::FailNull(L"pbRead");
    HKImage hNone = nullptr;
    return ReadFromImageFile(hImageFile, flags, pInfo, K_TRUE, &hNone, pbRead);
  }

  // The descriptor's ReadImage entry.
  static KResult EntryReadImage(HKStream hStream, void* pState, HKImage* phImage) {
    // Entries called by the registry have no flags and no information record, so 0 and nullptr are
    // passed. A multi-image module reads from pState and ignores hStream; a single-image module
    // does the reverse.
    if constexpr (M::kMultiImage) {
      if (!phImage) return ::Kestrel::Flat::FailNull(L"phImage");
      KBool read = K_FALSE;
      return M::DecodeNext(0, pState, nullptr, K_FALSE, phImage, &read);
    } else {
      (void)pState;
      return LoadFromStreamEx(hStream, 0, nullptr, phImage);
    }
  }

  // ---- Writing ------------------------------------------------------------------

  static KResult CheckWritable(HKImage hImage, const Options* pOptions) {
    // Turns the module's yes or no into an error, for the save members that must stop on a no. It
    // runs before a stream is created or a file name is used, so a refused image produces no
    // output. Callers have to test hImage first, as it goes to the module unchecked.
    KBool writable = K_FALSE;
    if (!pOptions) return ::Kestrel::Flat::FailNull(L"pOptions");
    K_TRY(M::CanWrite(hImage, pOptions, &writable));
    if (!writable) {
      // The name in the message comes from the registry, so this path relies on the format being
      // registered: the descriptor is dereferenced without a test.
      const KChar* name = reinterpret_cast<const KImageFormat*>(Descriptor())->Name;
      const std::wstring text = std::wstring(L"The ") + name + L" format cannot write this image";
      return ::Kestrel::Flat::Fail(K_E_ARGUMENT, text.c_str(), L"hImage");
    }
    return K_OK;
  }

  // The order of the tests decides which argument is named when several are wrong: the stream
  // first, then the image, the options, and last whether the format can write the image.
  static KResult SaveToStreamEx(HKImage hImage, const Options* pOptions, HKStream hStream) {
    if (!hStream) return ::Kestrel::Flat::FailNull(L"hStream");
    if (!hImage) return ::Kestrel::Flat::FailNull(L"hImage");
    K_TRY(CheckWritable(hImage, pOptions));
    return M::Encode(hImage, pOptions, hStream);
  }

  static KResult SaveToMemoryEx(HKImage hImage, const Options* pOptions, void** ppBuffer, uint32_t* pBufferLength) {
    if (!ppBuffer) return ::Kestrel::Flat::FailNull(L"ppBuffer");
    if (!pBufferLength) return ::Kestrel::Flat::FailNull(L"pBufferLength");
    if (!hImage) return ::Kestrel::Flat::FailNull(L"hImage");
    // Refusing the image here avoids creating a memory stream that would only be thrown away.
    K_TRY(CheckWritable(hImage, pOptions));
    HKStream hStream = nullptr;
    K_TRY(KMemoryStreamCreate(&hStream));
    KResult r = M::Encode(hImage, pOptions, hStream);
    // Results of zero or more are successes, so the buffer is detached only after a complete
    // encode. Detaching has to come before the stream is released, because it hands the bytes over
    // to the caller, who frees them with KFree. When the encoder fails, neither output argument is
    // written here.
    if (r >= 0) r = KMemoryStreamDetachBuffer(hStream, ppBuffer, pBufferLength);
    KObjectFree(hStream);
    return r;
  }

  // One body serves wide and narrow names: the compiler deduces Char from szFileName, and the W
  // and A members differ only in the type they pass.
  template <class Char>
  static KResult SaveToFileEx(HKImage hImage, const Options* pOptions, const Char* szFileName) {
    if (!hImage) return ::Kestrel::Flat::FailNull(L"hImage");
    // The image is judged before the name is tested, so an image that the format cannot write is
    // reported even when szFileName is null too.
    K_TRY(CheckWritable(hImage, pOptions));
    if (!szFileName) return ::Kestrel::Flat::FailNull(L"szFileName");
    // The choice is made at compile time, so each instantiation contains a call to one replace
    // function only. The encoder runs inside the callback and writes to the stream that the
    // replace function supplies; its result is returned from there, so a failed encode is known
    // before the old file would be replaced.
    if constexpr (std::is_same_v<Char, KChar>)
      return ::Kestrel::Images::ReplaceFileW(szFileName, [&](HKStream h) { return M::Encode(hImage, pOptions, h); });
    else
      return ::Kestrel::Images::ReplaceFileA(szFileName, [&](HKStream h) { return M::Encode(hImage, pOptions, h); });
  }

  // The module's own option, check and encoder members, behind the checks of their
  // arguments that every member names.
  static KResult DefaultOptions(HKImage hImage, Options* pOptions) {
    if (!hImage) return ::Kestrel::Flat::FailNull(L"hImage");
    if (!pOptions) return ::Kestrel::Flat::FailNull(L"pOptions");
    return M::DefaultOptions(hImage, pOptions);
  }
  // An image that cannot be written is an answer here and not a failure: the module reports it in
  // *pbResult, and no error is raised for it. CheckWritable is the variant that raises one.
  static KResult CanWrite(HKImage hImage, const Options* pOptions, KBool* pbResult) {
    if (!hImage) return ::Kestrel::Flat::FailNull(L"hImage");
    if (!pOptions) return ::Kestrel::Flat::FailNull(L"pOptions");
    if (!pbResult) return ::Kestrel::Flat::FailNull(L"pbResult");
    return M::CanWrite(hImage, pOptions, pbResult);
  }
  // Unlike SaveToStreamEx this does not ask CanWrite first, so a module's encoder can receive an
  // image or options that its own check would refuse and has to return an error for them itself.
  static KResult Encode(HKImage hImage, const Options* pOptions, HKStream hStream) {
    if (!hImage) return ::Kestrel::Flat::FailNull(L"hImage");
    if (!pOptions) return ::Kestrel::Flat::FailNull(L"pOptions");
    if (!hStream) return ::Kestrel::Flat::FailNull(L"hStream");
    return M::Encode(hImage, pOptions, hStream);
  }

  // The members without options: the preset (changed by adjust), then save(options).
  template <class Adjust, class Save>
  static KResult WithPreset(HKImage hImage, Adjust adjust, Save save) {
    // Declared without an initialiser, so for a plain struct the module's DefaultOptions has to
    // set every field; one left out would reach the encoder with an undefined value.
    Options options;
    K_TRY(DefaultOptions(hImage, &options));
    // Runs after the defaults are filled in, since the other order would overwrite the caller's
    // value. The adjusted options are not checked here; that falls to CheckWritable and the
    // encoder inside save.
    adjust(options);
    // The options live on this function's stack, so save must finish with the pointer before it
    // returns.
    return save(&options);
  }

  // Asks with the same options that EntryWriteImage uses for this extension, so the answer matches
  // the write that follows. A module that hides EntryOptions changes both together. The arguments
  // reach the module untested.
  static KResult EntryCanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult) {
    Options options;
    K_TRY(M::EntryOptions(hImage, szExtension, &options));
    return M::CanWrite(hImage, &options, pbResult);
  }

  // Goes straight to the encoder without asking CanWrite. The registry's caller is expected to
  // have used EntryCanWriteImage, and an image that does not fit is left for M::Encode to refuse.
  static KResult EntryWriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream) {
    Options options;
    K_TRY(M::EntryOptions(hImage, szExtension, &options));
    return M::Encode(hImage, &options, hStream);
  }
};

}  // namespace Formats
}  // namespace Kestrel

// Yields the Family type for a module, to be followed by :: and a member name.
#define K_FORMAT_FAMILY_(M) ::Kestrel::Formats::Family<M>
// Wraps the body in a lambda and hands it to Clear, the step that resets the thread's last error
// before the body runs. The lambda captures by reference, so the body can use the member's
// parameters by name. Since body is one macro argument, a comma in it has to stand inside
// parentheses; braces and angle brackets do not protect it.
#define K_FORMAT_FRAME_(body) ::Kestrel::Flat::Clear([&]() -> KResult { return body; })

// ---- Definitions (the module's .cpp) ----------------------------------------------

// Opens the definition of a member written out in the module's public header. The
// member must be declared there first (the assertion names it), and as the definitions
// stand inside extern "C", one whose parameters differ from the declaration is a
// conflicting declaration of a C function: either mistake fails to compile.
#define K_FORMAT_MEMBER_(name)                                                    \
  static_assert(sizeof(&name) != 0, #name " is declared in the module's header"); \
  KResult name

// P is pasted in front of each name and M is the module's type: with Bmp and BmpModule the first
// member becomes BmpLoadImageFromStreamEx. The short memory and file members call their Ex member
// with flags 0 and no record, and carry no frame of their own because the Ex member already clears
// the error. LoadImageFromStream has its own frame because it calls Family directly. Each name
// must match its prototype exactly, so a member added here also needs a declaration in the header
// of every module that uses this macro.
#define K_FORMAT_DEFINE_LOAD_MEMBERS(P, M)                                                                               \
  K_FORMAT_MEMBER_(P##LoadImageFromStreamEx)(HKStream hStream, uint32_t flags, M::Info* pInfo, HKImage* phImage) {       \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::LoadFromStreamEx(hStream, flags, pInfo, phImage));                       \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageFromStream)(HKStream hStream, HKImage* phImage) {                                         \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::LoadFromStreamEx(hStream, 0, nullptr, phImage));                         \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageFromMemoryEx)(const void* pBuffer, uint32_t bufferLength, uint32_t flags, M::Info* pInfo, \
                                   HKImage* phImage) {                                                                   \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::LoadFrom(K_FORMAT_FAMILY_(M)::MemorySource(pBuffer, bufferLength),       \
                                                         flags, pInfo, phImage));                                        \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageFromMemory)(const void* pBuffer, uint32_t bufferLength, HKImage* phImage) {               \
    return P##LoadImageFromMemoryEx(pBuffer, bufferLength, 0, nullptr, phImage);                                         \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageFromFileExW)(const KChar* szFileName, uint32_t flags, M::Info* pInfo, HKImage* phImage) { \
    return K_FORMAT_FRAME_(                                                                                              \
        K_FORMAT_FAMILY_(M)::LoadFrom(K_FORMAT_FAMILY_(M)::FileSourceW(szFileName), flags, pInfo, phImage));             \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageFromFileExA)(const char* szFileName, uint32_t flags, M::Info* pInfo, HKImage* phImage) {  \
    return K_FORMAT_FRAME_(                                                                                              \
        K_FORMAT_FAMILY_(M)::LoadFrom(K_FORMAT_FAMILY_(M)::FileSourceA(szFileName), flags, pInfo, phImage));             \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageFromFileW)(const KChar* szFileName, HKImage* phImage) {                                   \
    return P##LoadImageFromFileExW(szFileName, 0, nullptr, phImage);                                                     \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageFromFileA)(const char* szFileName, HKImage* phImage) {                                    \
    return P##LoadImageFromFileExA(szFileName, 0, nullptr, phImage);                                                     \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageInfoFromStream)(HKStream hStream, uint32_t flags, M::Info* pInfo) {                       \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::LoadInfoFromStream(hStream, flags, pInfo));                              \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageInfoFromMemory)(const void* pBuffer, uint32_t bufferLength, uint32_t flags,               \
                                     M::Info* pInfo) {                                                                   \
    return K_FORMAT_FRAME_(                                                                                              \
        K_FORMAT_FAMILY_(M)::LoadInfoFrom(K_FORMAT_FAMILY_(M)::MemorySource(pBuffer, bufferLength), flags, pInfo));      \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageInfoFromFileW)(const KChar* szFileName, uint32_t flags, M::Info* pInfo) {                 \
    return K_FORMAT_FRAME_(                                                                                              \
        K_FORMAT_FAMILY_(M)::LoadInfoFrom(K_FORMAT_FAMILY_(M)::FileSourceW(szFileName), flags, pInfo));                  \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##LoadImageInfoFromFileA)(const char* szFileName, uint32_t flags, M::Info* pInfo) {                  \
    return K_FORMAT_FRAME_(                                                                                              \
        K_FORMAT_FAMILY_(M)::LoadInfoFrom(K_FORMAT_FAMILY_(M)::FileSourceA(szFileName), flags, pInfo));                  \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##ImageFileReadImage)(HKImageFile hImageFile, uint32_t flags, M::Info* pInfo, HKImage* phImage) {    \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::ImageFileReadImage(hImageFile, flags, pInfo, phImage));                  \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##ImageFileReadImageInfo)(HKImageFile hImageFile, uint32_t flags, M::Info* pInfo, KBool* pbRead) {   \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::ImageFileReadImageInfo(hImageFile, flags, pInfo, pbRead));               \
  }                                                                                                                      \
  K_FORMAT_MEMBER_(P##FormatReadImage)(HKStream hStream, void* pState, HKImage* phImage) {                               \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::EntryReadImage(hStream, pState, phImage));                               \
  }

// Most of these members take the caller's options as given. The last two, FormatCanWriteImage and
// FormatWriteImage, are the registry's entries: they take an extension in place of options and let
// EntryOptions choose. GetDefaultOptions fills a record that a caller can alter and pass to any of
// the Ex members.
#define K_FORMAT_DEFINE_SAVE_MEMBERS(P, M)                                                                       \
  K_FORMAT_MEMBER_(P##GetDefaultOptions)(HKImage hImage, M::Options* pOptions) {                                 \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::DefaultOptions(hImage, pOptions));                               \
  }                                                                                                              \
  K_FORMAT_MEMBER_(P##CanWriteImage)(HKImage hImage, const M::Options* pOptions, KBool* pbResult) {              \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::CanWrite(hImage, pOptions, pbResult));                           \
  }                                                                                                              \
  K_FORMAT_MEMBER_(P##EncodeImage)(HKImage hImage, const M::Options* pOptions, HKStream hStream) {               \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::Encode(hImage, pOptions, hStream));                              \
  }                                                                                                              \
  K_FORMAT_MEMBER_(P##SaveImageToStreamEx)(HKImage hImage, const M::Options* pOptions, HKStream hStream) {       \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::SaveToStreamEx(hImage, pOptions, hStream));                      \
  }                                                                                                              \
  K_FORMAT_MEMBER_(P##SaveImageToMemoryEx)(HKImage hImage, const M::Options* pOptions, void** ppBuffer,          \
                                 uint32_t* pBufferLength) {                                                      \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::SaveToMemoryEx(hImage, pOptions, ppBuffer, pBufferLength));      \
  }                                                                                                              \
  K_FORMAT_MEMBER_(P##SaveImageToFileExW)(HKImage hImage, const M::Options* pOptions, const KChar* szFileName) { \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::SaveToFileEx(hImage, pOptions, szFileName));                     \
  }                                                                                                              \
  K_FORMAT_MEMBER_(P##SaveImageToFileExA)(HKImage hImage, const M::Options* pOptions, const char* szFileName) {  \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::SaveToFileEx(hImage, pOptions, szFileName));                     \
  }                                                                                                              \
  K_FORMAT_MEMBER_(P##FormatCanWriteImage)(HKImage hImage, const KChar* szExtension, KBool* pbResult) {          \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::EntryCanWriteImage(hImage, szExtension, pbResult));              \
  }                                                                                                              \
  K_FORMAT_MEMBER_(P##FormatWriteImage)(HKImage hImage, const KChar* szExtension, HKStream hStream) {            \
    return K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::EntryWriteImage(hImage, szExtension, hStream));                  \
  }

// call is an expression pasted into a lambda whose parameter is named pOptions, so the text passed
// as call has to use exactly that name to reach the adjusted preset. The frame surrounds
// WithPreset as a whole, so errors from finding the defaults and errors from saving both survive
// until the member returns.
#define K_FORMAT_PRESET_SAVE_(M, hImage, adjust, call)                                              \
  K_FORMAT_FRAME_(K_FORMAT_FAMILY_(M)::WithPreset(hImage, adjust, [&](const M::Options* pOptions) { \
    return call;                                                                                    \
  }))

// The empty adjust lambda leaves the module's defaults as they are; the value members defined
// after this macro use the same pattern but set one field in it. The calls go to Family and not to
// the public Ex members, so the last error is cleared once, before the defaults are worked out. A
// null image is reported before the stream, buffer or name is looked at, because WithPreset needs
// the image for its defaults.
#define K_FORMAT_DEFINE_PRESET_MEMBERS(P, M)                                                                      \
  K_FORMAT_MEMBER_(P##SaveImageToStream)(HKImage hImage, HKStream hStream) {                                      \
    return K_FORMAT_PRESET_SAVE_(M, hImage, [](M::Options&) {},                                                   \
                                 K_FORMAT_FAMILY_(M)::SaveToStreamEx(hImage, pOptions, hStream));                 \
  }                                                                                                               \
  K_FORMAT_MEMBER_(P##SaveImageToMemory)(HKImage hImage, void** ppBuffer, uint32_t* pBufferLength) {              \
    return K_FORMAT_PRESET_SAVE_(M, hImage, [](M::Options&) {},                                                   \
                                 K_FORMAT_FAMILY_(M)::SaveToMemoryEx(hImage, pOptions, ppBuffer, pBufferLength)); \
  }                                                                                                               \
  K_FORMAT_MEMBER_(P##SaveImageToFileW)(HKImage hImage, const KChar* szFileName) {                                \
    return K_FORMAT_PRESET_SAVE_(M, hImage, [](M::Options&) {},                                                   \
                                 K_FORMAT_FAMILY_(M)::SaveToFileEx(hImage, pOptions, szFileName));                \
  }                                                                                                               \
  K_FORMAT_MEMBER_(P##SaveImageToFileA)(HKImage hImage, const char* szFileName) {                                 \
    return K_FORMAT_PRESET_SAVE_(M, hImage, [](M::Options&) {},                                                   \
                                 K_FORMAT_FAMILY_(M)::SaveToFileEx(hImage, pOptions, szFileName));                \
  }

// Field is the options field that `value` replaces in the preset.
#define K_FORMAT_DEFINE_VALUE_MEMBERS(P, M, Suffix, ValueT, Field)                                                         \
  K_FORMAT_MEMBER_(P##SaveImageToStream##Suffix)(HKImage hImage, ValueT value, HKStream hStream) {                         \
    return K_FORMAT_PRESET_SAVE_(M, hImage, [&](M::Options& o) { o.Field = value; },                                       \
                                 K_FORMAT_FAMILY_(M)::SaveToStreamEx(hImage, pOptions, hStream));                          \
  }                                                                                                                        \
  K_FORMAT_MEMBER_(P##SaveImageToMemory##Suffix)(HKImage hImage, ValueT value, void** ppBuffer, uint32_t* pBufferLength) { \
    return K_FORMAT_PRESET_SAVE_(M, hImage, [&](M::Options& o) { o.Field = value; },                                       \
                                 K_FORMAT_FAMILY_(M)::SaveToMemoryEx(hImage, pOptions, ppBuffer, pBufferLength));          \
  }                                                                                                                        \
  K_FORMAT_MEMBER_(P##SaveImageToFile##Suffix##W)(HKImage hImage, ValueT value, const KChar* szFileName) {                 \
    return K_FORMAT_PRESET_SAVE_(M, hImage, [&](M::Options& o) { o.Field = value; },                                       \
                                 K_FORMAT_FAMILY_(M)::SaveToFileEx(hImage, pOptions, szFileName));                         \
  }                                                                                                                        \
  K_FORMAT_MEMBER_(P##SaveImageToFile##Suffix##A)(HKImage hImage, ValueT value, const char* szFileName) {                  \
    return K_FORMAT_PRESET_SAVE_(M, hImage, [&](M::Options& o) { o.Field = value; },                                       \
                                 K_FORMAT_FAMILY_(M)::SaveToFileEx(hImage, pOptions, szFileName));                         \
  }
