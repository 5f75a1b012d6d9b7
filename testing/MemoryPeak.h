// The process's peak virtual size, for tests that show a reader never asked for
// the memory a forged header announces. Virtual rather than resident: a block
// that is allocated but never touched counts, which is the point.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace KTest {

// VmPeak in bytes, or 0 where /proc is not available.
inline uint64_t PeakVirtualBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmPeak:", 7) == 0) {
      std::sscanf(line + 7, "%lu", &kb);
      break;
    }
  std::fclose(f);
  return kb * 1024;
}

}  // namespace KTest
