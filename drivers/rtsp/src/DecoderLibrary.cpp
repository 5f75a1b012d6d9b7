#include <dlfcn.h>

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "RtpDecoders.h"

namespace {

// The device manager unloads a driver at every release, and with it every library that
// only the driver had brought in. Some of FFmpeg's own dependencies (pixman under
// librsvg's cairo, OpenMP under libsoxr) allocate state in their constructors that no
// destructor frees, so each load and unload of FFmpeg would lose it for good. Marked
// never to be unloaded, FFmpeg and what it depends on stay for the process's life and
// are set up once however often a driver comes and goes.
void KeepLoaded(const void* symbol) {
  Dl_info info;
  if (!dladdr(symbol, &info) || !info.dli_fname) return;
  // Only the mark is wanted: the reference this adds is given back at once.
  void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  if (library) dlclose(library);
}

}  // namespace

// FFmpeg needs no registration since 4.0; its log is quieted and its libraries pinned,
// once for each load of the driver.
void DecoderLibraryInitialize(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    KeepLoaded(reinterpret_cast<const void*>(&avcodec_version));
    KeepLoaded(reinterpret_cast<const void*>(&swscale_version));
    KeepLoaded(reinterpret_cast<const void*>(&avutil_version));
    av_log_set_level(AV_LOG_QUIET);
  });
}
