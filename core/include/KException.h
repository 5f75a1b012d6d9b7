/// @file KException.h
/// The toolkit's exception family: one class per result code. Toolkit exceptions are
/// heap objects thrown by pointer (`throw new Kestrel::KArgumentException(...)`);
/// whoever catches one deletes it (`delete e` is safe for every instance, the
/// preallocated out-of-memory exception included). A failed flat call checked by
/// KCheck is thrown as a Kestrel::KException* whatever the class of its object.
#pragma once

#include <string>

#include "KError.h"
#include "KObjectBase.h"

namespace Kestrel {

/// Root of the exception family: a result code, a message, a stack text and an optional
/// inner exception that it owns. Thrown and caught by pointer; the catcher deletes it.
class KException : public KObjectBase {
  K_DECLARE_CLASS();

 public:
  /// An exception of `code` (negative) with `message`, or the code's default message when
  /// `message` is NULL; takes over `inner`. A code of 0 or more deletes `inner` and throws
  /// KArgumentOutOfRangeException* instead.
  KException(KResult code, const KChar* message, KException* inner = nullptr);
  /// The general failure (K_E_FAILED) with `message`; takes over `inner`.
  explicit KException(const KChar* message, KException* inner = nullptr);
  /// An exception of `code` with the code's default message; takes over `inner`.
  explicit KException(KResult code, KException* inner = nullptr);
  /// Deletes the inner exception chain with this one.
  ~KException() override;
  KException(const KException&) = delete;
  KException& operator=(const KException&) = delete;

  /// The class-specific detail line ("ParamName: x", "Code: -50", ...); empty by default.
  virtual std::wstring GetDetails() const;

  /// The negative result code this exception stands for.
  KResult GetCode() const { return code_; }
  /// The message text; valid while the exception lives.
  const KChar* GetMessage() const { return fixedMessage_ ? fixedMessage_ : message_.c_str(); }
  /// The stack text (empty unless set); valid while the exception lives.
  const KChar* GetStackTrace() const { return stackTrace_.c_str(); }
  /// The inner exception, owned by this one (NULL when there is none).
  KException* GetInnerException() const { return inner_; }

  /// Replaces the stack text (NULL: empty).
  void SetStackTrace(const KChar* text) { stackTrace_ = text ? text : L""; }
  /// Takes over `inner`, deleting any previous one.
  void SetInnerException(KException* inner);

  /// The exception of the code's class (codes outside the table: KestrelException).
  static KException* Create(KResult code, const KChar* message, const KChar* paramName, int32_t extraValue,
                            int32_t externalError);
  /// An exception chain of the same shape as the record chain; NULL for a NULL record.
  static KException* FromError(HKError hError);
  /// The record's stack text followed by one "   at ..." line per call frame.
  static std::wstring FormatStackTrace(HKError hError);
  /// Throws KArgumentOutOfRangeException unless code is negative.
  static void ValidateCode(KResult code);
  /// From the thread's last error when it has this code, else from the code's default message.
  static KException* FromResult(KResult code);

  /// Deleting the preallocated out-of-memory exception rebuilds it in place instead
  /// of releasing its static storage, so every catcher may simply delete.
  static void* operator new(size_t size);
  /// Frees an exception; for the preallocated out-of-memory exception it rebuilds it instead.
  static void operator delete(void* p);

 protected:
  struct FixedTag {};
  /// For the preallocated exception: keeps a static message without allocating.
  KException(FixedTag, KResult code, const KChar* fixedMessage);

 private:
  KResult code_;
  const KChar* fixedMessage_ = nullptr;  // static text; only the preallocated instance has one
  std::wstring message_;
  std::wstring stackTrace_;
  KException* inner_;
};

/// Base of the core's own exception classes (K_E_CORE when no code is given).
class KCoreException : public KException {
  K_DECLARE_CLASS();

 public:
  /// As KException(code, message, inner).
  KCoreException(KResult code, const KChar* message, KException* inner = nullptr);
  /// Code K_E_CORE with `message`; takes over `inner`.
  explicit KCoreException(const KChar* message, KException* inner = nullptr);
  /// An exception of `code` with its default message; takes over `inner`.
  explicit KCoreException(KResult code, KException* inner = nullptr);

