/*
 * Measures how strongly an image is textured at a chosen orientation and scale, using a bank of
 * even Gabor filters. Initialize sizes the buffers and builds the kernels, Apply must then run for
 * the picture, and MeasureTexture reads the stored responses without changing them. Inside Apply
 * the image is mirrored into a power-of-two square, turned once per orientation, packed four
 * orientations to a pixel, halved octave by octave, filtered down the columns and along the rows,
 * then turned back and cropped. The working buffers belong to the object, so one bank handles one
 * picture at a time.
 */
#include "OBTextureFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KException.h"
#include "OBErrors.h"
#include "TextureKernels.h"
#include "TextureLanes.h"
#include "TextureRotation.h"
#include "TextureStages.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr double kPi = 3.14159265;

// Side of an octave's working images; never 0, so that every block exists.
int32_t OctaveSide(int32_t window, int32_t octave) { return std::max<int32_t>(1, window >> octave); }

float* NewLaneImage(size_t pixels, float fill) {
  // Four floats per pixel on a 16-byte boundary, because SseLanes uses aligned loads and stores.
  float* p = static_cast<float*>(Kestrel::AlignedAlloc(pixels * 4 * sizeof(float), 16, 0));
  for (size_t i = 0; i < 4 * pixels; ++i) p[i] = fill;
  return p;
}

int32_t* NewSamples(size_t count) {
  int32_t* p = static_cast<int32_t*>(Kestrel::AlignedAlloc(count * sizeof(int32_t), 16, 0));
  std::memset(p, 0, count * sizeof(int32_t));
  return p;
}

template <class T>
void FreeAll(std::vector<T*>& blocks) {
  for (T* b : blocks) Kestrel::AlignedFree(b);
  blocks.clear();
}

// One reflection at each edge; what a single reflection cannot reach (a window more
// than three times the image) is held at the nearest edge.
int32_t Mirror(int32_t v, int32_t size) {
  // With size 10, -3 becomes 3 and 12 becomes 7. Sample 0 is not repeated at the left edge, while
  // the last sample is repeated at the right (10 becomes 9).
  if (v < 0) v = -v;
  if (v >= size) v = 2 * size - v - 1;
  if (v < 0) v = 0;
  if (v >= size) v = size - 1;
  return v;
}

}  // namespace

int32_t TextureFilterBank::WindowSide(int32_t width, int32_t height) {
  // The window must exceed the image diagonal so that a turned image still fits, and be a power of
  // two because the rotations wrap indices with masks. For 640 x 480 the diagonal is 800, need is
  // 801 and the window is 1024.
  const int64_t need =
      static_cast<int64_t>(std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height)) + 1;
  int32_t window = 2;
  while (window < need) window *= 2;
  return window;
}

TextureFilterBank::TextureFilterBank()
    : initialized_(0),
      applied_(0),
      orientations_(0),
      scales_(0),
      width_(0),
      height_(0),
      allocatedWidth_(0),
      allocatedHeight_(0),
      window_(0),
      octaves_(0),
      orientationGroups_(0),
      windowImage_(nullptr),
      radius_{},
      sigmaStep_{},
      recursiveCoefficients_{},
      boundaryMatrix_{},
      rows_{},
      halfImage_(nullptr),
      useVector_(true),
      allocationCount_(0) {}

TextureFilterBank::~TextureFilterBank() { Release(); }

// Returns the bank to its uninitialized state; only useVector_ and allocationCount_ survive.
// Pointers are nulled and lists emptied because the destructor or a later Initialize releases
// again.
void TextureFilterBank::Release() {
  FreeAll(responses_);
  FreeAll(rotatedWindows_);
  FreeAll(pyramid_);
  FreeAll(smoothed_);
  FreeAll(filtered_);
  Kestrel::AlignedFree(windowImage_);
  windowImage_ = nullptr;
  for (float*& r : rows_) {
    Kestrel::AlignedFree(r);
    r = nullptr;
  }
  Kestrel::AlignedFree(halfImage_);
  halfImage_ = nullptr;
  for (auto& k : kernels_) k.clear();
  firstWeights_.clear();
  initialized_ = applied_ = 0;
  orientations_ = scales_ = width_ = height_ = 0;
  allocatedWidth_ = allocatedHeight_ = window_ = octaves_ = orientationGroups_ = 0;
  std::memset(radius_, 0, sizeof radius_);
  std::memset(sigmaStep_, 0, sizeof sigmaStep_);
  std::memset(recursiveCoefficients_, 0, sizeof recursiveCoefficients_);
  std::memset(boundaryMatrix_, 0, sizeof boundaryMatrix_);
}

