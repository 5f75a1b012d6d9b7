// The learning family: each a frame around one operation of the engine.
#include "OBLrn.h"

#include <vector>

#include "FlatSupport.h"

using namespace Kestrel;
using namespace Kestrel::Orbiscan::Internal;
using WorkImage = Kestrel::Images::KImage;

namespace {

// The mask wrappers of one update: a NULL entry stays NULL (no mask for that item).
struct MaskArguments {
  std::vector<ImageArgument> wrappers;
  std::vector<WorkImage*> images;
};

void WrapMasks(const HKImage* arHMasks, int32_t count, MaskArguments* masks) {
  masks->wrappers.resize(static_cast<size_t>(count));
  masks->images.assign(static_cast<size_t>(count), nullptr);
  for (size_t i = 0; i < masks->images.size(); ++i) {
    if (!arHMasks[i]) continue;
    masks->wrappers[i] = WrapImage(arHMasks[i], L"arHMasks[i]");
    masks->images[i] = masks->wrappers[i].get();
  }
}

std::vector<OBShape*> CastShapes(const HKObject* arHShapes, int32_t count) {
  std::vector<OBShape*> shapes(static_cast<size_t>(count), nullptr);
  // One name for every entry: the callers' messages name the array, not the item.
  for (size_t i = 0; i < shapes.size(); ++i)
    if (arHShapes[i]) shapes[i] = OBShapeFromHandle(arHShapes[i], L"arHShapes[i]");
  return shapes;
}

}  // namespace

extern "C" {

KResult OBLrnUpdateModelEx(HKObject hEngine, HKObject hModel, HKImage hImage, int32_t count, const HKImage* arHMasks,
                           const HKObject* arHShapes, uint32_t* arRefIds, OBUpdateStatus* arUpdateStatuses) {
  return Flat::Clear([&]() -> KResult {
    // A negative count would size the temporary arrays from a wrapped value.
    K_CHECK_ARG(count >= 0, K_E_ARGUMENT_OUT_OF_RANGE, count, L"count");
    MaskArguments masks;
    if (arHMasks) WrapMasks(arHMasks, count, &masks);
    std::vector<OBShape*> shapes;
    if (arHShapes) shapes = CastShapes(arHShapes, count);
    K_CHECK_NOT_NULL(arRefIds);
    K_CHECK_NOT_NULL(arUpdateStatuses);
    OBModel* model = OB_MODEL(hModel);
    ImageArgument image = OB_IMAGE(hImage);
    OBEngine* engine = OB_ENGINE(hEngine);
    engine->UpdateModel(model, image.get(), count, arHMasks ? masks.images.data() : nullptr,
                        arHShapes ? shapes.data() : nullptr, arRefIds, arUpdateStatuses);
    return K_OK;
  });
}

KResult OBLrnUpdateModel(HKObject hEngine, HKObject hModel, HKImage hImage, uint32_t* pRefId,
                         OBUpdateStatus* pUpdateStatus) {
  return OBLrnUpdateModelEx(hEngine, hModel, hImage, 1, nullptr, nullptr, pRefId, pUpdateStatus);
}

KResult OBLrnRemoveInstance(HKObject hEngine, HKObject hModel, uint32_t id) {
  return Flat::Clear([&]() -> KResult {
    OBModel* model = OB_MODEL(hModel);
    OB_ENGINE(hEngine)->RemoveInstance(model, id);
    return K_OK;
  });
}

KResult OBLrnGeneralizeModel(HKObject hEngine, HKObject hModel, OBModelStatus* pStatus, HKObject* pHGenModel) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pHGenModel);
    OBModel* model = OB_MODEL(hModel);
    OBEngine* engine = OB_ENGINE(hEngine);
    // The generalisation writes the status unconditionally: refuse NULL by name.
    K_CHECK_NOT_NULL(pStatus);
    OBModel* generalised = engine->GeneralizeModel(model, pStatus);
    *pHGenModel = generalised ? generalised->GetHandle() : nullptr;
    return K_OK;
  });
}

KResult OBLrnReduceModel(HKObject hEngine, HKObject hModel, double threshold) {
  return Flat::Clear([&]() -> KResult {
    OBModel* model = OB_MODEL(hModel);
    OBModelStatus status = 0;  // not passed on: an empty model is no failure here
    OB_ENGINE(hEngine)->ReduceModel(model, threshold, &status);
    return K_OK;
  });
}

}  // extern "C"
