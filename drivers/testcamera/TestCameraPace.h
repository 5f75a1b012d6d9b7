/* The test camera's clock: frames at the rate of the camera's current format, as a
   real camera delivers them. Frame k of a capture is due k / rate seconds after the
   capture started; a fetch waits for the next frame that is due. A consumer that comes
   late gets the newest frame at once and the one after it at its own time: a real
   sensor does not keep the frames that nobody fetched, so there is no burst of them.
   Plain C, built into the test camera. */
#ifndef TESTCAMERAPACE_H
#define TESTCAMERAPACE_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestCameraPace {
  struct timespec start;
  double rate;       /* frames a second; 0: no pace (a rate the camera does not know) */
  int64_t nextFrame; /* the first frame not delivered yet */
} TestCameraPace;

/* A capture starts now at `rate` frames a second; a rate below or at 0 (the -1 of a
   format whose rate is unknown) or not a number delivers each frame at once. */
void TestCameraPaceStart(TestCameraPace* pace, float rate);

/* Waits until the next frame is due and takes the newest frame due by then. */
void TestCameraPaceWait(TestCameraPace* pace);

#ifdef __cplusplus
}
#endif

#endif