 protected:
  /// For the preallocated exception: keeps a static message without allocating.
  KCoreException(FixedTag tag, KResult code, const KChar* fixedMessage) : KException(tag, code, fixedMessage) {}
};

/// Classes without extra fields: constructor (message, inner).
/// Declares an exception class whose constructor takes (message, inner) and sets the
/// class's fixed code; a NULL message stands for the code's default message.
#define K_DECLARE_PLAIN_EXCEPTION(Class, Base)                                 \
  class Class : public Base {                                                  \
    K_DECLARE_CLASS();                                                         \
                                                                               \
   public:                                                                     \
    explicit Class(const KChar* message = nullptr, KException* inner = nullptr); \
  }

/// A NULL object was used (K_E_NULL_REFERENCE).
K_DECLARE_PLAIN_EXCEPTION(KNullReferenceException, KCoreException);
/// The operation is not supported by this object (K_E_NOT_SUPPORTED).
K_DECLARE_PLAIN_EXCEPTION(KNotSupportedException, KCoreException);
/// The call is not valid in the object's present state (K_E_INVALID_OPERATION).
K_DECLARE_PLAIN_EXCEPTION(KInvalidOperationException, KCoreException);
/// An index outside its collection (K_E_INDEX_OUT_OF_RANGE).
K_DECLARE_PLAIN_EXCEPTION(KIndexOutOfRangeException, KCoreException);
/// Text or data in the wrong format (K_E_FORMAT).
K_DECLARE_PLAIN_EXCEPTION(KFormatException, KCoreException);
/// An object is not of the class asked for (K_E_INVALID_CAST).
K_DECLARE_PLAIN_EXCEPTION(KInvalidCastException, KCoreException);
/// Access was denied (K_E_SECURITY).
K_DECLARE_PLAIN_EXCEPTION(KSecurityException, KCoreException);

/// The function is not implemented (K_E_NOT_IMPLEMENTED).
class KNotImplementedException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  /// With the code's default message.
  KNotImplementedException();
  /// With `message` (NULL: the default); takes over `inner`.
  explicit KNotImplementedException(const KChar* message, KException* inner = nullptr);
};

/// Memory ran out (K_E_OUT_OF_MEMORY).
class KOutOfMemoryException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default); takes over `inner`.
  explicit KOutOfMemoryException(const KChar* message = nullptr, KException* inner = nullptr);
  /// The instance thrown when not even an exception can be allocated: one per thread,
  /// in static storage; deleting it is allowed and keeps it usable.
  static KOutOfMemoryException* Preallocated();

 private:
  explicit KOutOfMemoryException(FixedTag tag);
  friend class KException;
};

/// An arithmetic failure (K_E_ARITHMETIC).
class KArithmeticException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default); takes over `inner`.
  explicit KArithmeticException(const KChar* message = nullptr, KException* inner = nullptr);

 protected:
  /// For subclasses with their own code.
  KArithmeticException(KResult code, const KChar* message, KException* inner);
};

/// A value overflowed its type (K_E_OVERFLOW).
K_DECLARE_PLAIN_EXCEPTION(KOverflowException, KArithmeticException);

/// An argument is not valid (K_E_ARGUMENT); keeps the argument's name.
class KArgumentException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default) and the argument's name (NULL: none); takes over `inner`.
  KArgumentException(const KChar* message, const KChar* paramName, KException* inner = nullptr);
  /// Without an argument name; takes over `inner`.
  explicit KArgumentException(const KChar* message, KException* inner = nullptr);
  /// "ParamName: \<name\>", or empty without a name.
  std::wstring GetDetails() const override;
  /// The argument's name (empty when none was given).
  const KChar* GetParamName() const { return paramName_.c_str(); }

 protected:
  /// For subclasses with their own code.
  KArgumentException(KResult code, const KChar* message, const KChar* paramName, KException* inner);

 private:
  std::wstring paramName_;
};

/// A NULL argument where one is required (K_E_ARGUMENT_NULL).
class KArgumentNullException : public KArgumentException {
  K_DECLARE_CLASS();

 public:
  /// Message: paramName followed by " is NULL".
  explicit KArgumentNullException(const KChar* paramName);
  /// With the argument's name and `message` (NULL: the default).
  KArgumentNullException(const KChar* paramName, const KChar* message);
};

