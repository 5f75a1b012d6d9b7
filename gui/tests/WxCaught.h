// What a GUI-layer call threw (the wx exceptions are heap objects thrown by pointer,
// caught by the shared test helper), and the expectations on it.
#pragma once

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "Thrown.h"
#include "wxKException.h"

namespace KGuiTest {

using WxCaught = std::unique_ptr<Kestrel::wxKException>;

template <class F>
WxCaught CatchWx(F&& f) {
  return KTest::CatchThrown<Kestrel::wxKException>(std::forward<F>(f));
}

inline wxString ClassName(const wxObject* object) { return object->GetClassInfo()->GetClassName(); }

inline wxString ParamName(const Kestrel::wxKException* e) {
  auto* a = dynamic_cast<const Kestrel::wxKArgumentException*>(e);
  return a ? a->GetParamName() : wxString();
}

// That something of exactly this class, code, message and parameter name was thrown.
inline void ExpectThrown(const WxCaught& e, const char* className, int32_t code, const wxString& message,
                         const wxString& param) {
  ASSERT_TRUE(e) << "nothing thrown, expected " << message;
  EXPECT_EQ(ClassName(e.get()), className);
  EXPECT_EQ(e->GetCode(), code);
  EXPECT_EQ(e->GetMessage(), message);
  EXPECT_EQ(ParamName(e.get()), param);
}

}  // namespace KGuiTest
