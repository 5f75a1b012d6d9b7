/* The file stream over the C library's 64-bit stdio. */
#ifndef KFILESTREAM_H
#define KFILESTREAM_H

#include <stdio.h>

#include "KStream.h"

K_EXTERN_C_BEGIN

/* 32-bit codes rather than enum types, so that any value a caller passes can be
   validated without leaving the enum's range. */
typedef int32_t KFileMode;
enum {
  kfmAppend = 0,
  kfmCreate = 1,
  kfmCreateNew = 2,
  kfmOpen = 3,
  kfmOpenOrCreate = 4,
  kfmTruncate = 5
};

typedef int32_t KFileAccess;
enum { kfaRead = 1, kfaWrite = 2, kfaReadWrite = 3 };

/* Validated; without effect on this platform. */
typedef int32_t KFileShare;
enum { kfsNone = 0, kfsRead = 1, kfsWrite = 2, kfsReadWrite = 3 };

typedef struct KFileStream {
  KStream Stream;
  FILE* Handle;
  KBool OwnsHandle; /* the stream closes the file */
  /* What the handle did last (0 nothing or a seek, 1 read, 2 write): stdio needs a
     seek between a write and a read on one handle, in either order. */
  int32_t LastAccess;
} KFileStream;

const KType* KFileStreamTypeOf(void);

KResult KFileStreamCreateExA(const char* szPath, KFileMode mode, KFileAccess access, KFileShare share,
                             HKStream* pHStream);
KResult KFileStreamCreateWithAccessA(const char* szPath, KFileMode mode, KFileAccess access, HKStream* pHStream);
KResult KFileStreamCreateA(const char* szPath, KFileMode mode, HKStream* pHStream);
KResult KFileStreamOpenReadA(const char* szPath, HKStream* pHStream);
/* Wide paths are converted to the locale's multibyte encoding. */
KResult KFileStreamCreateExW(const KChar* szPath, KFileMode mode, KFileAccess access, KFileShare share,
                             HKStream* pHStream);
KResult KFileStreamCreateWithAccessW(const KChar* szPath, KFileMode mode, KFileAccess access,
                                     HKStream* pHStream);
KResult KFileStreamCreateW(const KChar* szPath, KFileMode mode, HKStream* pHStream);
KResult KFileStreamOpenReadW(const KChar* szPath, HKStream* pHStream);

/* Wraps an open FILE; with ownsHandle the stream closes it. */
KResult KFileStreamCreateFromHandle(FILE* handle, KFileAccess access, KBool ownsHandle, HKStream* pHStream);
KResult KFileStreamGetHandle(HKStream hStream, FILE** pValue);

K_EXTERN_C_END

#endif /* KFILESTREAM_H */
