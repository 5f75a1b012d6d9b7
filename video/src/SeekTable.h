// The keyframe table of the frame-accurate seeking layer: one entry per keyframe
// picture, in increasing picture number, filled while the stream is decoded.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Video {

struct FasSeekEntry {
  int32_t frame_index;  // number of the keyframe picture
  int64_t start_dts;    // timestamp handed to the demuxer's seek: decoding starts at or before the keyframe
  int64_t end_dts;      // timestamp that marks the keyframe picture when it leaves the decoder
  int64_t start_pts;    // the same start as a presentation timestamp (for demuxers that seek by those)
  int64_t start_pos;    // byte position of the start packet: the seek for streams without timestamps,
                        // and the check that a timestamp seek landed where the counting pass saw it
  int64_t key_pos;      // byte position of the keyframe's own packet (-1 unknown): a picture found after
                        // a seek with the right mark but from elsewhere is not this keyframe
  int32_t damaged;      // 1 when the counting pass met damage decoding the pictures from this keyframe
                        // to the next: the decoder may conceal it with what it kept from before the
                        // keyframe (see "Damage and seeks" in Fas.cpp)
  int32_t depends_from; // damaged: the first picture that a seek to this keyframe is known not to make
                        // as reading on made it, or that cannot be checked (INT32_MAX: none); seeks to
                        // it and later ones start before the run
  int32_t reach_from;   // damaged: the first picture that a seek from before the run is known not to
                        // make as reading on from the start of the file made it (INT32_MAX: none);
                        // seeks to it and later ones start at reach_start
  int32_t reach_start;  // damaged, with reach_from: the keyframe such seeks start at, before the run's
                        // start (the first picture: from the start of the file)
};

struct FasSeekTable {
  FasSeekEntry* entries;
  int completed;  // 1 once the stream has been decoded to its end
  int n_frames;   // pictures decoded so far; -1 before the first
  int n_entries;
  int capacity;
};

// Table results: 0, 2 (bad argument or nothing found) or 3 (out of memory).
enum { seek_table_ok = 0, seek_table_invalid = 2, seek_table_no_memory = 3 };

// A negative capacity means the default of 100 entries. On allocation failure the
// table is left empty with capacity 0 (and every append then fails with 2).
void seek_table_init(FasSeekTable* table, int capacity);
void seek_table_release(FasSeekTable* table);
// Drops an entry that does not lie beyond the last one, so that revisiting a
// stretch after a seek adds no duplicates; grows by doubling.
int seek_table_append(FasSeekTable* table, const FasSeekEntry* entry);
// The last entry at or before target; with offset > 0 its start (both forms) is
// taken from the entry `offset` places earlier, so the same keyframe is reached
// from further back.
int seek_table_find(const FasSeekTable* table, FasSeekEntry* out, int target, int offset);
// Marks the entry at or before picture `index` damaged (nothing when there is none).
void seek_table_mark_damaged(FasSeekTable* table, int index);
// Marks picture `index` as one that a seek to the entry at or before it does not make
// as reading on made it (nothing when there is no entry or it is not damaged).
void seek_table_mark_dependent(FasSeekTable* table, int index);
// Marks picture `index` as one that a seek from keyframe `started_at`, at or
// before its run's start, did not make as reading on from the start of the file
// made it (nothing when its entry is not damaged): seeks to it and to the rest of
// its stretch start further back from then on, twice as far before the run's start
// as `started_at` lay (one keyframe at first), or from the first entry, and from
// before an earlier run that the start would fall in. A negative `started_at`
// sends them to the first entry at once.
void seek_table_reach_back(FasSeekTable* table, int index, int started_at);
// Marks every damaged entry dependent from its keyframe on whose run of damaged
// entries starts (see seek_table_clean_start) at picture `from` or after it, and
// before picture `to`.
void seek_table_depend_between(FasSeekTable* table, int from, int to);
// Whether the entry at or before picture `index` is damaged.
bool seek_table_damaged(const FasSeekTable* table, int index);
// The picture number of the entry before the run of damaged entries that holds the
// entry at or before `index` (that entry's own when it is not damaged); -1 when no
// entry lies there.
int seek_table_run_start(const FasSeekTable* table, int index);
// The picture number of the entry `back` places before the one at or before
// `index` (the first entry's when there are fewer); -1 when no entry lies there.
int seek_table_keyframe_before(const FasSeekTable* table, int index, int back);
// Where a seek to picture `target` starts so that the decoder has there what it had
// reading on from the start of the file: target itself (the entry at or before it)
// unless that entry is damaged and dependent from target or earlier on; else the
// entry before the run of damaged entries that holds it (or the first entry), or the
// stretch's reach_start from its reach_from on. Target too when no entry
// lies at or before it.
int seek_table_clean_start(const FasSeekTable* table, int target);
// Whether the entry at or before picture `index`, or the one after it, is damaged,
// or a later damaged entry's seeks start at or before it (reach_start): decoding
// on from that entry meets damage before the entry after next, or leads into a run
// of damaged entries that seeks start before.
bool seek_table_damage_ahead(const FasSeekTable* table, int index);

}  // namespace Video
}  // namespace Kestrel
