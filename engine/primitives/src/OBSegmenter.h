// Separates an object held in front of a fixed camera from the learned static
// background and from the hand that holds it, frame by frame.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "OBBackground.h"
#include "OBColorHist.h"
#include "OBGeometry.h"
#include "OBImageMedia.h"
#include "OBRegions.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class ForegroundSegmenter {
 public:
  ForegroundSegmenter();
  ~ForegroundSegmenter() { ReleaseImages(); }
  ForegroundSegmenter(const ForegroundSegmenter&) = delete;
  ForegroundSegmenter& operator=(const ForegroundSegmenter&) = delete;

  // Sizes the segmenter; the caller then makes *pCount3 8-bit 3-channel and *pCount1
  // 8-bit 1-channel work images of that size for Segment. The same size changes nothing.
  void Init(int32_t width, int32_t height, int32_t* pCount3, int32_t* pCount1);
  void ReleaseImages();
  int32_t GetMode() const { return Mode; }
  void SetMode(int32_t mode);
  void RestartLearning() { BackgroundColours.Clear(); }
  void ResetObjectModel() { ObjectModel.Clear(); }
  void ResetHolderModel() { HolderModel.Clear(); }
  void ResetBackground(const cv::Mat* image);
  // image: an 8-bit RGB frame of the set size.
  void LearnBackground(const Kestrel::Images::KImage* image);
  // Work images in the engine's order: 3-channel 0 frame, 1 segmented picture,
  // 2 background picture; 1-channel 0 difference, 1 background mask, 2 foreground
  // mask, 3 holder mask, 4 holder plot, 5 unused.
  void Segment(const Kestrel::Images::KImage* image, const std::vector<Kestrel::Images::KImage*>& images3,
               const std::vector<Kestrel::Images::KImage*>& images1, int32_t* pIsForeground, int32_t* pNeedMoreFrames,
               bool adapting);

  int32_t GetObjectModelSize() const { return ObjectModel.GetSerializedSize(); }
  void SerializeObjectModel(void* pBuffer, int32_t bufferSize, int32_t* pSize) const;
  void SerializeHolderModel(void* pBuffer, int32_t bufferSize, int32_t* pSize) const;
  int32_t DeserializeObjectModel(const void* pBuffer, int32_t bufferSize, int32_t* pSize);
  int32_t DeserializeHolderModel(const void* pBuffer, int32_t bufferSize, int32_t* pSize);
  bool SaveObjectModel(const char* path) const;
  bool LoadObjectModel(const char* path);
  bool SaveHolderModel(const char* path) const;
  bool LoadHolderModel(const char* path);
  bool SaveBackgroundColours(const char* path) const;
  bool LoadBackgroundColours(const char* path);
  void DrawMaskEllipse(const cv::Mat& mask, cv::Mat& dst) const;

  int32_t Mode = 0;
  cv::Mat Frame, Difference, BackgroundMask, ForegroundMask, HolderMask, Segmented, BackgroundImage, HolderPlot,
      Spare;
  cv::Mat BackgroundProbability;  // 32-bit float
  cv::Mat SwappedFrame;           // the frame in blue, green, red order
  cv::Mat LearnFrame;
  cv::Mat ObjectProbability;      // 32-bit float
  HsvPlanes FramePlanes;
  HsvPlanes BackgroundPlanes;
  StaticBackGround Background;
  ColorHistHSF ObjectModel;
  ColorHistHSF BackgroundColours;
  ColorHistHSF Density;
  ColorHistHSF HolderModel;
  RegionAnalyser Regions;

 private:
  void PrepareFrame(const Kestrel::Images::KImage* image, cv::Mat& target);
  void FramePass(int32_t* pIsForeground, int32_t* pNeedMoreFrames, bool adapting);
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
