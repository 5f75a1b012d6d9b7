// The camera's typed parameters: the table the core reads and writes them through,
// the reset, set-check and copy hooks, and the ten accessors of the driver-backed values.
#include <cstddef>
#include <cstring>

#include "KCamera.h"
#include "CameraParameterTable.h"
#include "CameraRecord.h"
#include "KFlat.h"
#include "KMemory.h"
#include "KString.h"

using namespace Kestrel;
using namespace Kestrel::Devices;

namespace {

// ---- the driver-backed values ----

KResult CallEntry(HCamera hCamera, CameraParameterProc Camera::*entry, int32_t* pValue) {
  // The member pointer names the slot, so the ten accessors share one path. With &Camera::GetGain,
  // for example, it fetches camera->GetGain and calls it with DriverData; the entry is given that
  // pointer and the value, not the camera record.
  return Flat::Clear([&]() -> KResult {
    K_CHECK_HANDLE(hCamera, CameraTypeOf());
    K_CHECK_NOT_NULL(pValue);
    Camera* camera = AsCamera(hCamera);
    CameraParameterProc proc = camera->*entry;
    K_CHECK(proc, K_E_NOT_SUPPORTED, nullptr);
    int r = proc(camera->DriverData, pValue);
    return r < 0 ? FailFromDriver(r) : K_OK;
  });
}

// The table's getter and setter slots take the instance start, which is the handle.
template <KResult (*Get)(HCamera, int32_t*)>
KResult TableGet(void* pBase, void* pValue) {
  return Get(static_cast<HCamera>(pBase), static_cast<int32_t*>(pValue));
}
template <KResult (*Set)(HCamera, const int32_t*)>
KResult TableSet(void* pBase, const void* pValue) {
  // The untyped value is read as a signed 32-bit integer even for kptUInt32 parameters. The bits
  // pass unchanged, so 4000000000 reaches the driver as -294967296.
  return Set(static_cast<HCamera>(pBase), static_cast<const int32_t*>(pValue));
}

// ---- the password: readable, but wiped whenever it is replaced or released ----

KResult GetPassword(void* pBase, void* pValue) {
  const KChar* text = static_cast<Camera*>(pBase)->IP_Password;
  return KStringCopyW(text ? text : L"", static_cast<KChar*>(pValue));
}

KResult AssignPassword(Camera* camera, const KChar* text) {
  KChar* fresh = nullptr;
  // The copy is made before the old text is wiped. If it fails, the old password stays, and text
  // may be the current password itself, as when a camera is copied onto itself.
  K_TRY(KStringDuplicateW(text ? text : L"", &fresh));
  ReleaseSecret(&camera->IP_Password);
  camera->IP_Password = fresh;
  return K_OK;
}

KResult SetPassword(void* pBase, const void* pValue) {
  return AssignPassword(static_cast<Camera*>(pBase), static_cast<const KChar*>(pValue));
}

// ---- the table ----

#define FIELD(name, type, field) \
  {name, type, 0, 0, L###field, offsetof(Camera, field), nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr}
// The offset is 0 because the value lives in the driver, not in the record. The getter is wrapped
// here but the setter is passed as given, so that a read-only row can pass nullptr.
#define DRIVER(name, type, readOnly, label, get, set)                                                    \
  {name, type, 0, readOnly, label, 0, nullptr, 0, nullptr, nullptr, TableGet<get>, set, nullptr, 0, nullptr}

// A new parameter needs a row here, an id in KCamera.h and, if it may change during capture, a
// case in IsLiveParameter. The gain and exposure limits are marked read-only and have no setter.
// The password row names its field but goes through its own functions, so that the old text is
// wiped.
const KParameterDescriptor kMembers[] = {
    FIELD(CAMERA_PARAM_MIRROR_HORIZONTAL, kptBoolean, MirrorHorizontal),
    FIELD(CAMERA_PARAM_MIRROR_VERTICAL, kptBoolean, MirrorVertical),
    DRIVER(CAMERA_PARAM_AUTOMATIC_SETTINGS, kptBoolean, 0, L"AutomaticSettings", CameraGetAutomaticSettings,
           TableSet<CameraSetAutomaticSettings>),
    DRIVER(CAMERA_PARAM_GAIN, kptUInt32, 0, L"Gain", CameraGetGain, TableSet<CameraSetGain>),
    DRIVER(CAMERA_PARAM_GAIN_MIN, kptUInt32, 1, L"GainMin", CameraGetGainMin, nullptr),
    DRIVER(CAMERA_PARAM_GAIN_MAX, kptUInt32, 1, L"GainMax", CameraGetGainMax, nullptr),
    DRIVER(CAMERA_PARAM_EXPOSURE, kptUInt32, 0, L"Exposure", CameraGetExposure, TableSet<CameraSetExposure>),
    DRIVER(CAMERA_PARAM_EXPOSURE_MIN, kptUInt32, 1, L"ExposureMin", CameraGetExposureMin, nullptr),
    DRIVER(CAMERA_PARAM_EXPOSURE_MAX, kptUInt32, 1, L"ExposureMax", CameraGetExposureMax, nullptr),
    FIELD(CAMERA_PARAM_IP_USER_NAME, kptString, IP_UserName),
    {CAMERA_PARAM_IP_PASSWORD, kptString, 0, 0, L"IP_Password", offsetof(Camera, IP_Password), nullptr, 0, nullptr,
     nullptr, GetPassword, SetPassword, nullptr, 0, nullptr},
    FIELD(CAMERA_PARAM_IP_CHANNEL_ID, kptString, IP_ChannelId),
    FIELD(CAMERA_PARAM_IP_CHANNEL_NAME, kptString, IP_ChannelName),
    FIELD(CAMERA_PARAM_VIDEO_FILE_NAME, kptString, Video_FileName),
    FIELD(CAMERA_PARAM_VIDEO_DROP_FRAMES, kptBoolean, Video_DropFrames),
};

// The member count is taken from the array, 15 rows now, so adding a row needs no change here.
const KParameterDescriptor kRoot = {0, kptGroup, 0, 0, L"Camera", 0, nullptr, 0, nullptr, nullptr,
                                    nullptr, nullptr, nullptr,
                                    static_cast<intptr_t>(sizeof(kMembers) / sizeof(kMembers[0])), kMembers};

bool IsLiveParameter(KParameterId key) {
  // The whole key: a get code or index makes it another key.
  switch (key) {
    case CAMERA_PARAM_MIRROR_HORIZONTAL:
    case CAMERA_PARAM_MIRROR_VERTICAL:
    case CAMERA_PARAM_AUTOMATIC_SETTINGS:
    case CAMERA_PARAM_GAIN:
    case CAMERA_PARAM_EXPOSURE:
      return true;
    // A new parameter is refused during capture until it is listed above.
    default:
      return false;
  }
}

using Getter = KResult (*)(HCamera, int32_t*);
using Setter = KResult (*)(HCamera, const int32_t*);

// The value passes through host memory, so the two cameras may belong to different drivers. A
// failed read returns before the destination is written.
KResult CopyDriverValue(HCamera hDst, HCamera hSrc, Getter get, Setter set) {
  int32_t value = 0;
  K_TRY(get(hSrc, &value));
  return set(hDst, &value);
}

}  // namespace

namespace Kestrel {
namespace Devices {
const KParameterSupport kCameraParameterSupport = {&kRoot, CameraResetParameters, CameraCanSetParameter, nullptr,
                                                   nullptr, nullptr, nullptr, CameraCopyParameters};
}  // namespace Devices
}  // namespace Kestrel

extern "C" {

KResult CameraResetParameters(HCamera hCamera) {
  return Flat::Keep([&]() -> KResult {
    if (!hCamera) return K_OK;
    Camera* camera = AsCamera(hCamera);
    // Tested here because StopCapture fails without a stop entry even on an idle camera, and a
    // camera fresh from CameraCreate has no entries yet.
    if (camera->IsCapturing) K_TRY(StopCapture(camera));
    camera->MirrorHorizontal = K_FALSE;
    camera->MirrorVertical = K_FALSE;
    // The password is missing from this list because it must be wiped before it is freed.
    KChar** plain[] = {&camera->IP_UserName, &camera->IP_ChannelId, &camera->IP_ChannelName,
                       &camera->Video_FileName};
    for (KChar** text : plain) {
      KFree(*text);
      *text = nullptr;
    }
    ReleaseSecret(&camera->IP_Password);
    // The one flag whose default is true, so a zeroed record is not yet a reset one.
    camera->Video_DropFrames = K_TRUE;
    return K_OK;
  });
}

KResult CameraCanSetParameter(HCamera hCamera, uint16_t, KParameterId parameterId) {
  return Flat::Keep([&]() -> KResult {
    // An idle camera accepts any parameter. While capturing, the gain (10410) passes and the video
    // file name (10601) is refused.
    if (!hCamera || !AsCamera(hCamera)->IsCapturing) return K_OK;
    K_CHECK(IsLiveParameter(parameterId), K_E_INVALID_OPERATION, L"Cannot set parameter while camera is capturing");
    return K_OK;
  });
}

KResult CameraCopyParameters(HCamera hDstCamera, HCamera hSrcCamera) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_HANDLE(hDstCamera, CameraTypeOf());
    K_CHECK_HANDLE(hSrcCamera, CameraTypeOf());
    // Only the destination must be idle; the source is just read and may be capturing.
    K_CHECK(!AsCamera(hDstCamera)->IsCapturing, K_E_INVALID_OPERATION,
            L"Cannot copy parameters while camera is capturing");
    // The steps are not undone on failure: when setting the gain fails, the destination already
    // has the new automatic settings but keeps its exposure and password.
    K_TRY(CopyDriverValue(hDstCamera, hSrcCamera, CameraGetAutomaticSettings, CameraSetAutomaticSettings));
    K_TRY(CopyDriverValue(hDstCamera, hSrcCamera, CameraGetGain, CameraSetGain));
    K_TRY(CopyDriverValue(hDstCamera, hSrcCamera, CameraGetExposure, CameraSetExposure));
    // The core copies the plain fields next; the password has its own setter, so it is copied here.
    return AssignPassword(AsCamera(hDstCamera), AsCamera(hSrcCamera)->IP_Password);
  });
}

