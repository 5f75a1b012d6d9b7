// A stand-in for the GigE camera SDK, built from the driver's own declarations. It
// simulates cameras closely enough for the driver's calls and can fail any of them.
#include "FakePvApi.h"

#include <string.h>
#include <strings.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "PvApi.h"

// Keeps simulated cameras in one global list that both halves of the code share: the test controls
// fill it and script failures, and the SDK calls find a camera by its handle and read or change
// it. A capture passes through PvInitialize, PvCameraOpen with master access, PvCaptureStart,
// PvCaptureQueueFrame and PvCaptureWaitForFrameDone, and each later call is refused when the step
// before it is missing. The last one fills the caller's buffer with a computed pattern at once,
// without waiting. The shared state has no lock, so calls must not overlap between threads.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeCamera {
  tPvCameraInfo info = {};
  std::map<std::string, uint32_t> uints;
  std::map<std::string, float> floats;
  std::map<std::string, std::string> enums;
  // Inclusive minimum and maximum by attribute name; an attribute without an entry accepts any
  // value.
  std::map<std::string, std::pair<uint32_t, uint32_t>> ranges;
  // Doubles as the open flag: zero means closed, and any other value is the access mode given to
  // PvCameraOpen.
  int openMode = 0;
  bool capturing = false;
  bool acquiring = false;
  // Holds only the callers' pointers, so a frame and its buffer must still exist when the wait
  // writes to them.
  std::vector<tPvFrame*> queue;
  uint32_t frames = 0;
};

std::vector<FakeCamera> g_cameras;
std::set<std::string> g_failing;
std::string g_log;
bool g_initialized = false;
// Waits still to be answered with g_waitResult; a wait refused earlier, for a bad handle or an
// unqueued frame, does not use one up.
int g_outcomeCount = 0;
tPvErr g_waitResult = 0, g_frameStatus = 0;

void Log(const std::string& line) { g_log += line + "\n"; }

// A bare function name fails that call for every attribute or command, while
// "PvAttrEnumSet(PixelFormat)" fails it for that one alone. The match is exact, including case.
bool Failing(const std::string& call, const char* what = nullptr) {
  if (g_failing.count(call)) return true;
  return what && g_failing.count(call + "(" + what + ")");
}

// Handles are index + 1, so that a null handle is never valid.
FakeCamera* CameraOf(tPvHandle handle) {
  uintptr_t index = reinterpret_cast<uintptr_t>(handle);
  if (index == 0 || index > g_cameras.size() || g_cameras[index - 1].openMode == 0) return nullptr;
  return &g_cameras[index - 1];
}

// Ignores case because PvAttrEnumSet accepts a format in any case and stores the caller's
// spelling.
uint32_t BytesPerPixel(const std::string& format) {
  if (strcasecmp(format.c_str(), "Mono8") == 0 || strcasecmp(format.c_str(), "Bayer8") == 0) return 1;
  if (strcasecmp(format.c_str(), "Mono16") == 0 || strcasecmp(format.c_str(), "Bayer16") == 0) return 2;
  if (strcasecmp(format.c_str(), "Rgba32") == 0 || strcasecmp(format.c_str(), "Bgra32") == 0) return 4;
  if (strcasecmp(format.c_str(), "Rgb48") == 0) return 6;
  return 3;
}

const std::set<std::string> kPixelFormats = {"Mono8", "Mono16", "Bayer8", "Bayer16", "Rgb24", "Rgba32",
                                             "Bgr24", "Bgra32", "Rgb48", "Yuv411", "Yuv422", "Yuv444"};

}  // namespace

// ---- the SDK's calls ----

FAKE_EXPORT tPvErr PvInitialize(void) {
  Log("Initialize");
  if (Failing("PvInitialize")) return 1;
  g_initialized = true;
  return 0;
}

FAKE_EXPORT void PvUnInitialize(void) {
  Log("UnInitialize");
  g_initialized = false;
}

