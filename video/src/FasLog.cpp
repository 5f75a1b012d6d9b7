#include "FasLog.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace Kestrel {
namespace Video {

std::atomic<int> SHOW_ERROR_MESSAGES{0};
std::atomic<int> SHOW_WARNING_MESSAGES{0};

void fas_error(const char* message) {
  if (SHOW_ERROR_MESSAGES.load(std::memory_order_relaxed)) fprintf(stderr, " ===> ffmpeg_fas: %s\n", message);
}

void fas_warning(const char* message) {
  if (SHOW_WARNING_MESSAGES.load(std::memory_order_relaxed)) fprintf(stderr, " ---- ffmpeg_fas: %s\n", message);
}

void fas_table_error(const char* message) {
  if (SHOW_ERROR_MESSAGES.load(std::memory_order_relaxed)) fprintf(stderr, " ===> seek_indices: %s\n", message);
}

namespace {

void count_and_pass_on(void* avcl, int level, const char* format, va_list arguments);

// The live watches. Other code in the process (an application's own decoders, the
// camera drivers) may put anything in a decoder's `opaque`, so a pointer there is
// taken for a watch only when it is one of these.
//
// FFmpeg keeps one log callback for the process, and a camera driver that carries
// its own copy of this library is unloaded while the process goes on: when the copy
// that installed the callback goes (at unload, or at exit), FFmpeg's own callback
// comes back first, so that no line is ever passed to code that is gone.
struct Watches {
  std::mutex lock;
  std::vector<FasDecoderWatch*> live;
  bool installed = false;
  ~Watches() {
    if (installed) av_log_set_callback(av_log_default_callback);
  }
};

Watches& watches() {
  static Watches all;
  return all;
}

// Whether a line tells of damage: an error, or the error concealment's report, which
// comes alone (as information) where the decoder found a slice cut short without an
// error of its own. Warnings are left out: decoders warn about clean streams too (the
// MPEG-2 decoder about more threads than the picture has slices).
bool tells_of_damage(int level, const char* format) {
  return level <= AV_LOG_ERROR || (level <= AV_LOG_INFO && format && strncmp(format, "concealing ", 11) == 0);
}

void count_and_pass_on(void* avcl, int level, const char* format, va_list arguments) {
  if (avcl && tells_of_damage(level, format) && *static_cast<const AVClass* const*>(avcl) == avcodec_get_class()) {
    void* opaque = static_cast<const AVCodecContext*>(avcl)->opaque;
    if (opaque) {
      Watches& all = watches();
      std::lock_guard<std::mutex> hold(all.lock);
      if (std::find(all.live.begin(), all.live.end(), opaque) != all.live.end())
        static_cast<FasDecoderWatch*>(opaque)->errors.fetch_add(1, std::memory_order_relaxed);
    }
  }
  av_log_default_callback(avcl, level, format, arguments);
}

}  // namespace

FasDecoderWatch* fas_watch_create() {
  FasDecoderWatch* watch = new (std::nothrow) FasDecoderWatch;
  if (!watch) return nullptr;
  Watches& all = watches();
  std::lock_guard<std::mutex> hold(all.lock);
  // Installed again for every watch: another copy of this library (a driver's) may
  // have taken the callback over since, or given it back to FFmpeg when unloaded.
  av_log_set_callback(count_and_pass_on);
  all.installed = true;
  try {
    all.live.push_back(watch);
  } catch (const std::bad_alloc&) {
    delete watch;
    return nullptr;
  }
  return watch;
}

void fas_watch_decoder(FasDecoderWatch* watch, AVCodecContext* decoder) { decoder->opaque = watch; }

void fas_watch_release(FasDecoderWatch* watch) {
  if (!watch) return;
  Watches& all = watches();
  {
    std::lock_guard<std::mutex> hold(all.lock);
    all.live.erase(std::remove(all.live.begin(), all.live.end(), watch), all.live.end());
  }
  delete watch;
}

}  // namespace Video
}  // namespace Kestrel
