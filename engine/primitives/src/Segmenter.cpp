/*
 * Separates an object from its background in RGB frames by joining a background difference with
 * colour-histogram back-projection. Init sizes the work images, LearnBackground starts the
 * background from one frame, and Segment binds the caller's images to members that FramePass then
 * works on. Mode picks the path through FramePass: 0 settles the background, other values learn
 * colours and build masks. The histograms carry what was learned from frame to frame and can be
 * stored; a load is tried on a scratch model first.
 */
#include <vector>
#include <opencv2/imgproc.hpp>

#include "OBDrawing.h"
#include "OBOpenCv.h"
#include "OBSegmenter.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr float kMinHistValue = 1.1920928955078125e-07f;

cv::Mat Bind(Kestrel::Images::KImage* image) {
  IplImage header;
  KImageToIplImage(image, &header);
  return MatView(header);
}

// The swapped pixels are copied back into the buffer that image already has, which copyTo keeps
// because size and type match. Assigning the temporary instead would only redirect the header and
// leave the bound pixels as they were.
void ExchangeRedAndBlue(cv::Mat& image) {
  cv::Mat swapped;
  cv::cvtColor(image, swapped, cv::COLOR_RGB2BGR);
  swapped.copyTo(image);
}

// pSize is tested first because it is written next; a null pBuffer therefore still leaves 0 in
// *pSize.
void CheckModelArguments(const void* pBuffer, int32_t* pSize) {
  if (!pSize) RaiseNull(L"pSize");
  *pSize = 0;
  if (!pBuffer) RaiseNull(L"pBuffer");
}

void SerializeModel(const ColorHistHSF& model, void* pBuffer, int32_t bufferSize, int32_t* pSize,
                    const KChar* failure) {
  CheckModelArguments(pBuffer, pSize);
  // The count goes to a local first, so *pSize stays 0 when Serialize fails.
  int32_t written = 0;
  if (!model.Serialize(pBuffer, bufferSize, &written)) RaiseFailed(failure);
  *pSize = written;
}

int32_t DeserializeModel(ColorHistHSF& model, const void* pBuffer, int32_t bufferSize, int32_t* pSize,
                         const KChar* failure) {
  CheckModelArguments(pBuffer, pSize);
  // The blob comes from a file or a caller: a refusal is malformed data (-13), and the
  // histogram has left the model exactly as it was. A well-formed model of another bin
  // shape is refused too: every later density against the background would fail.
  ColorHistHSF candidate;
  // The tests run left to right: the candidate's bins are read only after it has parsed, and the
  // live model is touched only once the shape has matched.
  if (!candidate.Deserialize(pBuffer, bufferSize) || candidate.Bins0 != model.Bins0 ||
      candidate.Bins1 != model.Bins1 || !model.Deserialize(pBuffer, bufferSize))
    RaiseFormat(failure);
  *pSize = model.GetSerializedSize();
  return *pSize;
}

bool FileResult(bool ok) {
  if (!ok) RaiseFailed();
  return true;
}

// A model file is held to the memory path's rules: a well-formed model of another
// bin shape is refused, and the model stays as it was.
bool LoadModelFile(ColorHistHSF& model, const char* path) {
  ColorHistHSF candidate;
  if (!candidate.LoadFromFile(path) || candidate.Bins0 != model.Bins0 || candidate.Bins1 != model.Bins1)
    return false;
  // The accepted candidate reaches the live model through its own serialized form; the && keeps
  // the model untouched if that serialization fails.
  std::vector<uint8_t> blob(static_cast<size_t>(candidate.GetSerializedSize()));
  int32_t size = 0;
  return candidate.Serialize(blob.data(), static_cast<int32_t>(blob.size()), &size) &&
         model.Deserialize(blob.data(), size);
}

}  // namespace

ForegroundSegmenter::ForegroundSegmenter() {
  Background.Alpha = 0.2;
  // All four histograms get the same layout: FramePass combines BackgroundColours and ObjectModel
  // into Density, and the loaders hold new data to these bin counts.
  for (ColorHistHSF* h : {&ObjectModel, &BackgroundColours, &Density, &HolderModel}) h->Init(181, 255, 0, 180, 0, 255);
}

