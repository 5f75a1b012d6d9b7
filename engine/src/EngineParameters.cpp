#include "EngineParameters.h"

#include <cstddef>
#include <mutex>

#include "KFlat.h"
#include "KParameter.h"
#include "KString.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

struct ValueName {
  int32_t value;
  const KChar* name;
};

const ValueName kRecSpeedNames[] = {{obrsLow, L"Low"}, {obrsHigh, L"High"}};
const ValueName kLrnModeNames[] = {
    {oblmLowProfile, L"LowProfile"}, {oblmHighProfile, L"HighProfile"}, {oblmHighProfileEx, L"HighProfileEx"}};
const ValueName kTransformTypeNames[] = {
    {obttAuto, L"Auto"}, {obttPerspective, L"Perspective"}, {obttAffine, L"Affine"}, {obttSimilarity, L"Similarity"}};

// The core asks index -1 for the count, then only indices below it.
template <size_t N>
KResult StandardValue(const ValueName (&names)[N], int32_t index, void* pValue, KChar* pName) {
  return Flat::Keep([&]() -> KResult {
    if (index == -1) return static_cast<KResult>(N);
    const ValueName& entry = names[index];
    if (pValue) *static_cast<int32_t*>(pValue) = entry.value;
    return KCheck(KStringCopyW(entry.name, pName));
  });
}

KResult OBRecSpeedValueNameProc(int32_t index, void* pValue, KChar* pName) {
  return StandardValue(kRecSpeedNames, index, pValue, pName);
}
KResult OBLrnModeValueNameProc(int32_t index, void* pValue, KChar* pName) {
  return StandardValue(kLrnModeNames, index, pValue, pName);
}
KResult OBTransformTypeValueNameProc(int32_t index, void* pValue, KChar* pName) {
  return StandardValue(kTransformTypeNames, index, pValue, pName);
}

KResult OBEngineSetUseTrackingProc(void* pBase, const void* pValue) {
  return Flat::Keep([&]() -> KResult {
    if (!pBase) return Flat::Fail(K_E_ARGUMENT_NULL);
    static_cast<OBEngine*>(static_cast<KNativeObject*>(pBase))->SetUseTracking(*static_cast<const KBool*>(pValue));
    return K_OK;
  });
}

KResult OBEngineValidateParameterProc(HKObject hObject, uint16_t, KParameterId) {
  return Flat::Keep([&]() -> KResult { return hObject ? K_OK : Flat::Fail(K_E_ARGUMENT_NULL); });
}

KResult OBEngineResetParametersProc(HKObject hObject) {
  return Flat::Keep([&]() -> KResult {
    if (!hObject) return Flat::Fail(K_E_ARGUMENT_NULL);
    OBEngine::FromHandle(hObject)->ResetParameters();
    return K_OK;
  });
}

// useTracking goes through its setter so that the destination restarts tracking; the
// core then copies all eight values through the table.
KResult OBEngineCopyParametersProc(HKObject hDstObject, HKObject hSrcObject) {
  return Flat::Keep([&]() -> KResult {
    OBEngine* dst = OBEngine::FromHandle(hDstObject);
    const KBool useTracking = OBEngine::FromHandle(hSrcObject)->Parameters().useTracking;
    return OBEngineSetUseTrackingProc(static_cast<KNativeObject*>(dst), &useTracking);
  });
}

// The three enumerations name their usual values; every other int32 is stored too,
// and the code that reads each one says what it does with it.
constexpr uintptr_t kOpenInt32 = kptInt32 | kptOpenStandardValues;

// Field offsets count from the engine's instance start; they are filled in by
// BindFieldOffsets from a live engine (see there).
#define OB_PARAMETER(id, type, name, getValues, setter)                                                   \
  {                                                                                                         \
    id, type, 0, 0, name, 0, nullptr, 0, nullptr, nullptr, nullptr, setter, getValues, 0, nullptr           \
  }

KParameterDescriptor g_members[] = {
    OB_PARAMETER(OB_PARAMETER_USE_TRACKING, kptBoolean, L"useTracking", nullptr, OBEngineSetUseTrackingProc),
    OB_PARAMETER(OB_PARAMETER_ENHANCE_MASK, kptBoolean, L"enhanceMask", nullptr, nullptr),
    OB_PARAMETER(OB_PARAMETER_ADAPTING_SEP, kptBoolean, L"adaptingSep", nullptr, nullptr),
    OB_PARAMETER(OB_PARAMETER_REC_SPEED, kOpenInt32, L"recSpeed", OBRecSpeedValueNameProc, nullptr),
    OB_PARAMETER(OB_PARAMETER_LRN_MODE, kOpenInt32, L"lrnMode", OBLrnModeValueNameProc, nullptr),
    OB_PARAMETER(OB_PARAMETER_REC_TRANSFORM_TYPE, kOpenInt32, L"recTransformType", OBTransformTypeValueNameProc,
                 nullptr),
    OB_PARAMETER(OB_PARAMETER_GENERALIZATION_THRESHOLD, kptDouble, L"generalizationThreshold", nullptr, nullptr),
    OB_PARAMETER(OB_PARAMETER_RECOGNITION_THRESHOLD, kptDouble, L"recognitionThreshold", nullptr, nullptr),
};

#undef OB_PARAMETER

// Where each parameter lives inside the standard-layout record, in table order.
const size_t kFieldOffsets[] = {
    offsetof(OBEngineParameterFields, useTracking),
    offsetof(OBEngineParameterFields, enhanceMask),
    offsetof(OBEngineParameterFields, adaptingSep),
    offsetof(OBEngineParameterFields, recSpeed),
    offsetof(OBEngineParameterFields, lrnMode),
    offsetof(OBEngineParameterFields, recTransformType),
    offsetof(OBEngineParameterFields, generalizationThreshold),
    offsetof(OBEngineParameterFields, recognitionThreshold),
};
static_assert(sizeof(kFieldOffsets) / sizeof(kFieldOffsets[0]) == sizeof(g_members) / sizeof(g_members[0]),
              "one field offset per parameter");

const KParameterDescriptor kRoot = {
    0, kptGroup, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
    static_cast<intptr_t>(sizeof(g_members) / sizeof(g_members[0])), g_members};

std::once_flag g_bound;

}  // namespace

const KParameterSupport kOBEngineParameterSupport = {&kRoot,  OBEngineResetParametersProc,
                                                     OBEngineValidateParameterProc,
                                                     nullptr, nullptr, nullptr, nullptr,
                                                     OBEngineCopyParametersProc};

// The engine has a vtable, so offsetof cannot measure where its parameter record
// lies; the first engine measures it on itself. Every engine has the same layout,
// and no parameter value can be read before an engine exists.
void OBEngineParameterTable::BindFieldOffsets(const OBEngine* engine) {
  std::call_once(g_bound, [engine] {
    const uintptr_t record = static_cast<uintptr_t>(reinterpret_cast<const char*>(&engine->parameters) -
                                                    reinterpret_cast<const char*>(engine));
    for (size_t i = 0; i < sizeof(g_members) / sizeof(g_members[0]); ++i)
      g_members[i].FieldOffset = record + kFieldOffsets[i];
  });
}

void OBEngineParameterTable::SetDefaults(OBEngineParameterFields& fields) {
  fields.useTracking = K_FALSE;
  fields.enhanceMask = K_FALSE;
  fields.adaptingSep = K_FALSE;
  fields.lrnMode = oblmLowProfile;
  fields.recSpeed = obrsLow;
  fields.recTransformType = obttAuto;
  fields.recognitionThreshold = 100000.0;
  fields.generalizationThreshold = 0.0;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
