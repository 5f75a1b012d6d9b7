/// @file wxKException.h
/// The GUI layer's exception family: one wx class per result code, class for class and
/// code for code the same as the core's family (KException.h), with "wx" before each
/// name. Exceptions are heap objects thrown by pointer and caught as
/// Kestrel::wxKException*; whoever catches one deletes it, which deletes its inner chain.
#pragma once

#include <cstdint>

#include <wx/object.h>
#include <wx/string.h>

#include "KError.h"

namespace Kestrel {

class KException;

/// Root of the wx exception family: a negative result code, a message, the call-stack
/// text and an optional inner exception that it owns. Thrown as a new object by pointer;
/// the catcher deletes it.
class wxKException : public wxObject {
  wxDECLARE_ABSTRACT_CLASS(wxKException);

 public:
  /// Takes over `inner`. A code of 0 or more throws the -12 exception instead.
  /// The message is kept as given.
  wxKException(int32_t code, const wxString& message, wxKException* inner = nullptr);
  /// Deletes the inner exception chain with this one.
  ~wxKException() override;
  wxKException(const wxKException&) = delete;
  wxKException& operator=(const wxKException&) = delete;

  /// The class's detail line ("ParamName: x", "Code: -50", ...); empty by default.
  virtual wxString GetDetails() const;

  /// The negative result code.
  int32_t GetCode() const { return m_code; }
  /// The message text.
  const wxString& GetMessage() const { return m_message; }
  /// The call-stack text taken from the last-error record (empty when there was none).
  const wxString& GetCallStack() const { return m_callStack; }
  /// The inner exception, owned by this one (NULL: none).
  wxKException* GetInnerException() const { return m_inner; }

  /// Throws wxKArgumentOutOfRangeException unless code is negative.
  static void CheckErrorCode(int32_t code);
  /// The object of the class the code names (codes outside the table: wxKestrelException).
  /// The caller deletes the new exception; a code of 0 or more throws
  /// wxKArgumentOutOfRangeException* instead.
  static wxKException* Create(int32_t code, const wxString& message, const wxString& paramName, int32_t extraValue,
                              int32_t externalError);
  /// The chain of a last-error record and its inner records; NULL for a NULL record.
  /// The caller deletes the new chain.
  static wxKException* FromError(HKError hError);
  /// The same chain built from the core's exception of the same shape; NULL for NULL.
  /// The caller deletes the new chain; `exception` stays the caller's.
  static wxKException* FromCoreException(const KException* exception);
  /// A record's stack text followed by one "   at ..." line per call frame.
  static wxString GetCallStackText(HKError hError);
  /// The core's default message of a code (empty when it cannot be read).
  static wxString GetDefaultMessage(int32_t code);
  /// Class name, message, details, the inner chain and the call stack, as the
  /// exception dialog shows them.
  static wxString ToString(const wxKException* exception);

 protected:
  int32_t m_code;
  wxString m_message;
  wxString m_callStack;
  wxKException* m_inner;
};

/// The check around every call of a flat function: returns a result of 0 or more, and
/// throws the exception of a negative one, built from the thread's last error when
/// that record has the same code.
/// The new object is of the class the code names (a wxKArgumentException for
/// K_E_ARGUMENT, say) but is thrown as a pointer to wxKException: only a handler of
/// wxKException* catches it, which may test the class (wxDynamicCast) and deletes it.
/// The layer's own checks (a NULL argument, a handle of the wrong type) throw a pointer
/// typed as their class; a wxKException* handler catches those too.
int32_t wxKCheck(int32_t result);

/// A class without members of its own, with its fixed code.
/// Its constructors take a message (kept as given) and an inner exception they take over.
#define KESTREL_WX_PLAIN_EXCEPTION(Class, Base, fixedCode)                                \
  class Class : public Base {                                                             \
    wxDECLARE_ABSTRACT_CLASS(Class);                                                      \
                                                                                          \
   public:                                                                                \
    explicit Class(const wxString& message, wxKException* inner = nullptr)                \
        : Base(fixedCode, message, inner) {}                                              \
    Class(int32_t code, const wxString& message, wxKException* inner) : Base(code, message, inner) {} \
  }

/// Base of the classes below and the general core failure (K_E_CORE).
KESTREL_WX_PLAIN_EXCEPTION(wxKCoreException, wxKException, K_E_CORE);

/// An argument is not valid (K_E_ARGUMENT); keeps the argument's name.
class wxKArgumentException : public wxKCoreException {
  wxDECLARE_ABSTRACT_CLASS(wxKArgumentException);

