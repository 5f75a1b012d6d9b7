// How engine code sees a toolkit image's pixels: the image header of the old
// interface and the OpenCV matrix, both laid over the image's own first plane.
#include <climits>
#include <cstring>

#include "OBImageHandles.h"
#include "OBImageMedia.h"
#include "OBOpenCv.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

const KChar kNotSupported[] = L"Not supported image format";

// kpfIndexed8: palette indices, one 8-bit channel, although its fields describe the entries.
constexpr KPixelFormat kIndexed8 = 0x04303003u;

struct SampleLayout {
  uint32_t depth;  // header depth
  int cvDepth;     // -1: no OpenCV matrix type
  uint32_t bits;
  int channels;
};

// Decodes a pixel format into the header's depth and channel count; false for any
// sample kind and size the header cannot describe.
bool DecodeFormat(KPixelFormat format, SampleLayout* out) {
  const uint32_t bits = 1u << ((format >> 20) & 0xFu);
  const uint32_t kind = (format >> 16) & 0xFu;
  int channels = static_cast<int>((format >> 12) & 0xFu);
  if (format == kIndexed8) channels = 1;
  SampleLayout l{0, -1, bits, channels};
  switch (kind) {
    case 0:
      if (bits == 1) l.depth = kIplDepth1U;
      else if (bits == 8) l.depth = kIplDepth8U, l.cvDepth = CV_8U;
      else if (bits == 16) l.depth = kIplDepth16U, l.cvDepth = CV_16U;
      else return false;
      break;
    case 1:
      if (bits == 8) l.depth = kIplDepth8S, l.cvDepth = CV_8S;
      else if (bits == 16) l.depth = kIplDepth16S, l.cvDepth = CV_16S;
      else if (bits == 32) l.depth = kIplDepth32S, l.cvDepth = CV_32S;
      else return false;
      break;
    case 2:
      if (bits == 32) l.depth = kIplDepth32F, l.cvDepth = CV_32F;
      else if (bits == 64) l.depth = kIplDepth64F, l.cvDepth = CV_64F;
      else return false;
      break;
    default:
      return false;
  }
  // Several planes cannot be one interleaved header over the first plane.
  if (KPixelFormatIsPlanar(format) && channels > 1) return false;
  *out = l;
  return true;
}

int CvDepthOf(uint32_t depth) {
  switch (depth) {
    case kIplDepth8U: return CV_8U;
    case kIplDepth8S: return CV_8S;
    case kIplDepth16U: return CV_16U;
    case kIplDepth16S: return CV_16S;
    case kIplDepth32S: return CV_32S;
    case kIplDepth32F: return CV_32F;
    case kIplDepth64F: return CV_64F;
    default: return -1;
  }
}

}  // namespace

void KImageToIplImage(const Kestrel::Images::KImage* pImage, IplImage* pHeader) {
  const ::KImage* image = ImageRecord(pImage);
  if (!pHeader) RaiseNull(L"pHeader");
  SampleLayout layout;
  if (!DecodeFormat(image->PixelFormat, &layout)) RaiseArgument(kNotSupported);

  // The header holds 32-bit signed sizes; what does not fit cannot be described.
  const uint64_t rowBits = static_cast<uint64_t>(image->Width) * static_cast<uint64_t>(layout.channels) * layout.bits;
  const uint64_t widthStep = ((rowBits + 7) / 8 + 3) / 4 * 4;
  const uint64_t imageSize = widthStep * image->Height;
  if (layout.channels < 1 || image->Width > INT_MAX || image->Height > INT_MAX || imageSize > INT_MAX)
    RaiseFailed();

  IplImage h;
  std::memset(&h, 0, sizeof h);
  h.nChannels = layout.channels;
  h.depth = layout.depth;
  h.dataOrder = 0;
  h.origin = 0;
  h.align = 4;
  h.width = static_cast<int32_t>(image->Width);
  h.height = static_cast<int32_t>(image->Height);
  h.widthStep = static_cast<int32_t>(widthStep);
  h.imageSize = static_cast<int32_t>(imageSize);
  *pHeader = h;
  // Both must describe the same rows, or every row after the first would be misread.
  if (widthStep != image->Stride) RaiseArgument(kNotSupported);
  pHeader->imageData = static_cast<uint8_t*>(image->Planes[0]);
}

cv::Mat MatView(const IplImage& header) {
  const int depth = CvDepthOf(header.depth);
  if (depth < 0 || header.nChannels < 1 || header.nChannels > CV_CN_MAX) RaiseArgument(kNotSupported);
  return cv::Mat(header.height, header.width, CV_MAKETYPE(depth, header.nChannels), header.imageData,
                 static_cast<size_t>(header.widthStep));
}

cv::Mat MatView(const Kestrel::Images::KImage* pImage) {
  const ::KImage* image = ImageRecord(pImage);
  SampleLayout layout;
  if (!DecodeFormat(image->PixelFormat, &layout) || layout.cvDepth < 0 || layout.channels < 1)
    RaiseArgument(kNotSupported);
  const uint64_t rowBytes = static_cast<uint64_t>(image->Width) * layout.channels * (layout.bits / 8);
  if (image->Width > INT_MAX || image->Height > INT_MAX || rowBytes > image->Stride ||
      image->Stride % (layout.bits / 8) != 0)
    RaiseArgument(kNotSupported);
  return cv::Mat(static_cast<int>(image->Height), static_cast<int>(image->Width),
                 CV_MAKETYPE(layout.cvDepth, layout.channels), image->Planes[0], image->Stride);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
