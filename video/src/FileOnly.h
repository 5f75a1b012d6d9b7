// Caller's file names reach FFmpeg as names of local files and nothing else.
//
// FFmpeg reads a name as a URL: "concat:a|b", "http://...", "pipe:" or "tcp://..."
// would make the reader or writer reach other files or the network, and some
// formats (playlists, concat scripts, image sequences, segment lists) open further
// names of their own. Four guards together close this: the name always travels
// as "file:" + name, so a prefix in it is part of a path; the protocol whitelist
// is "file" for the open and everything FFmpeg opens on its behalf; the format
// context's open hook refuses every name but the caller's own; and the demuxers
// that open further inputs past that hook (concat scripts, IMF packages) or that
// only list other files or network streams (HLS and DASH playlists, SDP and SAP
// descriptions) are left out of the formats a file may be read as.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace Kestrel {
namespace Video {

// Plain data, so that the C-allocated records holding it need no constructor.
struct FileOnlyGuard {
  char* url;  // the only URL that may be opened (av_malloc); released by file_only_release
  int (*open_default)(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
};

// "file:" + name, from av_malloc; NULL when out of memory.
char* file_only_url(const char* name);
// Sets the "file" protocol whitelist in *options (the caller frees them); with
// `reading` also the whitelist of demuxers. False when out of memory.
bool file_only_options(AVDictionary** options, bool reading);
// The name the guard's URL was made from (a prepared guard's).
const char* file_only_name(const FileOnlyGuard* guard);
// Makes the guard's URL from the name; false when out of memory.
bool file_only_prepare(FileOnlyGuard* guard, const char* name);
// Points the context's open hook at the prepared guard, which must live as long as the context.
void file_only_install(AVFormatContext* context, FileOnlyGuard* guard);
// Opens the prepared guard's file for reading behind the guard, in a context made
// into *context, as `format` (NULL: as probed); FFmpeg's result of the open, or
// AVERROR(ENOMEM), *context then NULL where no context could be had.
int file_only_open_input(AVFormatContext** context, FileOnlyGuard* guard, const AVInputFormat* format);
void file_only_release(FileOnlyGuard* guard);

}  // namespace Video
}  // namespace Kestrel
