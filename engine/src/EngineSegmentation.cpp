// The engine's frame sizes, background learning, segmentation and colour models,
// around its ForegroundSegmenter and PointTracker.
#include <limits>

#include "KPixelFormat.h"
#include "OBEngineClass.h"
#include "OBErrors.h"
#include "OBImageHandles.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// Both setters refuse every size that no image can have before they change
// anything: a negative side used to release the work images first and then fail,
// leaving the engine without a frame size.
void CheckFrameSizeValue(OBSize size) {
  if (size.Width <= 0 || size.Height <= 0) RaiseArgument(L"The frame size must be above 0 in both directions", L"pValue");
}

void CheckOut(const void* p, const KChar* name) {
  if (!p) RaiseNull(name);
}

// The segmenter counts its buffers in int32; larger buffers are only partly needed.
int32_t SegmenterBufferSize(uint32_t bufferSize) {
  const uint32_t limit = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(bufferSize < limit ? bufferSize : limit);
}

// Positions of the images handed out, in the segmenter's order of work images.
constexpr size_t kSegmentedImage = 1;
constexpr size_t kBackgroundImage = 2;
constexpr size_t kForegroundMask = 2;

}  // namespace

void OBEngine::SetImageSize(OBSize size) {
  CheckFrameSizeValue(size);
  if (imageSizeSet && size == imageSize) return;
  // Also after a set that failed half-way: the segmenter sizes itself afresh only
  // when released, and no work image of an older size may stay behind.
  segmenter->ReleaseImages();
  ReleaseWorkImages();
  imageSizeSet = 0;
  int32_t rgbCount = 0, grayCount = 0;
  segmenter->Init(size.Width, size.Height, &rgbCount, &grayCount);
  imageSize = size;
  CreateWorkImages(rgbCount, grayCount);
  imageSizeSet = 1;
}

void OBEngine::CreateWorkImages(int32_t rgbCount, int32_t grayCount) {
  const struct {
    std::vector<Kestrel::Images::KImage*>& list;
    int32_t count;
    KPixelFormat format;
  } kinds[] = {{rgbWorkImages, rgbCount, kpfRgb}, {grayWorkImages, grayCount, kpfGrayscale}};
  for (const auto& kind : kinds) {
    // Room first, so that an image once owned by the engine is always in a list.
    kind.list.reserve(static_cast<size_t>(kind.count));
    for (int32_t i = 0; i < kind.count; ++i) {
      std::unique_ptr<Kestrel::Images::KImage> image =
          CreateImageWrapper(kind.format, static_cast<uint32_t>(imageSize.Width),
                             static_cast<uint32_t>(imageSize.Height), 0, 0.0f, 0.0f);
      AddOwnedObject(image.get());
      kind.list.push_back(image.release());
    }
  }
}

void OBEngine::ReleaseWorkImages() {
  for (std::vector<Kestrel::Images::KImage*>* list : {&rgbWorkImages, &grayWorkImages}) {
    for (Kestrel::Images::KImage* image : *list) {
      if (!image) continue;
      // While the engine owns the image, KObjectFree (in the wrapper) leaves it alone.
      RemoveOwnedObject(image);
      delete image;
    }
    list->clear();
  }
}

void OBEngine::SetTrackingImageSize(OBSize size) {
  CheckFrameSizeValue(size);
  if (trackingSizeSet) {
    if (size == trackingSize) return;
    tracker.Release();
    trackingSizeSet = 0;
  }
  tracker.SetImageSize(size.Width, size.Height, 45);
  reconfigure = 1;
  trackingSize = size;
  trackingSizeSet = 1;
}

void OBEngine::CheckFrameSize(const Kestrel::Images::KImage* image, bool learning) const {
  uint32_t width = 0, height = 0;
  ImageSize(image, &width, &height);
  if (!imageSizeSet) {
    if (learning) throw new KInvalidOperationException(L"Image size is not set");
    RaiseInvalidOperation();
  }
  if (width != static_cast<uint32_t>(imageSize.Width) || height != static_cast<uint32_t>(imageSize.Height))
    RaiseArgument(learning ? L"Image size differs from set" : L"hImage has invalide size");
}

