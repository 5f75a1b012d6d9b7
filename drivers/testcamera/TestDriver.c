/* A camera driver for the device manager's tests: it plays a real driver's part over
   the plug-in interface, as the configuration file named by KESTREL_TEST_DRIVER_CONFIG
   says (without one: a single camera "Test camera" with one 640x480 mode at 30 fps and
   the capture entries). One directive a line:

     camera <description>        a new camera; the lines below describe it
     format <width> <height> <rate>
     current <width> <height> <rate>
     refresh <width> <height> <rate>
                                 RefreshVideoFormat (when offered) reports this as the
                                 current format, as an IP camera reports -1 x -1 until
                                 its stream has told it the size
     entry <Name> <result>       offer entry Name (a slot of the Camera record) with that result
     value <Name> <int>          initial value of a parameter entry pair (Gain, GainMin, ...)
     frame <width> <height>      the frames' size (default 640x480); pixel (x, y) is
                                 (x mod 256, y mod 256, 0) but for frame number n in the
                                 blue byte of pixel (0, 0)
     noframe                     GetFrame succeeds without an image
     initialize <result>         Initialize returns this after appending its cameras
     errortext <text>            the text the driver records with every failure
     log <path>                  appends a line per Free, Uninitialize, unload and entry call,
                                 each starting with the module's name and ": "
     module <name>               the lines below, up to the next module line, apply only
                                 to the module whose file is <name>.so ("*": to every one)
     control <path>              a control file, read again before every frame, so a
                                 test can change the frames while a capture runs:
                                   fail <result>      fetches fail with this result
                                   noframe            fetches succeed without an image
                                   frame <w> <h>      frames of this size from now on
                                   phase <name>       the scene's phase (below)
                                   holding <path>     the picture the blob holds
   Built as the test camera (kestrel_test_camera, TEST_DRIVER_FRAME_SOURCES) it also has
     scene <phase>               frames of the generated scene of TestCameraScene.h:
                                 background, hand or object
     holding <path>              the picture held in the object phase (default: box.png
                                 of the folder $KESTREL_TEST_DATA)
     video <path>                frames of this video file, from its start again after
                                 its end; the camera parameter Video_FileName, when set
                                 before the capture starts, names the file instead
   and it delivers its frames at the rate of the current format when the capture
   starts (TestCameraPace.h); a rate it does not know (-1) delivers each at once.

   Built a second time without Uninitialize, and a third time needing a symbol that
   nothing defines, from this same source. */
#define _GNU_SOURCE
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dlfcn.h>
#include <wchar.h>

#include "DriverSupport.h"
#include "KError.h"
#include "KMemory.h"
#include "TestCameraScene.h"
#ifdef TEST_DRIVER_FRAME_SOURCES
#include "KVideoReader.h"
#include "TestCameraPace.h"
#endif

#ifdef TEST_DRIVER_UNRESOLVED
void TestDriverSymbolNobodyDefines(void);
#endif

enum { kMaxCameras = 8, kMaxFormats = 32, kTextSize = 256 };

enum Entry {
  eStartCapturing, eStopCapturing, eGetFrame, eRefreshVideoFormat, eApplyVideoFormat,
  eGetAutomaticSettings, eSetAutomaticSettings, eGetGain, eSetGain, eGetGainMin, eGetGainMax,
  eGetExposure, eSetExposure, eGetExposureMin, eGetExposureMax, eEntryCount
};

static const char* const kEntryNames[eEntryCount] = {
    "StartCapturing", "StopCapturing", "GetFrame", "RefreshVideoFormat", "ApplyVideoFormat",
    "GetAutomaticSettings", "SetAutomaticSettings", "GetGain", "SetGain", "GetGainMin", "GetGainMax",
    "GetExposure", "SetExposure", "GetExposureMin", "GetExposureMax"};

/* The values behind the parameter entries. */
enum Value { vAutomaticSettings, vGain, vGainMin, vGainMax, vExposure, vExposureMin, vExposureMax, vValueCount };
static const char* const kValueNames[vValueCount] = {"AutomaticSettings", "Gain", "GainMin", "GainMax",
                                                      "Exposure", "ExposureMin", "ExposureMax"};

typedef struct CameraPlan {
  char description[kTextSize];
  CameraVideoFormat formats[kMaxFormats];
  int formatCount;
  CameraVideoFormat current;
  CameraVideoFormat refreshed;
  int refreshSet;
  int offered[eEntryCount];
  int results[eEntryCount];
  int32_t values[vValueCount];
  int32_t frameWidth, frameHeight;
  int noFrame;
  TestScenePhase phase;
  char videoPath[kTextSize];
} CameraPlan;

