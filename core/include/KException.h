// The toolkit's exception family: one class per result code. Toolkit exceptions are
// heap objects thrown by pointer (`throw new Kestrel::KArgumentException(...)`);
// whoever catches one deletes it (`delete e` is safe for every instance, the
// preallocated out-of-memory exception included).
#pragma once

#include <string>

#include "KError.h"
#include "KObjectBase.h"

namespace Kestrel {

class KException : public KObjectBase {
  K_DECLARE_CLASS();

 public:
  KException(KResult code, const KChar* message, KException* inner = nullptr);
  explicit KException(const KChar* message, KException* inner = nullptr);
  explicit KException(KResult code, KException* inner = nullptr);
  ~KException() override;
  KException(const KException&) = delete;
  KException& operator=(const KException&) = delete;

  // The class-specific detail line ("ParamName: x", "Code: -50", ...); empty by default.
  virtual std::wstring GetDetails() const;

  KResult GetCode() const { return code_; }
  const KChar* GetMessage() const { return fixedMessage_ ? fixedMessage_ : message_.c_str(); }
  const KChar* GetStackTrace() const { return stackTrace_.c_str(); }
  KException* GetInnerException() const { return inner_; }

  void SetStackTrace(const KChar* text) { stackTrace_ = text ? text : L""; }
  // Takes over `inner`, deleting any previous one.
  void SetInnerException(KException* inner);

  // The exception of the code's class (codes outside the table: KestrelException).
  static KException* Create(KResult code, const KChar* message, const KChar* paramName, int32_t extraValue,
                            int32_t externalError);
  // An exception chain of the same shape as the record chain; NULL for a NULL record.
  static KException* FromError(HKError hError);
  // The record's stack text followed by one "   at ..." line per call frame.
  static std::wstring FormatStackTrace(HKError hError);
  // Throws KArgumentOutOfRangeException unless code is negative.
  static void ValidateCode(KResult code);
  // From the thread's last error when it has this code, else from the code's default message.
  static KException* FromResult(KResult code);

  // Deleting the preallocated out-of-memory exception rebuilds it in place instead
  // of releasing its static storage, so every catcher may simply delete.
  static void* operator new(size_t size);
  static void operator delete(void* p);

 protected:
  struct FixedTag {};
  KException(FixedTag, KResult code, const KChar* fixedMessage);

 private:
  KResult code_;
  const KChar* fixedMessage_ = nullptr;  // static text; only the preallocated instance has one
  std::wstring message_;
  std::wstring stackTrace_;
  KException* inner_;
};

class KCoreException : public KException {
  K_DECLARE_CLASS();

 public:
  KCoreException(KResult code, const KChar* message, KException* inner = nullptr);
  explicit KCoreException(const KChar* message, KException* inner = nullptr);
  explicit KCoreException(KResult code, KException* inner = nullptr);

 protected:
  KCoreException(FixedTag tag, KResult code, const KChar* fixedMessage) : KException(tag, code, fixedMessage) {}
};

// Classes without extra fields: constructor (message, inner).
#define K_DECLARE_PLAIN_EXCEPTION(Class, Base)                                 \
  class Class : public Base {                                                  \
    K_DECLARE_CLASS();                                                         \
                                                                               \
   public:                                                                     \
    explicit Class(const KChar* message = nullptr, KException* inner = nullptr); \
  }

K_DECLARE_PLAIN_EXCEPTION(KNullReferenceException, KCoreException);
K_DECLARE_PLAIN_EXCEPTION(KNotSupportedException, KCoreException);
K_DECLARE_PLAIN_EXCEPTION(KInvalidOperationException, KCoreException);
K_DECLARE_PLAIN_EXCEPTION(KIndexOutOfRangeException, KCoreException);
K_DECLARE_PLAIN_EXCEPTION(KFormatException, KCoreException);
K_DECLARE_PLAIN_EXCEPTION(KInvalidCastException, KCoreException);
K_DECLARE_PLAIN_EXCEPTION(KSecurityException, KCoreException);

class KNotImplementedException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  KNotImplementedException();
  explicit KNotImplementedException(const KChar* message, KException* inner = nullptr);
};

class KOutOfMemoryException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  explicit KOutOfMemoryException(const KChar* message = nullptr, KException* inner = nullptr);
  // The instance thrown when not even an exception can be allocated: one per thread,
  // in static storage; deleting it is allowed and keeps it usable.
  static KOutOfMemoryException* Preallocated();

 private:
  explicit KOutOfMemoryException(FixedTag tag);
  friend class KException;
};

class KArithmeticException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  explicit KArithmeticException(const KChar* message = nullptr, KException* inner = nullptr);

 protected:
  KArithmeticException(KResult code, const KChar* message, KException* inner);
};

K_DECLARE_PLAIN_EXCEPTION(KOverflowException, KArithmeticException);

class KArgumentException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  KArgumentException(const KChar* message, const KChar* paramName, KException* inner = nullptr);
  explicit KArgumentException(const KChar* message, KException* inner = nullptr);
  std::wstring GetDetails() const override;
  const KChar* GetParamName() const { return paramName_.c_str(); }

 protected:
  KArgumentException(KResult code, const KChar* message, const KChar* paramName, KException* inner);

 private:
  std::wstring paramName_;
};

class KArgumentNullException : public KArgumentException {
  K_DECLARE_CLASS();

 public:
  // Message: paramName followed by " is NULL".
  explicit KArgumentNullException(const KChar* paramName);
  KArgumentNullException(const KChar* paramName, const KChar* message);
};

