// The mark (see Fas.cpp) and packet position of every picture as the counting pass
// saw them, by picture number: a picture decoded later under the same number with
// another mark or from another position is not that picture, as when a packet was
// lost and every later number shifted, or when the demuxer skipped damaged bytes
// and numbered what it found after them as if nothing was missing. Where the
// counting pass decoded whole pictures (in and before damage, see "Damage and
// seeks" in Fas.cpp), each also keeps a digest of its pixels.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Video {

struct FasFrameMark {
  int64_t mark;
  int64_t pos;      // -1 unknown
  uint64_t digest;  // picture_digest of the pixels; 0 none recorded
};

struct FasFrameMarks {
  FasFrameMark* marks;  // C allocator
  int count;
  int capacity;
};

// Records picture `index` when it is the next one not yet recorded; false when out
// of memory (the pictures from there on go unchecked).
bool frame_marks_note(FasFrameMarks* marks, int index, FasFrameMark mark);
// Whether picture `index` was recorded with another mark or position (a position
// unknown either time is not compared); false for pictures never recorded.
bool frame_marks_differ(const FasFrameMarks* marks, int index, FasFrameMark mark);
// The digest recorded for picture `index`; 0 when none was.
uint64_t frame_marks_digest(const FasFrameMarks* marks, int index);
void frame_marks_release(FasFrameMarks* marks);

}  // namespace Video
}  // namespace Kestrel
