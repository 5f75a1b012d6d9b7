// The two-call read of a wide text that every text getter of the flat functions uses:
// a first call without a buffer answers the length, a second fills a buffer one
// character longer and answers the length it wrote.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "KTypes.h"
#include "wxKException.h"

namespace Kestrel {

// read(KChar* buffer) → KResult; a negative result of either call is thrown.
template <class Read>
wxString wxKReadWideText(Read read) {
  int32_t length = wxKCheck(read(static_cast<KChar*>(nullptr)));
  std::vector<KChar> buffer(static_cast<size_t>(length) + 1, 0);
  int32_t written = wxKCheck(read(buffer.data()));
  // The text may have changed between the calls: never read past the buffer.
  if (written > length) written = length;
  return wxString(buffer.data(), static_cast<size_t>(written));
}

}  // namespace Kestrel