/// An argument outside its range (K_E_ARGUMENT_OUT_OF_RANGE).
class KArgumentOutOfRangeException : public KArgumentException {
  K_DECLARE_CLASS();

 public:
  /// With the argument's name and `message` (NULL: the default).
  KArgumentOutOfRangeException(const KChar* paramName, const KChar* message);
};

/// An argument that is not a value of its enumeration (K_E_INVALID_ENUM_ARGUMENT).
class KInvalidEnumArgumentException : public KArgumentException {
  K_DECLARE_CLASS();

 public:
  /// With the argument's name and `message` (NULL: the default).
  KInvalidEnumArgumentException(const KChar* paramName, const KChar* message);
};

/// An input or output failure (K_E_IO).
class KIOException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default); takes over `inner`.
  explicit KIOException(const KChar* message = nullptr, KException* inner = nullptr);

 protected:
  /// For subclasses with their own code.
  KIOException(KResult code, const KChar* message, KException* inner);
};

/// Reading past the end of a stream (K_E_END_OF_STREAM).
K_DECLARE_PLAIN_EXCEPTION(KEndOfStreamException, KIOException);
/// A directory that does not exist (K_E_DIRECTORY_NOT_FOUND).
K_DECLARE_PLAIN_EXCEPTION(KDirectoryNotFoundException, KIOException);
/// A drive that does not exist (K_E_DRIVE_NOT_FOUND).
K_DECLARE_PLAIN_EXCEPTION(KDriveNotFoundException, KIOException);
/// A path longer than the system takes (K_E_PATH_TOO_LONG).
K_DECLARE_PLAIN_EXCEPTION(KPathTooLongException, KIOException);

/// A file that does not exist (K_E_FILE_NOT_FOUND); keeps the file's name.
class KFileNotFoundException : public KIOException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default) and the file name (NULL: none); takes over `inner`.
  KFileNotFoundException(const KChar* message, const KChar* fileName, KException* inner = nullptr);
  /// "FileName: \<name\>", or empty without a name.
  std::wstring GetDetails() const override;
  /// The file's name (empty when none was given).
  const KChar* GetFileName() const { return fileName_.c_str(); }

 private:
  std::wstring fileName_;
};

/// A file that exists but cannot be loaded (K_E_FILE_LOAD); keeps the file's name.
class KFileLoadException : public KIOException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default) and the file name (NULL: none); takes over `inner`.
  KFileLoadException(const KChar* message, const KChar* fileName, KException* inner = nullptr);
  /// "FileName: \<name\>", or empty without a name.
  std::wstring GetDetails() const override;
  /// The file's name (empty when none was given).
  const KChar* GetFileName() const { return fileName_.c_str(); }

 private:
  std::wstring fileName_;
};

/// A failure reported by an outside library or the system (K_E_EXTERNAL), with its error value.
class KExternalException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default) and the outside error value.
  KExternalException(const KChar* message, int32_t externalError);
  /// "ErrorCode: \<value\>", or empty when the value is 0.
  std::wstring GetDetails() const override;
  /// The outside error value (0: none).
  int32_t GetExternalError() const { return externalError_; }

 protected:
  /// For subclasses with their own code.
  KExternalException(KResult code, const KChar* message, int32_t externalError);

 private:
  int32_t externalError_;
};

/// An outside failure of the K_E_WIN32 kind, with its error value.
class KWin32Exception : public KExternalException {
  K_DECLARE_CLASS();

 public:
  /// With the error value and `message` (NULL: the default).
  KWin32Exception(int32_t externalError, const KChar* message);
};

/// An outside failure of the K_E_COM kind, with its error value.
class KComException : public KExternalException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default) and the error value.
  KComException(const KChar* message, int32_t externalError);
};

/// An outside failure of the K_E_CLR kind, with a second value kept beside it.
class KClrException : public KExternalException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default) and the second value; the external error stays 0.
  KClrException(const KChar* message, int32_t extraValue);
  /// The second value given to the constructor.
  int32_t GetExtraValue() const { return extraValue_; }

 private:
  int32_t extraValue_;
};

/// A system call failure (K_E_SYS), with the system's error number.
class KSysException : public KExternalException {
  K_DECLARE_CLASS();

 public:
  /// With the error number and `message` (NULL: the default).
  KSysException(int32_t externalError, const KChar* message);
};

