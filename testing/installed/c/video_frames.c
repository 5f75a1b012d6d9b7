/* Reads a video through the installed toolkit, frame after frame:

     video_frames VIDEO

   prints "WIDTHxHEIGHT, COUNT frames counted, READ read": the size, the count the
   reader made when it opened the file and the frames it then handed out. On a failure
   it prints the call, its result and the last error's message, and exits 1. */
#include <stdio.h>

#include "KCore.h"
#include "KVideoReader.h"
#include "../failed_call.h"

static int ReadAll(HKVideoReader reader) {
  int32_t width = 0, height = 0, count = 0, read = 0;
  HKImage frame = NULL;
  KResult r;
  if ((r = KVideoReaderGetWidth(reader, &width)) < 0) return Failed("KVideoReaderGetWidth", r);
  if ((r = KVideoReaderGetHeight(reader, &height)) < 0) return Failed("KVideoReaderGetHeight", r);
  if ((r = KVideoReaderGetFrameCount(reader, &count)) < 0) return Failed("KVideoReaderGetFrameCount", r);
  while ((r = KVideoReaderReadFrame(reader, &frame)) == K_OK) {
    KObjectFree(frame);
    frame = NULL;
    read++;
  }
  if (r != K_E_END_OF_STREAM) return Failed("KVideoReaderReadFrame", r);
  printf("%dx%d, %d frames counted, %d read\n", (int)width, (int)height, (int)count, (int)read);
  return 0;
}

int main(int argc, char** argv) {
  HKVideoReader reader = NULL;
  KResult r;
  int status;
  if (argc != 2) {
    fprintf(stderr, "usage: %s VIDEO\n", argv[0]);
    return 2;
  }
  KCoreInitialize();
  r = KVideoReaderCreateA(argv[1], &reader);
  status = r < 0 ? Failed("KVideoReaderCreateA", r) : ReadAll(reader);
  KObjectFree(reader);
  KCoreUninitialize();
  return status;
}
