// The TIFF module's file state, directory walk, public family and registry entries.
#include <cstring>
#include <unordered_set>

#include "TiffDirectory.h"
#include "frame/FormatIo.h"

namespace Kestrel {
namespace Tiff {

using Formats::Fail;

namespace {

using VisitedSet = std::unordered_set<int64_t>;

// The family's hooks as static members: the shared frame takes the format index, the multi-page
// switch and DecodeNext from this type, and K_FORMAT_DEFINE_LOAD_MEMBERS at the end of the file is
// instantiated with it.
struct TiffModule : Formats::ModuleBase<TiffModule, TiffInfo, void> {
  static constexpr uint32_t kFormatIndex = K_IMAGE_FORMAT_TIFF;
  static constexpr bool kMultiImage = true;
  static KResult DecodeNext(uint32_t flags, void* pState, TiffInfo* pInfo, KBool bInfoOnly, HKImage* phImage,
                            KBool* pbRead);
};

// Also runs on a half-built state, when OpenFile fails before Reader or Visited is set. Visited is
// kept as a void pointer, so the cast is needed for the set's destructor to run.
void FreeState(TiffFileState* s) {
  if (!s) return;
  KObjectFree(s->Reader);
  delete (VisitedSet*)s->Visited;
  KFree(s);
}

KResult OpenFile(HKStream hStream, void** ppState) {
  if (!hStream || !ppState) return Fail(K_E_ARGUMENT_NULL);
  void* block = nullptr;
  K_TRY(KCAlloc(sizeof(TiffFileState), &block));
  TiffFileState* s = (TiffFileState*)block;
  // Releases the state on each early return below; clearing guard.s at the end passes ownership to
  // the caller.
  struct Guard {
    TiffFileState* s;
    ~Guard() { FreeState(s); }
  } guard{s};
  K_TRY(KStreamGetPosition(hStream, &s->Base));
  int32_t b0 = -1, b1 = -1;
  K_TRY(KStreamReadByte(hStream, &b0));
  // A stream that ends inside the two-byte mark gives K_E_END_OF_STREAM, while two bytes that are
  // no mark give K_E_FORMAT. The mark is read byte by byte because the reader can be created only
  // once the order is known.
  if (b0 >= 0) K_TRY(KStreamReadByte(hStream, &b1));
  if (b0 < 0 || b1 < 0) return Fail(K_E_END_OF_STREAM);
  if (b0 == 'I' && b1 == 'I') s->ByteOrder = 0;
  else if (b0 == 'M' && b1 == 'M') s->ByteOrder = 1;
  else return Fail(K_E_FORMAT);
  K_TRY(KBinaryReaderCreate(hStream, K_FALSE, s->ByteOrder ? kboBigEndian : kboLittleEndian, &s->Reader));
  uint16_t magic = 0;
  uint32_t first = 0;
  K_TRY(KBinaryReaderReadUInt16(s->Reader, &magic));
  if (magic != 42) return Fail(K_E_FORMAT);
  K_TRY(KBinaryReaderReadUInt32(s->Reader, &first));
  // Offsets in the file count from its header, so Base is added: a TIFF starting at stream
  // position 100 with a first offset of 8 has its directory at 108.
  s->NextIfd = s->Base + (int64_t)first;
  s->Visited = new VisitedSet();
  guard.s = nullptr;
  *ppState = s;
  return K_OK;
}

KResult TiffModule::DecodeNext(uint32_t flags, void* pState, TiffInfo* pInfo, KBool bInfoOnly, HKImage* phImage,
                               KBool* pbRead) {
  if (!pState || !phImage || !pbRead) return Fail(K_E_ARGUMENT_NULL);
  TiffFileState* s = (TiffFileState*)pState;
  *phImage = nullptr;
  *pbRead = K_FALSE;
  // -1 marks the end of the chain. It is reported as success with *pbRead false and no image,
  // which is how callers tell the end from an error.
  if (s->NextIfd == -1) return K_OK;
  const int64_t position = s->NextIfd;
  // From here a failure ends the file: the chain cannot be trusted past a bad page.
  s->NextIfd = -1;
  // Cleared before anything can fail, so an error leaves the caller's record empty instead of half
  // filled.
  if (pInfo) TiffClearInfo(pInfo);
  // Next-directory offsets that loop back would otherwise walk the file forever.
  if (!((VisitedSet*)s->Visited)->insert(position).second) return Fail(K_E_FORMAT);

  TiffDirectory d;
  const bool keepUnknown = pInfo && (flags & K_TIFF_FLAG_UNKNOWN_FIELDS);
  KResult r = TiffReadDirectory(s, position, pInfo != nullptr, keepUnknown, d);
  if (r >= 0) r = TiffCheckLayout(d);
  if (r < 0) {
    // The directory read is handed the state and may already have stored the next link there, so
    // the end mark is set again.
    s->NextIfd = -1;
    return r;
  }
  if (!bInfoOnly) {
    r = TiffDecodePixels(s, flags, d, phImage);
    if (r < 0) {
      s->NextIfd = -1;
      return r;
    }
  }
  // The record is handed over only after the pixels succeeded; on the earlier returns its buffers
  // stay with d.
  if (pInfo) {
    *pInfo = d.Info;
    TiffClearInfo(&d.Info);  // the buffers now belong to the caller
  }
  *pbRead = K_TRUE;
  return K_OK;
}

}  // namespace
}  // namespace Tiff
}  // namespace Kestrel

