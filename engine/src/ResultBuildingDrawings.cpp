// The seven diagnostic drawings of the match behind one result.
#include <memory>
#include <vector>

#include "KException.h"
#include "MatchDrawing.h"
#include "OBEngineClass.h"
#include "OBErrors.h"
#include "OBImageHandles.h"
#include "OBOpenCv.h"
#include "RecognitionMatch.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// The layout table, the pictures, their headers and the returned array are all sized by this
// number, so a drawing is added or dropped in all of them together.
constexpr int32_t kDrawingCount = 7;

// The drawings read and write 24-bit RGB through their headers: a picture of
// another format is drawn from an RGB copy rather than misread.
ImagePtr RgbCopy(const Kestrel::Images::KImage* image) {
  HKImage handle = nullptr;
  KCheck(KImageCreateFromImage(kpfRgb, 0, const_cast<HKObject>(&ImageRecord(image)->Header), &handle));
  // The raw handle goes straight to an owning pointer, so the copy is freed with the caller's
  // ImagePtr.
  return AdoptImage(handle);
}

}  // namespace

// Finds the match again from the positions stored in `details`, checks its keypoint pairs against
// the first instance of `testModel`, and draws on newly made pictures. On success the caller owns
// both the array, made with new[], and the images in it.
void OBEngine::GetMatchingImages(const OBModel* testModel, const OBRecognitionDetails& details,
                                 const Kestrel::Images::KImage* image, const Kestrel::Images::KImage* image2,
                                 Kestrel::Images::KImage*** pImages, int32_t* pCount) {
  if (!pImages) RaiseNull(L"pImages");
  if (!pCount) RaiseNull(L"pCount");
  *pCount = 0;
  *pImages = nullptr;
  // Both outputs are already cleared here, so a refusal from this point on leaves a null array and
  // a count of 0.
  if (!testModel) RaiseNull(L"testModel");
  if (!image) RaiseNull(L"image");
  if (!image2) RaiseNull(L"image2");
  if (testModel->GetInstanceCount() < 1 || !testModel->GetInstance(0)->kmsfTemplate)
    RaiseArgument(L"The test model has no keypoints", L"hTestModel");
  LocatedMatch match;
  // A result stores only positions in the aggregator's lists, and those mean something only for
  // the recognition that filled them. The counter is therefore compared before the lookup: a
  // result made at counter 5 is refused once ReduceModel has raised it to 6.
  if (details.tracked || details.recognition != recognitionCounter ||
      !FindHypothesisMatch(*aggregator, models, matchingDetailLists, details.modelPosition, details.hypothesisIndex,
                           &match))
    throw new KInvalidOperationException(L"The result does not belong to the last recognition");
  const FtrTemplateKMSF* testTemplate = testModel->GetInstance(0)->kmsfTemplate;
  const FtrTemplateKMSF* modelTemplate = match.instance->kmsfTemplate;
  std::vector<KeypointIndexPair> pairs;
  if (!CheckedPairs(*match.record, *testTemplate, modelTemplate, &pairs))
    RaiseArgument(L"The match's keypoints are not in the test model");

  ImagePtr first = RgbCopy(image), second = RgbCopy(image2);
  IplImage firstHeader{}, secondHeader{};
  KImageToIplImage(first.get(), &firstHeader);
  KImageToIplImage(second.get(), &secondHeader);
  const uint32_t w1 = static_cast<uint32_t>(firstHeader.width), h1 = static_cast<uint32_t>(firstHeader.height);
  const uint32_t w2 = static_cast<uint32_t>(secondHeader.width), h2 = static_cast<uint32_t>(secondHeader.height);
  // Room for one picture above the other: 640x480 and 320x240 give 640x720.
  const uint32_t stackedWidth = w1 > w2 ? w1 : w2, stackedHeight = h1 + h2;

  // Owns the pictures until the very end, so an exception while drawing frees them.
  std::vector<ImagePtr> made;
  // Drawings 0, 1, 3 and 4 take both pictures and need the stacked size; the others have the size
  // of the first. The table must agree with the output indexes used in the calls below.
  const bool stacked[kDrawingCount] = {true, true, false, true, true, false, false};
  for (int32_t d = 0; d < kDrawingCount; ++d)
    made.push_back(CreateImageWrapper(kpfRgb, stacked[d] ? stackedWidth : w1, stacked[d] ? stackedHeight : h1, 0,
                                      0.0f, 0.0f));
  std::vector<IplImage> outputs(kDrawingCount);
  for (int32_t d = 0; d < kDrawingCount; ++d) KImageToIplImage(made[static_cast<size_t>(d)].get(), &outputs[d]);
  const MatchRecord* m = match.record;
  const OBShape* outline = match.instance->shape;
  CvGuard([&] {
    DrawMatchAffineWarped(m, &firstHeader, &secondHeader, &outputs[0], testTemplate, modelTemplate, outline);
    DrawMatchAffinePair(m, &firstHeader, &secondHeader, &outputs[1], testTemplate, modelTemplate, outline);
    DrawMatchAffine(m, &firstHeader, &outputs[2], testTemplate, modelTemplate, outline);
    DrawMatchPerspectiveWarped(m, &firstHeader, &secondHeader, &outputs[3], testTemplate, modelTemplate, outline);
    DrawMatchPerspectivePair(m, &firstHeader, &secondHeader, &outputs[4], testTemplate, modelTemplate, outline);
    DrawMatchPerspective(m, &firstHeader, &outputs[5], testTemplate, modelTemplate, outline);
  });
  // Allocated before any picture is released: if this throws, `made` still owns them all, and the
  // releases after it cannot fail.
  std::unique_ptr<Kestrel::Images::KImage*[]> array(new Kestrel::Images::KImage*[kDrawingCount]);
  for (int32_t d = 0; d < kDrawingCount; ++d) array[d] = made[static_cast<size_t>(d)].release();
  *pImages = array.release();
  *pCount = kDrawingCount;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
