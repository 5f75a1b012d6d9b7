/*
 * Turns a picture into the keypoints of a template. Extract checks its arguments, brings the
 * picture to one 8-bit channel, scales it to floats from 0 to 1 and hands it to the pipeline,
 * whose result is a linked list. That list is walked twice with the same mask test, first to size
 * the template and then to fill it. The pipeline is created once per extractor and reused, so
 * calls on one object share its state.
 */
#include "KmsfExtractor.h"

#include <emmintrin.h>

#include <opencv2/imgproc.hpp>

#include "KException.h"
#include "KImage.h"
#include "KmsfPipeline.h"
#include "OBErrors.h"
#include "OBImageHandles.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// Lets a unique_ptr free the matrix on every way out of Extract, exceptions included.
struct MatrixDeleter {
  void operator()(FloatMatrix* m) const { FreeFloatMatrix(m); }
};
using MatrixPtr = std::unique_ptr<FloatMatrix, MatrixDeleter>;

// The formats read as they are: 8-bit gray and three interleaved 8-bit channels.
bool IsReadDirectly(KPixelFormat format) {
  if (format == kpfGrayscale) return true;
  // Three channels are not enough: 16-bit or signed samples must take the conversion path, because
  // the later steps treat each sample as an unsigned byte.
  return KPixelFormatGetChannelCount(format) == 3 && KPixelFormatGetBitsPerChannel(format) == 8 &&
         KPixelFormatGetSampleType(format) == kpstUnsigned && (format & 0x1F000000u) == 0;
}

// float(byte) / 255 for every pixel, sixteen at a time.
void ToUnitFloats(const IplImage& gray, FloatMatrix& m) {
  const __m128 k255 = _mm_set1_ps(255.0f);
  const __m128i zero = _mm_setzero_si128();
  for (int32_t r = 0; r < gray.height; ++r) {
    const uint8_t* in = gray.imageData + static_cast<ptrdiff_t>(r) * gray.widthStep;
    float* out = m.rowPtr[r];
    int32_t c = 0;
    for (; c + 16 <= gray.width; c += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c));
      // Interleaving with zero widens without sign extension, so a byte of 200 stays 200 through
      // 16 and then 32 bits.
      const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
      const __m128i words[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
      // The aligned store needs each matrix row to start on a 16-byte boundary; the offsets
      // advance by four floats and keep that alignment.
      for (int k = 0; k < 4; ++k) _mm_store_ps(out + c + 4 * k, _mm_div_ps(_mm_cvtepi32_ps(words[k]), k255));
    }
    // Takes the columns left over by the blocks: at width 20 the block loop covers 0 to 15 and
    // this covers 16 to 19.
    for (; c < gray.width; ++c) out[c] = static_cast<float>(in[c]) / 255.0f;
  }
}

// The cast truncates toward zero, so the half is added away from zero first: -0.4 becomes 0 and
// -0.5 becomes -1.
int32_t RoundHalfAway(double v) { return static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5); }

bool OnMask(const IplImage& mask, const Keypoint& k) { return KeypointOnMask(mask, k.x, k.y); }

}  // namespace

bool KeypointOnMask(const IplImage& mask, float x, float y) {
  const int32_t row = RoundHalfAway(y), col = RoundHalfAway(x);
  // Must precede the read, since rounding can leave the image: at width 100 an x of 99.5 gives
  // column 100.
  if (row < 0 || col < 0 || row >= mask.height || col >= mask.width) return false;
  return mask.imageData[static_cast<ptrdiff_t>(row) * mask.widthStep + col] != 0;
}

FtrExtracorKMSF::FtrExtracorKMSF() : pipeline(new KeypointPipeline()) {}

// Defined here because deleting the pipeline needs its complete type, which the class header only
// forward-declares.
FtrExtracorKMSF::~FtrExtracorKMSF() = default;

void FtrExtracorKMSF::GetTypeId(uint32_t* pTypeId) const {
  if (pTypeId == nullptr) RaiseNull(L"pTypeId");
  *pTypeId = kExtractorKmsfTypeId;
}

void FtrExtracorKMSF::GetVersion(uint32_t* pVersion) const {
  if (pVersion == nullptr) RaiseNull(L"pVersion");
  *pVersion = kExtractorKmsfVersion;
}

uint32_t FtrExtracorKMSF::GetDescriptorLength() const { return static_cast<uint32_t>(pipeline->DescriptorLength()); }

void FtrExtracorKMSF::GetTemplateSize(uint32_t* pSize) {
  if (pSize == nullptr) RaiseNull(L"pSize");
  *pSize = FtrTemplateKMSF::GetSizeFor(kKmsfReservedKeypoints, GetDescriptorLength());
}

