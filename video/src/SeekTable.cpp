/*
 * Keeps a growable array of keyframe entries in rising picture number and answers where a seek
 * should start. Entries are appended as decoding proceeds, and the lookups rest on that order: a
 * linear scan finds the last entry at or before a picture. Damage is recorded in steps: an entry
 * is first marked damaged, and only then do the dependence and reach-back marks take hold. Those
 * marks only move a seek's start earlier, and seek_table_clean_start combines them into the
 * picture to start from. The table has no lock of its own.
 */
#include "SeekTable.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "FasLog.h"

namespace Kestrel {
namespace Video {

namespace {

const int kDefaultCapacity = 100;

// Copies into a new block and frees the old one only afterwards, so a failed allocation leaves the
// table and its entries as they were.
int private_resize_table(FasSeekTable* table, int capacity) {
  if (!table || capacity < table->n_entries || capacity <= 0) {
    fas_table_error("invalid argument for private_resize_table()");
    return seek_table_no_memory;
  }
  FasSeekEntry* grown = static_cast<FasSeekEntry*>(malloc(sizeof(FasSeekEntry) * (size_t)capacity));
  if (!grown) {
    fas_table_error("unable to allocate more space for table");
    return seek_table_no_memory;
  }
  if (table->n_entries > 0) memcpy(grown, table->entries, sizeof(FasSeekEntry) * (size_t)table->n_entries);
  free(table->entries);
  table->entries = grown;
  table->capacity = capacity;
  return seek_table_ok;
}

}  // namespace

// Overwrites the entries pointer without freeing it, so a table that already holds entries must go
// through seek_table_release first. A capacity of 0 leaves no array, and appends then fail as
// invalid instead of growing it.
void seek_table_init(FasSeekTable* table, int capacity) {
  if (!table) return;
  if (capacity < 0) capacity = kDefaultCapacity;
  table->entries = capacity > 0 ? static_cast<FasSeekEntry*>(malloc(sizeof(FasSeekEntry) * (size_t)capacity)) : nullptr;
  table->capacity = table->entries ? capacity : 0;
  table->completed = 0;
  table->n_frames = -1;
  table->n_entries = 0;
}

void seek_table_release(FasSeekTable* table) {
  if (!table) return;
  free(table->entries);
  table->entries = nullptr;
  table->capacity = 0;
  table->n_entries = 0;
  table->n_frames = -1;
  table->completed = 0;
}

int seek_table_append(FasSeekTable* table, const FasSeekEntry* entry) {
  if (!table || !table->entries || !entry) {
    fas_table_error("null or invalid seek table");
    return seek_table_invalid;
  }
  // Tested before the growth below, so revisiting a stretch never enlarges a full table. With a
  // last entry at 40, appending 40 or 24 returns ok and changes nothing.
  if (table->n_entries > 0 && entry->frame_index <= table->entries[table->n_entries - 1].frame_index)
    return seek_table_ok;
  if (table->n_entries >= table->capacity) {
    // Doubling keeps the append amortised constant; the bound keeps the int from wrapping.
    if (table->capacity > (1 << 29) || private_resize_table(table, table->capacity * 2) != seek_table_ok) {
      fas_table_error("unable to resize seek table");
      return seek_table_no_memory;
    }
  }
  table->entries[table->n_entries++] = *entry;
  return seek_table_ok;
}

int seek_table_find(const FasSeekTable* table, FasSeekEntry* out, int target, int offset) {
  if (!table || !table->entries || table->n_entries <= 0) {
    fas_table_error("NULL or invalid seek table");
    return seek_table_invalid;
  }
  if (!out) {
    fas_table_error("NULL entry buffer (for return)");
    return seek_table_invalid;
  }
  if (target < table->entries[0].frame_index) {
    fas_table_error("tried to seek to frame index before first frame");
    return seek_table_invalid;
  }
  int i = 0;
  while (i + 1 < table->n_entries && table->entries[i + 1].frame_index <= target) ++i;
  // An offset reaching past the first entry is an error here, while seek_table_keyframe_before
  // settles for the first entry.
  if (offset < 0 || i < offset) {
    fas_table_error("target index out of table range (too small)");
    return seek_table_invalid;
  }
  *out = table->entries[i];
  // Only the start moves back; end_dts and key_pos stay those of the wanted keyframe, so it can
  // still be recognised. With entries at 0, 12 and 24, target 30 and offset 1 give keyframe 24
  // with the start of 12.
  out->start_dts = table->entries[i - offset].start_dts;
  out->start_pts = table->entries[i - offset].start_pts;
  out->start_pos = table->entries[i - offset].start_pos;
  return seek_table_ok;
}

namespace {

// The position of the entry at or before target; -1 when there is none.
int entry_at_or_before(const FasSeekTable* table, int target) {
  if (!table || !table->entries || table->n_entries <= 0 || target < table->entries[0].frame_index) return -1;
  int i = 0;
  while (i + 1 < table->n_entries && table->entries[i + 1].frame_index <= target) ++i;
  return i;
}

}  // namespace

void seek_table_mark_damaged(FasSeekTable* table, int index) {
  const int i = entry_at_or_before(table, index);
  if (i >= 0) table->entries[i].damaged = 1;
}

void seek_table_mark_dependent(FasSeekTable* table, int index) {
  const int i = entry_at_or_before(table, index);
  if (i >= 0 && table->entries[i].damaged && index < table->entries[i].depends_from)
    table->entries[i].depends_from = index;
}

namespace {

// The position of the entry before the run of damaged entries that holds entry i
// (the first entry when the run starts there).
int run_start(const FasSeekTable* table, int i) {
  while (i > 0 && table->entries[i - 1].damaged) --i;
  // Meaningful only for a damaged entry i: for an undamaged one it would name the entry before it,
  // so callers test the flag as well.
  return i > 0 ? i - 1 : 0;
}

}  // namespace

void seek_table_reach_back(FasSeekTable* table, int index, int started_at) {
  const int i = entry_at_or_before(table, index);
  if (i < 0 || !table->entries[i].damaged) return;
  FasSeekEntry& entry = table->entries[i];
  if (index < entry.reach_from) entry.reach_from = index;
  const int run = run_start(table, i), from = entry_at_or_before(table, started_at);
  // Counted in entries, not pictures. A start at or after the run's start entry gives 0, an
  // unknown one the whole way back.
  const int back = started_at < 0 || from < 0 ? run : std::max(0, run - from);
  // With the run's start at entry 8, a failed seek from 8 leads to entry 7, one from 7 to entry 5,
  // one from 5 to entry 1, and one from 1 to entry 0.
  int start = std::max(0, run - 2 * back - 1);
  // Not inside an earlier run: its pictures would need a start of their own.
  if (table->entries[start].damaged) start = run_start(table, start);
  if (table->entries[start].frame_index < entry.reach_start) entry.reach_start = table->entries[start].frame_index;
}

void seek_table_depend_between(FasSeekTable* table, int from, int to) {
  if (!table || !table->entries) return;
  for (int i = 0; i < table->n_entries; ++i) {
    const int run = table->entries[run_start(table, i)].frame_index;
    // The range tests the run's start, not the entry's own number: with 12 and 24 damaged after a
    // sound 0, the range 0 to 12 marks both.
    if (table->entries[i].damaged && run >= from && run < to)
      table->entries[i].depends_from = table->entries[i].frame_index;
  }
}

bool seek_table_damaged(const FasSeekTable* table, int index) {
  const int i = entry_at_or_before(table, index);
  return i >= 0 && table->entries[i].damaged;
}

int seek_table_run_start(const FasSeekTable* table, int index) {
  const int i = entry_at_or_before(table, index);
  if (i < 0) return -1;
  return table->entries[table->entries[i].damaged ? run_start(table, i) : i].frame_index;
}

int seek_table_keyframe_before(const FasSeekTable* table, int index, int back) {
  const int i = entry_at_or_before(table, index);
  if (i < 0) return -1;
  return table->entries[i > back ? i - back : 0].frame_index;
}

int seek_table_clean_start(const FasSeekTable* table, int target) {
  const int i = entry_at_or_before(table, target);
  // The reach_from test below counts only once depends_from is passed. Say entries lie at 0, 12,
  // 24 and 36, with 36 damaged, depends_from 40, reach_from 44 and reach_start 12: target 38 stays
  // 38, 42 starts at 24, and 45 starts at 12.
  if (i < 0 || !table->entries[i].damaged || target < table->entries[i].depends_from) return target;
  if (target >= table->entries[i].reach_from) return table->entries[i].reach_start;
  return table->entries[run_start(table, i)].frame_index;
}

bool seek_table_damage_ahead(const FasSeekTable* table, int index) {
  const int i = entry_at_or_before(table, index);
  if (i < 0) return false;
  if (table->entries[i].damaged || (i + 1 < table->n_entries && table->entries[i + 1].damaged)) return true;
  // Looks beyond the next entry, since a far run may have pushed its start back to here: with 36
  // damaged and its reach_start 12, the answer at 12 is true although 12 and 24 are undamaged.
  for (int j = i + 1; j < table->n_entries; ++j)
    if (table->entries[j].damaged && table->entries[j].reach_start <= table->entries[i].frame_index) return true;
  return false;
}

}  // namespace Video
}  // namespace Kestrel
