/* The video library: one include for all of it. */
#ifndef KVIDEO_H
#define KVIDEO_H

#include "KLifecycle.h"
#include "KVideoReader.h"
#include "KVideoWriter.h"

K_EXTERN_C_BEGIN

/* The video library's information record: "Kestrelon Video 2.1", version 2.1.0.0. */
KResult KVideoGetInfoW(KLibraryInfoW* pInfo);
KResult KVideoGetInfoA(KLibraryInfoA* pInfo);

K_EXTERN_C_END

#endif /* KVIDEO_H */
