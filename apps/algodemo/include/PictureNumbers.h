// The numbers that the picture-number list offers. GTK inserts and removes a combo box's
// entries one at a time, each at a cost that grows with the entries already there: a
// list of every number of a long video held the window for minutes when it was filled
// and again when it was emptied. So the list holds the first and the last number and a
// span of numbers around the picture shown; any other number is typed into the box.
#pragma once

#include <vector>

namespace PictureNumbers {

// How many numbers the span around the picture shown holds.
constexpr int kSpan = 100;
// How close to either end of the span the picture shown may come before the span moves:
// a walk with Next or Previous refills the list once every few dozen pictures.
constexpr int kMargin = 10;

// Numbers first to last (1-based, both included); empty while last < first.
struct Span {
  int first = 1;
  int last = 0;
  bool operator==(const Span& other) const { return first == other.first && last == other.last; }
  bool operator!=(const Span& other) const { return !(*this == other); }
};

// The span to offer when picture `number` (1-based) of `count` is shown and `shown` is
// offered now: every number for a short source; for a long one `shown` while `number`
// lies well inside it (or near the source's own end), else kSpan numbers centred on it.
Span Follow(const Span& shown, int count, int number);

// The list's entries for `span` of `count` pictures, in ascending order and each once:
// 1, the span's numbers, count.
std::vector<int> Entries(const Span& span, int count);

}  // namespace PictureNumbers
