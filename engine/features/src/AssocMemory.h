// The associative memory: image patches of a fixed window size learned as a tree of
// coarse-to-fine grey-level descriptors under a 32-bit data value, and looked up
// again. The class owns one state block and forwards to its free functions, which
// report refusals through AmErrorSink; only the blob and file operations throw the
// toolkit's exceptions.
#pragma once

#include <cstdint>

#include "AmState.h"
#include "OBContainers.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Called for every entry below the root; false stops the walk.
typedef bool (*AmTreeVisitor)(int32_t gridX, int32_t gridY, const int16_t* descriptor, int32_t* pData, uint32_t idLow,
                              uint32_t idHigh, uint32_t hitsLow, uint32_t hitsHigh, int32_t childSlots, int16_t level,
                              void* user);

class AssociativeMemory {
 public:
  // The block size of the old storage is kept in the signature; vectors need none.
  explicit AssociativeMemory(int32_t storageBlockSize = 0);
  ~AssociativeMemory();
  AssociativeMemory(const AssociativeMemory&) = delete;
  AssociativeMemory& operator=(const AssociativeMemory&) = delete;

  void Create(int32_t width, int32_t height, int16_t levels) {
    CvAssociativeMemory::Create(state, width, height, levels);
  }
  void SetImage(const cv::Mat* image, cv::Mat* mask) { CvAssociativeMemory::SetImage(state, image, mask); }
  void Write(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* apData) {
    CvAssociativeMemory::Write(state, x, y, width, height, apData);
  }
  int32_t Read(int32_t x, int32_t y, int32_t width, int32_t height, cv::Rect* pRect, int32_t** ppData, uint64_t* pId,
               uint64_t* pHits, double* pSimilarity, bool learn) {
    return CvAssociativeMemory::Read(state, x, y, width, height, pRect, ppData, pId, pHits, pSimilarity, learn);
  }
  void RemoveWithId(const int32_t* apData) { CvAssociativeMemory::RemoveWithId(state, apData); }
  void Prune() { CvAssociativeMemory::Prune(state); }
  // False for a NULL visitor or when the visitor stopped the walk.
  bool WalkTree(AmTreeVisitor visitor, void* user) const;

  uint64_t GetIdCounter() const { return state->idCounter; }
  uint32_t GetEntryCount() const { return state->entryCount; }
  int16_t GetMaxLevel() const { return state->maxLevel; }
  uint64_t GetOperationCount() const { return state->operationCount; }
  void GetWindowSize(int32_t* pWidth, int32_t* pHeight) const;

  // Blob and file.
  uint32_t GetSize() const { return CvAssociativeMemory::GetSize(state); }
  void Serialize(uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) const {
    CvAssociativeMemory::Serialize(state, pBuffer, bufferSize, pSize);
  }
  void Deserialize(const uint8_t* pBuffer, uint32_t size, uint32_t* pSize) {
    CvAssociativeMemory::Deserialize(state, pBuffer, size, pSize);
  }
  bool SaveToFile(const char* path, bool keepAll);
  bool LoadFromFile(const char* path);

  // Scans: 0, or -11 for a NULL list.
  int32_t ScanImage(SimpleVector<AMScanResult>* pResults);
  void ObjectRecognition(RcgAMFunc callback, void* user) {
    CvAssociativeMemory::ObjectRecognition(state, callback, user);
  }
  void ObjectTracking(RcgAMFunc callback, void* user, bool learn, double learnThreshold, double relearnThreshold) {
    CvAssociativeMemory::ObjectTracking(state, callback, user, learn, learnThreshold, relearnThreshold);
  }

  // The state block, for the engine's diagnostics and the tests.
  const CvAssociativeMemory* GetState() const { return state; }

 private:
  CvAssociativeMemory* state;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
