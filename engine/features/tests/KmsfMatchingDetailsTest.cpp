// Match records: slot growth, reuse of records with their old values, copies and
// the pair storage a copy grows to.
#include <gtest/gtest.h>

#include "KmsfMatchingDetails.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// Checks how MatchingDetailsKMSF keeps, reuses and copies its match records. Records are reached
// through an array of pointers; Clear sets the count back but leaves the records in place, so
// AddRecord hands them out again in the same order. FillRecord derives the transform and the score
// from one base, so base 10 gives 11 to 16 and a score of 17, and a swapped or stale field shows
// up. ExpectSameRecord then compares two records by value.
void FillRecord(MatchRecord* r, double base, int32_t pairCount) {
  r->SetTransform(base + 1, base + 2, base + 3, base + 4, base + 5, base + 6);
  r->score = base + 7;
  r->pairs.SetCount(pairCount);
  for (int32_t i = 0; i < pairCount; ++i) *r->pairs.Get(i) = KeypointPair{i, 100 + i};
}

void ExpectSameRecord(const MatchRecord& a, const MatchRecord& b) {
  EXPECT_EQ(a.angle, b.angle);
  EXPECT_EQ(a.centerX, b.centerX);
  EXPECT_EQ(a.centerY, b.centerY);
  EXPECT_EQ(a.scale, b.scale);
  EXPECT_EQ(a.shiftX, b.shiftX);
  EXPECT_EQ(a.shiftY, b.shiftY);
  EXPECT_EQ(a.score, b.score);
  // The counts must agree before the loop, which uses a's count to read from both records.
  ASSERT_EQ(a.pairs.GetCount(), b.pairs.GetCount());
  for (int32_t i = 0; i < a.pairs.GetCount(); ++i) {
    EXPECT_EQ(a.pairs.Get(i)->testIndex, b.pairs.Get(i)->testIndex);
    EXPECT_EQ(a.pairs.Get(i)->modelIndex, b.pairs.Get(i)->modelIndex);
  }
}

}  // namespace

TEST(MatchingDetailsKMSF, FirstRecordMakesRoomForTwentyOneAndGrowsByTwenty) {
  MatchingDetailsKMSF d;
  EXPECT_EQ(d.capacity, 0);
  EXPECT_EQ(d.records, nullptr);
  MatchRecord* first = d.AddRecord();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(d.capacity, 21);
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(first->pairs.GetCount(), 0) << "a new record starts without pairs";
  EXPECT_EQ(first->score, 0.0);
  // Twenty more records bring the count to 21, which fills the first allocation exactly without
  // growing it.
  for (int i = 1; i < 21; ++i) d.AddRecord();
  EXPECT_EQ(d.capacity, 21);
  d.AddRecord();
  EXPECT_EQ(d.capacity, 42) << "count + 1 + 20";
  // A pointer returned by AddRecord stays valid when the array grows, so callers may hold on to it
  // while adding more.
  EXPECT_EQ(d.records[0], first) << "growth moves pointers, never records";
}

TEST(MatchingDetailsKMSF, ClearKeepsRecordsForReuseWithTheirOldValues) {
  MatchingDetailsKMSF d;
  MatchRecord* made[3];
  for (int i = 0; i < 3; ++i) {
    made[i] = d.AddRecord();
    // The three records get the scores 7, 17 and 27 and one, two and three pairs, so each can be
    // recognised after Clear.
    FillRecord(made[i], 10.0 * i, i + 1);
  }
  d.Clear();
  EXPECT_EQ(d.count, 0);
  for (int i = 0; i < 3; ++i) {
    MatchRecord* again = d.AddRecord();
    EXPECT_EQ(again, made[i]);
    EXPECT_EQ(again->score, 10.0 * i + 7) << "the caller resets what it reuses";
    EXPECT_EQ(again->pairs.GetCount(), i + 1);
  }
}

