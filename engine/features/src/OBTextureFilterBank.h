// Even Gabor responses of a grey image at several orientations and at scales grouped
// in octaves of four kernels, and the texture measure of one response: the share of
// square tiles whose response varies strongly. The image is turned to each
// orientation in 16.16 fixed point, reduced into an octave pyramid, smoothed down
// its columns and filtered along its rows, then turned back and cropped. After the
// rotation everything runs in single precision on four-lane pixels (four
// orientations, or after the transposition four kernels, side by side), 16 bytes
// per pixel and 16-byte aligned, so that one vector register holds one pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class TextureFilterBank {
 public:
  static constexpr int kKernels = 4;
  static constexpr int kLanes = 4;

  TextureFilterBank();
  ~TextureFilterBank();
  TextureFilterBank(const TextureFilterBank&) = delete;
  TextureFilterBank& operator=(const TextureFilterBank&) = delete;

  // Prepares the bank for images of exactly width x height. The buffers are kept
  // when only the size changes and the new one is not larger in either direction.
  void Initialize(int32_t orientations, int32_t scales, int32_t width, int32_t height);
  // pImage: width x height 32-bit samples, row by row.
  void Apply(const int32_t* pImage, int32_t width, int32_t height);
  // *pResult in 0 to 10000: the share of textured tiles of one response.
  void MeasureTexture(int32_t orientation, int32_t scale, int32_t windowWidth, int32_t windowHeight,
                      float* pResult) const;
  void Release();

  // Side of the square working window for an image: the smallest power of two, at
  // least 2, not below the truncated diagonal plus 1, so every rotation fits in it.
  static int32_t WindowSide(int32_t width, int32_t height);

  // The vector path is the default; the scalar one is the reference it is tested against.
  void SetUseVectorCode(bool use) { useVector_ = use; }

  bool IsInitialized() const { return initialized_ != 0; }
  bool IsApplied() const { return applied_ != 0; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetWindow() const { return window_; }
  int32_t GetOctaves() const { return octaves_; }
  int32_t GetOrientationGroups() const { return orientationGroups_; }
  int32_t GetKernelRadius(int k) const { return radius_[k]; }
  float GetSigmaStep(int k) const { return sigmaStep_[k]; }
  const float* GetKernel(int k) const { return kernels_[k].data(); }
  const float* GetRecursiveCoefficients(int k) const { return recursiveCoefficients_[k]; }
  // Side of octave o's responses: (width >> o) x (height >> o).
  int32_t GetResponseWidth(int32_t octave) const { return width_ >> octave; }
  int32_t GetResponseHeight(int32_t octave) const { return height_ >> octave; }
  // Four-lane pixels of the response of octave o and orientation n (lane k: kernel k).
  const float* GetResponse(int32_t octave, int32_t orientation) const {
    return responses_[orientations_ * octave + orientation];
  }
  // Four-lane pixels of octave o's pyramid image of orientation group g, (window >> o) square.
  const float* GetPyramid(int32_t octave, int32_t group) const { return pyramid_[orientationGroups_ * octave + group]; }
  // How many times the buffers were allocated: reuse shows as an unchanged count.
  int32_t GetAllocationCount() const { return allocationCount_; }

 private:
  void Allocate();
  void BuildKernels();
  template <class Lanes>
  void Filter();
  float* KernelImage(const std::vector<float*>& images, int32_t octave, int32_t group, int32_t kernel) const {
    return images[(orientationGroups_ * octave + group) * kKernels + kernel];
  }

  int32_t initialized_;
  int32_t applied_;
  std::vector<float*> responses_;
  int32_t orientations_;
  int32_t scales_;
  int32_t width_;
  int32_t height_;
  int32_t allocatedWidth_;
  int32_t allocatedHeight_;
  int32_t window_;
  int32_t octaves_;
  int32_t orientationGroups_;
  int32_t* windowImage_;
  std::vector<float> kernels_[kKernels];  // taps h(0) .. h(radius): the kernels are even
  int32_t radius_[kKernels];
  float sigmaStep_[kKernels];
  float recursiveCoefficients_[kKernels][7];
  float boundaryMatrix_[kKernels][9];
  std::vector<int32_t*> rotatedWindows_;
  std::vector<float*> pyramid_;   // octave * groups + group
  std::vector<float*> smoothed_;  // (octave * groups + group) * 4 + kernel
  std::vector<float*> filtered_;
  float* rows_[4];       // the recursive smoothing's start row, its two rows past the end, scratch
  float* halfImage_;    // the first vertical smoothing's half-height image
  std::vector<float> firstWeights_;
  bool useVector_;
  int32_t allocationCount_;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
