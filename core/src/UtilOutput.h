// The console utilities' error printing, aimed at any stream (the public functions
// print to the standard error stream).
#pragma once

#include <cstdio>

#include "KError.h"

namespace Kestrel {
namespace UtilOutput {

void PrintError(FILE* out, HKError hError);
void PrintErrorCode(FILE* out, KResult code);

}  // namespace UtilOutput
}  // namespace Kestrel
