// Messages of the seeking layer. They reach the standard error stream only while
// the process-wide switches are on; the video reader switches them off. FFmpeg's own
// log is the program's: the layer reads nothing from it and installs no callback.
#pragma once

#include <atomic>

namespace Kestrel {
namespace Video {

// Set by fas_startup, read by every message: readers on several threads set and
// read them at once, so they are atomic.
extern std::atomic<int> SHOW_ERROR_MESSAGES;
extern std::atomic<int> SHOW_WARNING_MESSAGES;

void fas_error(const char* message);
void fas_warning(const char* message);
void fas_table_error(const char* message);

}  // namespace Video
}  // namespace Kestrel
