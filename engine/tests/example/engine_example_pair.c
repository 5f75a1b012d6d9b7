/* Writes a model picture and a scene that shows it, for running the example where
   the shared test pictures are absent:

     engine_example_pair MODEL.png SCENE.png

   Both are seeded textures of overlapping boxes of many grey levels (plenty of
   keypoints); the scene holds the model picture at (90, 60) in a texture of its own. */
#include <stdint.h>
#include <stdio.h>

#include "KCore.h"
#include "KImageFile.h"

#define MODEL_W 160
#define MODEL_H 120
#define SCENE_W 320
#define SCENE_H 240

static uint32_t g_state;

static uint32_t Next(uint32_t range) {
  g_state = g_state * 1664525u + 1013904223u;
  return (g_state >> 8) % range;
}

/* Boxes of random grey levels, then a 3 x 3 mean so edges are not single steps. */
static void Texture(uint8_t* pixels, int w, int h, uint32_t seed) {
  static uint8_t scratch[SCENE_W * SCENE_H];
  int i, x, y, dx, dy;
  g_state = seed;
  for (i = 0; i < w * h; ++i) pixels[i] = (uint8_t)(60 + seed % 140);
  for (i = 0; i < w * h / 200; ++i) {
    const int left = (int)Next((uint32_t)w), top = (int)Next((uint32_t)h);
    const int bw = 4 + (int)Next(26), bh = 4 + (int)Next(26);
    const uint8_t level = (uint8_t)Next(256);
    for (y = top; y < top + bh && y < h; ++y)
      for (x = left; x < left + bw && x < w; ++x) pixels[y * w + x] = level;
  }
  for (y = 0; y < h; ++y)
    for (x = 0; x < w; ++x) {
      int sum = 0, n = 0;
      for (dy = -1; dy <= 1; ++dy)
        for (dx = -1; dx <= 1; ++dx)
          if (y + dy >= 0 && y + dy < h && x + dx >= 0 && x + dx < w) {
            sum += pixels[(y + dy) * w + x + dx];
            ++n;
          }
      scratch[y * w + x] = (uint8_t)(sum / n);
    }
  for (i = 0; i < w * h; ++i) pixels[i] = scratch[i];
}

static int Save(const uint8_t* pixels, int w, int h, const char* path) {
  HKImage image = NULL;
  uint8_t* row = NULL;
  uint32_t stride = 0;
  int y, x;
  KResult r = KImageCreate(kpfGrayscale, (uint32_t)w, (uint32_t)h, 0, 0.0f, 0.0f, &image);
  if (r >= 0) r = KImageGetStride(image, &stride);
  if (r >= 0) r = KImageGetPixels(image, (void**)&row);
  if (r >= 0) {
    for (y = 0; y < h; ++y)
      for (x = 0; x < w; ++x) row[(size_t)y * stride + (size_t)x] = pixels[y * w + x];
    r = KImageSaveToFileA(image, path, NULL);
  }
  KObjectFree(image);
  if (r < 0) fprintf(stderr, "cannot write %s (%d)\n", path, (int)r);
  return r < 0;
}

int main(int argc, char** argv) {
  static uint8_t model[MODEL_W * MODEL_H], scene[SCENE_W * SCENE_H];
  int x, y, failed;
  if (argc != 3) {
    fprintf(stderr, "usage: %s MODEL.png SCENE.png\n", argv[0]);
    return 2;
  }
  KCoreInitialize();
  Texture(model, MODEL_W, MODEL_H, 11);
  Texture(scene, SCENE_W, SCENE_H, 12);
  for (y = 0; y < MODEL_H; ++y)
    for (x = 0; x < MODEL_W; ++x) scene[(y + 60) * SCENE_W + x + 90] = model[y * MODEL_W + x];
  failed = Save(model, MODEL_W, MODEL_H, argv[1]) || Save(scene, SCENE_W, SCENE_H, argv[2]);
  KCoreUninitialize();
  return failed;
}
