/* The smallest use of the recognition engine through its public C interface:
   learn an object from a picture and an outline, then find it in a scene.

     engine_example MODEL SCENE [X,Y ...]

   The outline is the points given, else the model picture's four corners. Prints
   one line per result and then "results=<n>"; on a failure it prints the call that
   failed and the last error's message and exits non-zero. */
#include <stdio.h>
#include <stdlib.h>

#include "KCore.h"
#include "KImageFile.h"
#include "OBEngine.h"
#include "OBLrn.h"
#include "OBModel.h"
#include "OBRec.h"
#include "OBRecognitionDetails.h"
#include "OBShapeFlat.h"

static int Failed(const char* call, KResult result) {
  HKError error = KErrorGetLast();
  KResult length = KErrorGetMessageA(error, NULL);
  char* message = length >= 0 ? (char*)malloc((size_t)length + 1) : NULL;
  if (message && KErrorGetMessageA(error, message) >= 0)
    fprintf(stderr, "%s failed (%d): %s\n", call, (int)result, message);
  else
    fprintf(stderr, "%s failed (%d)\n", call, (int)result);
  free(message);
  return 1;
}

/* Evaluates a flat call once; on a negative result jumps to the clean-up. */
#define CALL(expr)                          \
  do {                                      \
    KResult r_ = (expr);                    \
    if (r_ < 0) {                           \
      status = Failed(#expr, r_);           \
      goto done;                            \
    }                                       \
  } while (0)

static int ParsePoint(const char* text, KPointD* point) {
  char tail = 0;
  return sscanf(text, "%lf,%lf%c", &point->X, &point->Y, &tail) == 2;
}

static int PrintResult(HKObject details) {
  uint32_t modelId = 0;
  double score = 0, matrix[9];
  KBool tracked = 0;
  int32_t type = 0, count = 0, i;
  HKObject outline = NULL;
  KPointD* points = NULL;
  int status = 0;
  CALL(OBRecognitionDetailsGetModelId(details, &modelId));
  CALL(OBRecognitionDetailsGetScore(details, &score));
  CALL(OBRecognitionDetailsIsTracked(details, &tracked));
  printf("result model=%u score=%g tracked=%d", modelId, score, tracked ? 1 : 0);
  /* A tracked result has no transform of its own. */
  if (tracked) {
    printf(" type=- matrix=-");
  } else {
    CALL(OBRecognitionDetailsGetTransformType(details, &type));
    CALL(OBRecognitionDetailsGetInverseTransformationMatrix(details, matrix));
    printf(" type=%d matrix=", type);
    for (i = 0; i < 9; ++i) printf(i ? ",%g" : "%g", matrix[i]);
  }
  CALL(OBRecognitionDetailsGetShape(details, &outline));
  CALL(OBShapeGetPointCount(outline, &count));
  points = (KPointD*)malloc(sizeof(KPointD) * (size_t)(count > 0 ? count : 1));
  if (!points) {
    fprintf(stderr, "out of memory\n");
    status = 1;
    goto done;
  }
  CALL(OBShapeGetPoints(outline, points));
  printf(" outline=");
  for (i = 0; i < count; ++i) printf(i ? ";%g,%g" : "%g,%g", points[i].X, points[i].Y);
  printf("\n");
done:
  free(points);
  return status;
}

int main(int argc, char** argv) {
  HKObject engine = NULL, model = NULL, outline = NULL, details = NULL;
  HKImage picture = NULL, scene = NULL;
  uint32_t width = 0, height = 0, refId = 0;
  OBUpdateStatus updateStatus = 0;
  int32_t count = 0, i;
  OBImageSize sceneSize;
  KBool recognised = 0;
  int status = 0;

  if (argc < 3) {
    fprintf(stderr, "usage: %s MODEL SCENE [X,Y ...]\n", argv[0]);
    return 2;
  }
  KCoreInitialize();
  CALL(OBEngineCreate(&engine));
  CALL(OBEngineCreateModel(engine, &model));
  CALL(KImageCreateFromFileA(argv[1], NULL, &picture));
  CALL(KImageCreateFromFileA(argv[2], NULL, &scene));

  CALL(OBShapeCreate(&outline));
  if (argc > 3) {
    for (i = 3; i < argc; ++i) {
      KPointD point;
      if (!ParsePoint(argv[i], &point)) {
        fprintf(stderr, "not a point X,Y: %s\n", argv[i]);
        status = 2;
        goto done;
      }
      CALL(OBShapeAddPoint(outline, &point));
    }
  } else {
    KPointD corners[4];
    CALL(KImageGetWidth(picture, &width));
    CALL(KImageGetHeight(picture, &height));
    corners[0].X = 0, corners[0].Y = 0;
    corners[1].X = width - 1.0, corners[1].Y = 0;
    corners[2].X = width - 1.0, corners[2].Y = height - 1.0;
    corners[3].X = 0, corners[3].Y = height - 1.0;
    for (i = 0; i < 4; ++i) CALL(OBShapeAddPoint(outline, &corners[i]));
  }

  CALL(OBLrnUpdateModelEx(engine, model, picture, 1, NULL, &outline, &refId, &updateStatus));
  CALL(OBEngineAddModel(engine, model, 1));

  /* Recognition with tracking needs the frame size, as for a live picture. */
  CALL(KImageGetWidth(scene, &width));
  CALL(KImageGetHeight(scene, &height));
  sceneSize.Width = (int32_t)width;
  sceneSize.Height = (int32_t)height;
  CALL(OBRecSetTrackingImageSize(engine, &sceneSize));
  CALL(OBRecRecognize(engine, scene, &recognised));
  CALL(OBRecGetRecognitionDetailsCount(engine, &count));
  for (i = 0; i < count; ++i) {
    CALL(OBRecGetRecognitionDetails(engine, i, &details));
    if (PrintResult(details)) {
      status = 1;
      goto done;
    }
  }
  printf("results=%d\n", count);

done:
  /* The engine gives the model back when it goes, so the model is freed after it. */
  KObjectFree(engine);
  KObjectFree(model);
  KObjectFree(outline);
  KObjectFree(picture);
  KObjectFree(scene);
  KCoreUninitialize();
  return status;
}
