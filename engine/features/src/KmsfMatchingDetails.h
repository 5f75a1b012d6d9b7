// The result of matching one keypoint template against another: match records,
// each a similarity transform with its score and the keypoint pairs behind it.
#pragma once

#include <cstdint>

#include "OBContainers.h"
#include "OBFeatureInterfaces.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

struct KeypointPair {
  int32_t testIndex;   // keypoint of the test template
  int32_t modelIndex;  // keypoint of the model template
};

// Maps a model picture point (X, Y) into the test picture as
//   X' = scale * ((X - centerX) cos angle - (Y - centerY) sin angle + centerX) + shiftX
//   Y' = scale * ((X - centerX) sin angle + (Y - centerY) cos angle + centerY) + shiftY
// and a model direction D to D - angle. The empty record (every value 0, no pairs)
// stands for "nothing matched"; readers recognise it by its empty pair list.
struct MatchRecord {
  double centerX;
  double centerY;
  double angle;
  double scale;
  double shiftX;
  double shiftY;
  double score;
  SimpleVector<KeypointPair> pairs;

  // The transform's parameters in the order the geometry helpers take them.
  void SetTransform(double a, double cx, double cy, double s, double tx, double ty);
  void SetEmpty();
};

// Records survive Clear and are reused by the next AddRecord with their old values,
// so that a matcher stops allocating once it has held its largest result.
class MatchingDetailsKMSF : public IMatchingDetails {
 public:
  MatchingDetailsKMSF() = default;
  MatchingDetailsKMSF(const MatchingDetailsKMSF& other);
  MatchingDetailsKMSF& operator=(const MatchingDetailsKMSF&) = delete;
  ~MatchingDetailsKMSF() override;

  void GetTypeId(uint32_t* pTypeId) const override;
  void GetVersion(uint32_t* pVersion) const override;

  void Clear() { count = 0; }
  // The record in slot count, made or reused; the caller sets every field.
  MatchRecord* AddRecord();
  void CopyFrom(const MatchingDetailsKMSF& other);
  static void CopyRecord(MatchRecord* destination, const MatchRecord* source);
  // Adds the empty record when there is none; cannot fail once a first record was
  // ever made (see ReserveFirstRecord).
  void EnsureResultRecord();
  // Makes sure slot 0 holds a record, so that EnsureResultRecord never allocates.
  void ReserveFirstRecord();

  int32_t GetCount() const { return count; }
  MatchRecord* GetRecord(int32_t index) const { return records[index]; }

  // Read directly by the matcher, the aggregation and the engine.
  MatchRecord** records = nullptr;
  int32_t capacity = 0;
  int32_t growBy = 20;
  int32_t count = 0;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
