#include "FileOnly.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

#include <string.h>

#include <string>

namespace Kestrel {
namespace Video {

namespace {

int guarded_open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
  // Nested demuxers get copies of the hook but not always the opaque pointer: a
  // context without the guard is one we did not open, so it opens nothing.
  const FileOnlyGuard* guard = s ? static_cast<const FileOnlyGuard*>(s->opaque) : nullptr;
  if (!guard || !guard->open_default || !guard->url || !url || strcmp(guard->url, url) != 0) return AVERROR(EPERM);
  return guard->open_default(s, pb, url, flags, options);
}

// Every demuxer but those that reach other inputs themselves, as FFmpeg's
// comma-separated format whitelist (nested demuxers inherit it).
const std::string& readable_formats() {
  static const std::string list = [] {
    static const char* const refused[] = {"concat", "imf", "hls", "dash", "sdp", "sap", "rtsp", "rtp"};
    std::string names;
    void* state = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
      bool keep = true;
      for (const char* name : refused)
        if (av_match_name(name, format->name)) keep = false;
      if (!keep) continue;
      if (!names.empty()) names += ',';
      names += format->name;
    }
    return names;
  }();
  return list;
}

}  // namespace

const char kFilePrefix[] = "file:";

char* file_only_url(const char* name) { return av_asprintf("%s%s", kFilePrefix, name ? name : ""); }

const char* file_only_name(const FileOnlyGuard* guard) { return guard->url + strlen(kFilePrefix); }

bool file_only_options(AVDictionary** options, bool reading) {
  if (av_dict_set(options, "protocol_whitelist", "file", 0) < 0) return false;
  return !reading || av_dict_set(options, "format_whitelist", readable_formats().c_str(), 0) >= 0;
}

bool file_only_prepare(FileOnlyGuard* guard, const char* name) {
  av_freep(&guard->url);
  guard->url = file_only_url(name);
  return guard->url != nullptr;
}

void file_only_release(FileOnlyGuard* guard) { av_freep(&guard->url); }

void file_only_install(AVFormatContext* context, FileOnlyGuard* guard) {
  guard->open_default = context->io_open;
  context->opaque = guard;
  context->io_open = guarded_open;
}

int file_only_open_input(AVFormatContext** context, FileOnlyGuard* guard, const AVInputFormat* format) {
  *context = avformat_alloc_context();
  AVDictionary* options = nullptr;
  if (!*context || !file_only_options(&options, true)) {
    av_dict_free(&options);
    return AVERROR(ENOMEM);
  }
  file_only_install(*context, guard);
  const int r = avformat_open_input(context, guard->url, format, &options);
  av_dict_free(&options);
  return r;
}

}  // namespace Video
}  // namespace Kestrel
