/*
 * Turns a picture into a texture descriptor: the input is checked and copied to grey, a mask if
 * present narrows it to a square, and the result is resized to a fixed side, filtered by the bank
 * and measured once per scale and orientation. Masked and plain pictures meet in ComputeTexture,
 * which writes directly into the caller's template. The bank is set up once by the constructor and
 * reused; filtering has to come before measuring. Extraction also updates the extractor's own
 * timing field.
 */
#include "OBTextureExtractor.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "KException.h"
#include "KImage.h"
#include "KPixelFormat.h"
#include "OBErrors.h"
#include "OBImageHandles.h"
#include "OBMasks.h"
#include "OBOpenCv.h"
#include "TextureNanoTimer.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

using Kestrel::Images::KImage;

// The write after the check relies on RaiseNull not returning.
void WriteValue(uint32_t* p, const KChar* name, uint32_t value) {
  if (!p) RaiseNull(name);
  *p = value;
}

KPixelFormat PixelFormatOf(const KImage* image) {
  KPixelFormat format = 0;
  KCheck(KImageGetPixelFormat(image->GetHandle(), &format));
  return format;
}

// The grey copy every extraction works on, in a stride the image library chooses.
ImagePtr GreyCopy(const KImage* image) {
  HKImage handle = nullptr;
  KCheck(KImageCreateFromImage(kpfGrayscale, 0, image->GetHandle(), &handle));
  return AdoptImage(handle);
}

}  // namespace

FtrExtractorTexture::FtrExtractorTexture()
    : orientations(kTextureOrientations), scales(kTextureScales), valueCount(kTextureValueCount) {
  // The bank is set up for the same square side that ComputeTexture resizes to; the two must
  // change together.
  bank.Initialize(orientations, scales, kTextureRegionSide, kTextureRegionSide);
}

FtrExtractorTexture::~FtrExtractorTexture() { bank.Release(); }

void FtrExtractorTexture::GetTypeId(uint32_t* pTypeID) const { WriteValue(pTypeID, L"pTypeID", kExtractorTextureTypeId); }

void FtrExtractorTexture::GetVersion(uint32_t* pVersion) const {
  WriteValue(pVersion, L"pVersion", kExtractorTextureVersion);
}

// The size is the same for every picture: 24 header bytes plus 96 values of 4 bytes, 408.
void FtrExtractorTexture::GetTemplateSize(uint32_t* pSize) { WriteValue(pSize, L"pSize", kTextureBlobSize); }

// Equals 2 to the power 2 + 0.25 * scale, cut down to a whole number: scale 0 gives 4, scale 1
// gives 4 (from 4.76), scale 4 gives 8 and scale 15 gives 53.
int32_t FtrExtractorTexture::TileSide(int32_t scale) {
  return static_cast<int32_t>(static_cast<float>(2.0 / std::pow(2.0, -(1.0 + 0.25 * scale))));
}

// The mask only decides where the square lies: zero pixels inside the bounding box of the non-zero
// ones are not excluded from the texture. The mask has to be an 8-bit grey image, which Extract
// checks first, because boundingRect reads other element types as point lists.
void FtrExtractorTexture::MaskRegion(const KImage* mask, int32_t* pX, int32_t* pY, int32_t* pWidth,
                                     int32_t* pHeight) {
  const cv::Mat view = MatView(mask);
  cv::Rect bounds = CvGuard([&] { return cv::boundingRect(view); });
  // A mask with no non-zero pixel selects from the whole picture instead of failing.
  if (bounds.width == 0 || bounds.height == 0) bounds = cv::Rect(0, 0, view.cols, view.rows);
  cv::Rect square;
  FitSquareInRect(bounds.x, bounds.y, bounds.width, bounds.height, &square);
  *pX = square.x;
  *pY = square.y;
  *pWidth = square.width;
  *pHeight = square.height;
}

