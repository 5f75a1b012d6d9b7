/*
 * Identifies the processor from CPUID data and answers queries about its vendor, name, model and
 * instruction sets. Decode turns the raw registers, obtained through a reader function, into a
 * Record. One shared Record is filled on first use and read by every query through Info().
 * Detection and Install replace that Record as a whole.
 */
#include "KProcessorInfo.h"

#include <cpuid.h>

#include <cstring>

#include "KFlat.h"
#include "KString.h"
#include "ProcessorDecode.h"

using namespace Kestrel;

namespace Kestrel {
namespace Processor {

namespace {

// The text is compared over exactly 12 bytes, so trailing spaces in the table entries are
// significant.
struct VendorString {
  const char* text;
  KProcessorVendor vendor;
};

const VendorString kVendors[] = {
    {"AuthenticAMD", kpvAmd}, {"CentaurHauls", kpvCentaur}, {"CyrixInstead", kpvCyrix},
    {"GenuineIntel", kpvIntel}, {"Geode by NSC", kpvNationalSemiconductor}, {"NexGenDriven", kpvNexGen},
    {"RiseRiseRise", kpvRise}, {"SiS SiS SiS ", kpvSiS}, {"GenuineTMx86", kpvTransmeta},
    {"TransmetaCPU", kpvTransmeta}, {"UMC UMC UMC ", kpvUmc}, {"VIA VIA VIA ", kpvVia},
};

// Indexes into a register block, in the order in which KCpuId fills it.
enum { EAX, EBX, ECX, EDX };

KBool Bit(uint32_t word, int bit) { return (word >> bit) & 1 ? K_TRUE : K_FALSE; }

}  // namespace

// Builds a Record purely from what the reader returns, so register values can come from any
// source. The Record starts zeroed: whatever a processor does not report stays 0 or false.
Record Decode(Reader read, void* context) {
  Record r = {};
  uint32_t regs[4] = {};
  read(context, 0, regs);
  // Saved now because regs is reused for later leaves. Reading a leaf above the reported maximum
  // would not give meaningful data.
  uint32_t maxStandard = regs[EAX];
  // The vendor text is spread over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel".
  std::memcpy(r.vendorName + 0, &regs[EBX], 4);
  std::memcpy(r.vendorName + 4, &regs[EDX], 4);
  std::memcpy(r.vendorName + 8, &regs[ECX], 4);
  uint32_t ext[4] = {};
  read(context, 0x80000000u, ext);
  uint32_t maxExtended = ext[EAX];

  for (const VendorString& v : kVendors)
    if (std::memcmp(r.vendorName, v.text, 12) == 0) r.vendor = v.vendor;
  // For other vendors only the vendor name and code are filled in; family, features and model name
  // remain zero.
  if (r.vendor != kpvIntel && r.vendor != kpvAmd) return r;

  if (maxStandard > 0) {
    read(context, 1, regs);
    uint32_t signature = regs[EAX];
    int32_t baseFamily = (signature >> 8) & 0xF;
    int32_t baseModel = (signature >> 4) & 0xF;
    int32_t extFamily = (signature >> 20) & 0xFF;
    // Shifting by 12 instead of 16 leaves the extended model in the upper four bits, ready to join
    // the base model. Signature 0x906EA gives 0x90 and base model 0xE, so model 0x9E, with family
    // 6 and stepping 10.
    int32_t extModel = (signature >> 12) & 0xF0;
    r.stepping = signature & 0xF;
    if (r.vendor == kpvIntel) {
      r.family = baseFamily + extFamily;
      r.model = baseModel + extModel;
    } else {
      // AMD extends family and model only when the base family is 15.
      r.family = baseFamily == 15 ? baseFamily + extFamily : baseFamily;
      // Signature 0x800F11 has base family 15 and extended family 8, which makes family 23, model
      // 1, stepping 1.
      r.model = baseFamily == 15 ? (extModel | baseModel) : baseModel;
    }
    uint32_t ecx = regs[ECX], edx = regs[EDX];
    r.mmx = Bit(edx, 23);
    r.sse = Bit(edx, 25);
    r.sse2 = Bit(edx, 26);
    r.sse3 = Bit(ecx, 0);
    r.ssse3 = Bit(ecx, 9);
    r.sse41 = Bit(ecx, 19);
    r.sse42 = Bit(ecx, 20);  // AMD reports it here too
    r.popcnt = Bit(ecx, 23);
  }
  // Both vendors report LZCNT in the extended leaf; the AMD-only bits read 0 on Intel.
  if (maxExtended > 0x80000000u) {
    read(context, 0x80000001u, regs);
    r.amd3DNow = Bit(regs[EDX], 31);
    r.lzcnt = Bit(regs[ECX], 5);
    r.sse4a = Bit(regs[ECX], 6);
    r.sse5 = Bit(regs[ECX], 11);
  }
  // The model name needs leaves 0x80000002 to 0x80000004, so the maximum must reach the last of
  // them. Each leaf yields 16 bytes in register order, 48 in all.
  if (maxExtended > 0x80000003u) {
    for (uint32_t i = 0; i < 3; i++) {
      read(context, 0x80000002u + i, regs);
      std::memcpy(r.modelName + 16 * i, regs, 16);
    }
  }
  return r;
}

}  // namespace Processor
}  // namespace Kestrel

