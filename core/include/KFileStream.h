/** @file
    The file stream over the C library's 64-bit stdio: files opened by name or wrapped
    around an open FILE. A stream is used by one thread at a time and released with
    KObjectFree, which closes the file. Opening fails with K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for a mode, access or share outside the enums or a mode that does not
    suit the access, K_E_IO when kfmCreateNew finds the file or kfmTruncate does not, or
    the code mapped from the C library's errno (K_E_FILE_NOT_FOUND,
    K_E_DIRECTORY_NOT_FOUND, K_E_SECURITY, K_E_IO, ...); a directory gives K_E_IO "Is a
    directory" with every access, reading included. On failure *pHStream is NULL.

    File names: the A functions hand their bytes to the C library unchanged, so the
    locale plays no part; the W functions convert the wide name to the locale's
    multibyte encoding first, so a name outside ASCII needs a program that has called
    setlocale (in the "C" locale the conversion fails). */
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

/** The type record of file streams, for KObjectIsOfType. Never NULL. */
const KType* KFileStreamTypeOf(void);

/** Opens the file szPath (bytes handed to the C library) with mode, access and share
    (validated; share has no effect here). The new *pHStream (can seek; reads and writes
    as access says) is the caller's: release it with KObjectFree. Results: K_OK, the
    opening failures above. */
KResult KFileStreamCreateExA(const char* szPath, KFileMode mode, KFileAccess access, KFileShare share,
                             HKStream* pHStream);
/** KFileStreamCreateExA with share read for kfaRead, none otherwise. */
KResult KFileStreamCreateWithAccessA(const char* szPath, KFileMode mode, KFileAccess access, HKStream* pHStream);
/** KFileStreamCreateExA with access kfaWrite for kfmAppend and kfmTruncate, otherwise
    kfaReadWrite. */
KResult KFileStreamCreateA(const char* szPath, KFileMode mode, HKStream* pHStream);
/** Opens an existing file for reading (kfmOpen, kfaRead). */
KResult KFileStreamOpenReadA(const char* szPath, HKStream* pHStream);
/** KFileStreamCreateExA with a wide path, converted to the locale's multibyte encoding;
    also fails with the conversion's result. */
KResult KFileStreamCreateExW(const KChar* szPath, KFileMode mode, KFileAccess access, KFileShare share,
                             HKStream* pHStream);
/** KFileStreamCreateWithAccessA with a wide path. */
KResult KFileStreamCreateWithAccessW(const KChar* szPath, KFileMode mode, KFileAccess access,
                                     HKStream* pHStream);
/** KFileStreamCreateA with a wide path. */
KResult KFileStreamCreateW(const KChar* szPath, KFileMode mode, HKStream* pHStream);
/** KFileStreamOpenReadA with a wide path. */
KResult KFileStreamOpenReadW(const KChar* szPath, HKStream* pHStream);

/** Wraps an open FILE in a new stream (can seek; reads and writes as access says); with
    ownsHandle the stream closes it, otherwise it stays the caller's. The new *pHStream
    is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for an access outside kfaRead to kfaReadWrite, K_E_OUT_OF_MEMORY. */
KResult KFileStreamCreateFromHandle(FILE* handle, KFileAccess access, KBool ownsHandle, HKStream* pHStream);
/** Sets *pValue to the stream's FILE, borrowed. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for another stream type, K_E_INVALID_OPERATION when closed. */
KResult KFileStreamGetHandle(HKStream hStream, FILE** pValue);

K_EXTERN_C_END

#endif /* KFILESTREAM_H */
