/** @file
    Processor identification through CPUID, read once on the first query (from any
    thread: the first queries of several threads at once read it once), so it answers
    for the real processor with or without KCoreInitialize; afterwards the record is only
    read. KProcessorInfoDetect reads it again. The KResult functions clear the calling
    thread's last error first. */
#ifndef KPROCESSORINFO_H
#define KPROCESSORINFO_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

typedef enum KProcessorVendor {
  kpvUnknown = 0,
  kpvAmd = 1,
  kpvCentaur = 2,
  kpvCyrix = 3,
  kpvIntel = 4,
  kpvNationalSemiconductor = 5,
  kpvNexGen = 6,
  kpvRise = 7,
  kpvSiS = 8,
  kpvTransmeta = 9,
  kpvUmc = 10,
  kpvVia = 11
} KProcessorVendor;

/** Executes CPUID with EAX = leaf and ECX = subLeaf and stores EAX, EBX, ECX, EDX in the four
    words at pRegisters; NULL does nothing. */
void KCpuId(uint32_t* pRegisters, uint32_t leaf, uint32_t subLeaf);
/** Reads the processor's identification again, replacing the record; KCoreInitialize
    calls it. Not while other threads query the record. */
void KProcessorInfoDetect(void);

/** True when the processor has MMX. */
KBool KProcessorInfoIsMmxSupported(void);
/** True when the processor has 3DNow!. */
KBool KProcessorInfoIs3DNowSupported(void);
/** True when the processor has SSE. */
KBool KProcessorInfoIsSseSupported(void);
/** True when the processor has SSE2. */
KBool KProcessorInfoIsSse2Supported(void);
/** True when the processor has SSE3. */
KBool KProcessorInfoIsSse3Supported(void);
/** True when the processor has SSSE3. */
KBool KProcessorInfoIsSsse3Supported(void);
/** True when the processor has LZCNT. */
KBool KProcessorInfoIsLzcntSupported(void);
/** True when the processor has POPCNT. */
KBool KProcessorInfoIsPopcntSupported(void);
/** True when the processor has SSE4.1. */
KBool KProcessorInfoIsSse41Supported(void);
/** True when the processor has SSE4.2. */
KBool KProcessorInfoIsSse42Supported(void);
/** True when the processor has SSE4a. */
KBool KProcessorInfoIsSse4aSupported(void);
/** True when the processor has SSE5. */
KBool KProcessorInfoIsSse5Supported(void);

/** Copies the vendor's CPUID name into szValue by the two-call pattern (NULL returns the length
    only). Results: the length without the terminator, a failing text copy. */
KResult KProcessorInfoGetVendorNameW(KChar* szValue);
/** KProcessorInfoGetVendorNameW in UTF-8; the length is in bytes. */
KResult KProcessorInfoGetVendorNameA(char* szValue);
/** Copies the processor's model name into szValue by the two-call pattern. Results: the length
    without the terminator, a failing text copy. */
KResult KProcessorInfoGetModelNameW(KChar* szValue);
/** KProcessorInfoGetModelNameW in UTF-8; the length is in bytes. */
KResult KProcessorInfoGetModelNameA(char* szValue);
/** Sets the family, model and stepping numbers. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KProcessorInfoGetModelInfo(int32_t* pFamily, int32_t* pModel, int32_t* pStepping);
/** Sets *pValue to the vendor, kpvUnknown when not recognised. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KProcessorInfoGetVendor(KProcessorVendor* pValue);

K_EXTERN_C_END

#endif /* KPROCESSORINFO_H */
