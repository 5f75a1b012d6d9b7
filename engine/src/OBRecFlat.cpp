// The recognition family: frame sizes for tracking, recognition, its diagnostics
// and the result list, each a frame around one operation of the engine.
#include "OBRec.h"

#include <vector>

#include "FlatSupport.h"
#include "KMemory.h"

using namespace Kestrel;
using namespace Kestrel::Orbiscan::Internal;
using WorkImage = Kestrel::Images::KImage;

extern "C" {

KResult OBRecSetTrackingImageSize(HKObject hEngine, const OBImageSize* pValue) {
  return Flat::Clear([&]() -> KResult {
    // SizeOf is handed the pointer itself, so NULL has to be refused before that call.
    K_CHECK_NOT_NULL(pValue);
    OB_ENGINE(hEngine)->SetTrackingImageSize(SizeOf(pValue));
    return K_OK;
  });
}

KResult OBRecGetTrackingImageSize(HKObject hEngine, OBImageSize* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    StoreSize(pValue, OB_ENGINE(hEngine)->GetTrackingImageSize());
    return K_OK;
  });
}

KResult OBRecRecognize(HKObject hEngine, HKImage hImage, KBool* pIsRecognized) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pIsRecognized);
    ImageArgument image = OB_IMAGE(hImage);
    // The NULL in the middle says that the caller gave no threshold and leaves the choice to the
    // engine; OBRecRecognizeEx passes a real one.
    OB_ENGINE(hEngine)->Recognize(image.get(), nullptr, pIsRecognized);
    return K_OK;
  });
}

KResult OBRecRecognizeEx(HKObject hEngine, HKImage hImage, double threshold, KBool* pIsRecognized) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pIsRecognized);
    ImageArgument image = OB_IMAGE(hImage);
    // The engine takes the threshold by address to tell "given" from "not given". The address is
    // that of this function's own parameter, so it is valid only until the call returns. A
    // threshold of 0.0 still counts as given, because the pointer is not NULL.
    OB_ENGINE(hEngine)->Recognize(image.get(), &threshold, pIsRecognized);
    return K_OK;
  });
}

KResult OBRecRecognizeTemplate(HKObject hEngine, const void* pTestTemplate, HKImage hImage, double threshold,
                               KBool* pIsRecognized) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pIsRecognized);
    ImageArgument image = OB_IMAGE(hImage);
    OBEngine* engine = OB_ENGINE(hEngine);
    // pTestTemplate is a plain pointer and not a handle, so the cast checks nothing: the caller
    // must pass the address of an FtrTemplateKMSF.
    engine->RecognizeTemplate(static_cast<const FtrTemplateKMSF*>(pTestTemplate), image.get(), threshold,
                              pIsRecognized);
    return K_OK;
  });
}

KResult OBRecRecognizeModel(HKObject hEngine, HKObject hModel, HKImage hImage, double threshold,
                            uint32_t* pBestRecModelID) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pBestRecModelID);
    // Arguments are resolved in the order image, model, engine, which decides the one that is
    // reported when several are bad.
    ImageArgument image = OB_IMAGE(hImage);
    OBModel* model = OB_MODEL(hModel);
    OB_ENGINE(hEngine)->RecognizeModel(model, image.get(), threshold, pBestRecModelID);
    return K_OK;
  });
}

KResult OBRecGetTemplateIndex(HKObject hEngine, HKObject hDetails, int32_t* pTemplateIndex) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pTemplateIndex);
    OBRecognitionDetails* details = OB_DETAILS(hDetails);
    *pTemplateIndex = OB_ENGINE(hEngine)->GetTemplateIndex(details);
    return K_OK;
  });
}

// Ownership moves in three steps: the engine returns raw drawings in a new[] array, wrappers take
// each drawing, and the handles are then copied to a KAlloc block that goes to the caller. The
// caller ends up owning the block and each image handle in it.
KResult OBRecGetMatchingImages(HKObject hEngine, HKObject hTestModel, HKObject hDetails, HKImage hImage,
                               HKImage hImage2, HKImage** parHImages, int32_t* pCount) {
  return Flat::Clear([&]() -> KResult {
    OBModel* testModel = OB_MODEL(hTestModel);
    OBRecognitionDetails* details = OB_DETAILS(hDetails);
    ImageArgument image = OB_IMAGE(hImage);
    ImageArgument image2 = OB_IMAGE(hImage2);
    OBEngine* engine = OB_ENGINE(hEngine);
    // Refused before the drawings are made, so that nothing is drawn for nobody.
    K_CHECK_NOT_NULL(parHImages);
    K_CHECK_NOT_NULL(pCount);
    WorkImage** drawn = nullptr;
    int32_t count = 0;
    engine->GetMatchingImages(testModel, *details, image.get(), image2.get(), &drawn, &count);
    // Each drawing's wrapper owns its image until the handle is handed over.
    std::vector<ImageArgument> wrappers;
    // From here the wrappers own the drawings, so an early exit below destroys them with the
    // vector.
    for (int32_t i = 0; i < count; ++i) wrappers.emplace_back(drawn[i]);
    // Frees only the array of pointers; the images it pointed to now belong to the wrappers.
    delete[] drawn;
    void* block = nullptr;
    // With no drawings one slot is still requested, so the caller gets a real block to free
    // together with a count of 0; with three drawings it is three handles. A failed allocation is
    // raised before either output is written.
    KCheck(KAlloc(sizeof(HKImage) * static_cast<size_t>(count > 0 ? count : 1), &block));
    HKImage* handles = static_cast<HKImage*>(block);
    *pCount = count;
    *parHImages = handles;
    for (int32_t i = 0; i < count; ++i) {
      handles[i] = wrappers[static_cast<size_t>(i)]->GetHandle();
      // Must follow the copy of the handle: once released, the wrapper no longer frees the image
      // when the vector goes away, and the caller's handle stays valid.
      wrappers[static_cast<size_t>(i)]->ReleaseHandle();
    }
    return K_OK;
  });
}

KResult OBRecGetRecognitionDetailsCount(HKObject hEngine, int32_t* pCount) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pCount);
    *pCount = OB_ENGINE(hEngine)->GetRecognitionDetailsCount();
    return K_OK;
  });
}

// The array comes without a capacity. One handle is written per result, so the caller must size it
// from OBRecGetRecognitionDetailsCount, with no recognition in between that could change the
// number.
KResult OBRecGetRecognitionDetailsArray(HKObject hEngine, HKObject* arHRecognitionDetails) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(arHRecognitionDetails);
    OBEngine* engine = OB_ENGINE(hEngine);
    std::vector<OBRecognitionDetails*> results(static_cast<size_t>(engine->GetRecognitionDetailsCount()));
    // Leaves the caller's array untouched, and avoids passing on data() of an empty vector, which
    // may be NULL. A NULL array is refused above even when there are no results.
    if (results.empty()) return K_OK;
    engine->GetRecognitionDetailsArray(results.data());
    for (size_t i = 0; i < results.size(); ++i) arHRecognitionDetails[i] = results[i]->GetHandle();
    return K_OK;
  });
}

// Fetches one result without the temporary array; the index goes to the engine unchecked.
KResult OBRecGetRecognitionDetails(HKObject hEngine, int32_t index, HKObject* pHRecognitionDetails) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pHRecognitionDetails);
    *pHRecognitionDetails = OB_ENGINE(hEngine)->GetRecognitionDetails(index)->GetHandle();
    return K_OK;
  });
}

}  // extern "C"
