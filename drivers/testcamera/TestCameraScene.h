/* The test camera's generated scene: a static textured background in blue and green
   tones, a skin-coloured blob that moves over it from frame to frame, and a picture
   that the blob holds. Segmentation, hand and object learning see the same scene in
   every run, so their tests can count on it. Plain C, built into the test driver. */
#ifndef TESTCAMERASCENE_H
#define TESTCAMERASCENE_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum TestScenePhase {
  tspNone = -1,      /* no scene: the driver's plain pattern */
  tspBackground = 0, /* the background alone */
  tspHand = 1,       /* the blob over the background */
  tspObject = 2      /* the blob holding the picture */
} TestScenePhase;

/* A packed RGB picture the blob holds. */
typedef struct TestSceneObject {
  int32_t Width;
  int32_t Height;
  uint8_t* Pixels;
} TestSceneObject;

/* "background", "hand", "object"; tspNone for anything else. Inline, so that the
   driver's plain builds, which draw no scene, read the directives all the same. */
static inline TestScenePhase TestScenePhaseFromName(const char* name) {
  if (strcmp(name, "background") == 0) return tspBackground;
  if (strcmp(name, "hand") == 0) return tspHand;
  if (strcmp(name, "object") == 0) return tspObject;
  return tspNone;
}

/* Reads a picture through the image-format registry into packed RGB; 0 or the
   negative result of the failed call. A previous picture in *pObject is replaced. */
int TestSceneLoadObject(const char* path, TestSceneObject* pObject);
void TestSceneFreeObject(TestSceneObject* pObject);

/* Draws frame number `frame` of the scene into `rgb` (width * height * 3 bytes, rows
   packed). The blob's centre for that frame is returned through pCenterX/Y when
   they are not NULL. An object without pixels is not drawn. */
void TestSceneRender(uint8_t* rgb, int32_t width, int32_t height, TestScenePhase phase, uint32_t frame,
                     const TestSceneObject* object, int32_t* pCenterX, int32_t* pCenterY);

#ifdef __cplusplus
}
#endif

#endif /* TESTCAMERASCENE_H */
