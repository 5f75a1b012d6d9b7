// The associative memory's state block and its records, with the memory's free
// functions as static members (first argument the block). The free functions refuse
// bad calls through AmErrorSink and then return without effect; only allocation
// failures of the toolkit's operators leave them as exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "AmEntryArena.h"
#include "AmErrorSink.h"
#include "AmParticleFilter.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

struct CvAssociativeMemory;

// An entry of the tree. The root has level 0 and no descriptor.
struct CvAMNode {
  uint64_t id = 0;
  uint64_t hits = 0;  // saturates at 2^64 - 1
  uint64_t threshold = 0;
  int32_t data = 0;
  CvAssociativeMemory* memory = nullptr;
  int32_t gridX = 0, gridY = 0;
  int16_t* descriptor = nullptr;    // gridX x gridY values row by row, -32768 masked; in the arena
  std::vector<CvAMNode*> children;  // a slot is NULL after a removal
  int32_t freeSlot = -1;            // an empty slot seen by the last search, or -1
  int16_t level = 0;
};

// A scan hit, or a cluster of hits holding sums.
struct CvAMHit {
  int32_t sumCentreX, sumCentreY, sumWidth, sumHeight;
  double sumSimilarity;
  int32_t count;
  int32_t data;
};

// What a tracking callback may hang on a tracker; the memory deletes it with the
// tracker (dropped, memory created anew or released).
class AmTrackUserValue {
 public:
  virtual ~AmTrackUserValue() {}
};
using AmTrackUserSlot = std::unique_ptr<AmTrackUserValue>;

struct CvAMTrack {
  explicit CvAMTrack(uint32_t seed) : filter(64, seed) {}
  uint8_t active = 0;
  int32_t centreX = 0, centreY = 0;
  float motionX = 0.0f, motionY = 0.0f;  // expected displacement in window units
  int32_t width = 0, height = 0;
  double similarity = 0.0;  // a decaying sum
  int32_t data = 0;
  uint64_t lastUpdate = 0;
  uint32_t updates = 0;
  AmParticleFilter filter;
  AmTrackUserSlot user;
};

// The record handed to a scan callback.
struct CvAMResult {
  int32_t data;
  int32_t x, y, width, height;
  double similarity;
  uint32_t entryCount;
  AmTrackUserSlot* userSlot;  // the tracker's user value for tracking events, else NULL
};

// Events of the scan callbacks.
enum : int32_t {
  kAmEventStart = 0,
  kAmEventMiss = 1,
  kAmEventMatch = 2,
  kAmEventObject = 3,
  kAmEventTracked = 4,
  kAmEventLearned = 5,
  kAmEventEnd = 6,
};

// The callback: event, record (NULL for start and end), user value; result ignored.
typedef void (*RcgAMFunc)(int32_t event, CvAMResult* record, void* user);

// An element of ScanImage's output.
struct AMScanResult {
  uint32_t data;
  int32_t x, y, width, height;
  double similarity;
  uint32_t reserved0, reserved1;
};

struct CvAssociativeMemory {
  std::vector<CvAMHit> hitList;
  std::vector<std::unique_ptr<CvAMTrack>> trackList;
  float lowerBound[2] = {0.0f, 0.0f};
  float upperBound[2] = {0.0f, 0.0f};
  int32_t trackGate = 0;
  int32_t sizeGate = 0;
  int32_t stepX = 0, stepY = 0;
  float stepX2 = 0.0f, stepY2 = 0.0f;
  uint64_t frameCount = 0;
  CvAMNode* root = nullptr;
  // Freed entries by level, with their child lists and descriptor storage, reused by
  // the next entries made at that level: reloading or relearning a memory allocates
  // only beyond the largest tree it held. All of them live in the arena.
  std::vector<std::vector<CvAMNode*>> spareEntries;
  AmEntryArena arena;
  int32_t windowWidth = 0, windowHeight = 0;
  int32_t baseWidth = 0, baseHeight = 0;
  int32_t levelBaseWidth = 0, levelBaseHeight = 0;
  std::vector<std::pair<int32_t, int32_t>> levelSizes;  // levels + 1 pairs
  std::vector<cv::Rect> levelRects;                     // levels + 1
  std::vector<cv::Rect> childRects;                     // levels
  std::vector<int16_t> scratch;
  int32_t scanStepX = 0, scanStepY = 0;
  int32_t mergeRadius2 = 0;
  float scaleX = 0.0f, scaleY = 0.0f;
  uint32_t entryCount = 0;
  int16_t maxLevel = 0;
  uint32_t descriptorBytes = 0;
  uint64_t idCounter = 0;
  int16_t levels = 0;
  int16_t maxLevels = 0;
  uint64_t operationCount = 0;
  uint8_t lastResult = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  cv::Mat image;     // empty until a SetImage passed
  cv::Mat mask;      // empty when none is in effect; shares the caller's pixels
  cv::Mat integral;  // (imageHeight + 1) x (imageWidth + 1), 32-bit signed
  uint32_t entryCountAtLastPrune = 0;
  uint32_t trackerSeed = 0;  // seeds each new tracker's filter, so runs repeat

  CvAssociativeMemory() = default;
  CvAssociativeMemory(const CvAssociativeMemory&) = delete;
  CvAssociativeMemory& operator=(const CvAssociativeMemory&) = delete;
  ~CvAssociativeMemory() { Release(this); }

  // Discards everything and sets the memory up empty for the window (levels 0: the default).
  static void Create(CvAssociativeMemory* am, int32_t width, int32_t height, int16_t levels);
  // Frees every entry, table and tracker; no root afterwards.
  static void Release(CvAssociativeMemory* am);
  // An 8-bit one-channel image and an optional mask of its size; the mask is smoothed
  // in place and stays in effect until the next SetImage, so the caller keeps it alive.
  static void SetImage(CvAssociativeMemory* am, const cv::Mat* image, cv::Mat* mask);
  static void SetWindowSize(CvAssociativeMemory* am, int32_t width, int32_t height);
  static void Write(CvAssociativeMemory* am, int32_t x, int32_t y, int32_t width, int32_t height,
                    const int32_t* apData);
  // 1 when no comparison on the way down failed, else 0; a refused call returns the
  // previous result.
  static int32_t Read(CvAssociativeMemory* am, int32_t x, int32_t y, int32_t width, int32_t height, cv::Rect* pRect,
                      int32_t** ppData, uint64_t* pId, uint64_t* pHits, double* pSimilarity, bool learn);
  static void RemoveWithId(CvAssociativeMemory* am, const int32_t* apData);
  static void Prune(CvAssociativeMemory* am);

  // Blob (throws toolkit exceptions).
  static uint32_t GetSize(const CvAssociativeMemory* am);
  static void Serialize(const CvAssociativeMemory* am, uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize);
  static void Deserialize(CvAssociativeMemory* am, const uint8_t* pBuffer, uint32_t size, uint32_t* pSize);

  // Scans of the image last given to SetImage.
  static void ObjectRecognition(CvAssociativeMemory* am, RcgAMFunc callback, void* user);
  static void ObjectTracking(CvAssociativeMemory* am, RcgAMFunc callback, void* user, bool learn, double learnThreshold,
                             double relearnThreshold);

  // Level geometry (Create's tables must exist).
  int32_t GridX(int32_t level) const;
  int32_t GridY(int32_t level) const;
};

// The path reported with every refusal of the memory.
extern const char* const kAmSourcePath;

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
