// The recognition family: the tracking frame size and recognition, each a frame
// around one operation of the engine.
#include "OBRec.h"

#include "FlatSupport.h"

using namespace Kestrel;
using namespace Kestrel::Orbiscan::Internal;

extern "C" {

KResult OBRecSetTrackingImageSize(HKObject hEngine, const OBImageSize* pValue) {
  return Flat::Clear([&]() -> KResult {
    OB_REQUIRE(pValue);
    OB_ENGINE(hEngine)->SetTrackingImageSize(SizeOf(pValue));
    return K_OK;
  });
}

KResult OBRecGetTrackingImageSize(HKObject hEngine, OBImageSize* pValue) {
  return Flat::Clear([&]() -> KResult {
    OB_REQUIRE(pValue);
    StoreSize(pValue, OB_ENGINE(hEngine)->GetTrackingImageSize());
    return K_OK;
  });
}

}  // extern "C"
