/* The core library alone from C: writes a text into a memory stream, reads it back
   and prints it with the stream's length, then whether the stopwatch has a frequency
   (it has once KCoreInitialize read it):

     core_stream TEXT

   prints "read TEXT (length N), stopwatch ticking". On a failure it prints the call,
   its result and the last error's message, and exits 1. */
#include <stdio.h>
#include <string.h>

#include "KCore.h"
#include "KMemoryStream.h"
#include "KStopwatch.h"
#include "../failed_call.h"

static int RoundTrip(HKStream stream, const char* text) {
  char back[256] = "";
  const uint32_t length = (uint32_t)strlen(text);
  uint32_t read = 0;
  int64_t streamLength = 0;
  KResult r;
  if (length >= sizeof back) return Failed("the text's length check", K_E_ARGUMENT);
  if ((r = KStreamWrite(stream, text, length)) < 0) return Failed("KStreamWrite", r);
  if ((r = KStreamSetPosition(stream, 0)) < 0) return Failed("KStreamSetPosition", r);
  if ((r = KStreamRead(stream, back, length, &read)) < 0) return Failed("KStreamRead", r);
  if ((r = KStreamGetLength(stream, &streamLength)) < 0) return Failed("KStreamGetLength", r);
  printf("read %.*s (length %lld), stopwatch %s\n", (int)read, back, (long long)streamLength,
         KStopwatchGetFrequency() > 0 ? "ticking" : "without frequency");
  return 0;
}

int main(int argc, char** argv) {
  HKStream stream = NULL;
  KResult r;
  int status;
  if (argc != 2) {
    fprintf(stderr, "usage: %s TEXT\n", argv[0]);
    return 2;
  }
  KCoreInitialize();
  r = KMemoryStreamCreate(&stream);
  status = r < 0 ? Failed("KMemoryStreamCreate", r) : RoundTrip(stream, argv[1]);
  KObjectFree(stream);
  KCoreUninitialize();
  return status;
}
