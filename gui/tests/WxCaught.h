// What a GUI-layer call threw: the wx exceptions are heap objects thrown by pointer.
#pragma once

#include <memory>

#include "wxKException.h"

namespace KGuiTest {

using WxCaught = std::unique_ptr<Kestrel::wxKException>;

template <class F>
WxCaught CatchWx(F&& f) {
  try {
    f();
  } catch (Kestrel::wxKException* e) {
    return WxCaught(e);
  }
  return nullptr;
}

inline wxString ClassName(const wxObject* object) { return object->GetClassInfo()->GetClassName(); }

inline wxString ParamName(const Kestrel::wxKException* e) {
  auto* a = dynamic_cast<const Kestrel::wxKArgumentException*>(e);
  return a ? a->GetParamName() : wxString();
}

}  // namespace KGuiTest