 public:
  /// Code K_E_ARGUMENT; takes over `inner`.
  wxKArgumentException(const wxString& message, const wxString& paramName, wxKException* inner = nullptr)
      : wxKArgumentException(K_E_ARGUMENT, message, paramName, inner) {}
  /// For the classes with their own code; takes over `inner`.
  wxKArgumentException(int32_t code, const wxString& message, const wxString& paramName, wxKException* inner)
      : wxKCoreException(code, message, inner), m_paramName(paramName) {}
  /// "ParamName: \<name\>", or empty without a name.
  wxString GetDetails() const override;
  /// The argument's name (empty when none was given).
  const wxString& GetParamName() const { return m_paramName; }

  /// Throws a new wxKArgumentException* with these values.
  [[noreturn]] static void Throw(const wxString& message, const wxString& paramName, wxKException* inner = nullptr);

 protected:
  wxString m_paramName;
};

/// An argument class with its fixed code.
#define KESTREL_WX_ARGUMENT_EXCEPTION(Class, fixedCode)                                        \
  class Class : public wxKArgumentException {                                                  \
    wxDECLARE_ABSTRACT_CLASS(Class);                                                           \
                                                                                               \
   public:                                                                                     \
    Class(const wxString& message, const wxString& paramName, wxKException* inner = nullptr)  \
        : wxKArgumentException(fixedCode, message, paramName, inner) {}                        \
    Class(int32_t code, const wxString& message, const wxString& paramName, wxKException* inner) \
        : wxKArgumentException(code, message, paramName, inner) {}                             \
  }

/// A NULL argument where one is required (K_E_ARGUMENT_NULL).
class wxKArgumentNullException : public wxKArgumentException {
  wxDECLARE_ABSTRACT_CLASS(wxKArgumentNullException);

 public:
  /// Code K_E_ARGUMENT_NULL; takes over `inner`.
  wxKArgumentNullException(const wxString& message, const wxString& paramName, wxKException* inner = nullptr)
      : wxKArgumentException(K_E_ARGUMENT_NULL, message, paramName, inner) {}
  /// With another code; takes over `inner`.
  wxKArgumentNullException(int32_t code, const wxString& message, const wxString& paramName, wxKException* inner)
      : wxKArgumentException(code, message, paramName, inner) {}

