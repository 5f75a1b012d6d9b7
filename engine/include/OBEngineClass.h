// The engine object behind an OBEngine handle: the one stateful object of the
// recognition engine. It owns its components, work images and frame sizes, and
// carries the eight typed parameters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KImageClasses.h"
#include "KObjectClass.h"
#include "KmsfExtractor.h"
#include "KmsfMatcher.h"
#include "KmsfTemplate.h"
#include "OBEngineParameters.h"
#include "OBHypAgregator.h"
#include "OBMatchingDetailList.h"
#include "OBModelClass.h"
#include "OBSegmenter.h"
#include "OBTextureExtractor.h"
#include "OBTextureTemplate.h"
#include "OBTracker.h"

K_EXTERN_C_BEGIN
// Type record of engine handles ("OBEngine").
const KType* OBEngineTypeOf(void);
K_EXTERN_C_END

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// A frame size; 0 x 0 until set.
struct OBSize {
  int32_t Width;
  int32_t Height;
  bool operator==(const OBSize& other) const { return Width == other.Width && Height == other.Height; }
};

// The eight parameter fields in one standard-layout record, so that the parameter
// table can address them by offsetof inside it (the engine itself has a vtable).
struct OBEngineParameterFields {
  KBool useTracking;
  KBool enhanceMask;
  KBool adaptingSep;
  int32_t recSpeed;
  int32_t lrnMode;
  int32_t recTransformType;
  double generalizationThreshold;
  double recognitionThreshold;
};

class OBEngine : public Kestrel::KNativeObject {
  K_DECLARE_CLASS();

 public:
  // Refuses a processor without SSE2 (-6) before anything is allocated.
  OBEngine();
  ~OBEngine() override;

  // The engine around a handle (NULL for NULL); the handle's type is not checked.
  static OBEngine* FromHandle(HKObject handle);

  // Parameters.
  void ResetParameters();
  // useTracking through the setter: every set, even of the same value, restarts tracking.
  void SetUseTracking(KBool value);
  const OBEngineParameterFields& Parameters() const { return parameters; }
  bool NeedsReconfigure() const { return reconfigure != 0; }
  // Recognition calls it once the tracker follows a recognised object; the next
  // parameter, frame-size or model change sends the engine back to full recognition.
  void TrackerStarted() { reconfigure = 0; }

  // Frame sizes.
  OBSize GetTrackingImageSize() const;
  OBSize GetImageSize() const;
  void SetImageSize(OBSize size);
  void SetTrackingImageSize(OBSize size);

  // Background learning and segmentation of frames of the set size. The images handed
  // out are the engine's work images: valid until the frame size changes.
  void LearnBackground(const Kestrel::Images::KImage* image, Kestrel::Images::KImage** pBackground,
                       int32_t* pNeedMoreFrames);
  void Segment(const Kestrel::Images::KImage* image, Kestrel::Images::KImage** pMask,
               Kestrel::Images::KImage** pBackground, Kestrel::Images::KImage** pSegmented, int32_t* pIsForeground);
  void ResetBackgroundLearning();

  // Colour models of the object and of the hand that holds it.
  void ResetObjectModel();
  void ResetHolderModel();
  uint32_t GetObjectModelSize() const;
  uint32_t SaveObjectModel(void* pBuffer, uint32_t bufferSize) const;
  uint32_t LoadObjectModel(const void* pBuffer, uint32_t bufferSize);
  uint32_t LoadHolderModel(const void* pBuffer, uint32_t bufferSize);

  // The model list: models added under the caller's ids, owned (and so locked) by
  // the engine until they are removed. *pStatus: 1 added, 5 refused as empty.
  void AddModel(OBModel* model, uint32_t modelId, int32_t* pStatus);
  void AddModel(OBModel* model, uint32_t modelId);
  void RemoveModel(uint32_t modelId);
  void ClearModels();
  // Copies the ids in order of addition when arIds is not NULL; returns their count.
  int32_t GetModelIds(uint32_t* arIds) const;
  int32_t GetModelCount() const;
  // A new empty model that nobody owns; the caller frees it with KObjectFree.
  OBModel* CreateModel() const;
  void RemoveInstance(OBModel* model, uint32_t instanceId);

  const std::vector<OBModel*>& Models() const { return models; }
  const std::vector<uint32_t>& ModelIds() const { return modelIds; }
  const std::vector<MatchingDetailList*>& MatchingDetailLists() const { return matchingDetailLists; }
  MatchHypAgregator& Aggregator() { return *aggregator; }
  IExtractor& KeypointExtractor() { return *keypointExtractor; }
  IExtractor& TextureExtractor() { return *textureExtractor; }
  IMatcher& Matcher() { return *matcher; }
  FtrTemplateKMSF& LearnTemplate() { return learnTemplate; }
  FtrTemplateKMSF& TestTemplate() { return testTemplate; }
  FtrTemplateTexture& LearnTextureTemplate() { return learnTextureTemplate; }

  // Read by the parameter hooks and the tests.
  const std::vector<Kestrel::Images::KImage*>& RgbWorkImages() const { return rgbWorkImages; }
  const std::vector<Kestrel::Images::KImage*>& GrayWorkImages() const { return grayWorkImages; }
  bool IsBackgroundReady() const { return backgroundReady != 0; }
  const ForegroundSegmenter& Segmenter() const { return *segmenter; }

 private:
  friend struct OBEngineParameterTable;

  void CreateWorkImages(int32_t rgbCount, int32_t grayCount);
  void ReleaseWorkImages();
  void CheckFrameSize(const Kestrel::Images::KImage* image, bool learning) const;
  using ColourModelReader = int32_t (ForegroundSegmenter::*)(const void*, int32_t, int32_t*);
  uint32_t LoadColourModel(const void* pBuffer, uint32_t bufferSize, ColourModelReader read);
  // Steps 2 to 3 of both additions: the id, then the lock. False for an empty model.
  bool CanAdd(const OBModel* model, uint32_t modelId) const;
  void Append(OBModel* model, uint32_t modelId);

  OBEngineParameterFields parameters;
  std::unique_ptr<ForegroundSegmenter> segmenter;
  std::unique_ptr<MatchHypAgregator> aggregator;
  std::unique_ptr<FtrExtracorKMSF> keypointExtractor;
  std::unique_ptr<FtrMatcherKMSF> matcher;
  std::unique_ptr<FtrExtractorTexture> textureExtractor;
  PointTracker tracker;
  FtrTemplateKMSF learnTemplate;
  FtrTemplateKMSF testTemplate;
  FtrTemplateTexture learnTextureTemplate;
  std::vector<Kestrel::Images::KImage*> rgbWorkImages;
  std::vector<Kestrel::Images::KImage*> grayWorkImages;
  std::vector<OBModel*> models;
  std::vector<uint32_t> modelIds;
  // Caller ids are arbitrary 32-bit values: looked up with find, never inserted by [].
  std::map<uint32_t, int32_t> modelIndex;
  std::vector<MatchingDetailList*> matchingDetailLists;
  OBSize trackingSize;
  OBSize imageSize;
  float trackingQualityThreshold;
  int32_t imageSizeSet;
  int32_t trackingSizeSet;
  int32_t reconfigure;
  int32_t backgroundReady;
};

// Creates a work image and wraps it, claiming the handle: deleting the wrapper frees
// the image. A handle that cannot be wrapped is freed before the failure passes on.
std::unique_ptr<Kestrel::Images::KImage> CreateImageWrapper(KPixelFormat pixelFormat, uint32_t width,
                                                            uint32_t height, uint32_t stride,
                                                            float horizontalResolution, float verticalResolution);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
