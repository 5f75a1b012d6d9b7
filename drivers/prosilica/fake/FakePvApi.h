// The controls of the fake SDK library that tests load in place of the real one:
// cameras with attribute, enumeration and range stores, frame production, and any
// call made to fail on request.
#pragma once

#include <stdint.h>

extern "C" {

typedef void (*FakePvResetProc)(void);
// A camera; returns its index. Attributes start at a 640 x 480 Mono8 camera.
typedef int (*FakePvAddCameraProc)(uint32_t uniqueId, const char* serial, const char* name);
typedef void (*FakePvSetUint32Proc)(int camera, const char* name, uint32_t value);
typedef void (*FakePvSetFloat32Proc)(int camera, const char* name, float value);
typedef void (*FakePvSetEnumProc)(int camera, const char* name, const char* value);
typedef void (*FakePvSetRangeProc)(int camera, const char* name, uint32_t minimum, uint32_t maximum);
// Reads back an attribute as the camera holds it now ("" / 0 when unknown).
typedef const char* (*FakePvEnumProc)(int camera, const char* name);
typedef uint32_t (*FakePvUint32Proc)(int camera, const char* name);
// Makes a call fail: `call` is the function's name, optionally with the attribute or
// command in parentheses ("PvAttrEnumSet(PixelFormat)"). Empty: none fails.
typedef void (*FakePvFailProc)(const char* call);
// The next `count` waits end with this status (timeout or an incomplete frame).
typedef void (*FakePvWaitOutcomeProc)(int count, int32_t waitResult, int32_t frameStatus);
// What the library has seen: "Open 2", "Close", "Initialize", "UnInitialize", ...
typedef const char* (*FakePvLogProc)(void);
typedef int (*FakePvQueuedProc)(int camera);

}
