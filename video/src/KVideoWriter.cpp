/*
 * The C entry points of the video writer, which pass the work to a writer backend owned by the
 * object. Creation makes the object and then its backend; frames are written one call at a time,
 * and finishing is a call of its own that leaves the handle alive. Releasing the handle closes the
 * backend through FreeWriter.
 */
#include "KVideoWriter.h"

#include "KFlat.h"
#include "KMemory.h"
#include "KString.h"
#include "VideoObjects.h"
#include "WriterBackend.h"

using namespace Kestrel;
using namespace Kestrel::Video;

namespace {

// A release that finishes the file and fails leaves the failure in the caller's
// last-error record: KObjectFree has no result of its own.
void FreeWriter(HKObject hObject) {
  // The backend is closed while the object that holds its pointer still exists.
  writer_backend_close(reinterpret_cast<KVideoWriter*>(hObject)->Backend);
  KObjectDefaultFree(hObject);
}

// Its size is the bare object header: an options object carries no fields of its own.
const KType kVideoWriterOptionsType = {
    L"KVideoWriterOptions", KObjectTypeOf, K_FALSE, sizeof(KObjectHeader), 0, KObjectDefaultFree, {}, nullptr, {}};
const KType kVideoWriterType = {L"KVideoWriter", KObjectTypeOf, K_FALSE, sizeof(KVideoWriter), 0, FreeWriter,
                                {}, nullptr, {}};

}  // namespace

extern "C" {

const KType* KVideoWriterOptionsTypeOf(void) { return &kVideoWriterOptionsType; }

const KType* KVideoWriterTypeOf(void) { return &kVideoWriterType; }

KResult KVideoWriterCreateA(const char* szFileName, int32_t width, int32_t height, double frameRate,
                            HKVideoWriterOptions hOptions, HKVideoWriter* phWriter) {
  (void)hOptions;  // no settings yet
  if (phWriter) *phWriter = nullptr;
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(szFileName);
    // Written as the condition to be met, so a NaN rate is refused along with 0.5 or a negative
    // one.
    K_CHECK_ARG(frameRate >= 1, K_E_ARGUMENT, frameRate, nullptr);
    K_CHECK_NOT_NULL(phWriter);
    HKObject object = nullptr;
    K_TRY(KObjectCreate(&kVideoWriterType, &object));
    const KChar* cause = nullptr;
    WriterBackend* backend = writer_backend_create(szFileName, frameRate, width, height, &cause);
    if (!backend) {
      // The handle has not been given to the caller yet, so the object must be freed here.
      KObjectFree(object);
      return Flat::Fail(K_E_FAILED, cause);
    }
    reinterpret_cast<KVideoWriter*>(object)->Backend = backend;
    *phWriter = object;
    return K_OK;
  });
}

KResult KVideoWriterCreateW(const KChar* szFileName, int32_t width, int32_t height, double frameRate,
                            HKVideoWriterOptions hOptions, HKVideoWriter* phWriter) {
  if (phWriter) *phWriter = nullptr;
  return Flat::Clear([&]() -> KResult {
    // A null phWriter is left for KVideoWriterCreateA to refuse, after the name has been
    // converted.
    K_CHECK_NOT_NULL(szFileName);
    char* name = nullptr;
    K_TRY(KStringDuplicateWToA(szFileName, &name));
    KResult r = KVideoWriterCreateA(name, width, height, frameRate, hOptions, phWriter);
    KFree(name);
    return r;
  });
}

KResult KVideoWriterWriteFrame(HKVideoWriter hWriter, HKImage hFrame) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hWriter, &kVideoWriterType);
    K_CHECK_NOT_NULL(hFrame);
    return writer_backend_write_frame(reinterpret_cast<KVideoWriter*>(hWriter)->Backend, hFrame);
  });
}

KResult KVideoWriterFinish(HKVideoWriter hWriter) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hWriter, &kVideoWriterType);
    return writer_backend_finish(reinterpret_cast<KVideoWriter*>(hWriter)->Backend);
  });
}

}  // extern "C"