using Kestrel::Tiff::TiffModule;

extern "C" {

KResult TiffFormatOpenFile(HKStream hStream, void** ppState) {
  return K_FORMAT_FRAME_(Kestrel::Tiff::OpenFile(hStream, ppState));
}

void TiffFormatCloseFile(void* pState) { Kestrel::Tiff::FreeState((TiffFileState*)pState); }

KResult TiffDecodeImage(uint32_t flags, TiffFileState* pState, TiffInfo* pInfo, KBool bInfoOnly, HKImage* phImage,
                        KBool* pbRead) {
  return K_FORMAT_FRAME_(TiffModule::DecodeNext(flags, pState, pInfo, bInfoOnly, phImage, pbRead));
}

KResult TiffGetByteOrder(HKImageFile hImageFile, uint32_t* pValue) {
  return ::Kestrel::Flat::Clear([&]() -> KResult {
    if (!hImageFile || !pValue) return Kestrel::Formats::Fail(K_E_ARGUMENT_NULL);
    // The type is tested before the cast to KImageFile, and the format before State is taken as a
    // TiffFileState, since another format's state has a different layout.
    if (!KObjectIsOfType(KImageFileTypeOf(), hImageFile) ||
        ((KImageFile*)hImageFile)->Format != Kestrel::Formats::Family<TiffModule>::Descriptor())
      return Kestrel::Formats::Fail(K_E_ARGUMENT);
    *pValue = ((TiffFileState*)((KImageFile*)hImageFile)->State)->ByteOrder;
    return K_OK;
  });
}

void TiffInfoFree(TiffInfo* pInfo) {
  if (!pInfo) return;
  for (char** text : {&pInfo->DocumentName, &pInfo->ImageDescription, &pInfo->Make, &pInfo->Model, &pInfo->PageName,
                      &pInfo->Software, &pInfo->DateTime, &pInfo->Artist, &pInfo->HostComputer, &pInfo->Copyright}) {
    KFree(*text);
    *text = nullptr;
  }
  pInfo->DocumentNameCount = pInfo->ImageDescriptionCount = pInfo->MakeCount = pInfo->ModelCount = 0;
  pInfo->PageNameCount = pInfo->SoftwareCount = pInfo->ArtistCount = pInfo->HostComputerCount = 0;
  pInfo->CopyrightCount = 0;
  KFree(pInfo->Samples);
  pInfo->Samples = nullptr;
  KFree(pInfo->Chunks);
  pInfo->Chunks = nullptr;
  pInfo->ChunkCount = 0;
  for (TiffFieldValue* v : {&pInfo->ColorMap, &pInfo->SMinSampleValue, &pInfo->SMaxSampleValue}) {
    KFree(v->Data);
    v->Data = nullptr;
    v->Count = 0;
  }
  // The values go before the array that holds their pointers.
  for (uint32_t k = 0; pInfo->UnknownFields && k < pInfo->UnknownFieldCount; k++) KFree(pInfo->UnknownFields[k].Value.Data);
  KFree(pInfo->UnknownFields);
  pInfo->UnknownFields = nullptr;
  pInfo->UnknownFieldCount = 0;
}

K_FORMAT_DEFINE_LOAD_MEMBERS(Tiff, TiffModule)

}  // extern "C"
