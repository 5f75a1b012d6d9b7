// Base of the toolkit's exception family. Toolkit exceptions are heap objects thrown
// by pointer (`throw new Kestrel::KArgumentException(...)`); whoever catches one deletes it.
#pragma once

#include <string>

#include "KError.h"

namespace Kestrel {

class KException {
 public:
  KException(KResult code, const KChar* message, KException* inner = nullptr);
  virtual ~KException();
  KException(const KException&) = delete;
  KException& operator=(const KException&) = delete;

  KResult GetCode() const { return code_; }
  const KChar* GetMessage() const { return message_.c_str(); }
  const KChar* GetStackTrace() const { return stackTrace_.c_str(); }
  KException* GetInnerException() const { return inner_; }

  // What the last-error record carries besides code and message; families override.
  virtual const KChar* GetParamName() const { return nullptr; }
  virtual int32_t GetExternalError() const { return 0; }
  virtual int32_t GetExtraValue() const { return 0; }

  void SetStackTrace(const KChar* text) { stackTrace_ = text ? text : L""; }
  // Takes over `inner`, deleting any previous one.
  void SetInnerException(KException* inner);

 protected:
  void SetCode(KResult code) { code_ = code; }

 private:
  KResult code_;
  std::wstring message_;
  std::wstring stackTrace_;
  KException* inner_;
};

// Deletes a caught exception; the preallocated out-of-memory exception is never deleted.
void DisposeException(KException* exception);
// Marks the one instance that DisposeException must keep (the preallocated out-of-memory exception).
void SetPreallocatedException(KException* exception);

// Stores an exception (and its inner chain, innermost first) as the calling thread's
// last-error record. The exception is not deleted.
void SetLastErrorFromException(const KException& exception);

}  // namespace Kestrel
