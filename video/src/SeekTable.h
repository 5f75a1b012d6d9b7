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

}  // namespace Video
}  // namespace Kestrel