TEST(MatchingDetailsKMSF, CopiesTakeEveryRecordAndTheEmptyRecordStaysEmpty) {
  MatchingDetailsKMSF source;
  FillRecord(source.AddRecord(), 0.0, 3);
  FillRecord(source.AddRecord(), 50.0, 0);
  MatchingDetailsKMSF copy(source);
  ASSERT_EQ(copy.count, 2);
  ExpectSameRecord(*copy.records[0], *source.records[0]);
  ExpectSameRecord(*copy.records[1], *source.records[1]);
  // The copy owns records of its own; a shared pointer would let a change in one object show in
  // the other.
  EXPECT_NE(copy.records[0], source.records[0]);

  // A destination that held more records and pairs before: only the copy remains.
  MatchingDetailsKMSF empty;
  empty.EnsureResultRecord();
  // The destination held two records, the first with three pairs. Neither the second record nor
  // the old pairs and values may remain visible.
  copy.CopyFrom(empty);
  ASSERT_EQ(copy.count, 1);
  const MatchRecord& r = *copy.records[0];
  EXPECT_EQ(r.pairs.GetCount(), 0);
  for (double v : {r.centerX, r.centerY, r.angle, r.scale, r.shiftX, r.shiftY, r.score}) EXPECT_EQ(v, 0.0);

  // Source and destination are one object here, so clearing the destination before copying would
  // lose the records.
  copy.CopyFrom(copy);
  EXPECT_EQ(copy.count, 1) << "copying onto itself keeps the records";
}

TEST(MatchingDetailsKMSF, CopyRecordGrowsPairStorageToCountPlusTwenty) {
  MatchingDetailsKMSF d;
  MatchRecord* destination = d.AddRecord();
  KeypointPair* p = nullptr;
  destination->pairs.Add(&p);  // the first Add leaves storage for exactly 20 pairs
  ASSERT_EQ(destination->pairs.GetCapacity(), 20);
  MatchRecord* fits = d.AddRecord();
  FillRecord(fits, 0.0, 20);
  MatchingDetailsKMSF::CopyRecord(destination, fits);
  EXPECT_EQ(destination->pairs.GetCapacity(), 20) << "20 pairs fit as they are";
  ExpectSameRecord(*destination, *fits);

  MatchRecord* larger = d.AddRecord();
  // Base 1 differs from the base 0 used before, so any value left from the first copy would be
  // noticed. The 25 pairs exceed the capacity of 20, and the storage grows to 25 + 20 = 45.
  FillRecord(larger, 1.0, 25);
  MatchingDetailsKMSF::CopyRecord(destination, larger);
  EXPECT_EQ(destination->pairs.GetCapacity(), 45);
  ExpectSameRecord(*destination, *larger);
}

TEST(MatchingDetailsKMSF, TypeIdAndVersionAreZeroAndRefuseNull) {
  MatchingDetailsKMSF d;
  // Both start at 9 so that the expected zeros must have been written by the getters.
  uint32_t typeId = 9, version = 9;
  d.GetTypeId(&typeId);
  d.GetVersion(&version);
  EXPECT_EQ(typeId, 0u);
  EXPECT_EQ(version, 0u);
  const Thrown a = Catch([&] { d.GetTypeId(nullptr); });
  EXPECT_EQ(a.code, -11);
  EXPECT_EQ(a.message, L"pTypeId is NULL");
  const Thrown b = Catch([&] { d.GetVersion(nullptr); });
  EXPECT_EQ(b.code, -11);
  EXPECT_EQ(b.message, L"pVersion is NULL");
}

TEST(MatchingDetailsKMSF, EnsureResultRecordAddsTheEmptyRecordOnlyWhenNoneIsThere) {
  MatchingDetailsKMSF d;
  d.ReserveFirstRecord();
  EXPECT_EQ(d.count, 0) << "reserving makes the record but does not use it";
  MatchRecord* reserved = d.records[0];
  ASSERT_NE(reserved, nullptr);
  // Puts old values into the reserved record while the count is still 0, so the reset by
  // EnsureResultRecord can be seen.
  FillRecord(reserved, 5.0, 4);
  d.EnsureResultRecord();
  ASSERT_EQ(d.count, 1);
  EXPECT_EQ(d.records[0], reserved);
  EXPECT_EQ(reserved->score, 0.0) << "the reused record is reset to the empty one";
  EXPECT_EQ(reserved->pairs.GetCount(), 0);
  FillRecord(reserved, 5.0, 4);
  // The count is now 1, so this call must change nothing, and the score stays at 5 + 7 = 12.
  d.EnsureResultRecord();
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(reserved->score, 12.0) << "a record in use is left alone";
}