KResult CameraGetAutomaticSettings(HCamera h, int32_t* p) { return CallEntry(h, &Camera::GetAutomaticSettings, p); }
KResult CameraSetAutomaticSettings(HCamera h, const int32_t* p) {
  // Getters and setters share one entry type, hence the cast; the caller's const holds as long as
  // the driver's setter only reads the value.
  return CallEntry(h, &Camera::SetAutomaticSettings, const_cast<int32_t*>(p));
}
KResult CameraGetGain(HCamera h, int32_t* p) { return CallEntry(h, &Camera::GetGain, p); }
KResult CameraSetGain(HCamera h, const int32_t* p) { return CallEntry(h, &Camera::SetGain, const_cast<int32_t*>(p)); }
// CameraSetGain does not compare its value with the limits, so the range is left to the driver;
// the same goes for exposure.
KResult CameraGetGainMin(HCamera h, int32_t* p) { return CallEntry(h, &Camera::GetGainMin, p); }
KResult CameraGetGainMax(HCamera h, int32_t* p) { return CallEntry(h, &Camera::GetGainMax, p); }
KResult CameraGetExposure(HCamera h, int32_t* p) { return CallEntry(h, &Camera::GetExposure, p); }
KResult CameraSetExposure(HCamera h, const int32_t* p) {
  return CallEntry(h, &Camera::SetExposure, const_cast<int32_t*>(p));
}
KResult CameraGetExposureMin(HCamera h, int32_t* p) { return CallEntry(h, &Camera::GetExposureMin, p); }
KResult CameraGetExposureMax(HCamera h, int32_t* p) { return CallEntry(h, &Camera::GetExposureMax, p); }

}  // extern "C"
