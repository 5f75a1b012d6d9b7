/** @file
    The video library: one include for all of it (KVideoReader.h, KVideoWriter.h),
    over FFmpeg. Readers hand out the frames of a video file as 8-bit RGB images;
    writers make a video file from such images. Every function clears the calling
    thread's last error first and records its failure there (KErrorGetLast). A reader
    or writer is used by one thread at a time; different ones may be used on different
    threads. Call KCoreInitialize once before any other thread uses the toolkit, so
    that failures are recorded. */
#ifndef KVIDEO_H
#define KVIDEO_H

#include "KLifecycle.h"
#include "KVideoReader.h"
#include "KVideoWriter.h"

K_EXTERN_C_BEGIN

/** Fills the caller's *pInfo with the video library's information record: "Kestrelon
    Video 2.1", version 2.1.0.0. Results: K_OK, K_E_ARGUMENT_NULL, a failing text copy. */
KResult KVideoGetInfoW(KLibraryInfoW* pInfo);

/** KVideoGetInfoW with the texts in UTF-8. */
KResult KVideoGetInfoA(KLibraryInfoA* pInfo);

K_EXTERN_C_END

#endif /* KVIDEO_H */
