#include <gtest/gtest.h>

#include <initializer_list>

#include "SeekTable.h"

using namespace Kestrel::Video;

namespace {

struct Table {
  FasSeekTable t{};
  explicit Table(int capacity = -1) { seek_table_init(&t, capacity); }
  ~Table() { seek_table_release(&t); }
  int Append(int index, int64_t start, int64_t end) {
    FasSeekEntry e{index, start, end, start + 5, -1, -1, 0, INT32_MAX, INT32_MAX, INT32_MAX};
    return seek_table_append(&t, &e);
  }
  // Keyframes every 25 pictures from 0 to `last`, those at `damaged` marked damaged.
  void Keyframes(int last, std::initializer_list<int> damaged) {
    for (int index = 0; index <= last; index += 25) Append(index, index * 10, index * 10 + 1);
    for (int index : damaged) seek_table_mark_damaged(&t, index);
  }
};

TEST(SeekTable, AppendKeepsIncreasingIndicesAndGrows) {
  Table table;
  EXPECT_EQ(table.t.capacity, 100);
  EXPECT_EQ(table.t.n_frames, -1);
  EXPECT_EQ(table.t.completed, 0);
  for (int i = 0; i < 250; ++i) ASSERT_EQ(table.Append(i * 12, i * 100, i * 100 + 1), seek_table_ok);
  EXPECT_EQ(table.t.n_entries, 250);
  EXPECT_EQ(table.t.capacity, 400);  // doubled twice
  for (int i = 0; i < 250; ++i) {
    ASSERT_EQ(table.t.entries[i].frame_index, i * 12);
    ASSERT_EQ(table.t.entries[i].end_dts, i * 100 + 1);
  }
  // Revisiting a keyframe after a seek, or an older one, adds nothing.
  EXPECT_EQ(table.Append(249 * 12, 0, 0), seek_table_ok);
  EXPECT_EQ(table.Append(5, 0, 0), seek_table_ok);
  EXPECT_EQ(table.t.n_entries, 250);
  EXPECT_EQ(table.t.entries[249].start_dts, 24900);
}

TEST(SeekTable, FindNearestAndEarlierStarts) {
  Table table;
  table.Append(0, 10, 11);
  table.Append(12, 20, 21);
  table.Append(24, 30, 31);
  struct Case {
    int target, offset, result, index;
    int64_t start, end;
  } cases[] = {
      {0, 0, seek_table_ok, 0, 10, 11},       {11, 0, seek_table_ok, 0, 10, 11},
      {12, 0, seek_table_ok, 12, 20, 21},     {30, 0, seek_table_ok, 24, 30, 31},
      {30, 1, seek_table_ok, 24, 20, 31},     {30, 2, seek_table_ok, 24, 10, 31},
      {30, 3, seek_table_invalid, 0, 0, 0},   {13, 2, seek_table_invalid, 0, 0, 0},
      {-1, 0, seek_table_invalid, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FasSeekEntry e{-7, -7, -7, -7, -7, -7, -7, -7, -7, -7};
    ASSERT_EQ(seek_table_find(&table.t, &e, c.target, c.offset), c.result) << c.target << "/" << c.offset;
    if (c.result != seek_table_ok) continue;
    EXPECT_EQ(e.frame_index, c.index);
    EXPECT_EQ(e.start_dts, c.start);
    EXPECT_EQ(e.end_dts, c.end);
    EXPECT_EQ(e.start_pts, c.start + 5);  // the presentation start travels with the decode start
  }
}

// A seek into a damaged stretch starts at its own keyframe until the stretch is
// known to depend on what came before, from the picture found so on; from there on
// it starts before the run of damaged stretches.
TEST(SeekTable, DamagedStretchesStartAtTheirKeyframeUntilFoundDependent) {
  Table table;
  table.Keyframes(125, {25, 50, 75, 125});
  seek_table_mark_dependent(&table.t, 60);
  seek_table_mark_dependent(&table.t, 125);
  seek_table_mark_dependent(&table.t, 110);  // a stretch without damage depends on nothing
  seek_table_mark_dependent(&table.t, 70);   // a later picture leaves the earlier mark
  const struct Case {
    int target, start, run;
  } cases[] = {
      {10, 10, 0}, {30, 30, 0}, {55, 55, 0}, {60, 0, 0}, {74, 0, 0},
      {80, 80, 0},  {110, 110, 100}, {130, 100, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seek_table_clean_start(&table.t, c.target), c.start) << c.target;
    EXPECT_EQ(seek_table_run_start(&table.t, c.target), c.run) << c.target;
  }
  // Digests that begin after a run's start hold nothing a seek into that run can
  // use; runs that start outside the stretch named keep their starts.
  seek_table_depend_between(&table.t, 1, 100);
  EXPECT_EQ(seek_table_clean_start(&table.t, 30), 30);
  EXPECT_EQ(seek_table_clean_start(&table.t, 80), 80);
  seek_table_depend_between(&table.t, 0, 50);
  EXPECT_EQ(seek_table_clean_start(&table.t, 30), 0);
  EXPECT_EQ(seek_table_clean_start(&table.t, 80), 0);
  EXPECT_EQ(seek_table_clean_start(&table.t, 110), 110);
  EXPECT_EQ(seek_table_clean_start(&table.t, 124), 124);
}

// A start before a run that does not make a picture as reading on from the start
// of the file did sends seeks to it and to the rest of its stretch further back,
// twice as far each time it misses again, down to the first entry; decoding on from
// anywhere from there meets what those seeks start for.
TEST(SeekTable, AStartBeforeTheRunThatMissesReachesFurtherBack) {
  Table table;
  table.Keyframes(250, {150, 175, 200});
  seek_table_mark_dependent(&table.t, 150);
  EXPECT_FALSE(seek_table_damage_ahead(&table.t, 100));
  const struct Step {
    int index, started_at;
    int start_160, start_155, start_170;  // seek_table_clean_start after the step
    bool ahead_of_75, ahead_of_25;          // seek_table_damage_ahead after it
  } steps[] = {
      {160, 125, 100, 125, 100, false, false},  // one keyframe before the run's start
      {170, 100, 50, 125, 50, true, false},     // a miss from there: three before it
      {160, 50, 0, 125, 0, true, true},         // seven: the first entry
      {155, 125, 0, 0, 0, true, true},          // an earlier picture of the stretch starts there too
      {30, 0, 0, 0, 0, true, true},             // a stretch without damage is left alone
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.index) + " from " + std::to_string(s.started_at));
    seek_table_reach_back(&table.t, s.index, s.started_at);
    EXPECT_EQ(seek_table_clean_start(&table.t, 160), s.start_160);
    EXPECT_EQ(seek_table_clean_start(&table.t, 155), s.start_155);
    EXPECT_EQ(seek_table_clean_start(&table.t, 170), s.start_170);
    EXPECT_EQ(seek_table_damage_ahead(&table.t, 75), s.ahead_of_75);
    EXPECT_EQ(seek_table_damage_ahead(&table.t, 25), s.ahead_of_25);
  }
  EXPECT_EQ(seek_table_clean_start(&table.t, 180), 180);  // the next stretch has its own marks
  EXPECT_FALSE(seek_table_damage_ahead(&table.t, 225));
  // A picture without a digest to check against sends the seeks to the first entry at once.
  seek_table_mark_dependent(&table.t, 200);
  seek_table_reach_back(&table.t, 210, -1);
  EXPECT_EQ(seek_table_clean_start(&table.t, 210), 0);
  EXPECT_EQ(seek_table_clean_start(&table.t, 205), 125);
}