// Returns how many entries were written, while connected receives the full number: with three
// cameras and a length of 2 it returns 2 and reports 3. A length of 0 leaves list untouched.
FAKE_EXPORT uint32_t PvCameraList(tPvCameraInfo* list, uint32_t length, uint32_t* connected) {
  uint32_t count = 0;
  for (const FakeCamera& camera : g_cameras)
    if (count < length) list[count++] = camera.info;
  if (connected) *connected = static_cast<uint32_t>(g_cameras.size());
  return count;
}

FAKE_EXPORT tPvErr PvCameraOpen(uint32_t uniqueId, int32_t accessMode, tPvHandle* handle) {
  // Logged before the checks, so the log also shows attempts that were refused.
  Log("Open " + std::to_string(accessMode));
  if (Failing("PvCameraOpen") || !g_initialized) return 1;
  for (size_t i = 0; i < g_cameras.size(); i++)
    if (g_cameras[i].info.UniqueId == uniqueId) {
      if (g_cameras[i].openMode != 0) return 2;  // one handle per camera at a time
      g_cameras[i].openMode = accessMode;
      *handle = reinterpret_cast<tPvHandle>(i + 1);
      return 0;
    }
  return 3;
}

FAKE_EXPORT tPvErr PvCameraClose(tPvHandle handle) {
  Log("Close");
  FakeCamera* camera = CameraOf(handle);
  if (!camera) return 3;
  // A forced failure returns before anything changes, so the camera stays open and its handle
  // stays valid.
  if (Failing("PvCameraClose")) return 1;
  // Attributes and the frame counter survive a close, so a camera opened again still has the
  // settings of the previous session.
  camera->openMode = 0;
  camera->capturing = camera->acquiring = false;
  camera->queue.clear();
  return 0;
}

FAKE_EXPORT tPvErr PvAttrUint32Get(tPvHandle handle, const char* name, uint32_t* value) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvAttrUint32Get", name)) return 1;
  // The size is computed from the current attributes unless a value was stored under this name:
  // 640 x 480 in Mono8 gives 307200 bytes, and in Rgb24 921600. A stored value takes precedence,
  // which lets a test report a size that differs from the picture's.
  if (strcmp(name, "TotalBytesPerFrame") == 0 && !camera->uints.count(name)) {
    *value = camera->uints["Width"] * camera->uints["Height"] * BytesPerPixel(camera->enums["PixelFormat"]);
    return 0;
  }
  auto it = camera->uints.find(name);
  if (it == camera->uints.end()) return 4;
  *value = it->second;
  return 0;
}

FAKE_EXPORT tPvErr PvAttrUint32Set(tPvHandle handle, const char* name, uint32_t value) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvAttrUint32Set", name)) return 1;
  auto range = camera->ranges.find(name);
  // Both limits are allowed: with the starting range of GainValue, 22 is stored and 23 returns 6,
  // leaving the old value in place.
  if (range != camera->ranges.end() && (value < range->second.first || value > range->second.second)) return 6;
  camera->uints[name] = value;
  return 0;
}

FAKE_EXPORT tPvErr PvAttrFloat32Get(tPvHandle handle, const char* name, float* value) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvAttrFloat32Get", name)) return 1;
  auto it = camera->floats.find(name);
  if (it == camera->floats.end()) return 4;
  *value = it->second;
  return 0;
}

FAKE_EXPORT tPvErr PvAttrEnumGet(tPvHandle handle, const char* name, char* buffer, uint32_t size, uint32_t* written) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvAttrEnumGet", name)) return 1;
  auto it = camera->enums.find(name);
  if (it == camera->enums.end()) return 4;
  // The buffer must also hold the terminating zero, which the written count leaves out: "Mono8"
  // needs 6 bytes and reports 5. A shorter buffer is left untouched.
  if (it->second.size() + 1 > size) return 7;
  memcpy(buffer, it->second.c_str(), it->second.size() + 1);
  if (written) *written = static_cast<uint32_t>(it->second.size());
  return 0;
}