typedef struct DriverPlan {
  CameraPlan cameras[kMaxCameras];
  int cameraCount;
  int initializeResult;
  KChar errorText[kTextSize];
  char logPath[kTextSize];
  char controlPath[kTextSize];
  char holdingPath[kTextSize];
} DriverPlan;

/* What the control file says at the moment; unset fields leave the plan's values. */
typedef struct Control {
  int fail;
  int noFrame;
  int32_t frameWidth, frameHeight;
  TestScenePhase phase;
  int phaseSet;
  char holdingPath[kTextSize];
} Control;

/* What one camera of this driver keeps: DriverData. */
typedef struct CameraState {
  CameraPlan plan;
  uint8_t* pixels;
  int32_t pixelsWidth, pixelsHeight;
  uint32_t frameNumber;
#ifdef TEST_DRIVER_FRAME_SOURCES
  TestSceneObject object;
  char objectPath[kTextSize];
  HKVideoReader video;
  TestCameraPace pace;
#endif
} CameraState;

static DriverPlan g_plan;
static char g_moduleName[kTextSize];

/* This module's file name without ".so": copies of one build tell themselves apart by it. */
static void FindModuleName(void) {
  Dl_info info;
  g_moduleName[0] = '\0';
  if (!dladdr((void*)&FindModuleName, &info) || !info.dli_fname) return;
  const char* base = strrchr(info.dli_fname, '/');
  snprintf(g_moduleName, sizeof(g_moduleName), "%s", base ? base + 1 : info.dli_fname);
  char* suffix = strstr(g_moduleName, ".so");
  if (suffix) *suffix = '\0';
}

static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void Log(const char* format, ...) {
  if (!g_plan.logPath[0]) return;
  FILE* f = fopen(g_plan.logPath, "a");
  if (!f) return;
  fprintf(f, "%s: ", g_moduleName);
  va_list args;
  va_start(args, format);
  vfprintf(f, format, args);
  va_end(args);
  fputc('\n', f);
  fclose(f);
}

/* A configured failure: the driver's own text goes into its own record only. */
static int Fail(int result) {
  if (result < 0) KErrorSet(result, g_plan.errorText[0] ? g_plan.errorText : NULL, NULL, "TestDriver", NULL, 0, K_FALSE);
  return result;
}

static void DefaultCamera(CameraPlan* plan, const char* description) {
  memset(plan, 0, sizeof(*plan));
  snprintf(plan->description, sizeof(plan->description), "%s", description);
  plan->current.Width = -1;
  plan->current.Height = -1;
  plan->current.FrameRate = -1.0f;
  plan->frameWidth = 640;
  plan->frameHeight = 480;
  plan->phase = tspNone;
}

static int FindName(const char* const* names, int count, const char* name) {
  for (int i = 0; i < count; i++)
    if (strcmp(names[i], name) == 0) return i;
  return -1;
}