// Reaching back never starts inside an earlier run of damaged stretches, whose own
// pictures a start there would not make: it starts before that run.
TEST(SeekTable, AStartReachingBackPassesAnEarlierRun) {
  Table table;
  table.Keyframes(150, {50, 100, 125});
  seek_table_mark_dependent(&table.t, 110);
  seek_table_reach_back(&table.t, 110, 75);
  EXPECT_EQ(seek_table_clean_start(&table.t, 110), 25);
  EXPECT_TRUE(seek_table_damage_ahead(&table.t, 25));
  EXPECT_FALSE(seek_table_damage_ahead(&table.t, 0));
}

TEST(SeekTable, RefusesWhatItCannotUse) {
  Table empty;
  FasSeekEntry e{};
  EXPECT_EQ(seek_table_find(&empty.t, &e, 0, 0), seek_table_invalid);
  EXPECT_EQ(seek_table_find(nullptr, &e, 0, 0), seek_table_invalid);
  empty.Append(0, 0, 0);
  EXPECT_EQ(seek_table_find(&empty.t, nullptr, 0, 0), seek_table_invalid);
  EXPECT_EQ(seek_table_append(nullptr, &e), seek_table_invalid);

  Table none(0);  // no entries allocated at all
  EXPECT_EQ(none.t.capacity, 0);
  EXPECT_EQ(none.Append(0, 0, 0), seek_table_invalid);

  Table released;
  released.Append(3, 1, 2);
  released.t.n_frames = 9;
  released.t.completed = 1;
  seek_table_release(&released.t);
  EXPECT_EQ(released.t.n_entries, 0);
  EXPECT_EQ(released.t.n_frames, -1);
  EXPECT_EQ(released.t.completed, 0);
  EXPECT_EQ(released.t.entries, nullptr);
}

}  // namespace