FAKE_EXPORT tPvErr PvAttrEnumSet(tPvHandle handle, const char* name, const char* value) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvAttrEnumSet", name)) return 1;
  // Only PixelFormat is checked against a list; other names take any text and are created when
  // new.
  if (strcmp(name, "PixelFormat") == 0) {
    bool known = false;
    for (const std::string& format : kPixelFormats) known = known || strcasecmp(format.c_str(), value) == 0;
    if (!known) return 6;
  }
  camera->enums[name] = value;
  return 0;
}

FAKE_EXPORT tPvErr PvAttrRangeUint32(tPvHandle handle, const char* name, uint32_t* minimum, uint32_t* maximum) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvAttrRangeUint32", name)) return 1;
  auto it = camera->ranges.find(name);
  if (it == camera->ranges.end()) return 4;
  *minimum = it->second.first;
  *maximum = it->second.second;
  return 0;
}

FAKE_EXPORT tPvErr PvCommandRun(tPvHandle handle, const char* command) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvCommandRun", command)) return 1;
  // Logged after the failure check, so a command made to fail leaves no line, while an unknown one
  // is logged and then returns 4.
  Log(std::string("Command ") + command);
  if (strcmp(command, "AcquisitionStart") == 0) camera->acquiring = true;
  else if (strcmp(command, "AcquisitionStop") == 0) camera->acquiring = false;
  else return 4;
  return 0;
}

FAKE_EXPORT tPvErr PvCaptureAdjustPacketSize(tPvHandle handle, uint32_t maximumSize) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvCaptureAdjustPacketSize") || maximumSize == 0) return 1;
  return 0;
}

FAKE_EXPORT tPvErr PvCaptureStart(tPvHandle handle) {
  FakeCamera* camera = CameraOf(handle);
  // Capturing needs the master access mode; a camera opened in another mode can still have its
  // attributes read.
  if (!camera || Failing("PvCaptureStart") || camera->openMode != PV_ACCESS_MASTER) return 1;
  camera->capturing = true;
  return 0;
}

FAKE_EXPORT tPvErr PvCaptureEnd(tPvHandle handle) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvCaptureEnd")) return 1;
  // Queued frames stay in the queue until PvCaptureQueueClear or PvCameraClose drops them.
  camera->capturing = false;
  return 0;
}

FAKE_EXPORT tPvErr PvCaptureQueueClear(tPvHandle handle) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvCaptureQueueClear")) return 1;
  camera->queue.clear();
  return 0;
}

FAKE_EXPORT tPvErr PvCaptureQueueFrame(tPvHandle handle, tPvFrame* frame, void*) {
  FakeCamera* camera = CameraOf(handle);
  if (!camera || Failing("PvCaptureQueueFrame") || !camera->capturing) return 1;
  for (tPvFrame* queued : camera->queue)
    if (queued == frame) return 8;  // already queued
  camera->queue.push_back(frame);
  return 0;
}

// The timeout is only logged, so tests can check the value the driver passed without spending that
// time.
FAKE_EXPORT tPvErr PvCaptureWaitForFrameDone(tPvHandle handle, tPvFrame* frame, uint32_t timeoutMs) {
  FakeCamera* camera = CameraOf(handle);
  Log("Wait " + std::to_string(timeoutMs));
  if (!camera || Failing("PvCaptureWaitForFrameDone")) return 1;
  bool queued = false;
  for (tPvFrame* f : camera->queue) queued = queued || f == frame;
  if (!queued) return 9;
  // A scripted non-zero result returns before the frame leaves the queue, so the caller can wait
  // for the same frame again. With a count of 2, two waits return the result and the third
  // delivers the picture.
  if (g_outcomeCount > 0) {
    g_outcomeCount--;
    if (g_waitResult != 0) return g_waitResult;  // still queued
  }
  camera->queue.erase(camera->queue.begin());
  // The frame: byte i of frame n is (i * 13 + n) mod 256, in the current format's size.
  uint32_t width = camera->uints["Width"], height = camera->uints["Height"];
  uint32_t bytes = width * height * BytesPerPixel(camera->enums["PixelFormat"]);
  // A buffer smaller than the picture receives only its beginning, so nothing is written past
  // ImageBufferSize.
  if (bytes > frame->ImageBufferSize) bytes = frame->ImageBufferSize;
  // Counted before the fill, so the first frame is number 1 and its bytes begin 1, 14, 27.
  camera->frames++;
  uint8_t* pixels = static_cast<uint8_t*>(frame->ImageBuffer);
  for (uint32_t i = 0; i < bytes; i++) pixels[i] = static_cast<uint8_t>(i * 13 + camera->frames);
  frame->Width = width;
  frame->Height = height;
  frame->FrameCount = camera->frames;
  frame->Status = g_frameStatus;
  g_frameStatus = 0;
  return 0;
}