void OBEngine::LearnBackground(const Kestrel::Images::KImage* image, Kestrel::Images::KImage** pBackground,
                               int32_t* pNeedMoreFrames) {
  CheckOut(pBackground, L"pBackground");
  CheckOut(pNeedMoreFrames, L"pNeedMoreFrames");
  CheckFrameSize(image, true);
  if (!backgroundReady) {
    segmenter->LearnBackground(image);
    backgroundReady = 1;
    *pNeedMoreFrames = 1;
  } else {
    if (segmenter->GetMode() != 0) segmenter->SetMode(0);
    int32_t isForeground = 0;
    segmenter->Segment(image, rgbWorkImages, grayWorkImages, &isForeground, pNeedMoreFrames,
                       parameters.adaptingSep != 0);
  }
  *pBackground = rgbWorkImages[kBackgroundImage];
}

void OBEngine::Segment(const Kestrel::Images::KImage* image, Kestrel::Images::KImage** pMask,
                       Kestrel::Images::KImage** pBackground, Kestrel::Images::KImage** pSegmented,
                       int32_t* pIsForeground) {
  CheckOut(pMask, L"pMask");
  CheckOut(pBackground, L"pBackground");
  CheckOut(pSegmented, L"pSegmented");
  CheckOut(pIsForeground, L"pIsForeground");
  CheckFrameSize(image, false);
  if (segmenter->GetMode() != 1) segmenter->SetMode(1);
  int32_t needMoreFrames = 0;  // decided only in background mode
  segmenter->Segment(image, rgbWorkImages, grayWorkImages, pIsForeground, &needMoreFrames,
                     parameters.adaptingSep != 0);
  *pMask = grayWorkImages[kForegroundMask];
  *pBackground = rgbWorkImages[kBackgroundImage];
  *pSegmented = rgbWorkImages[kSegmentedImage];
}

void OBEngine::ResetBackgroundLearning() {
  segmenter->RestartLearning();
  backgroundReady = 0;
}

void OBEngine::ResetObjectModel() { segmenter->ResetObjectModel(); }

void OBEngine::ResetHolderModel() { segmenter->ResetHolderModel(); }

uint32_t OBEngine::GetObjectModelSize() const { return static_cast<uint32_t>(segmenter->GetObjectModelSize()); }

uint32_t OBEngine::SaveObjectModel(void* pBuffer, uint32_t bufferSize) const {
  if (!pBuffer) RaiseNull(L"pBuffer");
  // A short buffer is the caller's argument, refused as the loads and the model saves
  // refuse it, before the segmenter's own refusal, which names no parameter.
  if (bufferSize < GetObjectModelSize()) RaiseBufferTooSmall();
  int32_t written = 0;
  segmenter->SerializeObjectModel(pBuffer, SegmenterBufferSize(bufferSize), &written);
  return GetObjectModelSize();
}

uint32_t OBEngine::LoadObjectModel(const void* pBuffer, uint32_t bufferSize) {
  return LoadColourModel(pBuffer, bufferSize, &ForegroundSegmenter::DeserializeObjectModel);
}

uint32_t OBEngine::LoadHolderModel(const void* pBuffer, uint32_t bufferSize) {
  return LoadColourModel(pBuffer, bufferSize, &ForegroundSegmenter::DeserializeHolderModel);
}

uint32_t OBEngine::LoadColourModel(const void* pBuffer, uint32_t bufferSize, ColourModelReader read) {
  if (!pBuffer) RaiseNull(L"pBuffer");
  const uint32_t size = GetObjectModelSize();
  if (bufferSize < size) RaiseBufferTooSmall();
  int32_t consumed = 0;
  (segmenter.get()->*read)(pBuffer, static_cast<int32_t>(size), &consumed);
  return static_cast<uint32_t>(consumed);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
