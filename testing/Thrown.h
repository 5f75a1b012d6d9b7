// Catching what toolkit code throws in tests. The toolkit's exceptions, and the GUI
// layer's, are heap objects thrown by pointer: the catcher takes them over.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "KException.h"

namespace KTest {

// Runs f and takes over the Exception (or derived) it throws by pointer; null when f
// throws nothing, which the caller asserts. Other exceptions pass through.
template <class Exception = Kestrel::KException, class F>
std::unique_ptr<Exception> CatchThrown(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (Exception* e) {
    return std::unique_ptr<Exception>(e);
  }
  return nullptr;
}

using Caught = std::unique_ptr<Kestrel::KException>;

}  // namespace KTest

// What a toolkit class threw, as values to compare.
struct Thrown {
  bool any = false;
  KResult code = 0;
  std::wstring message;
  std::wstring param;
  std::wstring className;
};

template <class F>
Thrown Catch(F&& f) {
  Thrown t;
  KTest::Caught e = KTest::CatchThrown(std::forward<F>(f));
  if (!e) return t;
  t.any = true;
  t.code = e->GetCode();
  t.message = e->GetMessage();
  t.className = e->GetClass()->name;
  if (auto* a = dynamic_cast<Kestrel::KArgumentException*>(e.get())) t.param = a->GetParamName();
  return t;
}
