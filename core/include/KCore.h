/** @file
    The core runtime: one include for all of it. Objects and their types (KObject.h),
    result codes and the per-thread last error (KTypes.h, KError.h), memory, strings,
    lists, streams, binary readers and writers, typed parameters, processor information,
    date and time, the stopwatch, and the start and end of the toolkit (KLifecycle.h):
    call KCoreInitialize once before other threads use the toolkit. */
#ifndef KCORE_H
#define KCORE_H

#include "KTypes.h"
#include "KError.h"
#include "KMemory.h"
#include "KObject.h"
#include "KLifecycle.h"
#include "KString.h"
#include "KList.h"
#include "KStream.h"
#include "KFileStream.h"
#include "KMemoryStream.h"
#include "KBinaryReader.h"
#include "KBinaryWriter.h"
#include "KParameter.h"
#include "KProcessorInfo.h"
#include "KDateTime.h"
#include "KStopwatch.h"

#endif /* KCORE_H */