static void ReadPlan(void) {
  memset(&g_plan, 0, sizeof(g_plan));
  const char* path = getenv("KESTREL_TEST_DRIVER_CONFIG");
  FILE* f = path && *path ? fopen(path, "r") : NULL;
  if (!f) {
    CameraPlan* plan = &g_plan.cameras[g_plan.cameraCount++];
    DefaultCamera(plan, "Test camera");
    plan->formats[plan->formatCount++] = (CameraVideoFormat){640, 480, 30.0f};
    for (int e = eStartCapturing; e <= eGetFrame; e++) plan->offered[e] = 1;
    return;
  }
  char line[1024];
  CameraPlan* plan = NULL;
  int mine = 1;
  while (fgets(line, sizeof(line), f)) {
    line[strcspn(line, "\r\n")] = '\0';
    char word[64] = "", name[64] = "";
    int n = 0;
    if (sscanf(line, "%63s %n", word, &n) != 1) continue;
    const char* rest = line + n;
    int a = 0, b = 0;
    float rate = 0;
    if (strcmp(word, "module") == 0) {
      mine = strcmp(rest, "*") == 0 || strcmp(rest, g_moduleName) == 0;
    } else if (!mine) {
      continue;
    } else if (strcmp(word, "camera") == 0 && g_plan.cameraCount < kMaxCameras) {
      plan = &g_plan.cameras[g_plan.cameraCount++];
      DefaultCamera(plan, rest);
    } else if (strcmp(word, "initialize") == 0) {
      g_plan.initializeResult = atoi(rest);
    } else if (strcmp(word, "errortext") == 0) {
      mbstowcs(g_plan.errorText, rest, kTextSize - 1);
    } else if (strcmp(word, "log") == 0) {
      snprintf(g_plan.logPath, sizeof(g_plan.logPath), "%s", rest);
    } else if (strcmp(word, "control") == 0) {
      snprintf(g_plan.controlPath, sizeof(g_plan.controlPath), "%s", rest);
    } else if (strcmp(word, "holding") == 0) {
      snprintf(g_plan.holdingPath, sizeof(g_plan.holdingPath), "%s", rest);
    } else if (!plan) {
      continue;
    } else if (strcmp(word, "format") == 0 && sscanf(rest, "%d %d %f", &a, &b, &rate) == 3 &&
               plan->formatCount < kMaxFormats) {
      plan->formats[plan->formatCount++] = (CameraVideoFormat){a, b, rate};
    } else if (strcmp(word, "current") == 0 && sscanf(rest, "%d %d %f", &a, &b, &rate) == 3) {
      plan->current = (CameraVideoFormat){a, b, rate};
    } else if (strcmp(word, "refresh") == 0 && sscanf(rest, "%d %d %f", &a, &b, &rate) == 3) {
      plan->refreshed = (CameraVideoFormat){a, b, rate};
      plan->refreshSet = 1;
    } else if (strcmp(word, "entry") == 0 && sscanf(rest, "%63s %d", name, &a) == 2) {
      int e = FindName(kEntryNames, eEntryCount, name);
      if (e >= 0) {
        plan->offered[e] = 1;
        plan->results[e] = a;
      }
    } else if (strcmp(word, "value") == 0 && sscanf(rest, "%63s %d", name, &a) == 2) {
      int v = FindName(kValueNames, vValueCount, name);
      if (v >= 0) plan->values[v] = a;
    } else if (strcmp(word, "frame") == 0 && sscanf(rest, "%d %d", &a, &b) == 2) {
      plan->frameWidth = a;
      plan->frameHeight = b;
    } else if (strcmp(word, "noframe") == 0) {
      plan->noFrame = 1;
    } else if (strcmp(word, "scene") == 0) {
      plan->phase = TestScenePhaseFromName(rest);
    } else if (strcmp(word, "video") == 0) {
      snprintf(plan->videoPath, sizeof(plan->videoPath), "%s", rest);
    }
  }
  fclose(f);
}

/* The control file as it reads now: a missing file changes nothing. */
static void ReadControl(Control* control) {
  memset(control, 0, sizeof(*control));
  control->phase = tspNone;
  FILE* f = g_plan.controlPath[0] ? fopen(g_plan.controlPath, "r") : NULL;
  if (!f) return;
  char line[1024];
  while (fgets(line, sizeof(line), f)) {
    line[strcspn(line, "\r\n")] = '\0';
    char word[64] = "";
    int n = 0, a = 0, b = 0;
    if (sscanf(line, "%63s %n", word, &n) != 1) continue;
    const char* rest = line + n;
    if (strcmp(word, "fail") == 0) {
      control->fail = atoi(rest);
    } else if (strcmp(word, "noframe") == 0) {
      control->noFrame = 1;
    } else if (strcmp(word, "frame") == 0 && sscanf(rest, "%d %d", &a, &b) == 2 && a > 0 && b > 0) {
      control->frameWidth = a;
      control->frameHeight = b;
    } else if (strcmp(word, "phase") == 0) {
      control->phase = TestScenePhaseFromName(rest);
      control->phaseSet = 1;
    } else if (strcmp(word, "holding") == 0) {
      snprintf(control->holdingPath, sizeof(control->holdingPath), "%s", rest);
    }
  }
  fclose(f);
}

static CameraState* StateOf(Camera* camera) { return (CameraState*)camera->DriverData; }

/* ---- capture entries ---- */

/* A frame buffer of width x height; kept while the size stays. */
static int EnsurePixels(CameraState* state, int32_t width, int32_t height) {
  if (state->pixels && state->pixelsWidth == width && state->pixelsHeight == height) return 0;
  size_t size = (size_t)width * (size_t)height * 3;
  free(state->pixels);
  state->pixels = (uint8_t*)malloc(size ? size : 1);
  state->pixelsWidth = state->pixels ? width : 0;
  state->pixelsHeight = state->pixels ? height : 0;
  return state->pixels ? 0 : K_E_OUT_OF_MEMORY;
}

