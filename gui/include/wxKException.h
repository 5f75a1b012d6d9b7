// The GUI layer's exception family: one wx class per result code, class for class and
// code for code the same as the core's family (KException.h), with "wx" before each
// name. Exceptions are heap objects thrown by pointer and caught as
// `Kestrel::wxKException*`; whoever catches one deletes it, which deletes its inner chain.
#pragma once

#include <cstdint>

#include <wx/object.h>
#include <wx/string.h>

#include "KError.h"

namespace Kestrel {

class KException;

class wxKException : public wxObject {
  wxDECLARE_ABSTRACT_CLASS(wxKException);

 public:
  // Takes over `inner`. A code of 0 or more throws the -12 exception instead.
  wxKException(int32_t code, const wxString& message, wxKException* inner = nullptr);
  ~wxKException() override;
  wxKException(const wxKException&) = delete;
  wxKException& operator=(const wxKException&) = delete;

  // The class's detail line ("ParamName: x", "Code: -50", ...); empty by default.
  virtual wxString GetDetails() const;

  int32_t GetCode() const { return m_code; }
  const wxString& GetMessage() const { return m_message; }
  const wxString& GetCallStack() const { return m_callStack; }
  wxKException* GetInnerException() const { return m_inner; }

  // Throws wxKArgumentOutOfRangeException unless code is negative.
  static void CheckErrorCode(int32_t code);
  // The object of the class the code names (codes outside the table: wxKestrelException).
  static wxKException* Create(int32_t code, const wxString& message, const wxString& paramName, int32_t extraValue,
                              int32_t externalError);
  // The chain of a last-error record and its inner records; NULL for a NULL record.
  static wxKException* FromError(HKError hError);
  // The same chain built from the core's exception of the same shape; NULL for NULL.
  static wxKException* FromCoreException(const KException* exception);
  static wxString GetCallStackText(HKError hError);
  static wxString GetDefaultMessage(int32_t code);
  // Class name, message, details, the inner chain and the call stack, as the
  // exception dialog shows them.
  static wxString ToString(const wxKException* exception);

 protected:
  int32_t m_code;
  wxString m_message;
  wxString m_callStack;
  wxKException* m_inner;
};

// The check around every call of a flat function: returns a result of 0 or more, and
// throws the exception of a negative one, built from the thread's last error when
// that record has the same code.
int32_t wxKCheck(int32_t result);

// A class without members of its own, with its fixed code.
#define KESTREL_WX_PLAIN_EXCEPTION(Class, Base, fixedCode)                                \
  class Class : public Base {                                                             \
    wxDECLARE_ABSTRACT_CLASS(Class);                                                      \
                                                                                          \
   public:                                                                                \
    explicit Class(const wxString& message, wxKException* inner = nullptr)                \
        : Base(fixedCode, message, inner) {}                                              \
    Class(int32_t code, const wxString& message, wxKException* inner) : Base(code, message, inner) {} \
  }

KESTREL_WX_PLAIN_EXCEPTION(wxKCoreException, wxKException, K_E_CORE);

class wxKArgumentException : public wxKCoreException {
  wxDECLARE_ABSTRACT_CLASS(wxKArgumentException);

 public:
  wxKArgumentException(const wxString& message, const wxString& paramName, wxKException* inner = nullptr)
      : wxKArgumentException(K_E_ARGUMENT, message, paramName, inner) {}
  wxKArgumentException(int32_t code, const wxString& message, const wxString& paramName, wxKException* inner)
      : wxKCoreException(code, message, inner), m_paramName(paramName) {}
  wxString GetDetails() const override;
  const wxString& GetParamName() const { return m_paramName; }

  [[noreturn]] static void Throw(const wxString& message, const wxString& paramName, wxKException* inner = nullptr);

 protected:
  wxString m_paramName;
};

// An argument class with its fixed code.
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

class wxKArgumentNullException : public wxKArgumentException {
  wxDECLARE_ABSTRACT_CLASS(wxKArgumentNullException);

 public:
  wxKArgumentNullException(const wxString& message, const wxString& paramName, wxKException* inner = nullptr)
      : wxKArgumentException(K_E_ARGUMENT_NULL, message, paramName, inner) {}
  wxKArgumentNullException(int32_t code, const wxString& message, const wxString& paramName, wxKException* inner)
      : wxKArgumentException(code, message, paramName, inner) {}

