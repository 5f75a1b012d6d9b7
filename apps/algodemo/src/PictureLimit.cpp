#include "PictureLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace PictureLimit {

namespace {

// The process's address space in use now (the first field of /proc/self/statm, pages).
uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

uint64_t LargestWorkPixels() {
  uint64_t budget = kWorkMemoryBudget;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const uint64_t used = AddressSpaceInUse();
    const uint64_t room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
    budget = std::min(budget, room);
  }
  return budget / kWorkBytesPerPixel;
}

wxString RefusalFor(const wxString& name, uint32_t width, uint32_t height) {
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  const uint64_t largest = LargestWorkPixels();
  if (pixels <= largest) return wxString();
  // The path on a line of its own: the box would otherwise be as wide as the path.
  return wxString::Format(
      "The picture is too large to learn or recognise:\n%s\n%u x %u pixels; at most %llu pixels can be processed.",
      name, width, height, static_cast<unsigned long long>(largest));
}

}  // namespace PictureLimit
