/*
 * Times each frame by an absolute deadline on the monotonic clock, worked out afresh from the
 * capture's start, so late wake-ups do not add up; the start call must come before the first wait.
 */
#define _GNU_SOURCE
#include "TestCameraPace.h"

#include <errno.h>
#include <math.h>

static double SecondsSince(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

static struct timespec After(const struct timespec* start, double seconds) {
  struct timespec at = *start;
  double whole = floor(seconds);
  at.tv_sec += (time_t)whole;
  at.tv_nsec += (long)((seconds - whole) * 1e9);
  /* One carry is enough, as both parts are below a second; clock_nanosleep rejects a tv_nsec of
     1000000000 or more. */
  if (at.tv_nsec >= 1000000000L) {
    at.tv_sec += 1;
    at.tv_nsec -= 1000000000L;
  }
  return at;
}

void TestCameraPaceStart(TestCameraPace* pace, float rate) {
  clock_gettime(CLOCK_MONOTONIC, &pace->start);
  /* An infinite rate becomes 0 too. */
  pace->rate = rate > 0.0f && isfinite(rate) ? (double)rate : 0.0;
  pace->nextFrame = 0;
}

void TestCameraPaceWait(TestCameraPace* pace) {
  if (pace->rate <= 0.0) return;
  struct timespec due = After(&pace->start, (double)pace->nextFrame / pace->rate);
  /* The deadline is absolute, so a wait cut short by a signal resumes with the same value. */
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) == EINTR) {
  }
  /* The newest frame due now: a fetch that came late skips the frames it missed. */
  int64_t newest = (int64_t)floor(SecondsSince(&pace->start) * pace->rate);
  /* Rounding can put the result just below the frame waited for; without this, that number would
     come up twice. At 30 a second, a fetch for frame 3 made at 0.25 s takes frame 7, and 8 is
     next. */
  if (newest < pace->nextFrame) newest = pace->nextFrame;
  pace->nextFrame = newest + 1;
}
