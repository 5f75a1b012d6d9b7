#include "KFlat.h"

#include <cerrno>
#include <exception>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "CheckText.h"
#include "KException.h"

namespace Kestrel {
namespace Flat {

KResult Fail(KResult code, const KChar* message, const KChar* paramName) {
  KErrorSet(code, message, paramName, nullptr, nullptr, 0, K_FALSE);
  return code;
}

KResult FailNull(const KChar* name) {
  return Fail(K_E_ARGUMENT_NULL, CheckText::NullArgument(name).c_str(), name);
}

KResult FailType(const KChar* name) {
  return Fail(K_E_ARGUMENT, CheckText::TypeMismatch(name).c_str(), name);
}

KResult FailErrno(int errnum, const char* path, const char* functionName, bool isDirectory) {
  const char* fileName = nullptr;
  KResult code = KResultFromErrno(errnum, isDirectory ? K_TRUE : K_FALSE, path, &fileName);
  KErrorSetFromErrno(code, errnum, fileName, functionName);
  return code;
}

namespace {
// Records a standard exception's what() text, which the record takes over without a
// further copy; the code's default text when it cannot be converted.
KResult FailWhat(KResult code, const char* what) {
  KChar* message = KErrorDuplicateStringAToW(what ? what : "");
  if (!message) return Fail(code, nullptr, nullptr);
  // The setter frees the text itself however the recording ends.
  KErrorSetEx(code, message, K_FALSE, nullptr, K_TRUE, nullptr, K_TRUE, nullptr, nullptr, 0, 0, 0, K_FALSE);
  return code;
}

// Rethrows the exception being handled and records it. `code` is set before anything
// is recorded, so the caller still knows it when the recording throws in turn.
KResult RecordCurrentException(KResult& code) {
  try {
    throw;
  } catch (const CheckFailure& failure) {
    return code = failure.code;  // the check has made its record
  } catch (KException* e) {
    code = e ? e->GetCode() : K_E_FAILED;
    struct Disposal {
      KException* e;
      ~Disposal() { DisposeException(e); }
    } disposal{e};
    if (e) SetLastErrorFromException(*e);
    return code;
  } catch (const std::bad_alloc& e) {
    // The record is allocated with malloc, apart from the exhausted operator new;
    // should that fail too, the setter leaves no record and the code still returns.
    return FailWhat(code = K_E_OUT_OF_MEMORY, e.what());
  } catch (const std::bad_cast& e) {
    return FailWhat(code = K_E_INVALID_CAST, e.what());
  } catch (const std::overflow_error& e) {
    return FailWhat(code = K_E_OVERFLOW, e.what());
  } catch (const std::range_error& e) {
    return FailWhat(code = K_E_ARITHMETIC, e.what());
  } catch (const std::underflow_error& e) {
    return FailWhat(code = K_E_ARITHMETIC, e.what());
  } catch (const std::ios_base::failure& e) {  // before runtime_error, which it derives from
    return FailWhat(code = K_E_IO, e.what());
  } catch (const std::invalid_argument& e) {
    return FailWhat(code = K_E_ARGUMENT, e.what());
  } catch (const std::domain_error& e) {
    return FailWhat(code = K_E_ARGUMENT, e.what());
  } catch (const std::out_of_range& e) {
    return FailWhat(code = K_E_ARGUMENT_OUT_OF_RANGE, e.what());
  } catch (const std::runtime_error& e) {
    return FailWhat(code = K_E_CORE, e.what());
  } catch (const std::logic_error& e) {
    return FailWhat(code = K_E_CORE, e.what());
  } catch (const std::exception& e) {
    return FailWhat(code = K_E_FAILED, e.what());
  } catch (...) {
    return Fail(code = K_E_FAILED, L"A C++ exception was thrown", nullptr);
  }
}

}  // namespace

KResult FromCurrentException() noexcept {
  KResult code = K_E_FAILED;
  try {
    return RecordCurrentException(code);
  } catch (...) {
    // Recording the failure failed itself: the code returns without a record rather
    // than ending the program from inside a C entry point.
    return code;
  }
}

}  // namespace Flat
}  // namespace Kestrel
