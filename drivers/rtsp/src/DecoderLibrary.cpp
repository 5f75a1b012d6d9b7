#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "RtpDecoders.h"

// FFmpeg needs no registration since 4.0; only its log is quieted, once.
void DecoderLibraryInitialize(void) {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}
