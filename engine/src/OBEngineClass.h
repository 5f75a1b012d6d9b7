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
#include "OBLrn.h"
#include "OBMatchingDetailList.h"
#include "OBModelClass.h"
#include "OBSegmenter.h"
#include "OBTextureExtractor.h"
#include "OBTextureTemplate.h"
#include "OBTracker.h"
#include "RecognitionDetails.h"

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

struct LocatedMatch;
struct KeypointIndexPair;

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
  // the engine until they are removed. *pStatus: OB_MODEL_STATUS_OK added, OB_MODEL_STATUS_EMPTY refused.
  void AddModel(OBModel* model, uint32_t modelId, OBModelStatus* pStatus);
  void AddModel(OBModel* model, uint32_t modelId);
  void RemoveModel(uint32_t modelId);
  void ClearModels();
  // Copies the ids in order of addition when arIds is not NULL; returns their count.
  int32_t GetModelIds(uint32_t* arIds) const;
  int32_t GetModelCount() const;
  // A new empty model that nobody owns; the caller frees it with KObjectFree.
  OBModel* CreateModel() const;
  void RemoveInstance(OBModel* model, uint32_t instanceId);

  // Learning: one instance per item that yields features; statuses and ids per item.
  void UpdateModel(OBModel* model, Kestrel::Images::KImage* image, int32_t count,
                   Kestrel::Images::KImage* const* masks, OBShape* const* shapes, uint32_t* arRefIds,
                   OBUpdateStatus* arUpdateStatuses);
  // Reduction in place, and a reduced copy (NULL unless the status is 1).
  void ReduceModel(OBModel* model, double threshold, OBModelStatus* pStatus);
  OBModel* GeneralizeModel(const OBModel* model, OBModelStatus* pStatus);

  // Recognition of a picture, of an extracted template, and of a one-instance model.
  void Recognize(Kestrel::Images::KImage* image, const double* pThreshold, KBool* pIsRecognized);
  void RecognizeTemplate(const FtrTemplateKMSF* pTestTemplate, Kestrel::Images::KImage* image, double threshold,
                         KBool* pIsRecognized);
  void RecognizeModel(const OBModel* model, Kestrel::Images::KImage* image, double threshold,
                      uint32_t* pBestRecModelID);
  int32_t GetRecognitionDetailsCount() const;
  OBRecognitionDetails* GetRecognitionDetails(int32_t index) const;
  void GetRecognitionDetailsArray(OBRecognitionDetails** arHRecognitionDetails) const;
  int32_t GetTemplateIndex(const OBRecognitionDetails* details) const;
  // Advanced by every recognition and model-list change; results record it.
  uint64_t RecognitionCounter() const { return recognitionCounter; }

  // The transforms behind a result of the last recognition. requestedType NULL: the
  // result's own type. Results from before the last recognition or model-list change are refused (-7).
  void GetTransformationMatrix(const OBRecognitionDetails& details, const int32_t* requestedType, bool inverse,
                               double* pTransMat);
  OBShape* GetTransformedShape(const OBRecognitionDetails& details, int32_t requestedType);

  // Result building from the aggregated hypotheses of the last matching.
  void BuildRecognitionDetails(const FtrTemplateKMSF* pTestTemplate, const Kestrel::Images::KImage* image,
                               double threshold);
  float GetRegionTextureScore(const Kestrel::Images::KImage* image, int32_t x, int32_t y, int32_t width,
                              int32_t height, const OBModel* model);
  static float TextureSimilarity(const FtrTemplateTexture* testTemplate, const OBModel* model);
  // Seven new RGB drawings of the match behind a result; the caller owns the array and the images.
  void GetMatchingImages(const OBModel* testModel, const OBRecognitionDetails& details,
                         const Kestrel::Images::KImage* image, const Kestrel::Images::KImage* image2,
                         Kestrel::Images::KImage*** pImages, int32_t* pCount);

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
  void GiveBack(OBModel* model);
  // Recognition parts.
  void MatchModel(const OBModel* model, MatchingDetailList* details);
  bool TrackingHolds() const;
  void StartTrackingIfSingle(Kestrel::Images::KImage* image, KBool recognised);
  void ModelStateChanged();
  // The match behind a result of the last recognition and its checked pairs;
  // anything older is refused (-7).
  void LocateResult(const OBRecognitionDetails& details, LocatedMatch* pMatch,
                    std::vector<KeypointIndexPair>* pPairs) const;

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
  GrowablePtrVector<OBRecognitionDetails> results;
  uint64_t recognitionCounter;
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
