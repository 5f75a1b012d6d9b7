/* A stopwatch object accumulating elapsed ticks (10,000,000 per second) between starts
   and stops. It measures on the monotonic clock, so changes of the wall clock never
   change (or negate) a measured interval. */
#ifndef KSTOPWATCH_H
#define KSTOPWATCH_H

#include "KObject.h"

K_EXTERN_C_BEGIN

typedef HKObject HKStopwatch;

const KType* KStopwatchTypeOf(void);
void KStopwatchInitialize(void);
int64_t KStopwatchGetFrequency(void);
KBool KStopwatchIsHighResolution(void);
/* Monotonic clock reading in ticks; only differences of two readings mean anything. */
KResult KStopwatchGetTimestamp(int64_t* pValue);
KResult KStopwatchCreate(HKStopwatch* pHStopwatch);
KResult KStopwatchStartNew(HKStopwatch* pHStopwatch);
KResult KStopwatchStart(HKStopwatch hStopwatch);
KResult KStopwatchStop(HKStopwatch hStopwatch);
KResult KStopwatchReset(HKStopwatch hStopwatch);
KResult KStopwatchIsRunning(HKStopwatch hStopwatch, KBool* pValue);
KResult KStopwatchGetElapsed(HKStopwatch hStopwatch, int64_t* pValue);
KResult KStopwatchGetElapsedTicks(HKStopwatch hStopwatch, int64_t* pValue);
KResult KStopwatchGetElapsedMilliseconds(HKStopwatch hStopwatch, int64_t* pValue);

K_EXTERN_C_END

#endif /* KSTOPWATCH_H */
