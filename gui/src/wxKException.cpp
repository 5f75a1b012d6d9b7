/*
 * Carries failures as heap objects thrown by pointer, so whoever catches one must delete it, and
 * deleting it deletes its inner exceptions too. For a negative result, wxKCheck obtains a core
 * exception, and FromCoreException mirrors its chain link by link, with Create choosing the wx
 * class for each code. ToString walks the finished chain and asks each object's GetDetails for the
 * extra line its class adds.
 */
#include "wxKException.h"

#include <memory>

#include "KException.h"

namespace Kestrel {

// Takes ownership of inner even when the code is refused, so the caller must not delete it after a
// throw.
wxKException::wxKException(int32_t code, const wxString& message, wxKException* inner)
    : m_code(code), m_message(message), m_inner(inner) {
  if (code >= 0) {
    // The destructor does not run for an object whose constructor threw.
    delete inner;
    m_inner = nullptr;
    CheckErrorCode(code);
  }
}

wxKException::~wxKException() { delete m_inner; }

wxString wxKException::GetDetails() const { return wxString(); }

// Error codes are negative: -1 passes, while 0 and 5 are refused with a
// wxKArgumentOutOfRangeException.
void wxKException::CheckErrorCode(int32_t code) {
  if (code < 0) return;
  throw new wxKArgumentOutOfRangeException("error is greater than or equal to zero", "code");
}

// The caller owns the result. paramName serves as the file name for the two file classes that
// carry one, and externalError or extraValue is used only by the external family. A negative code
// with no case of its own becomes a wxKestrelException, whose details print the number, so an
// unfamiliar code is still reported.
wxKException* wxKException::Create(int32_t code, const wxString& message, const wxString& paramName,
                                   int32_t extraValue, int32_t externalError) {
  CheckErrorCode(code);
  switch (code) {
    case K_E_FAILED: return new wxKException(code, message);
    case K_E_CORE: return new wxKCoreException(code, message, nullptr);
    case K_E_NULL_REFERENCE: return new wxKNullReferenceException(code, message, nullptr);
    case K_E_OUT_OF_MEMORY: return new wxKOutOfMemoryException(code, message, nullptr);
    case K_E_NOT_IMPLEMENTED: return new wxKNotImplementedException(code, message, nullptr);
    case K_E_NOT_SUPPORTED: return new wxKNotSupportedException(code, message, nullptr);
    case K_E_INVALID_OPERATION: return new wxKInvalidOperationException(code, message, nullptr);
    case K_E_OVERFLOW: return new wxKOverflowException(code, message, nullptr);
    case K_E_INDEX_OUT_OF_RANGE: return new wxKIndexOutOfRangeException(code, message, nullptr);
    case K_E_ARGUMENT: return new wxKArgumentException(code, message, paramName, nullptr);
    case K_E_ARGUMENT_NULL: return new wxKArgumentNullException(code, message, paramName, nullptr);
    case K_E_ARGUMENT_OUT_OF_RANGE: return new wxKArgumentOutOfRangeException(code, message, paramName, nullptr);
    case K_E_FORMAT: return new wxKFormatException(code, message, nullptr);
    case K_E_IO: return new wxKIOException(code, message, nullptr);
    case K_E_END_OF_STREAM: return new wxKEndOfStreamException(code, message, nullptr);
    case K_E_INVALID_ENUM_ARGUMENT: return new wxKInvalidEnumArgumentException(code, message, paramName, nullptr);
    case K_E_ARITHMETIC: return new wxKArithmeticException(code, message, nullptr);
    case K_E_INVALID_CAST: return new wxKInvalidCastException(code, message, nullptr);
    case K_E_DIRECTORY_NOT_FOUND: return new wxKDirectoryNotFoundException(code, message, nullptr);
    case K_E_DRIVE_NOT_FOUND: return new wxKDriveNotFoundException(code, message, nullptr);
    case K_E_FILE_NOT_FOUND: return new wxKFileNotFoundException(code, message, paramName, nullptr);
    case K_E_FILE_LOAD: return new wxKFileLoadException(code, message, paramName, nullptr);
    case K_E_PATH_TOO_LONG: return new wxKPathTooLongException(code, message, nullptr);
    case K_E_SECURITY: return new wxKSecurityException(code, message, nullptr);
    case K_E_EXTERNAL: return new wxKExternalException(code, message, externalError);
    case K_E_WIN32: return new wxKWin32Exception(message, externalError);
    case K_E_COM: return new wxKComException(message, externalError);
    case K_E_CLR: return new wxKClrException(message, extraValue);
    case K_E_SYS: return new wxKSysException(message, externalError);
    case K_E_PARAMETER: return new wxKParameterException(code, message, nullptr);
    case K_E_PARAMETER_READ_ONLY: return new wxKParameterReadOnlyException(code, message, nullptr);
    default: return new wxKestrelException(code, message);
  }
}

wxKException* wxKException::FromCoreException(const KException* exception) {
  if (!exception) return nullptr;
  // The argument and the file classes keep their name in the same slot, as the
  // last-error record does.
  KExceptionFields fields = GetExceptionFields(exception);
  // Held in a unique_ptr because converting the inner exceptions below can throw, and the part
  // already built must then be freed. A missing name is passed as empty text, for which GetDetails
  // adds no line.
  std::unique_ptr<wxKException> converted(Create(exception->GetCode(), exception->GetMessage(),
                                                 fields.paramName ? fields.paramName : L"", fields.extraValue,
                                                 fields.externalError));
  converted->m_callStack = exception->GetStackTrace();
  // The recursion ends at the innermost exception, where the null check at the top returns
  // nullptr.
  converted->m_inner = FromCoreException(exception->GetInnerException());
  return converted.release();
}

wxKException* wxKException::FromError(HKError hError) {
  // The core reads the records once, for both families.
  std::unique_ptr<KException> chain(KException::FromError(hError));
  // The core chain is only a temporary and is freed on return; the caller owns the wx chain.
  return FromCoreException(chain.get());
}

wxString wxKException::GetCallStackText(HKError hError) { return KException::FormatStackTrace(hError); }

wxString wxKException::GetDefaultMessage(int32_t code) { return GetDefaultErrorMessage(code); }

// Needs a non-null exception. For a wxKArgumentException with message "Bad value" and parameter
// name "count", the text is "wxKArgumentException: Bad value", then "ParamName: count" on the next
// line.
wxString wxKException::ToString(const wxKException* exception) {
  const wxClassInfo* info = exception->GetClassInfo();
  wxString text = info && info->GetClassName() ? info->GetClassName() : wxT("");
  text << ": " << exception->m_message;
  wxString details = exception->GetDetails();
  if (!details.empty()) text << "\n" << details;
  // The inner text is complete, with its own details and call stack, and the end marker separates
  // it from the outer call stack that follows.
  if (exception->m_inner)
    text << " ---> " << ToString(exception->m_inner) << "\n   --- End of inner exception stack trace ---";
  if (!exception->m_callStack.empty()) text << "\n" << exception->m_callStack;
  return text;
}

// Results of zero or more pass through unchanged, so a call that returns a count or length can be
// wrapped directly: 12 comes back as 12. A negative result does not return but throws a pointer
// that the catcher must delete.
int32_t wxKCheck(int32_t result) {
  if (result >= 0) return result;
  std::unique_ptr<KException> core(KException::FromResult(result));
  throw wxKException::FromCoreException(core.get());
}

// An empty result makes ToString leave out the details line altogether, so an exception without a
// name prints no bare "ParamName: " label.
wxString wxKArgumentException::GetDetails() const {
  return m_paramName.empty() ? wxString() : "ParamName: " + m_paramName;
}

void wxKArgumentException::Throw(const wxString& message, const wxString& paramName, wxKException* inner) {
  throw new wxKArgumentException(message, paramName, inner);
}

// Builds the message from the name: "handle" gives "handle is NULL".
void wxKArgumentNullException::Throw(const wxString& paramName) {
  throw new wxKArgumentNullException(paramName + " is NULL", paramName);
}

wxString wxKFileNotFoundException::GetDetails() const {
  return m_fileName.empty() ? wxString() : "FileName: " + m_fileName;
}

wxString wxKFileLoadException::GetDetails() const {
  return m_fileName.empty() ? wxString() : "FileName: " + m_fileName;
}

// Zero counts as no external error and prints nothing; 5 prints "ErrorCode: 5".
wxString wxKExternalException::GetDetails() const {
  return m_externalError == 0 ? wxString() : wxString::Format("ErrorCode: %d", m_externalError);
}

wxString wxKestrelException::GetDetails() const { return wxString::Format("Code: %d", m_code); }

}  // namespace Kestrel
