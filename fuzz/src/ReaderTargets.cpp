// A coverage-guided fuzz target over one reader's in-memory load. Built once per
// reader (KESTREL_FUZZ_HEADER names its header, KESTREL_FUZZ_PREFIX its member
// prefix) with clang's libFuzzer and the sanitizers.
#include <cstddef>
#include <cstdint>

#include "KCore.h"
#include "KImage.h"
#include KESTREL_FUZZ_HEADER

#define KESTREL_FUZZ_JOIN_(a, b) a##b
#define KESTREL_FUZZ_JOIN(a, b) KESTREL_FUZZ_JOIN_(a, b)
#define KESTREL_FUZZ_LOAD KESTREL_FUZZ_JOIN(KESTREL_FUZZ_PREFIX, LoadImageFromMemory)

// Impossible sizes must come back as failed allocations, as in the programs.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KCoreInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  HKImage image = nullptr;
  if (KESTREL_FUZZ_LOAD(data, static_cast<uint32_t>(size), &image) >= 0) KObjectFree(image);
  KErrorClear();
  return 0;
}
