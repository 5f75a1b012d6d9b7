/** @file
    Process and thread start and end of the core library, and library information.

    A program calls KCoreInitialize once at start-up, on its main thread, before any
    other thread uses the toolkit, and KCoreUninitialize once at the end, after every
    other thread has stopped using it. In between every thread has its own last-error
    record (KError.h); without KCoreInitialize the toolkit still works but records no
    errors and the stopwatch frequency is not read. The processor information is read
    on first use (KProcessorInfo.h), with or without KCoreInitialize. */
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

/** Starts the core: creates the per-thread last-error slot, detects the processor again
    (KProcessorInfoDetect) and sets the stopwatch frequency. Not reference-counted: call it once, on the main
    thread, while no other thread uses the toolkit. */
void KCoreInitialize(void);
/** Ends the core: releases the calling thread's last error and deletes the slot; from
    then on no thread keeps error records. Call it once, while no other thread uses the
    toolkit; records of other threads still alive are not released. */
void KCoreUninitialize(void);
/** The per-thread start hook; does nothing, and a thread need not call it. */
void KCoreThreadInitialize(void);
/** Releases the calling thread's last error; a thread may call it before it ends
    (the record is released at its end anyway). */
void KCoreThreadUninitialize(void);

/** Fills the caller's *pInfo with the core library's title, product, company, copyright
    and version; clears the calling thread's last error first. Results: K_OK,
    K_E_ARGUMENT_NULL, a failing text copy. */
KResult KCoreGetInfoW(KLibraryInfoW* pInfo);
/** KCoreGetInfoW with the texts in UTF-8. */
KResult KCoreGetInfoA(KLibraryInfoA* pInfo);

/** 256 static bytes, safe from any thread: entry b is b with its bits in reverse order. */
const uint8_t* KCoreGetBitReverseTable(void);

K_EXTERN_C_END

#endif /* KLIFECYCLE_H */