/// A failure reading or writing an object parameter (K_E_PARAMETER).
class KParameterException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  /// With `message` (NULL: the default); takes over `inner`.
  explicit KParameterException(const KChar* message = nullptr, KException* inner = nullptr);

 protected:
  /// For subclasses with their own code.
  KParameterException(KResult code, const KChar* message, KException* inner);
};

/// A write to a read-only parameter (K_E_PARAMETER_READ_ONLY).
K_DECLARE_PLAIN_EXCEPTION(KParameterReadOnlyException, KParameterException);

/// Any negative code outside the table.
class KestrelException : public KCoreException {
  K_DECLARE_CLASS();

 public:
  /// With any negative `code` and `message` (NULL: the default); takes over `inner`.
  KestrelException(KResult code, const KChar* message, KException* inner = nullptr);
  /// "Code: \<code\>".
  std::wstring GetDetails() const override;
};

#undef K_DECLARE_PLAIN_EXCEPTION

/// The default message of a code (empty when it cannot be read).
std::wstring GetDefaultErrorMessage(KResult code);
/// Resizes `text` to `length` characters and returns its writable buffer (NULL for 0):
/// the target of the flat functions' two-call pattern.
KChar* ResizeStringBuffer(std::wstring& text, size_t length);

/// Small readers over a last-error record (empty text when a read fails).
std::wstring ErrorGetMessage(HKError hError);
/// The record's argument name.
std::wstring ErrorGetParamName(HKError hError);
/// The record's stack text.
std::wstring ErrorGetStackTrace(HKError hError);

/// Throws the exception of a negative `result` (see KException::FromResult) as a
/// KException*, whose object is of the class the code names (a KArgumentException for
/// K_E_ARGUMENT, say): only a handler of KException* catches it. A result of 0 or more
/// throws KArgumentOutOfRangeException*.
[[noreturn]] void ThrowResult(KResult result);

/// The result check at every flat call made from code written as classes: returns a
/// result of 0 or more, and throws a negative one as ThrowResult does (a KException*).
inline KResult KCheck(KResult result) {
  if (result < 0) ThrowResult(result);
  return result;
}

/// Throws a new KArgumentNullException* naming `paramName`.
[[noreturn]] void ThrowArgumentNullException(const KChar* paramName);
/// Throws a new KArgumentException* with `message`, taking over `inner`.
[[noreturn]] void ThrowArgumentException(const KChar* message, KException* inner = nullptr);
/// Throws a new KArgumentException* with `message` and `paramName`, taking over `inner`.
[[noreturn]] void ThrowArgumentException(const KChar* message, const KChar* paramName, KException* inner);
/// Throws a new KArgumentOutOfRangeException* naming `paramName`.
[[noreturn]] void ThrowArgumentOutOfRangeException(const KChar* paramName, const KChar* message);
/// Throws a new KInvalidOperationException* with `message`, taking over `inner`.
[[noreturn]] void ThrowInvalidOperationException(const KChar* message, KException* inner = nullptr);
/// Throws a new KFormatException* with the default message.
[[noreturn]] void ThrowFormatException();
/// Throws a new KNotImplementedException* with the default message.
[[noreturn]] void ThrowNotImplementedException();

/// Aligned blocks for classes: failures arrive as exceptions.
void* AlignedAlloc(size_t size, size_t alignment, size_t offset);
/// Frees a block from AlignedAlloc (NULL is ignored).
void AlignedFree(void* block);

/// Deletes a caught exception (the same as `delete exception`; NULL is ignored).
void DisposeException(KException* exception);

/// What a last-error record keeps beside the code and the message, as an exception of
/// any class carries it: the argument's or the file's name and the external values.
struct KExceptionFields {
  const KChar* paramName = nullptr;  // the argument or file name; NULL when the class has none
  int32_t externalError = 0;
  int32_t extraValue = 0;
};
/// The argument or file name and the external values of `exception`, by its class; the
/// name points into the exception and lives as long as it does.
KExceptionFields GetExceptionFields(const KException* exception);

/// Records the exception and its whole inner chain (innermost last in the chain of
/// records) as the calling thread's last error. The exception is not deleted.
void SetLastErrorFromException(const KException* exception);
/// As SetLastErrorFromException(&exception).
inline void SetLastErrorFromException(const KException& exception) { SetLastErrorFromException(&exception); }

}  // namespace Kestrel
