/* Process and thread start and end of the core library, and library information. */
#ifndef KLIFECYCLE_H
#define KLIFECYCLE_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

/* Every library of the toolkit describes itself with one of these records. */
typedef struct KLibraryInfoW {
  KChar Title[128];
  KChar Product[128];
  KChar Company[64];
  KChar Copyright[192];
  int32_t VersionMajor;
  int32_t VersionMinor;
  int32_t VersionBuild;
  int32_t VersionRevision;
} KLibraryInfoW;

typedef struct KLibraryInfoA {
  char Title[128]; /* UTF-8 */
  char Product[128];
  char Company[64];
  char Copyright[192];
  int32_t VersionMajor;
  int32_t VersionMinor;
  int32_t VersionBuild;
  int32_t VersionRevision;
} KLibraryInfoA;

void KCoreInitialize(void);
void KCoreUninitialize(void);
void KCoreThreadInitialize(void);
void KCoreThreadUninitialize(void);

KResult KCoreGetInfoW(KLibraryInfoW* pInfo);
KResult KCoreGetInfoA(KLibraryInfoA* pInfo);

/* 256 bytes: entry b is b with its bits in reverse order. */
const uint8_t* KCoreGetBitReverseTable(void);

K_EXTERN_C_END

#endif /* KLIFECYCLE_H */