namespace {

// Adapts KCpuId to the reader signature; no context is needed and the subleaf is always 0.
void ReadCpuId(void*, uint32_t leaf, uint32_t registers[4]) { KCpuId(registers, leaf, 0); }

// Read on first use, so that a program that never called KCoreInitialize still sees its
// processor (the engine refuses one without SSE2); the static's initialisation is
// thread-safe, so first uses on several threads at once read it once.
Processor::Record& Info() {
  static Processor::Record info = Processor::Decode(ReadCpuId, nullptr);
  return info;
}

}  // namespace

namespace Kestrel {
namespace Processor {

// Returns a copy, so a later Install does not alter a Record already obtained.
Record Installed() { return Info(); }
void Install(const Record& record) { Info() = record; }

}  // namespace Processor
}  // namespace Kestrel

extern "C" {

// pRegisters must have room for four values; a null pointer makes the call do nothing.
void KCpuId(uint32_t* pRegisters, uint32_t leaf, uint32_t subLeaf) {
  if (!pRegisters) return;
  __cpuid_count(leaf, subLeaf, pRegisters[0], pRegisters[1], pRegisters[2], pRegisters[3]);
}

// Reads the processor again and overwrites the shared Record, including one put there by Install.
void KProcessorInfoDetect(void) { Info() = Processor::Decode(ReadCpuId, nullptr); }

KBool KProcessorInfoIsMmxSupported(void) { return Info().mmx; }
KBool KProcessorInfoIs3DNowSupported(void) { return Info().amd3DNow; }
KBool KProcessorInfoIsSseSupported(void) { return Info().sse; }
KBool KProcessorInfoIsSse2Supported(void) { return Info().sse2; }
KBool KProcessorInfoIsSse3Supported(void) { return Info().sse3; }
KBool KProcessorInfoIsSsse3Supported(void) { return Info().ssse3; }
KBool KProcessorInfoIsLzcntSupported(void) { return Info().lzcnt; }
KBool KProcessorInfoIsPopcntSupported(void) { return Info().popcnt; }
KBool KProcessorInfoIsSse41Supported(void) { return Info().sse41; }
KBool KProcessorInfoIsSse42Supported(void) { return Info().sse42; }
KBool KProcessorInfoIsSse4aSupported(void) { return Info().sse4a; }
KBool KProcessorInfoIsSse5Supported(void) { return Info().sse5; }

// The names are kept as narrow text, so the wide getters convert on each call while the narrow
// ones only copy.
KResult KProcessorInfoGetVendorNameW(KChar* szValue) {
  return Flat::Clear([&]() -> KResult { return KStringConvertAToW(Info().vendorName, szValue); });
}

KResult KProcessorInfoGetVendorNameA(char* szValue) {
  return Flat::Clear([&]() -> KResult { return KStringCopyA(Info().vendorName, szValue); });
}

KResult KProcessorInfoGetModelNameW(KChar* szValue) {
  return Flat::Clear([&]() -> KResult { return KStringConvertAToW(Info().modelName, szValue); });
}

KResult KProcessorInfoGetModelNameA(char* szValue) {
  return Flat::Clear([&]() -> KResult { return KStringCopyA(Info().modelName, szValue); });
}

KResult KProcessorInfoGetModelInfo(int32_t* pFamily, int32_t* pModel, int32_t* pStepping) {
  return Flat::Clear([&]() -> KResult {
    // All three pointers are checked before the first write, so a refused call leaves every output
    // untouched.
    K_CHECK_NOT_NULL(pFamily);
    K_CHECK_NOT_NULL(pModel);
    K_CHECK_NOT_NULL(pStepping);
    *pFamily = Info().family;
    *pModel = Info().model;
    *pStepping = Info().stepping;
    return K_OK;
  });
}

// A vendor text that matches no table entry yields the zero value of the enumeration, and the call
// still succeeds.
KResult KProcessorInfoGetVendor(KProcessorVendor* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    *pValue = Info().vendor;
    return K_OK;
  });
}

}  // extern "C"
