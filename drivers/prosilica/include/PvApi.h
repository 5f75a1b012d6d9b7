/* The calls, records and constants of the GigE camera SDK (PvAPI) that this driver
   uses, declared by us: the SDK is opened at run time and nothing of it is linked.
   Records are in natural 64-bit layout. */
#ifndef PVAPI_H
#define PVAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* tPvHandle;
typedef int32_t tPvErr;

#define PV_ERR_SUCCESS 0
#define PV_ERR_TIMEOUT 5
#define PV_ERR_DATA_MISSING 15

#define PV_ACCESS_MONITOR 2
#define PV_ACCESS_MASTER 4

#define PV_INFINITE 0xFFFFFFFFu

#define PV_LIBRARY_NAME "libPvAPI.so"

/* One capture frame: the caller owns the buffer; the SDK fills in the rest. */
typedef struct tPvFrame {
  void* ImageBuffer;
  uint32_t ImageBufferSize;
  uint32_t Width;
  uint32_t Height;
  tPvErr Status; /* PV_ERR_SUCCESS once complete */
  uint32_t FrameCount;
  uint32_t Reserved[7];
} tPvFrame;

typedef struct tPvCameraInfo {
  uint32_t UniqueId;
  char SerialString[32];
  char DisplayName[32];
  uint32_t PermittedAccess;
  uint32_t Reserved[4];
} tPvCameraInfo;

typedef tPvErr (*PvInitializeProc)(void);
typedef void (*PvUnInitializeProc)(void);
typedef uint32_t (*PvCameraListProc)(tPvCameraInfo* list, uint32_t length, uint32_t* connected);
typedef tPvErr (*PvCameraOpenProc)(uint32_t uniqueId, int32_t accessMode, tPvHandle* handle);
typedef tPvErr (*PvCameraCloseProc)(tPvHandle handle);
typedef tPvErr (*PvAttrUint32GetProc)(tPvHandle handle, const char* name, uint32_t* value);
typedef tPvErr (*PvAttrUint32SetProc)(tPvHandle handle, const char* name, uint32_t value);
typedef tPvErr (*PvAttrFloat32GetProc)(tPvHandle handle, const char* name, float* value);
typedef tPvErr (*PvAttrEnumGetProc)(tPvHandle handle, const char* name, char* buffer, uint32_t size,
                                    uint32_t* written);
typedef tPvErr (*PvAttrEnumSetProc)(tPvHandle handle, const char* name, const char* value);
typedef tPvErr (*PvAttrRangeUint32Proc)(tPvHandle handle, const char* name, uint32_t* minimum, uint32_t* maximum);
typedef tPvErr (*PvCommandRunProc)(tPvHandle handle, const char* command);
typedef tPvErr (*PvCaptureAdjustPacketSizeProc)(tPvHandle handle, uint32_t maximumSize);
typedef tPvErr (*PvCaptureStartProc)(tPvHandle handle);
typedef tPvErr (*PvCaptureEndProc)(tPvHandle handle);
typedef tPvErr (*PvCaptureQueueClearProc)(tPvHandle handle);
typedef tPvErr (*PvCaptureQueueFrameProc)(tPvHandle handle, tPvFrame* frame, void* doneCallback);
typedef tPvErr (*PvCaptureWaitForFrameDoneProc)(tPvHandle handle, tPvFrame* frame, uint32_t timeoutMs);

/* The bound calls; one name per entry point of the library. */
#define PV_API_CALLS(X)                                                               \
  X(PvInitialize) X(PvUnInitialize) X(PvCameraList) X(PvCameraOpen) X(PvCameraClose) \
  X(PvAttrUint32Get) X(PvAttrUint32Set) X(PvAttrFloat32Get) X(PvAttrEnumGet)         \
  X(PvAttrEnumSet) X(PvAttrRangeUint32) X(PvCommandRun) X(PvCaptureAdjustPacketSize) \
  X(PvCaptureStart) X(PvCaptureEnd) X(PvCaptureQueueClear) X(PvCaptureQueueFrame)    \
  X(PvCaptureWaitForFrameDone)

#ifdef __cplusplus
}
#endif

#endif /* PVAPI_H */
