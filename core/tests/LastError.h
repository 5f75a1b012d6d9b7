// Readers of the calling thread's last-error record for assertions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KError.h"

namespace KTestError {

inline std::wstring Read(KResult (*reader)(HKError, KChar*), HKError e) {
  KResult n = reader(e, nullptr);
  if (n < 0) return L"<none>";
  std::wstring s(static_cast<size_t>(n), L'\0');
  reader(e, &s[0]);
  return s;
}

inline int32_t Code() { return KErrorGetCode(KErrorGetLast()); }
inline std::wstring Message() { return Read(KErrorGetMessageW, KErrorGetLast()); }
inline std::wstring Param() { return Read(KErrorGetParamNameW, KErrorGetLast()); }
inline std::wstring Trace() { return Read(KErrorGetStackTraceW, KErrorGetLast()); }

// One misuse of a flat function and the record its header gives: result, message and
// parameter name ("" for none).
struct Misuse {
  const char* what;
  std::function<KResult()> call;
  KResult code;
  std::wstring message;
  std::wstring param;
};

// Runs the call after an earlier failure is on record, which its own must replace.
inline void ExpectMisuse(const Misuse& m) {
  SCOPED_TRACE(m.what);
  KErrorSet(-3, L"an earlier failure", L"earlier", nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(m.code, m.call());
  EXPECT_EQ(m.code, Code());
  EXPECT_EQ(m.message, Message());
  EXPECT_EQ(m.param, Param());
}

inline void ExpectMisuses(const std::vector<Misuse>& table) {
  for (const Misuse& m : table) ExpectMisuse(m);
}

inline std::wstring IsNull(const std::wstring& name) { return name + L" is NULL"; }
inline std::wstring WrongType(const std::wstring& name) { return name + L" type is not the one that is expected"; }
inline std::wstring Default(KResult code) { return KErrorDefaultMessage(code); }

}  // namespace KTestError

// Expects `call` to fail with `code`, leaving that code, message and parameter name.
#define EXPECT_FAILS(call, code, message, param)                \
  do {                                                          \
    KErrorClear();                                              \
    EXPECT_EQ((call), (code));                                  \
    EXPECT_EQ(KTestError::Code(), (code));                      \
    EXPECT_EQ(KTestError::Message(), std::wstring(message));    \
    EXPECT_EQ(KTestError::Param(), std::wstring(param));        \
  } while (0)
