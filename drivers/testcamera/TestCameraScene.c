/* The test camera's generated scene (see TestCameraScene.h). */
#include "TestCameraScene.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "KImage.h"
#include "KImageFile.h"
#include "KObject.h"

/* A skin tone well away from the background's blues and greens, so that a colour
   model of the hand separates it cleanly. */
static const uint8_t kSkin[3] = {224, 172, 140};

/* One turn of the blob's path takes this many frames. */
enum { kFramesPerTurn = 40 };

void TestSceneFreeObject(TestSceneObject* pObject) {
  free(pObject->Pixels);
  memset(pObject, 0, sizeof(*pObject));
}

int TestSceneLoadObject(const char* path, TestSceneObject* pObject) {
  HKImage hImage = NULL;
  int r = KImageCreateFromFileA(path, NULL, &hImage);
  uint32_t width = 0, height = 0;
  if (r >= 0) r = KImageGetWidth(hImage, &width);
  if (r >= 0) r = KImageGetHeight(hImage, &height);
  uint8_t* pixels = NULL;
  if (r >= 0) {
    pixels = (uint8_t*)malloc((size_t)width * height * 3 + 1);
    if (!pixels) r = K_E_OUT_OF_MEMORY;
  }
  if (r >= 0) {
    void* planes[1] = {pixels};
    r = KImageCopyToData(hImage, kpfRgb, width * 3, planes);
  }
  if (hImage) KObjectFree(hImage);
  if (r < 0) {
    free(pixels);
    return r;
  }
  TestSceneFreeObject(pObject);
  pObject->Width = (int32_t)width;
  pObject->Height = (int32_t)height;
  pObject->Pixels = pixels;
  return 0;
}

/* Blocks of two shades with gentle gradients: texture for background learning, no
   pixel near the skin tone. */
static void DrawBackground(uint8_t* rgb, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      uint8_t* p = rgb + ((size_t)y * (size_t)width + (size_t)x) * 3;
      int block = ((x / 16) + (y / 16)) & 1;
      p[0] = (uint8_t)(30 + block * 25 + (40 * x) / (width > 0 ? width : 1));
      p[1] = (uint8_t)(80 + block * 30 + (60 * y) / (height > 0 ? height : 1));
      p[2] = (uint8_t)(130 + block * 45);
    }
}

static void BlobGeometry(int32_t width, int32_t height, uint32_t frame, double* cx, double* cy, double* rx,
                         double* ry) {
  double angle = 2.0 * 3.14159265358979323846 * (double)(frame % kFramesPerTurn) / kFramesPerTurn;
  *cx = width / 2.0 + (width / 10.0) * cos(angle);
  *cy = height / 2.0 + (height / 12.0) * sin(angle);
  *rx = width * 0.2;
  *ry = height * 0.28;
}

static void DrawBlob(uint8_t* rgb, int32_t width, int32_t height, double cx, double cy, double rx, double ry) {
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy > 1.0) continue;
      memcpy(rgb + ((size_t)y * (size_t)width + (size_t)x) * 3, kSkin, 3);
    }
}

/* The picture, scaled (nearest neighbour) to 1.3 blob radii wide and centred on the
   blob, so skin shows all round it as in a hand that holds it. */
static void DrawObject(uint8_t* rgb, int32_t width, int32_t height, double cx, double cy, double rx,
                       const TestSceneObject* object) {
  int32_t ow = (int32_t)(rx * 1.3);
  int32_t oh = (int32_t)((double)ow * object->Height / object->Width);
  int32_t left = (int32_t)(cx - ow / 2.0), top = (int32_t)(cy - oh / 2.0);
  for (int32_t j = 0; j < oh; j++)
    for (int32_t i = 0; i < ow; i++) {
      int32_t x = left + i, y = top + j;
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      int32_t sx = (int32_t)((int64_t)i * object->Width / ow), sy = (int32_t)((int64_t)j * object->Height / oh);
      memcpy(rgb + ((size_t)y * (size_t)width + (size_t)x) * 3,
             object->Pixels + ((size_t)sy * (size_t)object->Width + (size_t)sx) * 3, 3);
    }
}

void TestSceneRender(uint8_t* rgb, int32_t width, int32_t height, TestScenePhase phase, uint32_t frame,
                     const TestSceneObject* object, int32_t* pCenterX, int32_t* pCenterY) {
  double cx, cy, rx, ry;
  BlobGeometry(width, height, frame, &cx, &cy, &rx, &ry);
  if (pCenterX) *pCenterX = (int32_t)cx;
  if (pCenterY) *pCenterY = (int32_t)cy;
  DrawBackground(rgb, width, height);
  if (phase == tspHand || phase == tspObject) DrawBlob(rgb, width, height, cx, cy, rx, ry);
  if (phase == tspObject && object && object->Pixels && object->Width > 0 && object->Height > 0)
    DrawObject(rgb, width, height, cx, cy, rx, object);
}
