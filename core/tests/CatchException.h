// Test helper: runs code that must throw a toolkit exception and takes the exception over.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "KException.h"

namespace KTest {

using Caught = std::unique_ptr<Kestrel::KException>;

template <class F>
Caught CatchK(F&& f) {
  try {
    f();
  } catch (Kestrel::KException* e) {
    return Caught(e);
  }
  ADD_FAILURE() << "no toolkit exception was thrown";
  return nullptr;
}

}  // namespace KTest
