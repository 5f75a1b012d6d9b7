// Readers of the calling thread's last-error record for assertions.
#pragma once

#include <string>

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