void TextureFilterBank::Initialize(int32_t orientations, int32_t scales, int32_t width, int32_t height) {
  // Even a call that keeps the buffers withdraws the old responses, so Apply has to run again
  // before measuring.
  applied_ = 0;
  if (initialized_ && orientations == orientations_ && scales == scales_) {
    if (width == width_ && height == height_) return;
    // A smaller picture reuses the buffers: its window is no larger than the allocated one, and
    // the kernels do not depend on image size. Both sides must fit; a smaller area alone is not
    // enough.
    if (width <= allocatedWidth_ && height <= allocatedHeight_) {
      width_ = width;
      height_ = height;
      window_ = WindowSide(width, height);
      return;
    }
  }
  Release();
  orientations_ = orientations;
  scales_ = scales;
  width_ = allocatedWidth_ = width;
  height_ = allocatedHeight_ = height;
  window_ = WindowSide(width, height);
  // Both counts round up: with four kernels per octave and four lanes, 6 scales take 2 octaves and
  // 6 orientations take 2 groups.
  octaves_ = (scales + kKernels - 1) / kKernels;
  orientationGroups_ = (orientations + kLanes - 1) / kLanes;
  try {
    Allocate();
    BuildKernels();
  } catch (...) {
    Release();
    throw;
  }
  initialized_ = 1;
  ++allocationCount_;
}

// The push order fixes the indexing used elsewhere: pyramid_ by octave then group, responses_ by
// octave then orientation. Response images have full picture size in every octave, though higher
// octaves fill only their start.
void TextureFilterBank::Allocate() {
  const size_t w = static_cast<size_t>(window_);
  windowImage_ = NewSamples(w * w);
  for (int32_t n = 0; n < orientations_; ++n) rotatedWindows_.push_back(NewSamples(w * w));
  for (int32_t o = 0; o < octaves_; ++o) {
    const size_t side = static_cast<size_t>(OctaveSide(window_, o));
    for (int32_t g = 0; g < orientationGroups_; ++g) {
      pyramid_.push_back(NewLaneImage(side * side, 0.0f));
      for (int k = 0; k < kKernels; ++k) {
        smoothed_.push_back(NewLaneImage(side * side, kUnreachedResponse));
        filtered_.push_back(NewLaneImage(side * side, kUnreachedResponse));
      }
    }
    for (int32_t n = 0; n < orientations_; ++n)
      responses_.push_back(NewLaneImage(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0.0f));
  }
  for (float*& r : rows_) r = NewLaneImage(w, 0.0f);
  halfImage_ = NewLaneImage(w * (w / 2 + 1), 0.0f);
}

void TextureFilterBank::BuildKernels() {
  float frequency[kKernels];
  for (int k = 0; k < kKernels; ++k) {
    frequency[k] = GaborFrequency(k);
    radius_[k] = GaborRadius(frequency[k]);
    kernels_[k] = EvenGaborTaps(frequency[k], radius_[k]);
  }
  // Starts at 1 because kernel 0 takes its vertical smoothing from the fixed weights; entry 0 of
  // the three recursive tables stays zero and is not read.
  for (int k = 1; k < kKernels; ++k) {
    sigmaStep_[k] = GaborSigma(frequency[k]) - GaborSigma(frequency[k - 1]);
    const RecursiveGaussian g = MakeRecursiveGaussian(sigmaStep_[k]);
    std::memcpy(recursiveCoefficients_[k], g.coefficients, sizeof g.coefficients);
    std::memcpy(boundaryMatrix_[k], g.boundary, sizeof g.boundary);
  }
  firstWeights_ = FirstSmoothingWeights();
}

