/* Camera objects: capture calls, video formats, id, and the typed parameters of the
   "Camera" type. Cameras are created by drivers through the device manager. */
#ifndef KCAMERA_H
#define KCAMERA_H

#include "KCameraDriver.h"
#include "KParameter.h"

K_EXTERN_C_BEGIN

typedef HKObject HCamera;

/* Parameter ids (part 0). */
#define CAMERA_PARAM_MIRROR_HORIZONTAL 10200
#define CAMERA_PARAM_MIRROR_VERTICAL 10201
#define CAMERA_PARAM_AUTOMATIC_SETTINGS 10301
#define CAMERA_PARAM_GAIN 10410
#define CAMERA_PARAM_GAIN_MIN 10411
#define CAMERA_PARAM_GAIN_MAX 10412
#define CAMERA_PARAM_EXPOSURE 10420
#define CAMERA_PARAM_EXPOSURE_MIN 10421
#define CAMERA_PARAM_EXPOSURE_MAX 10422
#define CAMERA_PARAM_IP_USER_NAME 10501
#define CAMERA_PARAM_IP_PASSWORD 10502
#define CAMERA_PARAM_IP_CHANNEL_ID 10503
#define CAMERA_PARAM_IP_CHANNEL_NAME 10504
#define CAMERA_PARAM_VIDEO_FILE_NAME 10601
#define CAMERA_PARAM_VIDEO_DROP_FRAMES 10602

const KType* CameraTypeOf(void);

/* Creation (reached by drivers through CameraManCreateCamera) and the type's free function. */
KResult CameraCreate(HKObject* phCamera);
void CameraDispose(HKObject hCamera);

KResult CameraStartCapturing(HCamera hCamera);
KResult CameraStopCapturing(HCamera hCamera);
KResult CameraIsCapturing(HCamera hCamera, KBool* pValue);
/* A new image owned by the caller, or NULL when the driver had no frame. */
KResult CameraGetFrame(HCamera hCamera, HKObject* pHImage);

/* The number of formats; with an array, the formats are copied into it as well. */
KResult CameraGetVideoFormats(HCamera hCamera, CameraVideoFormat* arVideoFormats);
KResult CameraGetCurrentVideoFormat(HCamera hCamera, CameraVideoFormat* pVideoFormat);
KResult CameraSetCurrentVideoFormat(HCamera hCamera, const CameraVideoFormat* pVideoFormat);

/* Two-call pattern: a NULL buffer returns the length. */
KResult CameraGetIdW(HCamera hCamera, KChar* szValue);
KResult CameraGetIdA(HCamera hCamera, char* szValue);

/* The type's parameter hooks. */
KResult CameraResetParameters(HCamera hCamera);
KResult CameraCanSetParameter(HCamera hCamera, uint16_t part, KParameterId parameterId);
KResult CameraCopyParameters(HCamera hDstCamera, HCamera hSrcCamera);

/* The driver-backed parameters; -6 when the driver does not offer the entry. */
KResult CameraGetAutomaticSettings(HCamera hCamera, int32_t* pValue);
KResult CameraSetAutomaticSettings(HCamera hCamera, const int32_t* pValue);
KResult CameraGetGain(HCamera hCamera, int32_t* pValue);
KResult CameraSetGain(HCamera hCamera, const int32_t* pValue);
KResult CameraGetGainMin(HCamera hCamera, int32_t* pValue);
KResult CameraGetGainMax(HCamera hCamera, int32_t* pValue);
KResult CameraGetExposure(HCamera hCamera, int32_t* pValue);
KResult CameraSetExposure(HCamera hCamera, const int32_t* pValue);
KResult CameraGetExposureMin(HCamera hCamera, int32_t* pValue);
KResult CameraGetExposureMax(HCamera hCamera, int32_t* pValue);

K_EXTERN_C_END

#endif /* KCAMERA_H */