class KArgumentOutOfRangeException : public KArgumentException {
  K_DECLARE_CLASS();

 public:
  KArgumentOutOfRangeException(const KChar* paramName, const KChar* message);
};

class KInvalidEnumArgumentException : public KArgumentException {
  K_DECLARE_CLASS();

 public:
  KInvalidEnumArgumentException(const KChar* paramName, const KChar* message);
};

class KIOException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  explicit KIOException(const KChar* message = nullptr, KException* inner = nullptr);

 protected:
  KIOException(KResult code, const KChar* message, KException* inner);
};

K_DECLARE_PLAIN_EXCEPTION(KEndOfStreamException, KIOException);
K_DECLARE_PLAIN_EXCEPTION(KDirectoryNotFoundException, KIOException);
K_DECLARE_PLAIN_EXCEPTION(KDriveNotFoundException, KIOException);
K_DECLARE_PLAIN_EXCEPTION(KPathTooLongException, KIOException);

class KFileNotFoundException : public KIOException {
  K_DECLARE_CLASS();

 public:
  KFileNotFoundException(const KChar* message, const KChar* fileName, KException* inner = nullptr);
  std::wstring GetDetails() const override;
  const KChar* GetFileName() const { return fileName_.c_str(); }

 private:
  std::wstring fileName_;
};

class KFileLoadException : public KIOException {
  K_DECLARE_CLASS();

 public:
  KFileLoadException(const KChar* message, const KChar* fileName, KException* inner = nullptr);
  std::wstring GetDetails() const override;
  const KChar* GetFileName() const { return fileName_.c_str(); }

 private:
  std::wstring fileName_;
};

class KExternalException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  KExternalException(const KChar* message, int32_t externalError);
  std::wstring GetDetails() const override;
  int32_t GetExternalError() const { return externalError_; }

 protected:
  KExternalException(KResult code, const KChar* message, int32_t externalError);

 private:
  int32_t externalError_;
};

class KWin32Exception : public KExternalException {
  K_DECLARE_CLASS();

 public:
  KWin32Exception(int32_t externalError, const KChar* message);
};

class KComException : public KExternalException {
  K_DECLARE_CLASS();

 public:
  KComException(const KChar* message, int32_t externalError);
};

class KClrException : public KExternalException {
  K_DECLARE_CLASS();

 public:
  KClrException(const KChar* message, int32_t extraValue);
  int32_t GetExtraValue() const { return extraValue_; }

 private:
  int32_t extraValue_;
};

class KSysException : public KExternalException {
  K_DECLARE_CLASS();

 public:
  KSysException(int32_t externalError, const KChar* message);
};

class KParameterException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  explicit KParameterException(const KChar* message = nullptr, KException* inner = nullptr);

 protected:
  KParameterException(KResult code, const KChar* message, KException* inner);
};

K_DECLARE_PLAIN_EXCEPTION(KParameterReadOnlyException, KParameterException);

// Any negative code outside the table.
class KestrelException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  KestrelException(KResult code, const KChar* message, KException* inner = nullptr);
  std::wstring GetDetails() const override;
};

#undef K_DECLARE_PLAIN_EXCEPTION

// The default message of a code (empty when it cannot be read).
std::wstring GetDefaultErrorMessage(KResult code);
// Resizes `text` to `length` characters and returns its writable buffer (NULL for 0):
// the target of the flat functions' two-call pattern.
KChar* ResizeStringBuffer(std::wstring& text, size_t length);

// Small readers over a last-error record (empty text when a read fails).
std::wstring ErrorGetMessage(HKError hError);
std::wstring ErrorGetParamName(HKError hError);
std::wstring ErrorGetStackTrace(HKError hError);

[[noreturn]] void ThrowResult(KResult result);

// The result check at every flat call made from code written as classes.
inline KResult KCheck(KResult result) {
  if (result < 0) ThrowResult(result);
  return result;
}

[[noreturn]] void ThrowArgumentNullException(const KChar* paramName);
[[noreturn]] void ThrowArgumentException(const KChar* message, KException* inner = nullptr);
[[noreturn]] void ThrowArgumentException(const KChar* message, const KChar* paramName, KException* inner);
[[noreturn]] void ThrowArgumentOutOfRangeException(const KChar* paramName, const KChar* message);
[[noreturn]] void ThrowInvalidOperationException(const KChar* message, KException* inner = nullptr);
[[noreturn]] void ThrowFormatException();
[[noreturn]] void ThrowNotImplementedException();

// Aligned blocks for classes: failures arrive as exceptions.
void* AlignedAlloc(size_t size, size_t alignment, size_t offset);
void AlignedFree(void* block);

// Deletes a caught exception (the same as `delete exception`; NULL is ignored).
void DisposeException(KException* exception);

// What a last-error record keeps beside the code and the message, as an exception of
// any class carries it: the argument's or the file's name and the external values.
struct KExceptionFields {
  const KChar* paramName = nullptr;  // the argument or file name; NULL when the class has none
  int32_t externalError = 0;
  int32_t extraValue = 0;
};
KExceptionFields GetExceptionFields(const KException* exception);

// Records the exception and its whole inner chain (innermost last in the chain of
// records) as the calling thread's last error. The exception is not deleted.
void SetLastErrorFromException(const KException* exception);
inline void SetLastErrorFromException(const KException& exception) { SetLastErrorFromException(&exception); }

}  // namespace Kestrel
