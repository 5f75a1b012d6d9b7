/*
 * Measures time in units of 100 ns by summing finished intervals and, while running, adding the
 * part since the last start. Start records a monotonic timestamp, Stop folds the interval since
 * then into the sum, and the elapsed getters share one helper that does the same addition without
 * changing the object. The reported frequency is a global that stays 0 until KStopwatchInitialize
 * has run; the timestamps do not depend on it.
 */
#include "KStopwatch.h"

#include <cerrno>
#include <ctime>

#include "KFlat.h"

using namespace Kestrel;

namespace {

// While isRunning is false, elapsed is the whole total and startTimestamp is not read. The header
// comes first because Of casts a handle straight to this struct.
struct Stopwatch {
  KObjectHeader header;
  int64_t elapsed;
  KBool isRunning;
  int64_t startTimestamp;
};

const KType kStopwatchType = {L"KStopwatch", KObjectTypeOf, K_FALSE, sizeof(Stopwatch), 0, KObjectDefaultFree, {},
                              nullptr, {}};

int64_t g_frequency = 0;

Stopwatch* Of(HKStopwatch h) { return reinterpret_cast<Stopwatch*>(h); }

void Reset(Stopwatch* s) {
  s->elapsed = 0;
  s->isRunning = K_FALSE;
  s->startTimestamp = 0;
}

KResult Elapsed(HKStopwatch hStopwatch, int64_t* pValue) {
  K_CHECK_HANDLE(hStopwatch, KStopwatchTypeOf());
  K_CHECK_NOT_NULL(pValue);
  Stopwatch* s = Of(hStopwatch);
  int64_t elapsed = s->elapsed;
  if (s->isRunning) {
    int64_t now = 0;
    K_TRY(KStopwatchGetTimestamp(&now));
    elapsed += now - s->startTimestamp;
  }
  *pValue = elapsed;
  return K_OK;
}

}  // namespace

extern "C" {

const KType* KStopwatchTypeOf(void) { return &kStopwatchType; }

// Must agree with the 100 ns unit of KStopwatchGetTimestamp and the divisor in
// KStopwatchGetElapsedMilliseconds.
void KStopwatchInitialize(void) { g_frequency = 10000000; }

int64_t KStopwatchGetFrequency(void) { return g_frequency; }

KBool KStopwatchIsHighResolution(void) { return K_FALSE; }

// Seconds are scaled up and nanoseconds divided down: 2 s and 350 ns give 20000000 + 3, and the
// last 50 ns are dropped.
KResult KStopwatchGetTimestamp(int64_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    // The monotonic clock: a wall-clock change during an interval must not show in it.
    struct timespec now = {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return Flat::FailErrno(errno, nullptr, "clock_gettime");
    *pValue = static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
    return K_OK;
  });
}

KResult KStopwatchCreate(HKStopwatch* pHStopwatch) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pHStopwatch);
    *pHStopwatch = nullptr;
    HKObject h = nullptr;
    K_TRY(KObjectCreate(KStopwatchTypeOf(), &h));
    Reset(Of(h));
    *pHStopwatch = h;
    return K_OK;
  });
}

KResult KStopwatchStartNew(HKStopwatch* pHStopwatch) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pHStopwatch);
    HKStopwatch h = nullptr;
    K_TRY(KStopwatchCreate(&h));
    KResult r = KStopwatchStart(h);
    // Nobody else holds the new object yet, so it is freed here.
    if (r < 0) {
      KObjectFree(h);
      *pHStopwatch = nullptr;
      return r;
    }
    *pHStopwatch = h;
    return K_OK;
  });
}

KResult KStopwatchStart(HKStopwatch hStopwatch) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStopwatch, KStopwatchTypeOf());
    Stopwatch* s = Of(hStopwatch);
    // A second start keeps the first timestamp; overwriting it would lose the time already
    // running.
    if (s->isRunning) return K_OK;
    K_TRY(KStopwatchGetTimestamp(&s->startTimestamp));
    s->isRunning = K_TRUE;
    return K_OK;
  });
}

KResult KStopwatchStop(HKStopwatch hStopwatch) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStopwatch, KStopwatchTypeOf());
    Stopwatch* s = Of(hStopwatch);
    if (!s->isRunning) return K_OK;
    int64_t now = 0;
    // The clock is read before a field changes, so a failure leaves the stopwatch running with its
    // total intact.
    K_TRY(KStopwatchGetTimestamp(&now));
    s->elapsed += now - s->startTimestamp;
    s->isRunning = K_FALSE;
    return K_OK;
  });
}

// Also stops a running stopwatch, dropping its open interval.
KResult KStopwatchReset(HKStopwatch hStopwatch) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStopwatch, KStopwatchTypeOf());
    Reset(Of(hStopwatch));
    return K_OK;
  });
}

KResult KStopwatchIsRunning(HKStopwatch hStopwatch, KBool* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hStopwatch, KStopwatchTypeOf());
    K_CHECK_NOT_NULL(pValue);
    *pValue = Of(hStopwatch)->isRunning;
    return K_OK;
  });
}

KResult KStopwatchGetElapsed(HKStopwatch hStopwatch, int64_t* pValue) {
  return Flat::Keep([&]() -> KResult { return Elapsed(hStopwatch, pValue); });
}

KResult KStopwatchGetElapsedTicks(HKStopwatch hStopwatch, int64_t* pValue) {
  return Flat::Keep([&]() -> KResult { return Elapsed(hStopwatch, pValue); });
}

KResult KStopwatchGetElapsedMilliseconds(HKStopwatch hStopwatch, int64_t* pValue) {
  return Flat::Keep([&]() -> KResult {
    // Integer division truncates: 19999 ticks report 1 ms.
    K_TRY(Elapsed(hStopwatch, pValue));
    *pValue /= 10000;
    return K_OK;
  });
}

}  // extern "C"
