/* The consumer programs' report of a failed call: the call, its result and the last
   error's message on stderr. Returns 1, the programs' exit status for a failure. */
#ifndef FAILED_CALL_H
#define FAILED_CALL_H

#include <stdio.h>

#include "KCore.h"

static int Failed(const char* call, KResult result) {
  char message[1024] = "";
  HKError error = KErrorGetLast();
  const KResult length = KErrorGetMessageA(error, NULL);
  if (length >= 0 && length < (KResult)sizeof message) KErrorGetMessageA(error, message);
  fprintf(stderr, "%s failed (%d): %s\n", call, (int)result, message);
  return 1;
}

#endif /* FAILED_CALL_H */
