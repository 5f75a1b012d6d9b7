/* Processor identification through CPUID, detected once by KCoreInitialize. */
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

/* Executes CPUID (EAX = leaf, ECX = subLeaf); stores EAX, EBX, ECX, EDX. NULL: nothing. */
void KCpuId(uint32_t* pRegisters, uint32_t leaf, uint32_t subLeaf);
void KProcessorInfoDetect(void);

KBool KProcessorInfoIsMmxSupported(void);
KBool KProcessorInfoIs3DNowSupported(void);
KBool KProcessorInfoIsSseSupported(void);
KBool KProcessorInfoIsSse2Supported(void);
KBool KProcessorInfoIsSse3Supported(void);
KBool KProcessorInfoIsSsse3Supported(void);
KBool KProcessorInfoIsLzcntSupported(void);
KBool KProcessorInfoIsPopcntSupported(void);
KBool KProcessorInfoIsSse41Supported(void);
KBool KProcessorInfoIsSse42Supported(void);
KBool KProcessorInfoIsSse4aSupported(void);
KBool KProcessorInfoIsSse5Supported(void);

/* Two-call pattern; the result is the length without the terminator. */
KResult KProcessorInfoGetVendorNameW(KChar* szValue);
KResult KProcessorInfoGetVendorNameA(char* szValue);
KResult KProcessorInfoGetModelNameW(KChar* szValue);
KResult KProcessorInfoGetModelNameA(char* szValue);
KResult KProcessorInfoGetModelInfo(int32_t* pFamily, int32_t* pModel, int32_t* pStepping);
KResult KProcessorInfoGetVendor(KProcessorVendor* pValue);

K_EXTERN_C_END

#endif /* KPROCESSORINFO_H */
