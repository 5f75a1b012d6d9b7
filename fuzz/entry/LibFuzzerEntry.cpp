// libFuzzer's entry points over one target, named by KESTREL_FUZZ_TARGET.
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

// Impossible sizes must come back as failed allocations, as in the programs.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {
const FuzzTargets::Target* g_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzTargets::InitializeOnce();
  g_target = FuzzTargets::Find(KESTREL_FUZZ_TARGET);
  if (!g_target) {
    std::fprintf(stderr, "no fuzz target named %s\n", KESTREL_FUZZ_TARGET);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = g_target->run(data, size);
  if (!fault.empty()) {
    // An abort is what libFuzzer saves as a crash, with the input that caused it.
    std::fprintf(stderr, "%s: %s\n", g_target->name, fault.c_str());
    std::abort();
  }
  return 0;
}