  /// Message: paramName followed by " is NULL".
  /// Throws a new wxKArgumentNullException*.
  [[noreturn]] static void Throw(const wxString& paramName);
};

/// An argument outside its range (K_E_ARGUMENT_OUT_OF_RANGE).
KESTREL_WX_ARGUMENT_EXCEPTION(wxKArgumentOutOfRangeException, K_E_ARGUMENT_OUT_OF_RANGE);
/// An argument that is not a value of its enumeration (K_E_INVALID_ENUM_ARGUMENT).
KESTREL_WX_ARGUMENT_EXCEPTION(wxKInvalidEnumArgumentException, K_E_INVALID_ENUM_ARGUMENT);
/// An arithmetic failure (K_E_ARITHMETIC).
KESTREL_WX_PLAIN_EXCEPTION(wxKArithmeticException, wxKCoreException, K_E_ARITHMETIC);
/// A value overflowed its type (K_E_OVERFLOW).
KESTREL_WX_PLAIN_EXCEPTION(wxKOverflowException, wxKArithmeticException, K_E_OVERFLOW);
/// Text or data in the wrong format (K_E_FORMAT).
KESTREL_WX_PLAIN_EXCEPTION(wxKFormatException, wxKCoreException, K_E_FORMAT);
/// An index outside its collection (K_E_INDEX_OUT_OF_RANGE).
KESTREL_WX_PLAIN_EXCEPTION(wxKIndexOutOfRangeException, wxKCoreException, K_E_INDEX_OUT_OF_RANGE);
/// An object is not of the class asked for (K_E_INVALID_CAST).
KESTREL_WX_PLAIN_EXCEPTION(wxKInvalidCastException, wxKCoreException, K_E_INVALID_CAST);
/// The call is not valid in the object's present state (K_E_INVALID_OPERATION).
KESTREL_WX_PLAIN_EXCEPTION(wxKInvalidOperationException, wxKCoreException, K_E_INVALID_OPERATION);
/// An input or output failure (K_E_IO).
KESTREL_WX_PLAIN_EXCEPTION(wxKIOException, wxKCoreException, K_E_IO);
/// A directory that does not exist (K_E_DIRECTORY_NOT_FOUND).
KESTREL_WX_PLAIN_EXCEPTION(wxKDirectoryNotFoundException, wxKIOException, K_E_DIRECTORY_NOT_FOUND);
/// A drive that does not exist (K_E_DRIVE_NOT_FOUND).
KESTREL_WX_PLAIN_EXCEPTION(wxKDriveNotFoundException, wxKIOException, K_E_DRIVE_NOT_FOUND);
/// Reading past the end of a stream (K_E_END_OF_STREAM).
KESTREL_WX_PLAIN_EXCEPTION(wxKEndOfStreamException, wxKIOException, K_E_END_OF_STREAM);

/// The file classes keep the file concerned where the argument classes keep the name.
/// GetDetails answers "FileName: \<name\>", or empty without a name.
#define KESTREL_WX_FILE_EXCEPTION(Class, fixedCode)                                             \
  class Class : public wxKIOException {                                                         \
    wxDECLARE_ABSTRACT_CLASS(Class);                                                            \
                                                                                                \
   public:                                                                                      \
    Class(const wxString& message, const wxString& fileName, wxKException* inner = nullptr)    \
        : Class(fixedCode, message, fileName, inner) {}                                         \
    Class(int32_t code, const wxString& message, const wxString& fileName, wxKException* inner) \
        : wxKIOException(code, message, inner), m_fileName(fileName) {}                         \
    wxString GetDetails() const override;                                                       \
    const wxString& GetFileName() const { return m_fileName; }                                  \
                                                                                                \
   protected:                                                                                   \
    wxString m_fileName;                                                                        \
  }

/// A file that does not exist (K_E_FILE_NOT_FOUND).
KESTREL_WX_FILE_EXCEPTION(wxKFileNotFoundException, K_E_FILE_NOT_FOUND);
/// A file that exists but cannot be loaded (K_E_FILE_LOAD).
KESTREL_WX_FILE_EXCEPTION(wxKFileLoadException, K_E_FILE_LOAD);
/// A path longer than the system takes (K_E_PATH_TOO_LONG).
KESTREL_WX_PLAIN_EXCEPTION(wxKPathTooLongException, wxKIOException, K_E_PATH_TOO_LONG);
/// The function is not implemented (K_E_NOT_IMPLEMENTED).
KESTREL_WX_PLAIN_EXCEPTION(wxKNotImplementedException, wxKCoreException, K_E_NOT_IMPLEMENTED);
/// The operation is not supported by this object (K_E_NOT_SUPPORTED).
KESTREL_WX_PLAIN_EXCEPTION(wxKNotSupportedException, wxKCoreException, K_E_NOT_SUPPORTED);
/// A NULL object was used (K_E_NULL_REFERENCE).
KESTREL_WX_PLAIN_EXCEPTION(wxKNullReferenceException, wxKCoreException, K_E_NULL_REFERENCE);
/// Memory ran out (K_E_OUT_OF_MEMORY).
KESTREL_WX_PLAIN_EXCEPTION(wxKOutOfMemoryException, wxKCoreException, K_E_OUT_OF_MEMORY);
/// Access was denied (K_E_SECURITY).
KESTREL_WX_PLAIN_EXCEPTION(wxKSecurityException, wxKCoreException, K_E_SECURITY);

/// A failure reported by an outside library or the system (K_E_EXTERNAL), with its error value.
class wxKExternalException : public wxKCoreException {
  wxDECLARE_ABSTRACT_CLASS(wxKExternalException);

