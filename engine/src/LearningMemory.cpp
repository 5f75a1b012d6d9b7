/*
 * Stores learned instances in an associative memory and turns the memory's scan hits back into
 * positioned, scaled candidates. Both directions first reduce the picture to one channel, so
 * learning and scanning read the same kind of pixels. The id passed to the write comes back as the
 * data of a hit, and the squared box handed out at learning is what a hit is later measured
 * against.
 */
#include "LearningMemory.h"

#include <cmath>

#include "KException.h"
#include "OBErrors.h"
#include "OBImageHandles.h"
#include "OBMasks.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

ImagePtr GrayCopy(const Kestrel::Images::KImage* image) {
  HKImage handle = nullptr;
  KCheck(KImageCreateFromImage(kpfGrayscale, 0, const_cast<HKObject>(&ImageRecord(image)->Header), &handle));
  return AdoptImage(handle);
}

// The picture as the memory reads it: 8-bit, one channel.
ImagePtr SingleChannel(const Kestrel::Images::KImage* image) {
  if (MatView(image).channels() > 1) return GrayCopy(image);
  return CloneImage(image);
}

// The mask of the instance, copied: the media's own, or one filled from the outline.
ImagePtr InstanceMask(IMedia* pMedia, const OBShape* shape) {
  uint32_t type = 0;
  pMedia->GetTypeId(&type);
  // The type id must match exactly. An accepted media has an ImageMedia part, which the caller
  // relies on when it casts after this call.
  if (type == ImageMediaWithMask::StaticTypeId()) {
    const Kestrel::Images::KImage* mask = static_cast<ImageMediaWithMask*>(pMedia)->GetMask();
    if (!mask || MatView(mask).channels() != 1) RaiseArgument(L"pMedia");
    return CloneImage(mask);
  }
  if (type == ImageMedia::StaticTypeId())
    return ImagePtr(CreateMaskFromShape(static_cast<ImageMedia*>(pMedia)->GetImage(), shape));
  RaiseArgument(L"pMedia");
}

}  // namespace

int32_t WriteInstanceToMemory(IMedia* pMedia, const OBShape* shape, AssociativeMemory* memory, OBBox* pBox,
                              int32_t id) {
  if (!pMedia) RaiseNull(L"pMedia");
  if (!shape) RaiseNull(L"shape");
  if (!memory) RaiseNull(L"memory");
  if (!pBox) RaiseNull(L"pBox");
  // An outline without points returns 0 before *pBox or the memory is touched.
  if (shape->Points().empty()) return 0;
  ImagePtr mask = InstanceMask(pMedia, shape);
  ImagePtr picture = SingleChannel(static_cast<ImageMedia*>(pMedia)->GetImage());
  OBBox box = shape->GetBoundingBox();
  // The shorter side wins and the centre stays: a 100 x 60 box centred at (50, 40) becomes 60 x 60
  // with its corner at (20, 10).
  box.Width = box.Height = std::fmin(box.Width, box.Height);
  // Rounded half to even, the default rounding of the floating-point unit.
  const double side = std::nearbyint(box.Width);
  const double x0 = std::nearbyint(box.CenterX - box.Width * 0.5), y0 = std::nearbyint(box.CenterY - box.Height * 0.5);
  *pBox = box;
  uint32_t width = 0, height = 0;
  ImageSize(picture.get(), &width, &height);
  // The far edge must also be strictly below the limit: in a picture 100 wide, x0 = 40 with side
  // 60 reaches 100 and is not written, though *pBox is already set.
  const auto inside = [](double v, uint32_t limit) { return v >= 0.0 && v < static_cast<double>(limit); };
  if (inside(x0, width) && inside(y0, height) && inside(x0 + side, width) && inside(y0 + side, height) &&
      side > 0.0) {
    const cv::Mat pixels = MatView(picture.get());
    cv::Mat maskPixels = MatView(mask.get());
    memory->SetImage(&pixels, &maskPixels);
    const int32_t data = id;
    memory->Write(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(side),
                  static_cast<int32_t>(side), &data);
  }
  return 1;
}

void ReadMemoryCandidates(OBModel* model, const Kestrel::Images::KImage* image, SimpleVector<AMScanResult>* hits,
                          SimpleVector<MemoryCandidate>* candidates) {
  if (!model) RaiseNull(L"model");
  if (!image) RaiseNull(L"image");
  if (!hits) RaiseNull(L"hits");
  if (!candidates) RaiseNull(L"candidates");
  candidates->Clear();
  ImagePtr picture = SingleChannel(image);
  const cv::Mat pixels = MatView(picture.get());
  model->Memory().SetImage(&pixels, nullptr);
  model->Memory().ScanImage(hits);
  for (int32_t h = 0; h < hits->GetCount(); ++h) {
    AMScanResult& hit = *hits->Get(h);
    int32_t found = -1;
    // Instance ids are searched for, because removals make them differ from list positions.
    for (int32_t k = 0; k < model->GetInstanceCount() && found < 0; ++k)
      if (model->GetInstance(k)->id == hit.data) found = k;
    if (found < 0) RaiseArgument(L"Model structure is corrupted");
    const OBBox& box = model->GetInstance(found)->box;
    MemoryCandidate* candidate = nullptr;
    candidates->Add(&candidate);
    // Width alone gives the scale, as learned boxes are square. With a box 60 wide centred at (50,
    // 40), a hit 120 wide at (200, 150) gives scale 2 and position (100, 70).
    const double scale = static_cast<double>(hit.width) / box.Width;
    // The score is rewritten inside hits too, so the caller sees the new range: 0.75 becomes
    // 650000, and anything below 0.5 becomes 0 but still yields a candidate.
    hit.similarity = hit.similarity < 0.5 ? 0.0 : 1300000.0 * 2.0 * (hit.similarity - 0.5);
    *candidate = MemoryCandidate{found, {0.0, 0.0, 0.0}, hit.x - box.CenterX * scale, hit.y - box.CenterY * scale,
                                 scale, hit.similarity};
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