void ForegroundSegmenter::Init(int32_t width, int32_t height, int32_t* pCount3, int32_t* pCount1) {
  // A repeat call with the current size keeps the work images and the learned background. The two
  // counts are written only when the call goes on to allocate.
  if (!BackgroundProbability.empty() && BackgroundProbability.cols == width && BackgroundProbability.rows == height)
    return;
  if (!pCount3) RaiseNull(L"pCount3");
  if (!pCount1) RaiseNull(L"pCount1");
  // The old images go before the size is checked, so after a refused size BackgroundProbability is
  // empty and Segment reports an invalid operation until Init succeeds.
  ReleaseImages();
  if (width <= 0 || height <= 0) RaiseOutOfMemory();
  CvGuard([&] {
    BackgroundProbability.create(height, width, CV_32FC1);
    ObjectProbability.create(height, width, CV_32FC1);
    SwappedFrame.create(height, width, CV_8UC3);
    LearnFrame.create(height, width, CV_8UC3);
  });
  FramePlanes.Init(width, height);
  BackgroundPlanes.Init(width, height);
  *pCount3 = 3;
  *pCount1 = 6;
  Background.Init(width, height);
  Regions.Init(width, height);
}

// An empty BackgroundProbability is the mark for "not initialised" that Init, PrepareFrame and
// Segment test too. The histograms are not touched here.
void ForegroundSegmenter::ReleaseImages() {
  if (BackgroundProbability.empty()) return;
  BackgroundProbability.release();
  ObjectProbability.release();
  SwappedFrame.release();
  LearnFrame.release();
}

// Entering mode 1 forgets the object colours but keeps the background colours; entering mode 0
// does the reverse. Other values are only stored, and FramePass then treats them like 1 while
// Alpha stays as it was. FramePass changes Alpha itself in mode 0, so the value has to be set
// again here on the way to mode 1.
void ForegroundSegmenter::SetMode(int32_t mode) {
  Mode = mode;
  if (mode == 1) {
    ObjectModel.Clear();
    Background.Alpha = 0.005;
  } else if (mode == 0) {
    BackgroundColours.Clear();
    Background.Alpha = 0.2;
  }
}

// Density is derived from the two colour histograms, so it is cleared with them. HolderModel
// stays: it is loaded from outside and only read while segmenting.
void ForegroundSegmenter::ResetBackground(const cv::Mat* image) {
  Background.Reset(image);
  ObjectModel.Clear();
  BackgroundColours.Clear();
  Density.Clear();
}

// Takes an RGB frame of the size given to Init and leaves it in target as smoothed BGR.
// SwappedFrame is scratch space and also the size reference.
void ForegroundSegmenter::PrepareFrame(const Kestrel::Images::KImage* image, cv::Mat& target) {
  if (BackgroundProbability.empty()) RaiseInvalidOperation();
  IplImage header;
  KImageToIplImage(image, &header);
  const cv::Mat view = MatView(header);
  if (view.type() != CV_8UC3 || view.size() != SwappedFrame.size()) RaiseArgument(L"Not supported image format");
  CvGuard([&] {
    cv::cvtColor(view, SwappedFrame, cv::COLOR_RGB2BGR);
    GaussianSmooth(SwappedFrame, target, 3);
  });
}

// The frame goes through the same channel swap and smoothing as in Segment, so later differences
// compare like with like.
void ForegroundSegmenter::LearnBackground(const Kestrel::Images::KImage* image) {
  PrepareFrame(image, LearnFrame);
  ResetBackground(&LearnFrame);
}

void ForegroundSegmenter::Segment(const Kestrel::Images::KImage* image,
                                  const std::vector<Kestrel::Images::KImage*>& images3,
                                  const std::vector<Kestrel::Images::KImage*>& images1, int32_t* pIsForeground,
                                  int32_t* pNeedMoreFrames, bool adapting) {
  if (images3.size() < 3) RaiseArgument(L"imgs3ChCount");
  if (images1.size() < 6) RaiseArgument(L"imgs1ChCount");
  if (!pIsForeground) RaiseNull(L"pIsForeground");
  if (!pNeedMoreFrames) RaiseNull(L"pNeedMoreFrames");
  // Before Init no work image can match, and the caller should hear why.
  if (BackgroundProbability.empty()) RaiseInvalidOperation();
  Frame = Bind(images3[0]);
  Difference = Bind(images1[0]);
  BackgroundMask = Bind(images1[1]);
  ForegroundMask = Bind(images1[2]);
  HolderMask = Bind(images1[3]);
  Segmented = Bind(images3[1]);
  BackgroundImage = Bind(images3[2]);
  HolderPlot = Bind(images1[4]);
  Spare = Bind(images1[5]);
  const cv::Size size = SwappedFrame.size();
  // OpenCV reallocates an output whose size or type does not fit, and results would then miss the
  // caller's image; hence these checks before anything is drawn.
  for (const cv::Mat* m : {&Frame, &Segmented, &BackgroundImage})
    if (m->type() != CV_8UC3 || m->size() != size) RaiseArgument(L"imgs3ChCount");
  for (const cv::Mat* m : {&Difference, &BackgroundMask, &ForegroundMask, &HolderMask, &HolderPlot})
    if (m->type() != CV_8UC1 || m->size() != size) RaiseArgument(L"imgs1ChCount");
  PrepareFrame(image, Frame);
  FramePass(pIsForeground, pNeedMoreFrames, adapting);
}

