/*
 * Stores match records behind an array of owned pointers, of which the first count are the current
 * result. Slots past count may still hold records from earlier results, which AddRecord hands out
 * again before it makes new ones. A matcher reserves the first record early so that adding the
 * empty one later needs no memory.
 */
#include "KmsfMatchingDetails.h"

#include <cstring>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

void MatchRecord::SetTransform(double a, double cx, double cy, double s, double tx, double ty) {
  angle = a;
  centerX = cx;
  centerY = cy;
  scale = s;
  shiftX = tx;
  shiftY = ty;
}

void MatchRecord::SetEmpty() {
  SetTransform(0, 0, 0, 0, 0, 0);
  score = 0;
  pairs.SetCount(0);
}

MatchingDetailsKMSF::MatchingDetailsKMSF(const MatchingDetailsKMSF& other) : IMatchingDetails() { CopyFrom(other); }

MatchingDetailsKMSF::~MatchingDetailsKMSF() {
  // Runs to capacity, not count, because cleared records are still owned; deleting an empty slot
  // does nothing.
  for (int32_t i = 0; i < capacity; ++i) delete records[i];
  delete[] records;
}

void MatchingDetailsKMSF::GetTypeId(uint32_t* pTypeId) const {
  if (pTypeId == nullptr) RaiseNull(L"pTypeId");
  *pTypeId = kMatchingDetailsKmsfTypeId;
}

void MatchingDetailsKMSF::GetVersion(uint32_t* pVersion) const {
  if (pVersion == nullptr) RaiseNull(L"pVersion");
  *pVersion = kMatchingDetailsKmsfVersion;
}

MatchRecord* MatchingDetailsKMSF::AddRecord() {
  // Grows before anything changes, so a failure keeps the records.
  GrowPointerSlots(records, capacity, count + 1, growBy);
  // Relies on GrowPointerSlots leaving new slots null.
  if (records[count] == nullptr) {
    MatchRecord* record = new MatchRecord();
    record->SetEmpty();
    records[count] = record;
  }
  return records[count++];
}

void MatchingDetailsKMSF::CopyRecord(MatchRecord* destination, const MatchRecord* source) {
  const int32_t n = source->pairs.GetCount();
  destination->pairs.SetCount(n);
  if (n > 0) std::memcpy(destination->pairs.Get(0), source->pairs.Get(0), sizeof(KeypointPair) * static_cast<size_t>(n));
  destination->SetTransform(source->angle, source->centerX, source->centerY, source->scale, source->shiftX,
                            source->shiftY);
  destination->score = source->score;
}

void MatchingDetailsKMSF::CopyFrom(const MatchingDetailsKMSF& other) {
  if (&other == this) return;
  Clear();
  for (int32_t i = 0; i < other.count; ++i) CopyRecord(AddRecord(), other.records[i]);
}

void MatchingDetailsKMSF::ReserveFirstRecord() {
  if (capacity > 0 && records[0] != nullptr) return;
  const int32_t kept = count;
  // With count at 0, AddRecord fills slot 0; restoring it keeps the record out of the result.
  count = 0;
  AddRecord();
  count = kept;
}

void MatchingDetailsKMSF::EnsureResultRecord() {
  if (count > 0) return;
  // A reused record still holds an old match, so it is emptied here.
  AddRecord()->SetEmpty();
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