/* Pixel (x, y) is (x mod 256, y mod 256, 0); the frame number goes into pixel (0, 0). */
static void FillPattern(CameraState* state) {
  for (int32_t y = 0; y < state->pixelsHeight; y++)
    for (int32_t x = 0; x < state->pixelsWidth; x++) {
      uint8_t* p = state->pixels + ((size_t)y * (size_t)state->pixelsWidth + (size_t)x) * 3;
      p[0] = (uint8_t)x;
      p[1] = (uint8_t)y;
      p[2] = 0;
    }
}

static int DeliverPixels(CameraState* state, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  int r = createImageFromData(kpfRgb, (uint32_t)state->pixelsWidth, (uint32_t)state->pixelsHeight, 0, 0.0f, 0.0f,
                              (uint32_t)state->pixelsWidth * 3, state->pixels, phImage);
  return r < 0 ? Fail(r) : 0;
}

#ifdef TEST_DRIVER_FRAME_SOURCES
/* The video to play: the camera parameter first, then the plan's. */
static int OpenVideo(Camera* camera, CameraState* state) {
  if (camera->Video_FileName && camera->Video_FileName[0])
    return KVideoReaderCreateFromFileW(camera->Video_FileName, &state->video);
  if (state->plan.videoPath[0]) return KVideoReaderCreateFromFileA(state->plan.videoPath, &state->video);
  return 0;
}

static void CloseVideo(CameraState* state) {
  if (state->video) KObjectFree(state->video);
  state->video = NULL;
}

static int DeliverVideoFrame(CameraState* state, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  HKImage hFrame = NULL;
  int r = KVideoReaderReadFrame(state->video, &hFrame);
  if (r == K_E_END_OF_STREAM) { /* played through: from the start again */
    r = KVideoReaderRewind(state->video);
    if (r >= 0) r = KVideoReaderReadFrame(state->video, &hFrame);
  }
  uint32_t width = 0, height = 0, stride = 0;
  void* pixels = NULL;
  if (r >= 0) r = KImageGetWidth(hFrame, &width);
  if (r >= 0) r = KImageGetHeight(hFrame, &height);
  if (r >= 0) r = KImageGetStride(hFrame, &stride);
  if (r >= 0) r = KImageGetPixels(hFrame, &pixels);
  if (r >= 0) r = createImageFromData(kpfRgb, width, height, 0, 0.0f, 0.0f, stride, pixels, phImage);
  if (hFrame) KObjectFree(hFrame);
  return r < 0 ? Fail(r) : 0;
}

/* The held picture, loaded again only when its path changes. */
static void EnsureObject(CameraState* state, const Control* control) {
  char path[kTextSize];
  const char* data = getenv("KESTREL_TEST_DATA");
  if (control->holdingPath[0])
    snprintf(path, sizeof(path), "%s", control->holdingPath);
  else if (g_plan.holdingPath[0])
    snprintf(path, sizeof(path), "%s", g_plan.holdingPath);
  else
    snprintf(path, sizeof(path), "%s/box.png", data && *data ? data : ".");
  if (state->object.Pixels && strcmp(path, state->objectPath) == 0) return;
  if (TestSceneLoadObject(path, &state->object) >= 0) snprintf(state->objectPath, sizeof(state->objectPath), "%s", path);
}
#endif

/* ---- capture entries ---- */

static int StartCapturing(Camera* camera) {
  CameraState* state = StateOf(camera);
  Log("StartCapturing");
  if (state->plan.results[eStartCapturing] < 0) return Fail(state->plan.results[eStartCapturing]);
  if (EnsurePixels(state, state->plan.frameWidth, state->plan.frameHeight) < 0) return Fail(K_E_OUT_OF_MEMORY);
  FillPattern(state);
  state->frameNumber = 0;
#ifdef TEST_DRIVER_FRAME_SOURCES
  CloseVideo(state);
  int r = OpenVideo(camera, state);
  if (r < 0) return Fail(r);
  TestCameraPaceStart(&state->pace, camera->CurrentVideoFormat.FrameRate);
#endif
  return 0;
}

static int StopCapturing(Camera* camera) {
  CameraState* state = StateOf(camera);
  Log("StopCapturing");
  free(state->pixels);
  state->pixels = NULL;
#ifdef TEST_DRIVER_FRAME_SOURCES
  CloseVideo(state);
#endif
  return Fail(state->plan.results[eStopCapturing]);
}

