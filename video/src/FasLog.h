// Messages of the seeking layer, and what FFmpeg's log tells it about its decoders.
// The messages reach the standard error stream only while the process-wide switches
// are on; the video reader switches them off.
#pragma once

#include <atomic>

struct AVCodecContext;

namespace Kestrel {
namespace Video {

// Set by fas_startup, read by every message: readers on several threads set and
// read them at once, so they are atomic.
extern std::atomic<int> SHOW_ERROR_MESSAGES;
extern std::atomic<int> SHOW_WARNING_MESSAGES;

void fas_error(const char* message);
void fas_warning(const char* message);
void fas_table_error(const char* message);

// The error lines (and error concealment reports) FFmpeg logged for one context's decoders. A decoder with frame
// threads clears the damage flags of the pictures it conceals depending on their
// timing, but the error lines of its threads all reach the log: each thread logs
// with its own copy of the decoder's context, and the copy carries the `opaque`
// pointer of the context it was made from, which names the watch.
struct FasDecoderWatch {
  std::atomic<int> errors{0};
};

// A new watch, known to the log callback until released; NULL when out of memory.
// The first one installs the callback, for the rest of the process: it counts the
// watched decoders' error lines and passes every line on to FFmpeg's own output,
// which keeps its level.
FasDecoderWatch* fas_watch_create();
// Names the watch in a decoder's context before it opens: its lines count from then on.
void fas_watch_decoder(FasDecoderWatch* watch, AVCodecContext* decoder);
// After every decoder it watched (and their threads) is freed.
void fas_watch_release(FasDecoderWatch* watch);

}  // namespace Video
}  // namespace Kestrel