void TextureFilterBank::Apply(const int32_t* pImage, int32_t width, int32_t height) {
  if (!initialized_) ThrowInvalidOperationException(L"Initialize have not been called first");
  if (!pImage) RaiseNull(L"pImage");
  if (width != width_) RaiseArgument(L"width is different from initialized value");
  if (height != height_) RaiseArgument(L"height is different from initialized value");
  // Cleared only after the checks, so a refused call leaves the previous responses measurable,
  // while an exception during the work below leaves none.
  applied_ = 0;

  const int32_t w = window_;
  // Lines up the centres of image and window. With width 640 and window 1024, dx is -192, so
  // window column 512 shows image column 320 and column 0 mirrors to column 192.
  const int32_t dx = width_ / 2 - w / 2, dy = height_ / 2 - w / 2;
  for (int32_t r = 0; r < w; ++r) {
    const int32_t y = Mirror(r + dy, height_);
    for (int32_t c = 0; c < w; ++c) windowImage_[static_cast<size_t>(r) * w + c] = pImage[static_cast<size_t>(y) * width_ + Mirror(c + dx, width_)];
  }
  // Turning the picture by the negative angle lets one fixed pair of column and row passes serve
  // every orientation; Filter applies the positive angle afterwards to undo it.
  for (int32_t n = 0; n < orientations_; ++n)
    RotateWindowFixed(windowImage_, rotatedWindows_[n], w, -kPi * n / orientations_);

  // Lane a of group g carries orientation 4g + a; a short last group repeats its first.
  const size_t area = static_cast<size_t>(w) * w;
  for (int32_t g = 0; g < orientationGroups_; ++g) {
    float* out = pyramid_[g];
    for (int a = 0; a < kLanes; ++a) {
      // With 6 orientations, lanes 2 and 3 of group 1 hold copies of orientation 4, and their
      // results are never read.
      const int32_t n = kLanes * g + a < orientations_ ? kLanes * g + a : kLanes * g;
      const int32_t* in = rotatedWindows_[n];
      // Dividing by 65536 turns the 16.16 fixed-point samples back into pixel units.
      for (size_t p = 0; p < area; ++p) out[4 * p + a] = static_cast<float>(in[p]) / 65536.0f;
    }
  }

  if (useVector_)
    Filter<SseLanes>();
  else
    Filter<ScalarLanes>();
  applied_ = 1;
}

template <class Lanes>
void TextureFilterBank::Filter() {
  // Each level is averaged from the one before it, so octaves must be built in rising order.
  for (int32_t o = 1; o < octaves_; ++o)
    for (int32_t g = 0; g < orientationGroups_; ++g)
      BoxHalve<Lanes>(pyramid_[orientationGroups_ * (o - 1) + g], window_ >> (o - 1), pyramid_[orientationGroups_ * o + g]);

  for (int32_t o = 0; o < octaves_; ++o) {
    const int32_t side = window_ >> o;
    // An octave shifted down to nothing has no pixels to filter. MeasureTexture refuses it too,
    // since its tiles also shrink to zero.
    if (side < 1) continue;
    for (int32_t g = 0; g < orientationGroups_; ++g) {
      // Kernel 0 is smoothed from the pyramid, and each later kernel from its predecessor's
      // result, so k must rise. halfImage_ and rows_ are scratch space overwritten for every
      // group.
      FirstVerticalSmoothing<Lanes>(pyramid_[orientationGroups_ * o + g], side, KernelImage(smoothed_, o, g, 0),
                                    halfImage_, firstWeights_.data(), kFirstSmoothingRadius);
      for (int k = 1; k < kKernels; ++k)
        RecursiveColumns<Lanes>(KernelImage(smoothed_, o, g, k - 1), side, KernelImage(smoothed_, o, g, k),
                                recursiveCoefficients_[k], boundaryMatrix_[k], rows_);
      float* images[kKernels];
      for (int k = 0; k < kKernels; ++k) {
        images[k] = KernelImage(filtered_, o, g, k);
        FilterRows<Lanes>(KernelImage(smoothed_, o, g, k), side, images[k], kernels_[k].data(), radius_[k]);
      }
      // Before this step image k holds kernel k with orientations in its lanes; afterwards image a
      // holds orientation 4g + a with kernels in its lanes. That is why the loop below picks image
      // n % kLanes, and why there must be as many kernels as lanes.
      TransposeLanes<Lanes>(images, static_cast<size_t>(side) * side);
    }
    for (int32_t n = 0; n < orientations_; ++n) {
      const float angle = static_cast<float>(kPi * n / orientations_);
      InverseRotateCrop<Lanes>(KernelImage(filtered_, o, n / kLanes, n % kLanes), side, responses_[orientations_ * o + n],
                               width_ >> o, height_ >> o, angle);
    }
  }
}

