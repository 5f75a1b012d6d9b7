// A narrow file name read as text, for the libraries that choose something by a
// name's letters (an image format by its extension). The name itself stays bytes.
#pragma once

#include "KTypes.h"

namespace Kestrel {

// A new wide copy of the name's UTF-8 text (KFree), each byte that begins no UTF-8
// character read as U+FFFD: a name is bytes to the system, so such a byte is no fault
// of the name, and it matches no letter of an extension. NULL copies as NULL. Results:
// the length, K_E_ARGUMENT_NULL for pDstString, K_E_OUT_OF_MEMORY, K_E_OVERFLOW.
KResult DuplicateFileNameToW(const char* szFileName, KChar** pDstString);

}  // namespace Kestrel
