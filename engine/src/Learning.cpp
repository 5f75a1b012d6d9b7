// Learning: the objects marked on one picture (by a mask, an outline, both or
// neither) become instances of a model, one per item that yields keypoint features.
#include <memory>

#include "KException.h"
#include "OBEngineClass.h"
#include "OBErrors.h"
#include "OBImageHandles.h"
#include "OBImageMedia.h"
#include "OBMasks.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// A mask must be 8-bit gray and of the picture's size: the extractor and the hull
// read it with the picture's geometry.
void CheckMask(const Kestrel::Images::KImage* mask, const Kestrel::Images::KImage* picture) {
  KPixelFormat format{};
  KCheck(KImageGetPixelFormat(const_cast<HKImage>(&ImageRecord(mask)->Header), &format));
  if (format != kpfGrayscale) RaiseFormat(L"Pixel format of hMask is not kpfGrayscale");
  uint32_t maskWidth = 0, maskHeight = 0, width = 0, height = 0;
  ImageSize(mask, &maskWidth, &maskHeight);
  ImageSize(picture, &width, &height);
  if (maskWidth != width || maskHeight != height) RaiseArgument(L"Size of hMask differs from the image size");
}

// An invalid outline overrides an empty mask when both apply. A mask of the wrong format or size
// gives no status: it leaves by exception.
OBUpdateStatus CheckItem(const Kestrel::Images::KImage* picture, Kestrel::Images::KImage* mask, const OBShape* shape) {
  OBUpdateStatus status = OB_UPDATE_STATUS_LEARNED;
  if (mask) {
    CheckMask(mask, picture);
    KBool empty = K_FALSE;
    IsMaskEmpty(mask, &empty);
    if (empty) status = OB_UPDATE_STATUS_EMPTY_MASK;
  }
  if (shape && !shape->IsValid()) status = OB_UPDATE_STATUS_INVALID_OUTLINE;
  return status;
}

}  // namespace

// Works in two passes. The first checks all items, so a mask refused by exception stops the call
// before the model has changed; the second learns the items still marked as learned. An item
// without features or hull only gets its status, and the loop goes on with the next.
void OBEngine::UpdateModel(OBModel* model, Kestrel::Images::KImage* image, int32_t count,
                           Kestrel::Images::KImage* const* masks, OBShape* const* shapes, uint32_t* arRefIds,
                           OBUpdateStatus* arUpdateStatuses) {
  if (!arRefIds) RaiseNull(L"arRefIds");
  if (!arUpdateStatuses) RaiseNull(L"arUpdateStatuses");
  if (!model) RaiseNull(L"model");
  // AddModel sizes the matching details by the instance count, so a model held by an engine must
  // not gain instances.
  if (model->IsLocked()) throw new KInvalidOperationException(L"Model is locked");
  if (!image) RaiseNull(L"image");
  for (int32_t i = 0; i < count; ++i) {
    arUpdateStatuses[i] = OB_UPDATE_STATUS_LEARNED;
    arUpdateStatuses[i] = CheckItem(image, masks ? masks[i] : nullptr, shapes ? shapes[i] : nullptr);
    arRefIds[i] = 0;
  }
  learnTemplate.Allocate(kKmsfReservedKeypoints, keypointExtractor->GetDescriptorLength());
  for (int32_t i = 0; i < count; ++i) {
    if (arUpdateStatuses[i] != OB_UPDATE_STATUS_LEARNED) continue;
    Kestrel::Images::KImage* mask = masks ? masks[i] : nullptr;
    OBShape* outline = shapes ? shapes[i] : nullptr;
    // A given mask is used as it is or enhanced; without one, a mask is made from the outline.
    // With neither, the features come from the whole picture.
    ImagePtr madeMask;
    if (mask && parameters.enhanceMask)
      madeMask.reset(EnhanceMask(mask));
    else if (!mask && outline)
      madeMask.reset(CreateMaskFromShape(image, outline));
    Kestrel::Images::KImage* featureMask = madeMask ? madeMask.get() : mask;
    ImageMedia plain(image);
    ImageMediaWithMask masked(image, featureMask);
    IMedia* media = featureMask ? static_cast<IMedia*>(&masked) : static_cast<IMedia*>(&plain);

    int32_t extracted = 0;
    keypointExtractor->Extract(media, &learnTemplate, &extracted);
    if (!extracted) {
      arUpdateStatuses[i] = OB_UPDATE_STATUS_NO_FEATURES;
      continue;
    }
    std::unique_ptr<FtrTemplateKMSF> keypoints(new FtrTemplateKMSF());
    // The next item's extraction reuses learnTemplate, so the instance needs a copy of its own.
    keypoints->CopyFrom(learnTemplate);
    std::unique_ptr<FtrTemplateTexture> texture;
    if (parameters.lrnMode == oblmHighProfileEx) {
      // Finding no texture is not a failure: the instance is then added with a null texture.
      int32_t textured = 0;
      textureExtractor->Extract(media, &learnTextureTemplate, &textured);
      if (textured) {
        texture.reset(new FtrTemplateTexture());
        texture->CopyFrom(&learnTextureTemplate);
      }
    }
    // Read before the add, but written to arRefIds only after it succeeded; until then the entry
    // stays 0.
    const uint32_t id = model->GetNextInstanceId();
    std::unique_ptr<OBShape> instanceOutline(new OBShape());
    if (outline) {
      OBShape::CopyPoints(outline, instanceOutline.get());
    } else if (mask) {
      // The hull of the mask as given: enhancing serves the features, not the outline.
      int32_t hullStatus = 0;
      ConvexHullOfMask(mask, instanceOutline.get(), &hullStatus);
      // Without a hull no instance is added, and the keypoints and texture copied above are freed
      // by their owners.
      if (!hullStatus) {
        arUpdateStatuses[i] = OB_UPDATE_STATUS_EMPTY_MASK;
        continue;
      }
    } else {
      SetShapeToImageFrame(image, instanceOutline.get());
    }
    model->AddInstance(keypoints.get(), texture.get(), 0, instanceOutline.get(), nullptr);
    // Ownership is given up only after AddInstance has returned; if it throws, the three parts are
    // still freed here.
    keypoints.release();
    texture.release();
    instanceOutline.release();
    arRefIds[i] = id;
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