// pExtracted is set to 0 once the pointers are checked and to 1 as the last step, so a call that
// ends in an exception after the null checks leaves 0.
void FtrExtractorTexture::Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int32_t* pExtracted) {
  if (!pMedia) RaiseNull(L"pMedia");
  if (!pTemplate) RaiseNull(L"pTemplate");
  if (!pExtracted) RaiseNull(L"pExtracted");
  *pExtracted = 0;

  uint32_t typeId = 0;
  pMedia->GetTypeId(&typeId);
  const ImageMedia* media = nullptr;
  const ImageMediaWithMask* masked = nullptr;
  // The ids are compared exactly, so a media with any other id leaves both pointers null and is
  // refused below. masked stays null for a plain picture and later chooses the path without a
  // region.
  if (typeId == ImageMediaWithMask::StaticTypeId()) {
    media = masked = dynamic_cast<const ImageMediaWithMask*>(pMedia);
  } else if (typeId == ImageMedia::StaticTypeId()) {
    media = dynamic_cast<const ImageMedia*>(pMedia);
  }
  // A media that claims an id without being that class is refused like any other:
  // its picture cannot be reached safely.
  if (!media || !media->GetImage() || (masked && !masked->GetMask())) RaiseArgument(L"pMedia: invalid media type");
  FtrTemplateTexture* textureTemplate = dynamic_cast<FtrTemplateTexture*>(pTemplate);
  if (!textureTemplate) RaiseArgument(L"pTemplate: invalid template type");

  ImagePtr grey = GreyCopy(media->GetImage());
  if (masked) {
    const KImage* mask = masked->GetMask();
    if (PixelFormatOf(mask) != kpfGrayscale) RaiseArgument(L"pMedia: mask image shoud have kpfGrayscale pixel format");
    // A mask of another size would select a region outside the picture.
    uint32_t w = 0, h = 0, mw = 0, mh = 0;
    ImageSize(grey.get(), &w, &h);
    ImageSize(mask, &mw, &mh);
    if (w != mw || h != mh) RaiseArgument(L"pMedia: mask image should have the size of the image");
    int32_t x = 0, y = 0, side = 0, sideY = 0;
    MaskRegion(mask, &x, &y, &side, &sideY);
    ExtractFromRegion(textureTemplate, grey.get(), x, y, side, sideY);
  } else {
    ComputeTexture(textureTemplate, grey.get());
  }
  // Reached only after all values are written; an earlier exception leaves these header words as
  // they were.
  textureTemplate->SetIdentity(kTemplateTextureTypeId, kTextureBlobSize, kTemplateTextureVersion);
  *pExtracted = 1;
}

// Testing x against the width first keeps the subtraction from going below zero. In a picture 100
// wide, x = 90 with width 20 is refused because 20 exceeds the 10 columns left, without ever
// forming x + width.
void FtrExtractorTexture::ExtractFromRegion(FtrTemplateTexture* textureTemplate, const KImage* image, int32_t x,
                                            int32_t y, int32_t width, int32_t height) {
  if (!textureTemplate) RaiseNull(L"textureTemplate");
  if (!image) RaiseNull(L"image");
  if (PixelFormatOf(image) != kpfGrayscale) RaiseArgument(L"image: should have kpfGrayscale pixel format");
  uint32_t w = 0, h = 0;
  ImageSize(image, &w, &h);
  // The rectangle comes from callers' geometry: checked in the form that cannot wrap.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || static_cast<uint32_t>(x) > w ||
      static_cast<uint32_t>(width) > w - static_cast<uint32_t>(x) || static_cast<uint32_t>(y) > h ||
      static_cast<uint32_t>(height) > h - static_cast<uint32_t>(y))
    RaiseArgument(L"region: should lie inside the image");

  ImagePtr region = NewGrayImage(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  // target is a view of the new image's pixels. copyTo writes through it only while size and type
  // match the source; otherwise it would allocate a separate matrix and leave region unfilled.
  cv::Mat target = MatView(region.get());
  CvGuard([&] { MatView(image)(cv::Rect(x, y, width, height)).copyTo(target); });
  ComputeTexture(textureTemplate, region.get());
}

// The whole image is stretched to the square, so a picture that is not square loses its
// proportions here.
void FtrExtractorTexture::ComputeTexture(FtrTemplateTexture* textureTemplate, const KImage* image) {
  if (!textureTemplate) RaiseNull(L"textureTemplate");
  cv::Mat resized;
  CvGuard([&] {
    resized.create(kTextureRegionSide, kTextureRegionSide, CV_8UC1);
    cv::resize(MatView(image), resized, resized.size(), 0, 0, cv::INTER_LINEAR);
  });
  if (resized.empty()) RaiseOutOfMemory();
  // The bank takes 32-bit integers, so the bytes are widened into a row-major array without gaps
  // between rows.
  std::vector<int32_t> samples(static_cast<size_t>(kTextureRegionSide) * kTextureRegionSide);
  for (int r = 0; r < kTextureRegionSide; ++r)
    for (int c = 0; c < kTextureRegionSide; ++c) samples[static_cast<size_t>(r) * kTextureRegionSide + c] = resized.at<uint8_t>(r, c);

  // The time covers filtering and measuring but not the resize; an exception in between keeps the
  // previous time.
  NanoTimer timer;
  timer.Start();
  // One filtering serves all the measurements below.
  bank.Apply(samples.data(), kTextureRegionSide, kTextureRegionSide);
  float* values = textureTemplate->Values();
  for (int32_t s = 0; s < scales; ++s) {
    const int32_t tile = TileSide(s);
    // The slot is grouped by scale: scale 2 with orientation 3 lands in 2 * 6 + 3 = 15, and the
    // last pair, 15 and 5, fills slot 95.
    for (int32_t n = 0; n < orientations; ++n) bank.MeasureTexture(n, s, tile, tile, &values[s * orientations + n]);
  }
  timer.Stop();
  lastComputeSeconds_ = timer.GetElapsedSeconds();
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
