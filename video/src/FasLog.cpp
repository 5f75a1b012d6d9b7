/*
 * Writes each message to stderr as one line behind a fixed prefix when the switch for its kind is
 * on. Both switches start at 0, so nothing appears until one is set.
 */
#include "FasLog.h"

#include <stdio.h>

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

}  // namespace Video
}  // namespace Kestrel
