// A processor without SSE2 for the engine's tests, installed through the core's
// processor seam and put back when the scope ends.
#pragma once

#include <cstdint>
#include <cstring>

#include "ProcessorDecode.h"

namespace EngineTest {

// An x86 processor of the last century: the engine refuses to run on it.
inline void ReadOldProcessor(void*, uint32_t leaf, uint32_t registers[4]) {
  registers[0] = registers[1] = registers[2] = registers[3] = 0;
  if (leaf == 0) {
    registers[0] = 1;
    std::memcpy(&registers[1], "Genu", 4);
    std::memcpy(&registers[3], "ineI", 4);
    std::memcpy(&registers[2], "ntel", 4);
  } else if (leaf == 1) {
    registers[0] = 0x673;
    registers[3] = (1u << 23) | (1u << 25);  // MMX, SSE
  } else if (leaf == 0x80000000u) {
    registers[0] = 0x80000000u;
  }
}

// Installs the old processor for the scope's lifetime.
struct OldProcessorScope {
  const Kestrel::Processor::Record real = Kestrel::Processor::Installed();
  OldProcessorScope() { Kestrel::Processor::Install(Kestrel::Processor::Decode(ReadOldProcessor, nullptr)); }
  ~OldProcessorScope() { Kestrel::Processor::Install(real); }
};

}  // namespace EngineTest
