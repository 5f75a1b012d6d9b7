/*
 * Chooses which run of numbers between 1 and count to show, keeping the current run while the
 * wanted number is well inside it, and lists that run with the first and last numbers added where
 * it leaves them out.
 */
#include "PictureNumbers.h"

#include <algorithm>

namespace PictureNumbers {

namespace {

bool WellInside(const Span& span, int count, int number) {
  if (number < span.first || number > span.last) return false;
  // At the source's own ends the span cannot move further: no margin is kept there.
  const bool clearOfStart = span.first == 1 || number >= span.first + kMargin;
  const bool clearOfEnd = span.last == count || number <= span.last - kMargin;
  return clearOfStart && clearOfEnd;
}

}  // namespace

Span Follow(const Span& shown, int count, int number) {
  if (count < 1) return Span();
  if (count <= kSpan) return Span{1, count};
  number = std::clamp(number, 1, count);
  if (shown.last - shown.first + 1 == kSpan && shown.first >= 1 && shown.last <= count &&
      WellInside(shown, count, number))
    return shown;
  // With a kSpan of 5 and a count of 20, number 10 would give 8 to 12, and number 20 would give 16
  // to 20.
  const int first = std::clamp(number - kSpan / 2, 1, count - kSpan + 1);
  return Span{first, first + kSpan - 1};
}

std::vector<int> Entries(const Span& span, int count) {
  std::vector<int> entries;
  if (count < 1 || span.last < span.first) return entries;
  if (span.first > 1) entries.push_back(1);
  for (int n = span.first; n <= span.last; n++) entries.push_back(n);
  if (span.last < count) entries.push_back(count);
  return entries;
}

}  // namespace PictureNumbers
