// The flat-function frame: every flat function of every library is built on it.
//
//   KResult KStreamFlush(HKStream hStream) {
//     return Kestrel::Flat::Keep([&]() -> KResult {
//       K_CHECK_HANDLE(hStream, KStreamTypeOf());
//       K_CHECK(IsOpen(hStream), K_E_INVALID_OPERATION, L"Can not perform the operation on a closed stream");
//       return DoFlush(hStream);
//     });
//   }
//
// `Keep` leaves an existing last error in place on success (the core's rule);
// `Clear` clears the thread's last error first (image, video, device and engine
// libraries). Checks record the error and return from the body; no exception
// leaves the frame: toolkit exceptions keep their code, message, parameter name and
// inner chain, standard exceptions map to their fixed codes.
#pragma once

#include <utility>

#include "KError.h"
#include "KObject.h"

namespace Kestrel {
namespace Flat {

// Records (code, message, paramName) as the last error and returns code. NULL message: the default text.
KResult Fail(KResult code, const KChar* message = nullptr, const KChar* paramName = nullptr);
// -11 "<name> is NULL", parameter <name>.
KResult FailNull(const KChar* name);
// -10 "<name> type is not the one that is expected", parameter <name>.
KResult FailType(const KChar* name);
// Records an errno failure the standard way: maps errnum, records strerror text, path and function.
KResult FailErrno(int errnum, const char* path, const char* functionName, bool isDirectory = false);

// Translates the exception being handled (call only inside a catch block) into the
// last-error record and returns its code. Deletes toolkit exceptions.
KResult FromCurrentException() noexcept;

template <class Body>
inline KResult Keep(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return FromCurrentException();
  }
}

template <class Body>
inline KResult Clear(Body&& body) noexcept {
  KErrorClear();
  return Keep(std::forward<Body>(body));
}

// Handle check in the fixed order: NULL, then the type test.
inline KResult CheckHandle(const void* handle, const KType* type, const KChar* name) {
  if (!handle) return FailNull(name);
  if (!KObjectIsOfType(type, (HKObject)handle)) return FailType(name);
  return K_OK;
}

}  // namespace Flat
}  // namespace Kestrel

#define K_FLAT_WIDE_(x) L##x
#define K_FLAT_NAME_(x) K_FLAT_WIDE_(#x)

// Inside a frame body: return on a failed check.
#define K_CHECK_HANDLE(h, type)                                                          \
  do {                                                                                   \
    KResult k_check_r_ = ::Kestrel::Flat::CheckHandle((h), (type), K_FLAT_NAME_(h));     \
    if (k_check_r_ < 0) return k_check_r_;                                               \
  } while (0)

#define K_CHECK_NOT_NULL(p)                                                   \
  do {                                                                        \
    if (!(p)) return ::Kestrel::Flat::FailNull(K_FLAT_NAME_(p));              \
  } while (0)

// A state or capability check: message without parameter name.
#define K_CHECK(cond, code, message)                                          \
  do {                                                                        \
    if (!(cond)) return ::Kestrel::Flat::Fail((code), (message), nullptr);    \
  } while (0)

// An argument value check: message with the argument's name as parameter.
#define K_CHECK_ARG(cond, code, arg, message)                                           \
  do {                                                                                  \
    if (!(cond)) return ::Kestrel::Flat::Fail((code), (message), K_FLAT_NAME_(arg));    \
  } while (0)

// Propagates a negative result unchanged (the callee's record stays in place).
#define K_TRY(expr)                        \
  do {                                     \
    KResult k_try_r_ = (expr);             \
    if (k_try_r_ < 0) return k_try_r_;     \
  } while (0)