static int GetFrame(Camera* camera, HKObject* phImage, KImageCreateFromDataProc createImageFromData) {
  CameraState* state = StateOf(camera);
#ifdef TEST_DRIVER_UNRESOLVED
  TestDriverSymbolNobodyDefines();
#endif
  if (state->plan.results[eGetFrame] < 0) return Fail(state->plan.results[eGetFrame]);
  Control control;
  ReadControl(&control);
  if (control.fail < 0) return Fail(control.fail);
  if (state->plan.noFrame || control.noFrame || !state->pixels) return 0;
#ifdef TEST_DRIVER_FRAME_SOURCES
  TestCameraPaceWait(&state->pace);
#endif
  ++state->frameNumber;
  int32_t width = control.frameWidth > 0 ? control.frameWidth : state->plan.frameWidth;
  int32_t height = control.frameHeight > 0 ? control.frameHeight : state->plan.frameHeight;
#ifdef TEST_DRIVER_FRAME_SOURCES
  if (state->video) return DeliverVideoFrame(state, phImage, createImageFromData);
  TestScenePhase phase = control.phaseSet ? control.phase : state->plan.phase;
  if (phase != tspNone) {
    if (EnsurePixels(state, width, height) < 0) return Fail(K_E_OUT_OF_MEMORY);
    if (phase == tspObject) EnsureObject(state, &control);
    TestSceneRender(state->pixels, width, height, phase, state->frameNumber - 1, &state->object, NULL, NULL);
    return DeliverPixels(state, phImage, createImageFromData);
  }
#endif
  if (width != state->pixelsWidth || height != state->pixelsHeight) {
    if (EnsurePixels(state, width, height) < 0) return Fail(K_E_OUT_OF_MEMORY);
    FillPattern(state);
  }
  state->pixels[2] = (uint8_t)state->frameNumber;
  return DeliverPixels(state, phImage, createImageFromData);
}

static int RefreshVideoFormat(Camera* camera) {
  CameraState* state = StateOf(camera);
  Log("RefreshVideoFormat");
  if (state->plan.refreshSet) camera->CurrentVideoFormat = state->plan.refreshed;
  return Fail(state->plan.results[eRefreshVideoFormat]);
}

static int ApplyVideoFormat(Camera* camera) {
  Log("ApplyVideoFormat %d %d %g", camera->CurrentVideoFormat.Width, camera->CurrentVideoFormat.Height,
      (double)camera->CurrentVideoFormat.FrameRate);
  return Fail(StateOf(camera)->plan.results[eApplyVideoFormat]);
}

static int FreeCamera(Camera* camera) {
  CameraState* state = StateOf(camera);
  Log("Free %ls%s", camera->Id ? camera->Id : L"", camera->IsCapturing ? " capturing" : "");
  if (state) {
    free(state->pixels);
#ifdef TEST_DRIVER_FRAME_SOURCES
    TestSceneFreeObject(&state->object);
    CloseVideo(state);
#endif
  }
  free(state);
  camera->DriverData = NULL;
  DriverFreeCameraFields(camera);
  return 0;
}

/* ---- parameter entries ---- */

static int GetValue(void* driverData, int32_t* pValue, enum Entry entry, enum Value value) {
  CameraState* state = (CameraState*)driverData;
  if (state->plan.results[entry] < 0) return Fail(state->plan.results[entry]);
  *pValue = state->plan.values[value];
  return 0;
}

static int SetValue(void* driverData, int32_t* pValue, enum Entry entry, enum Value value) {
  CameraState* state = (CameraState*)driverData;
  Log("%s %d", kEntryNames[entry], *pValue);
  if (state->plan.results[entry] < 0) return Fail(state->plan.results[entry]);
  state->plan.values[value] = *pValue;
  return 0;
}

static int GetAutomaticSettings(void* d, int32_t* p) { return GetValue(d, p, eGetAutomaticSettings, vAutomaticSettings); }
static int GetGain(void* d, int32_t* p) { return GetValue(d, p, eGetGain, vGain); }
static int GetGainMin(void* d, int32_t* p) { return GetValue(d, p, eGetGainMin, vGainMin); }
static int GetGainMax(void* d, int32_t* p) { return GetValue(d, p, eGetGainMax, vGainMax); }
static int GetExposure(void* d, int32_t* p) { return GetValue(d, p, eGetExposure, vExposure); }
static int GetExposureMin(void* d, int32_t* p) { return GetValue(d, p, eGetExposureMin, vExposureMin); }
static int GetExposureMax(void* d, int32_t* p) { return GetValue(d, p, eGetExposureMax, vExposureMax); }
static int SetAutomaticSettings(void* d, int32_t* p) { return SetValue(d, p, eSetAutomaticSettings, vAutomaticSettings); }
static int SetGain(void* d, int32_t* p) { return SetValue(d, p, eSetGain, vGain); }
static int SetExposure(void* d, int32_t* p) { return SetValue(d, p, eSetExposure, vExposure); }

