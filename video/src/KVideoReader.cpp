/*
 * The C entry points of the video reader, a thin layer over a capturer that opens and decodes the
 * file. Creating a reader opens the file, ties the capturer to a new object and copies its frame
 * count, size and rate beside it. The value getters answer from those copies, while reading,
 * fetching by number and rewinding go to the capturer, whose failure reasons are turned into
 * result codes here. The object owns the capturer until FreeReader lets go of both.
 */
#include "KVideoReader.h"

#include "Capturer.h"
#include "KFlat.h"
#include "KMemory.h"
#include "KString.h"
#include "VideoObjects.h"

using namespace Kestrel;
using namespace Kestrel::Video;

namespace {

void FreeReader(HKObject hObject) {
  KVideoReader* reader = reinterpret_cast<KVideoReader*>(hObject);
  // The capturer goes first, because its pointer lives in the object that the next call frees.
  capturer_free(reader->Capturer);
  KObjectDefaultFree(hObject);
}

const KType kVideoReaderType = {L"KVideoReader", KObjectTypeOf, K_FALSE, sizeof(KVideoReader), 0, FreeReader,
                                {}, nullptr, {}};

const KChar* const kDamaged = L"The video file's data for the frame is damaged";

KVideoReader* Reader(HKVideoReader h) { return reinterpret_cast<KVideoReader*>(h); }

KResult CreateReader(const char* szFileName, HKVideoReader* phReader) {
  // Cleared ahead of the checks, so the caller finds null and not an old handle after any failure,
  // a null file name included.
  if (phReader) *phReader = nullptr;
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(szFileName);
    K_CHECK_NOT_NULL(phReader);
    HKObject object = nullptr;
    K_TRY(KObjectCreate(&kVideoReaderType, &object));
    const KChar* cause = nullptr;
    VideoCapturer* capturer = capturer_create(szFileName, &cause);
    if (!capturer) {
      KObjectFree(object);
      return Flat::Fail(K_E_FAILED, cause);
    }
    KVideoReader* reader = Reader(object);
    reader->Capturer = capturer;
    // Taken once at creation: this count is also the bound KVideoReaderGetFrame checks against.
    // With a count of 100, indices 0 to 99 pass and 100 is refused before the capturer is asked.
    reader->FrameCount = capturer->frame_count;
    reader->Width = capturer->width;
    reader->Height = capturer->height;
    reader->FrameRate = capturer->frame_rate;
    *phReader = object;
    return K_OK;
  });
}

KResult CreateReaderW(const KChar* szFileName, HKVideoReader* phReader) {
  if (phReader) *phReader = nullptr;
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(szFileName);
    K_CHECK_NOT_NULL(phReader);
    char* name = nullptr;
    K_TRY(KStringDuplicateWToA(szFileName, &name));
    // The result is held rather than returned at once, so that the converted name is freed on
    // failure as well.
    KResult r = CreateReader(name, phReader);
    KFree(name);
    return r;
  });
}

// The reader's one-value getters share their checks.
template <class T, class Get>
KResult GetValue(HKVideoReader hReader, T* pValue, Get get) {
  // The handle is checked before get runs, so the lambdas passed in may read the reader's fields
  // without checks of their own.
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hReader, &kVideoReaderType);
    K_CHECK_NOT_NULL(pValue);
    *pValue = get(Reader(hReader));
    return K_OK;
  });
}

}  // namespace

extern "C" {

const KType* KVideoReaderTypeOf(void) { return &kVideoReaderType; }

KResult KVideoReaderCreateFromFileA(const char* szFileName, HKVideoReader* phReader) {
  return CreateReader(szFileName, phReader);
}

KResult KVideoReaderCreateFromFileW(const KChar* szFileName, HKVideoReader* phReader) {
  return CreateReaderW(szFileName, phReader);
}

KResult KVideoReaderCreateA(const char* szFileName, HKVideoReader* phReader) {
  return CreateReader(szFileName, phReader);
}

KResult KVideoReaderCreateW(const KChar* szFileName, HKVideoReader* phReader) {
  return CreateReaderW(szFileName, phReader);
}

KResult KVideoReaderGetFrameCount(HKVideoReader hReader, int32_t* pValue) {
  return GetValue(hReader, pValue, [](KVideoReader* r) { return r->FrameCount; });
}

KResult KVideoReaderGetWidth(HKVideoReader hReader, int32_t* pValue) {
  return GetValue(hReader, pValue, [](KVideoReader* r) { return r->Width; });
}

KResult KVideoReaderGetHeight(HKVideoReader hReader, int32_t* pValue) {
  return GetValue(hReader, pValue, [](KVideoReader* r) { return r->Height; });
}

KResult KVideoReaderGetFrameRate(HKVideoReader hReader, double* pValue) {
  return GetValue(hReader, pValue, [](KVideoReader* r) { return r->FrameRate; });
}

KResult KVideoReaderReadFrame(HKVideoReader hReader, HKImage* phFrame) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hReader, &kVideoReaderType);
    K_CHECK_NOT_NULL(phFrame);
    *phFrame = nullptr;
    // Starts as the end of the file, the ordinary reason for getting no frame. Only a reported
    // capture_damaged gives K_E_FORMAT; every other missing frame is answered with
    // K_E_END_OF_STREAM.
    CaptureFailure why = capture_ended;
    HKImage frame = capturer_read_frame(Reader(hReader)->Capturer, &why);
    if (!frame && why == capture_damaged) return Flat::Fail(K_E_FORMAT, kDamaged);
    K_CHECK(frame, K_E_END_OF_STREAM, L"End of video file reached or invalid video file");
    *phFrame = frame;
    return K_OK;
  });
}

KResult KVideoReaderGetFrame(HKVideoReader hReader, int32_t frameIndex, HKImage* phFrame) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hReader, &kVideoReaderType);
    K_CHECK_ARG(frameIndex >= 0, K_E_ARGUMENT_OUT_OF_RANGE, frameIndex, L"frameIndex is less than zero");
    K_CHECK_ARG(frameIndex < Reader(hReader)->FrameCount, K_E_ARGUMENT_OUT_OF_RANGE, frameIndex,
                L"frameIndex is greater than frame count");
    K_CHECK_NOT_NULL(phFrame);
    *phFrame = nullptr;
    // Starts as a plain failure, unlike in KVideoReaderReadFrame: the index was already found to
    // be in range, so the end of the file has to be reported explicitly to be answered as such.
    CaptureFailure why = capture_failed;
    HKImage frame = capturer_get_frame(Reader(hReader)->Capturer, frameIndex, &why);
    // The frame was counted when the file was opened: the file lost it since.
    if (!frame && why == capture_ended) return Flat::Fail(K_E_END_OF_STREAM, L"The video file ended before the frame");
    if (!frame && why == capture_damaged) return Flat::Fail(K_E_FORMAT, kDamaged);
    if (!frame) return Flat::Fail(K_E_FAILED);
    *phFrame = frame;
    return K_OK;
  });
}

KResult KVideoReaderRewind(HKVideoReader hReader) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hReader, &kVideoReaderType);
    if (!capturer_rewind(Reader(hReader)->Capturer))
      return Flat::Fail(K_E_FAILED, L"Failed to rewind the video to its first frame");
    return K_OK;
  });
}

}  // extern "C"