void TextureFilterBank::MeasureTexture(int32_t orientation, int32_t scale, int32_t windowWidth, int32_t windowHeight,
                                       float* pResult) const {
  if (!pResult) RaiseNull(L"pResult");
  *pResult = 0.0f;
  if (!applied_) ThrowInvalidOperationException(L"Apply have not been called first");
  if (orientation < 0 || orientation >= orientations_) RaiseArgument(L"orientation");
  if (scale < 0 || scale >= scales_) RaiseArgument(L"scale");
  // Scale 6 is lane 2 of octave 1. The window is given in full-size pixels and shrinks with the
  // octave, so a side of 32 becomes a tile side of 16.
  const int32_t octave = scale / kKernels, lane = scale % kKernels;
  const int32_t tileW = windowWidth >> octave, tileH = windowHeight >> octave;
  // A tile of no pixels has no deviation to measure: refused with the other window errors.
  if (windowWidth < 0 || windowWidth > width_ / 2 || windowHeight < 0 || windowHeight > height_ / 2 || tileW == 0 ||
      tileH == 0)
    RaiseArgument(L"window");

  const int32_t rw = width_ >> octave, rh = height_ >> octave;
  const float* response = responses_[orientations_ * octave + orientation];
  auto value = [&](int32_t x, int32_t y) { return response[4 * (static_cast<size_t>(y) * rw + x) + lane]; };

  float maxValue = -1000000.0f, minValue = 1000000.0f;
  for (int32_t y = 0; y < rh; ++y)
    for (int32_t x = 0; x < rw; ++x) {
      float v = value(x, y);
      // Clamping affects only the range, not the tile statistics below. A response running from -3
      // to 5 counts as a range of about 5, which gives a threshold of about 0.5.
      if (v < -0.01f) v = 0.0f;
      if (v > maxValue) maxValue = v;
      if (v < minValue) minValue = v;
    }
  const float threshold = 0.2f * ((maxValue - minValue) / 2.0f);

  // Tile sums run in double: a tile of equal values then has exactly that mean and a
  // deviation of exactly 0, so a flat response never counts as textured against a
  // threshold of 0 through the rounding of a single-precision sum.
  const int32_t tilesX = rw / tileW, tilesY = rh / tileH;
  const double area = static_cast<double>(tileW) * tileH;
  int32_t textured = 0;
  for (int32_t ty = 0; ty < tilesY; ++ty)
    for (int32_t tx = 0; tx < tilesX; ++tx) {
      double sum = 0.0;
      for (int32_t y = ty * tileH; y < (ty + 1) * tileH; ++y)
        for (int32_t x = tx * tileW; x < (tx + 1) * tileW; ++x) sum += value(x, y);
      const double mean = sum / area;
      double squares = 0.0;
      for (int32_t y = ty * tileH; y < (ty + 1) * tileH; ++y)
        for (int32_t x = tx * tileW; x < (tx + 1) * tileW; ++x) {
          const double d = value(x, y) - mean;
          squares += d * d;
        }
      // The result is the share of textured tiles in ten-thousandths: 3 of 12 tiles give 2500.
      if (std::sqrt(squares / area) > threshold) ++textured;
    }
  *pResult = 10000.0f * static_cast<float>(textured) / static_cast<float>(tilesX * tilesY);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
