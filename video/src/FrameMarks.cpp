/*
 * A growing array of picture marks, appended strictly in picture order and looked up by number.
 */
#include "FrameMarks.h"

#include <stdlib.h>

namespace Kestrel {
namespace Video {

bool frame_marks_note(FasFrameMarks* m, int index, FasFrameMark mark) {
  // A picture decoded again, or one past the next free number, is skipped and still counts as
  // success, so the array has neither duplicates nor gaps.
  if (index != m->count) return true;
  if (m->count == m->capacity) {
    // Doubling keeps the append amortised constant; the bound keeps the int from wrapping.
    if (m->capacity > (1 << 29)) return false;
    const int capacity = m->capacity ? 2 * m->capacity : 256;
    // When realloc fails the old block stays valid, so the marks recorded so far remain usable.
    FasFrameMark* grown = static_cast<FasFrameMark*>(realloc(m->marks, sizeof(FasFrameMark) * (size_t)capacity));
    if (!grown) return false;
    m->marks = grown;
    m->capacity = capacity;
  }
  m->marks[m->count++] = mark;
  return true;
}

bool frame_marks_differ(const FasFrameMarks* m, int index, FasFrameMark mark) {
  if (index < 0 || index >= m->count) return false;
  const FasFrameMark& counted = m->marks[index];
  return counted.mark != mark.mark || (counted.pos >= 0 && mark.pos >= 0 && counted.pos != mark.pos);
}

uint64_t frame_marks_digest(const FasFrameMarks* m, int index) {
  return index >= 0 && index < m->count ? m->marks[index].digest : 0;
}

void frame_marks_release(FasFrameMarks* m) {
  free(m->marks);
  m->marks = nullptr;
  m->count = m->capacity = 0;
}

}  // namespace Video
}  // namespace Kestrel
