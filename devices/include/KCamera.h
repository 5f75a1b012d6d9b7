/** @file
    Camera objects: capture calls, video formats, id, and the typed parameters of the
    "Camera" type (set them with KObjectSetParameter and the CAMERA_PARAM_ ids). Cameras
    are created by drivers through the device manager, which owns and frees them: never
    release one. Every function clears the calling thread's last error first and checks
    the camera first (K_E_ARGUMENT_NULL for NULL, K_E_ARGUMENT for another type). A
    camera has no lock: its capture calls come from one thread at a time, and the
    callers serialise parameter changes from other threads with them. */
#ifndef KCAMERA_H
#define KCAMERA_H

#include "KCameraDriver.h"
#include "KParameter.h"

K_EXTERN_C_BEGIN

/** The handle of a camera, borrowed from the device manager: never released by the caller. */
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

/** The type record of cameras, "Camera", for KObjectIsOfType. Never NULL. */
const KType* CameraTypeOf(void);

/** Creates an idle camera with reset parameters; drivers reach it through
    CameraManCreateCamera, and the device manager owns and frees the camera. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY; on failure *phCamera is NULL. */
KResult CameraCreate(HKObject* phCamera);
/** The type's free function: runs the driver's free entry, then releases the camera's strings
    and the object. Only the device manager frees cameras. */
void CameraDispose(HKObject hCamera);

/** Starts capturing through the driver. Results: K_OK, the camera check, K_E_INVALID_OPERATION
    when already capturing, K_E_NOT_SUPPORTED when the driver cannot capture, the driver's
    failure. */
KResult CameraStartCapturing(HCamera hCamera);
/** Stops capturing (a camera that is not capturing gives K_OK); the camera counts as stopped
    even when the driver's stop fails. Results: K_OK, the camera check, K_E_NOT_SUPPORTED when
    the driver cannot stop, the driver's failure. */
KResult CameraStopCapturing(HCamera hCamera);
/** Sets *pValue to whether the camera is capturing. Results: K_OK, the camera check,
    K_E_ARGUMENT_NULL. */
KResult CameraIsCapturing(HCamera hCamera, KBool* pValue);
/** Waits for the driver's next frame and sets *pHImage to it, mirrored as the camera's mirror
    parameters say; NULL (and K_OK) when the driver had no frame. The new image is the caller's:
    release it with KObjectFree. Results: K_OK, the camera check, K_E_ARGUMENT_NULL,
    K_E_NOT_SUPPORTED when the driver cannot capture, K_E_INVALID_OPERATION when not capturing,
    the driver's and the flip's failures. */
KResult CameraGetFrame(HCamera hCamera, HKObject* pHImage);

/** Returns the number of video formats the camera offers and, when arVideoFormats is not NULL,
    copies them into it (size it by a first call with NULL). Results: the count, the camera
    check. */
KResult CameraGetVideoFormats(HCamera hCamera, CameraVideoFormat* arVideoFormats);
/** Copies the current video format into *pVideoFormat, asking the driver first when it can
    refresh it. Results: K_OK, the camera check, K_E_ARGUMENT_NULL, the driver's failure. */
KResult CameraGetCurrentVideoFormat(HCamera hCamera, CameraVideoFormat* pVideoFormat);
/** Selects one of the formats CameraGetVideoFormats lists (equal in every field) and applies it
    through the driver. Results: K_OK, the camera check, K_E_ARGUMENT_NULL,
    K_E_INVALID_OPERATION while capturing, K_E_NOT_SUPPORTED for a format the camera does not
    list, the driver's failure (the format stays selected). */
KResult CameraSetCurrentVideoFormat(HCamera hCamera, const CameraVideoFormat* pVideoFormat);

/** Copies the camera's id with its terminator into szValue and returns its length in
    characters; a NULL szValue returns the length only. Results: the length, the camera check. */
KResult CameraGetIdW(HCamera hCamera, KChar* szValue);
/** CameraGetIdW in UTF-8; the length is in bytes. */
KResult CameraGetIdA(HCamera hCamera, char* szValue);

/** The type's reset hook (KObjectResetParameters): stops a capturing camera, clears the mirror
    flags and the string parameters and sets Video_DropFrames; the driver's settings are left
    alone. Results: K_OK, the stop's failure (then nothing is reset). */
KResult CameraResetParameters(HCamera hCamera);
/** The type's set check, which the core runs before every set: while capturing only the mirror,
    automatic-settings, gain and exposure parameters may change. Results: K_OK,
    K_E_INVALID_OPERATION. */
KResult CameraCanSetParameter(HCamera hCamera, uint16_t part, KParameterId parameterId);
/** The type's copy hook (KObjectCopyParameters): copies automatic settings, gain and exposure
    through the drivers. Results: K_OK, K_E_INVALID_OPERATION when the destination is capturing,
    K_E_NOT_SUPPORTED when either driver lacks an entry, the driver's failure. */
KResult CameraCopyParameters(HCamera hDstCamera, HCamera hSrcCamera);

/** Reads the automatic-settings parameter from the driver (the parameter table calls it).
    Results: K_OK, K_E_NOT_SUPPORTED when the driver does not offer it, the driver's failure. */
KResult CameraGetAutomaticSettings(HCamera hCamera, int32_t* pValue);
/** Writes the automatic-settings parameter through the driver; results as for
    CameraGetAutomaticSettings. */
KResult CameraSetAutomaticSettings(HCamera hCamera, const int32_t* pValue);
/** Reads the gain from the driver; results as for CameraGetAutomaticSettings. */
KResult CameraGetGain(HCamera hCamera, int32_t* pValue);
/** Writes the gain through the driver; results as for CameraGetAutomaticSettings. */
KResult CameraSetGain(HCamera hCamera, const int32_t* pValue);
/** Reads the lowest gain from the driver; results as for CameraGetAutomaticSettings. */
KResult CameraGetGainMin(HCamera hCamera, int32_t* pValue);
/** Reads the highest gain from the driver; results as for CameraGetAutomaticSettings. */
KResult CameraGetGainMax(HCamera hCamera, int32_t* pValue);
/** Reads the exposure from the driver; results as for CameraGetAutomaticSettings. */
KResult CameraGetExposure(HCamera hCamera, int32_t* pValue);
/** Writes the exposure through the driver; results as for CameraGetAutomaticSettings. */
KResult CameraSetExposure(HCamera hCamera, const int32_t* pValue);
/** Reads the shortest exposure from the driver; results as for CameraGetAutomaticSettings. */
KResult CameraGetExposureMin(HCamera hCamera, int32_t* pValue);
/** Reads the longest exposure from the driver; results as for CameraGetAutomaticSettings. */
KResult CameraGetExposureMax(HCamera hCamera, int32_t* pValue);

K_EXTERN_C_END

#endif /* KCAMERA_H */
