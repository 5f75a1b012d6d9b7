// Decoding of CPUID answers into the processor record, apart from the instruction so
// that any processor's answers can be decoded (and tested) on any machine.
#pragma once

#include <cstdint>

#include "KProcessorInfo.h"

namespace Kestrel {
namespace Processor {

struct Record {
  KProcessorVendor vendor;
  char vendorName[13];
  char modelName[49];
  int32_t family, model, stepping;
  KBool mmx, amd3DNow, sse, sse2, sse3, ssse3, lzcnt, popcnt, sse41, sse42, sse4a, sse5;
};

// Answers one CPUID leaf (sub-leaf 0) into EAX, EBX, ECX, EDX.
using Reader = void (*)(void* context, uint32_t leaf, uint32_t registers[4]);

Record Decode(Reader read, void* context);

// The record the KProcessorInfo* queries answer from. Install replaces it, so that a
// caller's refusal of a processor it cannot run on is testable on any machine;
// KProcessorInfoDetect puts the real answers back.
Record Installed();
void Install(const Record& record);

}  // namespace Processor
}  // namespace Kestrel
