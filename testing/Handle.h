// A toolkit handle that a test owns: released with KObjectFree when it goes.
#pragma once

#include <memory>

#include "KObject.h"

namespace KTest {

struct HandleFree {
  void operator()(KObjectHeader* handle) const { KObjectFree(handle); }
};
using Handle = std::unique_ptr<KObjectHeader, HandleFree>;

}  // namespace KTest
