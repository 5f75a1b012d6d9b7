// The process's peak virtual and resident sizes, for tests that show a reader never
// asked for the memory a forged header announces. Virtual counts a block that is
// allocated but never touched; resident shows what was actually used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace KTest {

// A field of /proc/self/status ("VmPeak:", "VmHWM:", ...) in bytes, or 0 where
// /proc is not available.
inline uint64_t StatusBytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kb = 0;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) {
      std::sscanf(line + n, "%lu", &kb);
      break;
    }
  std::fclose(f);
  return kb * 1024;
}

// VmPeak in bytes, or 0 where /proc is not available.
inline uint64_t PeakVirtualBytes() { return StatusBytes("VmPeak:"); }

// The resident peak since the last ResetPeakResident (or the start): what was touched.
inline uint64_t PeakResidentBytes() { return StatusBytes("VmHWM:"); }
inline uint64_t ResidentBytes() { return StatusBytes("VmRSS:"); }
// Lowers the resident peak to the current size (Linux 4.0 and later); false where
// the kernel does not allow it, and the peak then covers the whole run.
inline bool ResetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

}  // namespace KTest