/* ---- the camera's set-up, the driver steps ---- */

static void OfferEntries(Camera* camera, const CameraPlan* plan) {
  const int* o = plan->offered;
  camera->StartCapturing = o[eStartCapturing] ? StartCapturing : NULL;
  camera->StopCapturing = o[eStopCapturing] ? StopCapturing : NULL;
  camera->GetFrame = o[eGetFrame] ? GetFrame : NULL;
  camera->RefreshVideoFormat = o[eRefreshVideoFormat] ? RefreshVideoFormat : NULL;
  camera->ApplyVideoFormat = o[eApplyVideoFormat] ? ApplyVideoFormat : NULL;
  camera->GetAutomaticSettings = o[eGetAutomaticSettings] ? GetAutomaticSettings : NULL;
  camera->SetAutomaticSettings = o[eSetAutomaticSettings] ? SetAutomaticSettings : NULL;
  camera->GetGain = o[eGetGain] ? GetGain : NULL;
  camera->SetGain = o[eSetGain] ? SetGain : NULL;
  camera->GetGainMin = o[eGetGainMin] ? GetGainMin : NULL;
  camera->GetGainMax = o[eGetGainMax] ? GetGainMax : NULL;
  camera->GetExposure = o[eGetExposure] ? GetExposure : NULL;
  camera->SetExposure = o[eSetExposure] ? SetExposure : NULL;
  camera->GetExposureMin = o[eGetExposureMin] ? GetExposureMin : NULL;
  camera->GetExposureMax = o[eGetExposureMax] ? GetExposureMax : NULL;
}

static int SetUpCamera(Camera* camera, const CameraPlan* plan, const KList* pDevices) {
  CameraState* state = (CameraState*)calloc(1, sizeof(CameraState));
  if (!state) return K_E_OUT_OF_MEMORY;
  state->plan = *plan;
  camera->DriverData = state;
  KChar description[kTextSize];
  if (mbstowcs(description, plan->description, kTextSize - 1) == (size_t)-1) return K_E_FORMAT;
  description[kTextSize - 1] = L'\0';
  int r = DriverSetCameraId(camera, pDevices, description);
  for (int i = 0; r >= 0 && i < plan->formatCount; i++)
    r = DriverAddVideoFormat(camera, plan->formats[i].Width, plan->formats[i].Height, plan->formats[i].FrameRate);
  if (r < 0) return r;
  camera->CurrentVideoFormat = plan->current;
  camera->IsCapturing = K_FALSE;
  OfferEntries(camera, plan);
  return 0;
}

int Initialize(KList* pDevices, CreateCameraProc createCamera) {
  DriverCoreBegin();
  FindModuleName();
  ReadPlan();
  Log("Initialize");
  for (int i = 0; i < g_plan.cameraCount; i++) {
    Camera* camera = NULL;
    if (DriverCreateCamera(createCamera, FreeCamera, &camera) < 0) continue;
    if (SetUpCamera(camera, &g_plan.cameras[i], pDevices) < 0) {
      DriverReleaseCamera(camera);
      continue;
    }
    int r = DriverAppendCamera(pDevices, camera);
    if (r < 0) {
      DriverReleaseCamera(camera);
      DriverCoreEnd();
      return r;
    }
  }
  if (g_plan.initializeResult < 0) {
    int r = Fail(g_plan.initializeResult);
    DriverCoreEnd();
    return r;
  }
  return 0;
}

#ifndef TEST_DRIVER_WITHOUT_UNINITIALIZE
int Uninitialize(void) {
  Log("Uninitialize");
  DriverCoreEnd();
  return 0;
}
#endif

__attribute__((destructor)) static void Unloaded(void) {
  if (!g_moduleName[0]) FindModuleName();
  /* A module refused before Initialize has read no plan: it logs through the file
     the configuration names, if any. */
  if (!g_plan.logPath[0]) ReadPlan();
  Log("unloaded");
}
