/* A program that links the image library the way any program does (no whole-archive
   options, no references of its own to the format modules) and checks that the
   registry reaches all seven modules: every writable format saves a picture by file
   name and loads it back, and a TIFF written here by hand loads.

     every_format_linked        (works in a fresh temporary folder, removed at the end)

   Exits 0 when every format works, 1 with a line per failure otherwise. */
#define _DEFAULT_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "KCore.h"
#include "KError.h"
#include "KImageFile.h"

#define W 256
#define H 192

static char g_folder[] = "/tmp/kestrel-linked-XXXXXX";

static HKImage MakePicture(void) {
  HKImage image = NULL;
  uint8_t* pixels = NULL;
  uint32_t stride = 0, x, y;
  if (KImageCreate(kpfGrayscale, W, H, 0, 0.0f, 0.0f, &image) < 0) return NULL;
  KImageGetStride(image, &stride);
  KImageGetPixels(image, (void**)&pixels);
  /* Diagonal bands: detail that every coder keeps close at its default rate. */
  for (y = 0; y < H; ++y)
    for (x = 0; x < W; ++x) pixels[y * stride + x] = (uint8_t)(40 + (2 * x + y) % 170);
  return image;
}

/* Mean absolute difference of two gray pictures in hundredths of a grey level, or
   a million when they differ in size. */
static long Difference(HKImage a, HKImage b) {
  uint32_t wa = 0, ha = 0, wb = 0, hb = 0, sa = 0, sb = 0, x, y;
  uint8_t *pa = NULL, *pb = NULL;
  long sum = 0;
  KImageGetWidth(a, &wa);
  KImageGetHeight(a, &ha);
  KImageGetWidth(b, &wb);
  KImageGetHeight(b, &hb);
  if (wa != wb || ha != hb) return 1000000L;
  KImageGetStride(a, &sa);
  KImageGetStride(b, &sb);
  KImageGetPixels(a, (void**)&pa);
  KImageGetPixels(b, (void**)&pb);
  for (y = 0; y < ha; ++y)
    for (x = 0; x < wa; ++x) sum += abs((int)pa[y * sa + x] - (int)pb[y * sb + x]);
  return sum * 100 / ((long)wa * ha);
}

static void Path(char* out, size_t size, const char* name) { snprintf(out, size, "%s/%s", g_folder, name); }

/* Saves and loads back by file name (the registry chooses the format); tolerance is
   the mean sample error the format may make, in hundredths (0: lossless). */
static int RoundTrip(HKImage picture, const char* name, long tolerance) {
  char path[256];
  HKImage loaded = NULL;
  KResult r;
  long difference;
  Path(path, sizeof path, name);
  r = KImageSaveToFileA(picture, path, NULL);
  if (r < 0) {
    printf("%s: save failed with %d\n", name, (int)r);
    return 1;
  }
  r = KImageCreateFromFileA(path, NULL, &loaded);
  if (r < 0) {
    printf("%s: load failed with %d\n", name, (int)r);
    return 1;
  }
  difference = Difference(picture, loaded);
  KObjectFree(loaded);
  unlink(path);
  if (difference > tolerance) {
    printf("%s: loaded picture differs by %ld/100 on average\n", name, difference);
    return 1;
  }
  printf("%s: ok\n", name);
  return 0;
}

static void PutU16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, (uint16_t)v);
  PutU16(p + 2, (uint16_t)(v >> 16));
}
static void Entry(uint8_t* p, uint16_t tag, uint16_t type, uint32_t value) {
  PutU16(p, tag);
  PutU16(p + 2, type);
  PutU32(p + 4, 1);
  if (type == 3)
    PutU16(p + 8, (uint16_t)value);
  else
    PutU32(p + 8, value);
}

/* An uncompressed little-endian 8-bit gray TIFF of the picture, one strip. */
static int TiffLoads(HKImage picture) {
  enum { kEntries = 9, kIfd = 8, kPixels = kIfd + 2 + kEntries * 12 + 4 };
  static uint8_t file[kPixels + W * H];
  char path[256];
  uint8_t* pixels = NULL;
  uint32_t stride = 0, y;
  uint8_t* e = file + kIfd + 2;
  HKImage loaded = NULL;
  FILE* out;
  KResult r;
  long difference;
  memcpy(file, "II*\0", 4);
  PutU32(file + 4, kIfd);
  PutU16(file + kIfd, kEntries);
  Entry(e + 0 * 12, 256, 3, W);                /* ImageWidth */
  Entry(e + 1 * 12, 257, 3, H);                /* ImageLength */
  Entry(e + 2 * 12, 258, 3, 8);                /* BitsPerSample */
  Entry(e + 3 * 12, 259, 3, 1);                /* Compression: none */
  Entry(e + 4 * 12, 262, 3, 1);                /* Photometric: black is zero */
  Entry(e + 5 * 12, 273, 4, kPixels);          /* StripOffsets */
  Entry(e + 6 * 12, 277, 3, 1);                /* SamplesPerPixel */
  Entry(e + 7 * 12, 278, 3, H);                /* RowsPerStrip */
  Entry(e + 8 * 12, 279, 4, W * H);            /* StripByteCounts */
  PutU32(e + kEntries * 12, 0);                /* no further directory */
  KImageGetStride(picture, &stride);
  KImageGetPixels(picture, (void**)&pixels);
  for (y = 0; y < H; ++y) memcpy(file + kPixels + y * W, pixels + y * stride, W);

  Path(path, sizeof path, "hand-made.tif");
  out = fopen(path, "wb");
  if (!out || fwrite(file, 1, sizeof file, out) != sizeof file || fclose(out) != 0) {
    printf("hand-made.tif: cannot write the file\n");
    return 1;
  }
  r = KImageCreateFromFileA(path, NULL, &loaded);
  unlink(path);
  if (r < 0) {
    printf("hand-made.tif: load failed with %d\n", (int)r);
    return 1;
  }
  difference = Difference(picture, loaded);
  KObjectFree(loaded);
  if (difference != 0) {
    printf("hand-made.tif: loaded picture differs by %ld/100 on average\n", difference);
    return 1;
  }
  printf("hand-made.tif: ok\n");
  return 0;
}

int main(void) {
  HKImage picture;
  int failures = 0;
  if (!mkdtemp(g_folder)) {
    perror("mkdtemp");
    return 1;
  }
  KCoreInitialize();
  picture = MakePicture();
  if (!picture) {
    printf("cannot create the picture\n");
    failures = 1;
  } else {
    failures += RoundTrip(picture, "probe.bmp", 0);
    failures += RoundTrip(picture, "probe.png", 0);
    failures += RoundTrip(picture, "probe.pct", 0);
    failures += RoundTrip(picture, "probe.jpl", 0);
    failures += RoundTrip(picture, "probe.jpg", 400);
    failures += RoundTrip(picture, "probe.wsq", 400);
    failures += RoundTrip(picture, "probe.jp2", 400);
    failures += TiffLoads(picture);
    KObjectFree(picture);
  }
  KCoreUninitialize();
  rmdir(g_folder);
  return failures ? 1 : 0;
}
