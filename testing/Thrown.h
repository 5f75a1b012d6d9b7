// What a toolkit class threw: the toolkit's exceptions are heap objects thrown by pointer.
#pragma once

#include <string>

#include "KException.h"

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
  try {
    f();
  } catch (Kestrel::KException* e) {
    t.any = true;
    t.code = e->GetCode();
    t.message = e->GetMessage();
    t.className = e->GetClass()->name;
    if (auto* a = dynamic_cast<Kestrel::KArgumentException*>(e)) t.param = a->GetParamName();
    delete e;
  }
  return t;
}