void ForegroundSegmenter::FramePass(int32_t* pIsForeground, int32_t* pNeedMoreFrames, bool adapting) {
  FramePlanes.Compute(Frame);
  *pIsForeground = 0;
  *pNeedMoreFrames = 1;
  int32_t threshold = 0;
  // The threshold found here is used for both labelling passes, also after Difference has been
  // blended with the colour evidence.
  Background.ComputeAbsDifference(Frame, Difference, &threshold);
  Background.LabelDifference(Difference, BackgroundMask, ForegroundMask, 1, threshold, pIsForeground);
  Background.GetBackground(BackgroundImage);

  const auto clearResults = [&] {
    ObjectProbability.setTo(0);
    BackgroundProbability.setTo(0);
    Segmented.setTo(cv::Scalar::all(0));
  };
  if (Mode == 0) {
    if (*pIsForeground == 0) {
      // An empty scene in mode 0: the whole frame counts as background, and this is the one path
      // that reports no more frames are needed.
      Background.Alpha = 0.6;
      ForegroundMask.setTo(0);
      BackgroundMask.setTo(255);
      Background.Update(Frame, &BackgroundMask);
      Background.GetBackground(BackgroundImage);
      clearResults();
      *pNeedMoreFrames = 0;
    } else {
      // Something differs in mode 0, so the whole frame still feeds the background, with a smaller
      // Alpha. BackgroundMask must be 255 during Update and is zeroed only afterwards, which
      // reports the full frame as foreground.
      ForegroundMask.setTo(255);
      BackgroundMask.setTo(255);
      Background.Alpha = 0.02;
      Background.Update(Frame, &BackgroundMask);
      BackgroundMask.setTo(0);
    }
  } else if (*pIsForeground == 0) {
    // With no foreground found, adapting lets every pixel teach the background; otherwise only
    // those labelled as background do.
    if (adapting) BackgroundMask.setTo(255);
    BackgroundColours.UpdateMasked(FramePlanes, &BackgroundMask, 30, 20.0f);
    Background.Update(Frame, &BackgroundMask);
    Background.GetBackground(BackgroundImage);
    clearResults();
  } else {
    BackgroundPlanes.Compute(BackgroundImage);
    DrawHistogramGray(HolderPlot, HolderModel.Hist);
    // ObjectProbability serves as scratch for the holder here and is overwritten by the object's
    // own back-projection below. The holder is handled before ObjectModel learns from
    // ForegroundMask, to keep its colours out of the object's.
    HolderModel.BackProject(FramePlanes, ObjectProbability);
    MoveMaskAboveThreshold(ObjectProbability, ForegroundMask, HolderMask, 1.0f);
    ObjectModel.UpdateMasked(FramePlanes, &ForegroundMask, 30, 20.0f);
    // A failing density leaves by exception: a stale one must never be back-projected.
    ColorHistHSF::CalcProbDensityMinHistVal(BackgroundColours.Hist, ObjectModel.Hist, Density.Hist, 255.0,
                                            kMinHistValue);
    Density.BackProject(FramePlanes, ObjectProbability);
    Density.BackProject(BackgroundPlanes, BackgroundProbability);
    // Colour that the background already shows at a pixel is no evidence for the object: scores of
    // 200 and 150 leave 50, while 100 and 150 leave 0. Averaging that 50 with a difference of 100
    // gives 75.
    SubtractFloatClampToZero(ObjectProbability, BackgroundProbability, ObjectProbability);
    AverageByteAndFloat(Difference, ObjectProbability, Difference);
    *pIsForeground = 0;
    // This second labelling decides the final result, so a frame that first looked like foreground
    // can still end with *pIsForeground at 0.
    Background.LabelDifference(Difference, BackgroundMask, ForegroundMask, 1, threshold, pIsForeground);
    // Holder pixels leave both masks, so they are neither learned as background nor shown as
    // object.
    ClearMaskOverlap(BackgroundMask, HolderMask);
    ClearMaskOverlap(ForegroundMask, HolderMask);
    MedianSmooth3x3(ForegroundMask);
    if (adapting) {
      Regions.Analyse(Frame, FramePlanes, ForegroundMask, HolderMask, BackgroundMask, BackgroundImage, 30, 0.0);
      float m2 = 0, m1 = 0, m0 = 0;
      // The mean colour offset over the background pixels is applied to the model before Update
      // takes in this frame.
      MeanColorDifferenceInMask(Frame, BackgroundImage, BackgroundMask, &m2, &m1, &m0);
      Background.Shift(m0, m1, m2);
    }
    Background.Update(Frame, &BackgroundMask);
    Background.GetBackground(BackgroundImage);
    Background.ComposeSegmented(ForegroundMask, Frame, Segmented, 128, 128, 128);
    // Runs after Segmented is composed, so the cut affects the returned mask and not the composed
    // picture.
    if (adapting) ZeroBelowThreshold(ForegroundMask, 254);
  }
  // Processing was done in BGR; the three colour results go back to the caller as RGB.
  CvGuard([&] {
    ExchangeRedAndBlue(Frame);
    ExchangeRedAndBlue(Segmented);
    ExchangeRedAndBlue(BackgroundImage);
  });
}

