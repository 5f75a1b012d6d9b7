/*
 * Builds and tears down the engine object and registers its native type. Construction checks the
 * processor, binds the parameter table, loads the defaults and then creates the five components;
 * destruction releases models and work images before those components. Parameter changes made here
 * rebuild nothing and only raise the reconfigure flag.
 */
#include "OBEngineClass.h"

#include "EngineParameters.h"
#include "KProcessorInfo.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

KType g_engineType = {L"OBEngine", KObjectTypeOf, K_FALSE, sizeof(OBEngine), 0, KNativeObject::FreeHandle,
                      {}, &kOBEngineParameterSupport, {}};

// Has to stay below g_engineType: statics in one source file are initialised in the order of their
// definition.
KNativeTypeInit g_typeInit(g_engineType);

}  // namespace

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

// Points to a static object, so callers must not free it.
const KType* OBEngineTypeOf(void) { return &Kestrel::Orbiscan::Internal::g_engineType; }

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

K_DEFINE_CLASS(OBEngine, L"OBEngine", KNativeObject, false)

OBEngine::OBEngine()
    : KNativeObject(&g_engineType),
      parameters(),
      results(new OBRecognitionDetails::AllocatorWithOwner(this)),
      recognitionCounter(0),
      trackingSize{0, 0},
      imageSize{0, 0},
      trackingQualityThreshold(0.9f),
      imageSizeSet(0),
      trackingSizeSet(0),
      reconfigure(1),
      backgroundReady(0) {
  // The feature code is written for SSE2; refuse before building the components.
  if (!KProcessorInfoIsSse2Supported()) throw new KNotSupportedException(L"Processor does not supports sse2");
  OBEngineParameterTable::BindFieldOffsets(this);
  ResetParameters();
  segmenter.reset(new ForegroundSegmenter());
  aggregator.reset(new MatchHypAgregator());
  keypointExtractor.reset(new FtrExtracorKMSF());
  matcher.reset(new FtrMatcherKMSF());
  textureExtractor.reset(new FtrExtractorTexture());
}

OBEngine::~OBEngine() {
  // Every model goes back to its creator unlocked before the engine goes.
  ClearModels();
  ReleaseWorkImages();
  segmenter.reset();
  aggregator.reset();
  keypointExtractor.reset();
  matcher.reset();
  textureExtractor.reset();
}

OBEngine* OBEngine::FromHandle(HKObject handle) {
  // The cast is unchecked, so the handle must belong to an OBEngine.
  return static_cast<OBEngine*>(KNativeObject::FromHandle(handle));
}

void OBEngine::ResetParameters() {
  OBEngineParameterTable::SetDefaults(parameters);
  reconfigure = 1;
}

void OBEngine::SetUseTracking(KBool value) {
  // Raised even when the value is the same as before.
  reconfigure = 1;
  parameters.useTracking = value;
}

OBSize OBEngine::GetTrackingImageSize() const { return trackingSize; }

OBSize OBEngine::GetImageSize() const { return imageSize; }

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
