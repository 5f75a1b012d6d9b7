/* The GigE camera driver over PvAPI: loading of the SDK, discovery and the capture
   and parameter entries of its cameras. A static library, so that the plug-in and
   in-process tests share it. */
#ifndef PROSILICADRIVER_H
#define PROSILICADRIVER_H

#include "KCameraDriver.h"
#include "PvApi.h"

K_EXTERN_C_BEGIN

/* The SDK's entry points once bound. */
typedef struct PvApi {
#define PV_API_FIELD(name) name##Proc name;
  PV_API_CALLS(PV_API_FIELD)
#undef PV_API_FIELD
} PvApi;

/* A camera's DriverData. */
typedef struct ProsilicaCameraData {
  uint32_t UniqueId;
  tPvHandle Handle;
  tPvFrame Frame;
  HKObject FrameImage;
  KPixelFormat PixelFormat;
  int32_t BytesPerPixel;
  char SavedPixelFormat[16];
  tPvCameraInfo Info;
} ProsilicaCameraData;

/* Opens the SDK: "libPvAPI.so" in the driver's own directory when it passes the
   ownership and mode checks, else by name through the system loader. 0 or -1. */
int ProsilicaLoadSdk(void);
/* Closes the SDK when it is open. */
void ProsilicaUnloadSdk(void);
/* The bound calls, NULL when the SDK is not open. */
const PvApi* ProsilicaSdk(void);

/* Initialize and Uninitialize of the plug-in. */
int ProsilicaInitialize(KList* pDevices, CreateCameraProc createCamera);
int ProsilicaUninitialize(void);

int ProsilicaCameraStartCapturing(Camera* pCamera);
int ProsilicaCameraStopCapturing(Camera* pCamera);
int ProsilicaCameraGetFrame(Camera* pCamera, HKObject* phImage, KImageCreateFromDataProc createImageFromData);
int ProsilicaCameraFree(Camera* pCamera);
int ProsilicaCameraGetAutomaticSettings(void* driverData, int32_t* pValue);
int ProsilicaCameraSetAutomaticSettings(void* driverData, int32_t* pValue);
int ProsilicaCameraGetGain(void* driverData, int32_t* pValue);
int ProsilicaCameraSetGain(void* driverData, int32_t* pValue);
int ProsilicaCameraGetGainMin(void* driverData, int32_t* pValue);
int ProsilicaCameraGetGainMax(void* driverData, int32_t* pValue);
int ProsilicaCameraGetExposure(void* driverData, int32_t* pValue);
int ProsilicaCameraSetExposure(void* driverData, int32_t* pValue);
int ProsilicaCameraGetExposureMin(void* driverData, int32_t* pValue);
int ProsilicaCameraGetExposureMax(void* driverData, int32_t* pValue);

/* For in-process tests only: the directory searched instead of the driver's own
   (NULL: the driver's own), and the discovery wait in seconds (normally 3). */
void ProsilicaSetSdkDirectoryForTests(const char* directory);
void ProsilicaSetDiscoveryWaitForTests(unsigned int seconds);

K_EXTERN_C_END

#endif /* PROSILICADRIVER_H */