void ForegroundSegmenter::SerializeObjectModel(void* pBuffer, int32_t bufferSize, int32_t* pSize) const {
  SerializeModel(ObjectModel, pBuffer, bufferSize, pSize, L"Can not serialize object model");
}

void ForegroundSegmenter::SerializeHolderModel(void* pBuffer, int32_t bufferSize, int32_t* pSize) const {
  SerializeModel(HolderModel, pBuffer, bufferSize, pSize, L"Can not serialize holder model");
}

int32_t ForegroundSegmenter::DeserializeObjectModel(const void* pBuffer, int32_t bufferSize, int32_t* pSize) {
  return DeserializeModel(ObjectModel, pBuffer, bufferSize, pSize, L"Can not deserialize object model");
}

int32_t ForegroundSegmenter::DeserializeHolderModel(const void* pBuffer, int32_t bufferSize, int32_t* pSize) {
  return DeserializeModel(HolderModel, pBuffer, bufferSize, pSize, L"Can not deserialize holder model");
}

// A refused or failed load raises an error instead of returning false. Density needs no refresh
// after a load, since FramePass recomputes it before each use.
bool ForegroundSegmenter::SaveObjectModel(const char* path) const { return FileResult(ObjectModel.SaveToFile(path)); }
bool ForegroundSegmenter::LoadObjectModel(const char* path) { return FileResult(LoadModelFile(ObjectModel, path)); }
bool ForegroundSegmenter::SaveHolderModel(const char* path) const { return FileResult(HolderModel.SaveToFile(path)); }
bool ForegroundSegmenter::LoadHolderModel(const char* path) { return FileResult(LoadModelFile(HolderModel, path)); }
bool ForegroundSegmenter::SaveBackgroundColours(const char* path) const {
  return FileResult(BackgroundColours.SaveToFile(path));
}
bool ForegroundSegmenter::LoadBackgroundColours(const char* path) {
  return FileResult(LoadModelFile(BackgroundColours, path));
}

// Only pixels of exactly 255 count as mask; other non-zero values are ignored. With fewer than
// five such pixels dst is left unchanged.
void ForegroundSegmenter::DrawMaskEllipse(const cv::Mat& mask, cv::Mat& dst) const {
  std::vector<cv::Point> points;
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x)
      if (m[x] == 255) points.emplace_back(x, y);
  }
  // An ellipse needs five points to be fitted.
  if (points.size() < 5) return;
  CvGuard([&] {
    // fitEllipse gives full axis lengths while ellipse expects half axes: a width of 41 becomes 20
    // after halving and truncation.
    const cv::RotatedRect box = cv::fitEllipse(points);
    // The fitted box and the drawing share one angle convention here; negating the
    // angle, as the old pair of calls needed, would draw the ellipse mirrored.
    cv::ellipse(dst, cv::Point(static_cast<int>(box.center.x), static_cast<int>(box.center.y)),
                cv::Size(static_cast<int>(box.size.width * 0.5f), static_cast<int>(box.size.height * 0.5f)),
                box.angle, 0, 360, cv::Scalar(0, 0, 255), 3, cv::LINE_8);
  });
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