  // Message: paramName followed by " is NULL".
  [[noreturn]] static void Throw(const wxString& paramName);
};

KESTREL_WX_ARGUMENT_EXCEPTION(wxKArgumentOutOfRangeException, K_E_ARGUMENT_OUT_OF_RANGE);
KESTREL_WX_ARGUMENT_EXCEPTION(wxKInvalidEnumArgumentException, K_E_INVALID_ENUM_ARGUMENT);
KESTREL_WX_PLAIN_EXCEPTION(wxKArithmeticException, wxKCoreException, K_E_ARITHMETIC);
KESTREL_WX_PLAIN_EXCEPTION(wxKOverflowException, wxKArithmeticException, K_E_OVERFLOW);
KESTREL_WX_PLAIN_EXCEPTION(wxKFormatException, wxKCoreException, K_E_FORMAT);
KESTREL_WX_PLAIN_EXCEPTION(wxKIndexOutOfRangeException, wxKCoreException, K_E_INDEX_OUT_OF_RANGE);
KESTREL_WX_PLAIN_EXCEPTION(wxKInvalidCastException, wxKCoreException, K_E_INVALID_CAST);
KESTREL_WX_PLAIN_EXCEPTION(wxKInvalidOperationException, wxKCoreException, K_E_INVALID_OPERATION);
KESTREL_WX_PLAIN_EXCEPTION(wxKIOException, wxKCoreException, K_E_IO);
KESTREL_WX_PLAIN_EXCEPTION(wxKDirectoryNotFoundException, wxKIOException, K_E_DIRECTORY_NOT_FOUND);
KESTREL_WX_PLAIN_EXCEPTION(wxKDriveNotFoundException, wxKIOException, K_E_DRIVE_NOT_FOUND);
KESTREL_WX_PLAIN_EXCEPTION(wxKEndOfStreamException, wxKIOException, K_E_END_OF_STREAM);

// The file classes keep the file concerned where the argument classes keep the name.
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

KESTREL_WX_FILE_EXCEPTION(wxKFileNotFoundException, K_E_FILE_NOT_FOUND);
KESTREL_WX_FILE_EXCEPTION(wxKFileLoadException, K_E_FILE_LOAD);
KESTREL_WX_PLAIN_EXCEPTION(wxKPathTooLongException, wxKIOException, K_E_PATH_TOO_LONG);
KESTREL_WX_PLAIN_EXCEPTION(wxKNotImplementedException, wxKCoreException, K_E_NOT_IMPLEMENTED);
KESTREL_WX_PLAIN_EXCEPTION(wxKNotSupportedException, wxKCoreException, K_E_NOT_SUPPORTED);
KESTREL_WX_PLAIN_EXCEPTION(wxKNullReferenceException, wxKCoreException, K_E_NULL_REFERENCE);
KESTREL_WX_PLAIN_EXCEPTION(wxKOutOfMemoryException, wxKCoreException, K_E_OUT_OF_MEMORY);
KESTREL_WX_PLAIN_EXCEPTION(wxKSecurityException, wxKCoreException, K_E_SECURITY);

class wxKExternalException : public wxKCoreException {
  wxDECLARE_ABSTRACT_CLASS(wxKExternalException);

 public:
  wxKExternalException(const wxString& message, int32_t externalError)
      : wxKExternalException(K_E_EXTERNAL, message, externalError) {}
  wxKExternalException(int32_t code, const wxString& message, int32_t externalError)
      : wxKCoreException(code, message, nullptr), m_externalError(externalError) {}
  wxString GetDetails() const override;
  int32_t GetExternalError() const { return m_externalError; }

 protected:
  int32_t m_externalError;
};

class wxKClrException : public wxKExternalException {
  wxDECLARE_ABSTRACT_CLASS(wxKClrException);

 public:
  // The second value is kept but never shown; the external error stays 0.
  wxKClrException(const wxString& message, int32_t extraValue)
      : wxKExternalException(K_E_CLR, message, 0), m_extraValue(extraValue) {}
  int32_t GetExtraValue() const { return m_extraValue; }

 protected:
  int32_t m_extraValue;
};

#define KESTREL_WX_EXTERNAL_EXCEPTION(Class, fixedCode)                                            \
  class Class : public wxKExternalException {                                                      \
    wxDECLARE_ABSTRACT_CLASS(Class);                                                               \
                                                                                                   \
   public:                                                                                         \
    Class(const wxString& message, int32_t externalError) : wxKExternalException(fixedCode, message, externalError) {} \
  }

KESTREL_WX_EXTERNAL_EXCEPTION(wxKComException, K_E_COM);
KESTREL_WX_EXTERNAL_EXCEPTION(wxKSysException, K_E_SYS);
KESTREL_WX_EXTERNAL_EXCEPTION(wxKWin32Exception, K_E_WIN32);
KESTREL_WX_PLAIN_EXCEPTION(wxKParameterException, wxKCoreException, K_E_PARAMETER);
KESTREL_WX_PLAIN_EXCEPTION(wxKParameterReadOnlyException, wxKParameterException, K_E_PARAMETER_READ_ONLY);

// Every code outside the table; its detail line names the code.
class wxKestrelException : public wxKCoreException {
  wxDECLARE_ABSTRACT_CLASS(wxKestrelException);

 public:
  wxKestrelException(int32_t code, const wxString& message, wxKException* inner = nullptr)
      : wxKCoreException(code, message, inner) {}
  wxString GetDetails() const override;
};

#undef KESTREL_WX_PLAIN_EXCEPTION
#undef KESTREL_WX_ARGUMENT_EXCEPTION
#undef KESTREL_WX_FILE_EXCEPTION
#undef KESTREL_WX_EXTERNAL_EXCEPTION

}  // namespace Kestrel
