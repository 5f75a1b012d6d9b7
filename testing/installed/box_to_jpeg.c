/* Loads a picture and saves it as JPEG through the installed toolkit, the format of
   each file chosen by its name:

     box_to_jpeg IN.png OUT.jpg

   Built outside the source tree against the installed headers and libraries, once
   through the CMake package and once with cc and pkg-config. On a failure it prints
   the call, its result and the last error's message, and exits 1. */
#include <stdio.h>
#include <stdlib.h>

#include "KCore.h"
#include "KImageFile.h"
#include "failed_call.h"

int main(int argc, char** argv) {
  HKImage image = NULL;
  KResult r;
  int status = 0;
  if (argc != 3) {
    fprintf(stderr, "usage: %s IN OUT.jpg\n", argv[0]);
    return 2;
  }
  KCoreInitialize();
  r = KImageCreateFromFileA(argv[1], NULL, &image);
  if (r < 0) {
    status = Failed("KImageCreateFromFileA", r);
  } else {
    r = KImageSaveToFileA(image, argv[2], NULL);
    if (r < 0) status = Failed("KImageSaveToFileA", r);
    KObjectFree(image);
  }
  KCoreUninitialize();
  return status;
}