void FtrExtracorKMSF::Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int32_t* pExtracted) {
  if (pExtracted == nullptr) RaiseNull(L"pExtracted");
  if (pMedia == nullptr) RaiseNull(L"pMedia");
  if (pTemplate == nullptr) RaiseNull(L"pTemplate");
  *pExtracted = 0;
  FtrTemplateKMSF* target = dynamic_cast<FtrTemplateKMSF*>(pTemplate);
  if (target == nullptr) RaiseArgument(L"pTemplate");

  uint32_t mediaType = 0;
  // The unchecked static_casts below rely on this type test.
  pMedia->GetTypeId(&mediaType);
  if (mediaType != ImageMedia::StaticTypeId() && mediaType != ImageMediaWithMask::StaticTypeId())
    RaiseArgument(L"pMedia");
  const ImageMedia* media = static_cast<const ImageMedia*>(pMedia);
  Kestrel::Images::KImage* picture = media->GetImage();
  uint32_t width = 0, height = 0;
  ImageSize(picture, &width, &height);

  IplImage mask{};
  const bool masked = mediaType == ImageMediaWithMask::StaticTypeId();
  if (masked) {
    static_cast<const ImageMediaWithMask*>(pMedia)->GetMaskIplImage(&mask);
    // A mask of another size would be read outside its pixels.
    if (mask.nChannels != 1 || mask.depth != kIplDepth8U || static_cast<uint32_t>(mask.width) != width ||
        static_cast<uint32_t>(mask.height) != height)
      RaiseArgument(L"pMedia");
  }

  KPixelFormat format = 0;
  KCheck(KImageGetPixelFormat(picture->GetHandle(), &format));
  // Declared outside the branch so that a converted picture outlives it; picture and the header
  // filled from it go on using that image.
  ImagePtr converted;
  if (!IsReadDirectly(format)) {
    HKImage handle = nullptr;
    KCheck(KImageCreateFromImage(kpfGrayscale, 0, picture->GetHandle(), &handle));
    converted = AdoptImage(handle);
    picture = converted.get();
  }
  IplImage header{};
  KImageToIplImage(picture, &header);
  // Owns the gray pixels that gray.imageData points to, so it must live until ToUnitFloats has
  // read them.
  cv::Mat grayMat;
  IplImage gray = header;
  if (header.nChannels != 1) {
    // This conversion weighs the channels unequally, unlike AverageToGray: pure blue of 255 gives
    // 29 here and 85 there.
    CvGuard([&] { cv::cvtColor(MatView(header), grayMat, cv::COLOR_BGR2GRAY); });
    gray.nChannels = 1;
    gray.imageData = grayMat.data;
    gray.widthStep = static_cast<int32_t>(grayMat.step[0]);
    gray.imageSize = gray.widthStep * gray.height;
  }

  MatrixPtr image(CreateFloatMatrix(gray.height, gray.width));
  ToUnitFloats(gray, *image);
  KeypointPipeline& p = *pipeline;
  p.Prepare(image->cols, image->rows);
  // Written on every call before Run, so that values left in the shared pipeline do not carry
  // over.
  p.params.normalizeContrast = 0;
  p.params.normalizationRadius = 8;
  p.params.contrastBase = 10.24f;
  Keypoint* result = p.Run(*image);

  uint32_t n = 0;
  // This count sizes the arrays, so its condition must match the one in the filling loop, or i
  // could run past n.
  for (Keypoint* k = result; k != nullptr; k = k->previous)
    if (!masked || OnMask(mask, *k)) ++n;
  if (n == 0) return;

  const uint32_t length = GetDescriptorLength();
  target->Allocate(n, length);
  uint32_t i = 0;
  for (Keypoint* k = result; k != nullptr; k = k->previous) {
    if (masked && !OnMask(mask, *k)) continue;
    target->X[i] = k->x;
    target->Y[i] = k->y;
    target->direction[i] = k->angle;
    target->scale[i] = k->scale;
    // Descriptors are packed without gaps: at length 128, keypoint 2 starts at byte 256.
    std::memcpy(target->descriptors + static_cast<size_t>(i) * length, k->descriptor, length);
    ++i;
  }
  *pExtracted = 1;
}

void AverageToGray(const IplImage& src, IplImage& dst) {
  for (int32_t r = 0; r < src.height; ++r) {
    const uint8_t* in = src.imageData + static_cast<ptrdiff_t>(r) * src.widthStep;
    uint8_t* out = dst.imageData + static_cast<ptrdiff_t>(r) * dst.widthStep;
    // The sum is formed as int, so 3 * 255 does not overflow, and the division drops the
    // remainder: 10, 10, 12 gives 10.
    for (int32_t c = 0; c < src.width; ++c) out[c] = static_cast<uint8_t>((in[3 * c] + in[3 * c + 1] + in[3 * c + 2]) / 3);
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
