/* The smallest use of the camera device manager through its public C interface.

     camera_example                        lists the cameras and their video formats
     camera_example INDEX FRAMES OUT.png   captures FRAMES pictures from camera INDEX
                                           and saves the last one as OUT.png

   The device manager loads the driver modules of the folder Vcd/ beside this program.
   CameraGetFrame may succeed without a picture: an IP camera whose stream sent none for
   5 seconds says so that way, so the capture gives up after three such fetches in a row.
   On a failure the example prints the call, its result and the last error's message,
   and exits with 1. */
#include <stdio.h>
#include <stdlib.h>

#include "KCamera.h"
#include "CameraMan.h"
#include "KCore.h"
#include "KImage.h"
#include "KImageFile.h"

enum { kEmptyFetchesAllowed = 3 };

/* Prints what the failed call left in this thread's last-error record. */
static int Report(const char* call, KResult result) {
  char message[512] = "";
  HKError error = KErrorGetLast();
  KResult length = KErrorGetMessageA(error, NULL);
  if (length >= 0 && (size_t)length < sizeof(message)) KErrorGetMessageA(error, message);
  fprintf(stderr, "%s failed (%d): %s\n", call, (int)result, message);
  return 1;
}

#define CHECK(expr)                               \
  do {                                            \
    KResult checked_ = (expr);                    \
    if (checked_ < 0) return Report(#expr, checked_); \
  } while (0)

static int PrintCamera(int32_t index) {
  HKObject camera = NULL;
  char id[256] = "";
  CameraVideoFormat formats[64];
  CHECK(CameraManGetCamera(index, &camera));
  KResult length = CameraGetIdA(camera, NULL);
  if (length >= 0 && (size_t)length < sizeof(id)) CHECK(CameraGetIdA(camera, id));
  printf("camera %d: %s\n", (int)index, id);
  KResult count = CameraGetVideoFormats(camera, NULL);
  CHECK(count);
  if (count > 64) count = 64;
  CHECK(CameraGetVideoFormats(camera, formats));
  for (KResult i = 0; i < count; i++)
    printf("  format %dx%d @ %.2f fps\n", (int)formats[i].Width, (int)formats[i].Height, formats[i].FrameRate);
  return 0;
}

static int ListCameras(void) {
  int32_t count = 0;
  CHECK(CameraManGetCameraCount(&count));
  printf("cameras=%d\n", (int)count);
  for (int32_t i = 0; i < count; i++)
    if (PrintCamera(i) != 0) return 1;
  return 0;
}

/* Fetches until `wanted` pictures came; *pLast keeps the newest (the caller frees it). */
static int FetchFrames(HKObject camera, long wanted, HKObject* pLast) {
  long received = 0;
  int empty = 0;
  while (received < wanted) {
    HKObject frame = NULL;
    CHECK(CameraGetFrame(camera, &frame));
    if (!frame) {
      if (++empty == kEmptyFetchesAllowed) {
        fprintf(stderr, "no picture from the camera after %d tries\n", empty);
        return 1;
      }
      continue;
    }
    empty = 0;
    uint32_t width = 0, height = 0;
    KImageGetWidth(frame, &width);
    KImageGetHeight(frame, &height);
    printf("frame %ld: %ux%u\n", ++received, width, height);
    if (*pLast) KObjectFree(*pLast);
    *pLast = frame;
  }
  return 0;
}

static int Capture(int32_t index, long wanted, const char* outPath) {
  HKObject camera = NULL, last = NULL;
  CHECK(CameraManGetCamera(index, &camera));
  CHECK(CameraStartCapturing(camera));
  int status = FetchFrames(camera, wanted, &last);
  KResult stopped = CameraStopCapturing(camera);
  if (status == 0 && stopped < 0) status = Report("CameraStopCapturing(camera)", stopped);
  if (status == 0) {
    /* The format follows the name's extension. */
    KResult saved = KImageSaveToFileA(last, outPath, NULL);
    if (saved < 0) status = Report("KImageSaveToFileA(last, outPath, NULL)", saved);
    else printf("saved %s\n", outPath);
  }
  if (last) KObjectFree(last);
  return status;
}

int main(int argc, char** argv) {
  if (argc != 1 && argc != 4) {
    fprintf(stderr, "usage: %s [INDEX FRAMES OUT.png]\n", argv[0]);
    return 2;
  }
  KCoreInitialize();
  int status = 0;
  KResult started = CameraManInitialize();
  if (started < 0) {
    status = Report("CameraManInitialize()", started);
  } else {
    if (argc == 1) status = ListCameras();
    else status = Capture((int32_t)atoi(argv[1]), atol(argv[2]), argv[3]);
    CameraManUninitialize();
  }
  KCoreUninitialize();
  return status;
}