// ---- the tests' controls ----

FAKE_EXPORT void FakePvReset(void) {
  // Handles given out before the reset no longer resolve, since CameraOf finds no camera at their
  // index.
  g_cameras.clear();
  g_failing.clear();
  g_log.clear();
  g_initialized = false;
  g_outcomeCount = 0;
  g_waitResult = g_frameStatus = 0;
}

FAKE_EXPORT int FakePvAddCamera(uint32_t uniqueId, const char* serial, const char* name) {
  FakeCamera camera;
  camera.info.UniqueId = uniqueId;
  // Copying one byte less than the field keeps its last byte zero, as info starts zeroed, so a
  // long serial is cut but still terminated.
  strncpy(camera.info.SerialString, serial, sizeof(camera.info.SerialString) - 1);
  strncpy(camera.info.DisplayName, name, sizeof(camera.info.DisplayName) - 1);
  camera.uints = {{"Width", 640}, {"Height", 480}, {"PacketSize", 8228}, {"GainValue", 0}, {"ExposureValue", 15000}};
  camera.floats = {{"FrameRate", 30.0f}};
  camera.enums = {{"PixelFormat", "Mono8"},
                  {"FrameStartTriggerMode", "Freerun"},
                  {"AcquisitionMode", "SingleFrame"},
                  {"ExposureMode", "Manual"}};
  camera.ranges = {{"GainValue", {0, 22}}, {"ExposureValue", {10, 60000000}}};
  g_cameras.push_back(camera);
  // This index is what the other controls take; the driver's handle for the same camera is one
  // higher.
  return static_cast<int>(g_cameras.size() - 1);
}

// Writes straight to the store, past the range check and the forced failures that PvAttrUint32Set
// applies.
FAKE_EXPORT void FakePvSetUint32(int camera, const char* name, uint32_t value) { g_cameras.at(camera).uints[name] = value; }
FAKE_EXPORT void FakePvSetFloat32(int camera, const char* name, float value) { g_cameras.at(camera).floats[name] = value; }
FAKE_EXPORT void FakePvSetEnum(int camera, const char* name, const char* value) { g_cameras.at(camera).enums[name] = value; }
FAKE_EXPORT void FakePvSetRange(int camera, const char* name, uint32_t minimum, uint32_t maximum) {
  g_cameras.at(camera).ranges[name] = {minimum, maximum};
}
FAKE_EXPORT const char* FakePvEnum(int camera, const char* name) { return g_cameras.at(camera).enums[name].c_str(); }
FAKE_EXPORT uint32_t FakePvUint32(int camera, const char* name) { return g_cameras.at(camera).uints[name]; }
FAKE_EXPORT void FakePvFail(const char* call) {
  // Each call replaces the previous choice, so at most one entry is set to fail at a time; null or
  // empty text leaves none.
  g_failing.clear();
  if (call && *call) g_failing.insert(call);
}
FAKE_EXPORT void FakePvWaitOutcome(int count, int32_t waitResult, int32_t frameStatus) {
  g_outcomeCount = count;
  g_waitResult = waitResult;
  g_frameStatus = frameStatus;
}
// The pointer leads into the live log, so copy the text before a further call adds a line or
// resets it.
FAKE_EXPORT const char* FakePvLog(void) { return g_log.c_str(); }
FAKE_EXPORT int FakePvQueued(int camera) { return static_cast<int>(g_cameras.at(camera).queue.size()); }