 public:
  /// Code K_E_EXTERNAL with the outside error value.
  wxKExternalException(const wxString& message, int32_t externalError)
      : wxKExternalException(K_E_EXTERNAL, message, externalError) {}
  /// For the classes with their own code.
  wxKExternalException(int32_t code, const wxString& message, int32_t externalError)
      : wxKCoreException(code, message, nullptr), m_externalError(externalError) {}
  /// "ErrorCode: \<value\>", or empty when the value is 0.
  wxString GetDetails() const override;
  /// The outside error value (0: none).
  int32_t GetExternalError() const { return m_externalError; }

 protected:
  int32_t m_externalError;
};

/// An outside failure of the K_E_CLR kind, with a second value kept beside it.
class wxKClrException : public wxKExternalException {
  wxDECLARE_ABSTRACT_CLASS(wxKClrException);

 public:
  /// The second value is kept but never shown; the external error stays 0.
  wxKClrException(const wxString& message, int32_t extraValue)
      : wxKExternalException(K_E_CLR, message, 0), m_extraValue(extraValue) {}
  /// The second value given to the constructor.
  int32_t GetExtraValue() const { return m_extraValue; }

 protected:
  int32_t m_extraValue;
};

/// An outside-failure class with its fixed code: (message, external error value).
#define KESTREL_WX_EXTERNAL_EXCEPTION(Class, fixedCode)                                            \
  class Class : public wxKExternalException {                                                      \
    wxDECLARE_ABSTRACT_CLASS(Class);                                                               \
                                                                                                   \
   public:                                                                                         \
    Class(const wxString& message, int32_t externalError) : wxKExternalException(fixedCode, message, externalError) {} \
  }

/// An outside failure of the K_E_COM kind.
KESTREL_WX_EXTERNAL_EXCEPTION(wxKComException, K_E_COM);
/// A system call failure (K_E_SYS), with the system's error number.
KESTREL_WX_EXTERNAL_EXCEPTION(wxKSysException, K_E_SYS);
/// An outside failure of the K_E_WIN32 kind.
KESTREL_WX_EXTERNAL_EXCEPTION(wxKWin32Exception, K_E_WIN32);
/// A failure reading or writing an object parameter (K_E_PARAMETER).
KESTREL_WX_PLAIN_EXCEPTION(wxKParameterException, wxKCoreException, K_E_PARAMETER);
/// A write to a read-only parameter (K_E_PARAMETER_READ_ONLY).
KESTREL_WX_PLAIN_EXCEPTION(wxKParameterReadOnlyException, wxKParameterException, K_E_PARAMETER_READ_ONLY);

/// Every code outside the table; its detail line names the code.
class wxKestrelException : public wxKCoreException {
  wxDECLARE_ABSTRACT_CLASS(wxKestrelException);

 public:
  /// With any negative code; takes over `inner`.
  wxKestrelException(int32_t code, const wxString& message, wxKException* inner = nullptr)
      : wxKCoreException(code, message, inner) {}
  /// "Code: \<code\>".
  wxString GetDetails() const override;
};

#undef KESTREL_WX_PLAIN_EXCEPTION
#undef KESTREL_WX_ARGUMENT_EXCEPTION
#undef KESTREL_WX_FILE_EXCEPTION
#undef KESTREL_WX_EXTERNAL_EXCEPTION

}  // namespace Kestrel
