/** @file
    A stopwatch object accumulating elapsed ticks (10,000,000 per second) between starts
    and stops. It measures on the monotonic clock, so changes of the wall clock never
    change (or negate) a measured interval. The frequency is set by KCoreInitialize; a
    stopwatch is used by one thread at a time and released with KObjectFree. The
    stopwatch check: K_E_ARGUMENT_NULL for a NULL handle or out pointer, K_E_ARGUMENT for
    a handle of another type. */
#ifndef KSTOPWATCH_H
#define KSTOPWATCH_H

#include "KObject.h"

K_EXTERN_C_BEGIN

/** The handle of a stopwatch; released with KObjectFree. */
typedef HKObject HKStopwatch;

/** The type record of stopwatches, for KObjectIsOfType. Never NULL. */
const KType* KStopwatchTypeOf(void);
/** Sets the frequency; KCoreInitialize calls it, before other threads use the toolkit. */
void KStopwatchInitialize(void);
/** The ticks per second of the timestamps and elapsed ticks: 10,000,000 once
    KCoreInitialize ran, 0 before. */
int64_t KStopwatchGetFrequency(void);
/** False: the toolkit reports no high-resolution counter on this platform. */
KBool KStopwatchIsHighResolution(void);
/** Sets *pValue to a monotonic clock reading in ticks; only differences of two readings mean
    anything. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KStopwatchGetTimestamp(int64_t* pValue);
/** Creates a stopped stopwatch at zero. The new *pHStopwatch is the caller's: release it with
    KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY. */
KResult KStopwatchCreate(HKStopwatch* pHStopwatch);
/** KStopwatchCreate, then KStopwatchStart. */
KResult KStopwatchStartNew(HKStopwatch* pHStopwatch);
/** Starts or resumes measuring; a running stopwatch is left as it is. Results: K_OK, the
    stopwatch check. */
KResult KStopwatchStart(HKStopwatch hStopwatch);
/** Stops measuring and adds the interval to the elapsed time; a stopped stopwatch is left as it
    is. Results: K_OK, the stopwatch check. */
KResult KStopwatchStop(HKStopwatch hStopwatch);
/** Stops the stopwatch and sets its elapsed time to zero. Results: K_OK, the stopwatch check. */
KResult KStopwatchReset(HKStopwatch hStopwatch);
/** Sets *pValue to whether the stopwatch is running. Results: K_OK, the stopwatch check. */
KResult KStopwatchIsRunning(HKStopwatch hStopwatch, KBool* pValue);
/** Sets *pValue to the elapsed ticks, the running interval included. Results: K_OK, the
    stopwatch check. */
KResult KStopwatchGetElapsed(HKStopwatch hStopwatch, int64_t* pValue);
/** Another name of KStopwatchGetElapsed. */
KResult KStopwatchGetElapsedTicks(HKStopwatch hStopwatch, int64_t* pValue);
/** KStopwatchGetElapsed in whole milliseconds. */
KResult KStopwatchGetElapsedMilliseconds(HKStopwatch hStopwatch, int64_t* pValue);

K_EXTERN_C_END

#endif /* KSTOPWATCH_H */
