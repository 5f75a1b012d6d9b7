/*
 * Turns negative result codes and the thread's error record into exceptions that are thrown by
 * pointer, and turns such exceptions back into records. ThrowResult goes through FromResult, which
 * rebuilds the whole chain with FromError if the last record matches the code and otherwise calls
 * Create, where one switch picks the class. SetLastErrorFromException goes the other way, from the
 * innermost exception outwards. An exception owns its inner exception, and whoever catches the
 * outer one must delete it. Out-of-memory exceptions can come from static slots, which the class's
 * operator delete rebuilds instead of freeing.
 */
#include "KException.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "CheckText.h"
#include "KMemory.h"

namespace Kestrel {

namespace {

// Static storage of the preallocated out-of-memory exceptions: reporting an exhausted
// heap must not need the heap. Each thread takes its own slot, because a catcher's
// delete rebuilds the instance in place, which must not happen under another thread
// that still holds it. Slots are handed out in turn; only a process that has run
// more threads than there are slots lets two threads share one.
constexpr unsigned kOomSlots = 64;
// Raw bytes with the size and alignment of the exception, so nothing is constructed before
// Preallocated asks for it and no destructors run over the array at exit.
struct alignas(KOutOfMemoryException) OomSlot {
  unsigned char bytes[sizeof(KOutOfMemoryException)];
};
OomSlot g_oomStorage[kOomSlots];
std::atomic<unsigned> g_nextOomSlot{0};
// An int with initial-exec TLS: reading it never allocates, even in a plug-in that
// was loaded at run time.
__attribute__((tls_model("initial-exec"))) thread_local int t_oomSlot = -1;

// Compares integers because ordering pointers into unrelated blocks has no defined result in C++.
// The range is half open: the first byte after the array already counts as heap.
bool IsPreallocatedStorage(const void* p) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(g_oomStorage);
  return at >= first && at < first + sizeof g_oomStorage;
}

std::wstring Text(const KChar* text) { return text ? std::wstring(text) : std::wstring(); }

// Reads a record string by the two-call pattern; empty when the reader fails.
template <class Reader>
std::wstring ReadRecordText(HKError hError, Reader reader) {
  std::wstring text;
  // A null buffer asks for the length only. Zero and negative results both end here, so a missing
  // field and a failed read look the same to the caller.
  KResult n = reader(hError, nullptr);
  if (n <= 0) return text;
  KChar* buffer = ResizeStringBuffer(text, static_cast<size_t>(n));
  // The second call must report the same length as the first; otherwise the text is dropped rather
  // than returned partly filled.
  if (reader(hError, buffer) != n) return std::wstring();
  return text;
}

}  // namespace

// Follows the base pointers and compares addresses, not names, so a class must hand out the same
// KClassInfo object each time. A class counts as derived from itself, and a null info derives from
// nothing.
bool ClassDerivesFrom(const KClassInfo* info, const KClassInfo* wanted) {
  for (; info; info = info->base)
    if (info == wanted) return true;
  return false;
}

const KClassInfo* KObjectBase::ClassInfo() {
  // The null base ends the walk in ClassDerivesFrom.
  static const KClassInfo info = {L"KObjectBase", nullptr, K_TRUE, static_cast<int32_t>(sizeof(KObjectBase))};
  return &info;
}

const KClassInfo* KObjectBase::GetClass() const { return ClassInfo(); }

// ---- KException ----

K_DEFINE_CLASS(KException, L"KException", KObjectBase, true)

KException::KException(KResult code, const KChar* message, KException* inner) : code_(code), inner_(nullptr) {
  // The constructor takes ownership of inner even for a code it refuses. It is deleted first
  // because ValidateCode throws, and then no object exists whose destructor could do it.
  if (code >= 0) {
    delete inner;
    ValidateCode(code);
  }
  // A null message selects the default text for the code, while an empty one is kept as it is.
  message_ = message ? message : GetDefaultErrorMessage(code);
  inner_ = inner;
}

KException::KException(const KChar* message, KException* inner) : KException(K_E_FAILED, message, inner) {}

KException::KException(KResult code, KException* inner) : KException(code, nullptr, inner) {}

// Keeps only the pointer to the text and builds no string, so it needs no heap. The text must
// outlive the exception, as static text does.
KException::KException(FixedTag, KResult code, const KChar* fixedMessage)
    : code_(code), fixedMessage_(fixedMessage), inner_(nullptr) {}

// Deleting the outermost exception releases the whole chain, one destructor calling the next. An
// exception that is passed on as an inner one must therefore not be deleted separately.
KException::~KException() { delete inner_; }

// A class-level operator new hides the placement form, so code that builds an exception in
// existing storage has to write ::new.
void* KException::operator new(size_t size) { return ::operator new(size); }

void KException::operator delete(void* p) {
  // The destructor has already run when this is called, so a static slot is filled with a fresh
  // exception and stays ready for its thread's next use. Passing its address to the global delete
  // would be invalid, as it did not come from the heap.
  if (IsPreallocatedStorage(p)) {
    ::new (p) KOutOfMemoryException(FixedTag{});
    return;
  }
  ::operator delete(p);
}

std::wstring KException::GetDetails() const { return std::wstring(); }

// Takes ownership and deletes the chain held before. Setting the pointer that is already held
// changes nothing, where an unconditional delete would leave it dangling.
void KException::SetInnerException(KException* inner) {
  if (inner_ != inner) delete inner_;
  inner_ = inner;
}

// The exception thrown here runs through the same check in its own constructor, so
// K_E_ARGUMENT_OUT_OF_RANGE must be negative or the two would call each other without end.
void KException::ValidateCode(KResult code) {
  if (code < 0) return;
  throw new KArgumentOutOfRangeException(L"code", L"error is greater than or equal to zero");
}

KException* KException::Create(KResult code, const KChar* message, const KChar* paramName, int32_t extraValue,
                               int32_t externalError) {
  // Refuses zero and positive codes before the switch, whose default branch would otherwise accept
  // them.
  ValidateCode(code);
  switch (code) {
    case K_E_FAILED: return new KException(code, message);
    case K_E_CORE: return new KCoreException(code, message);
    case K_E_NULL_REFERENCE: return new KNullReferenceException(message);
    case K_E_OUT_OF_MEMORY: return new KOutOfMemoryException(message);
    case K_E_NOT_IMPLEMENTED: return new KNotImplementedException(message);
    case K_E_NOT_SUPPORTED: return new KNotSupportedException(message);
    case K_E_INVALID_OPERATION: return new KInvalidOperationException(message);
    case K_E_OVERFLOW: return new KOverflowException(message);
    case K_E_INDEX_OUT_OF_RANGE: return new KIndexOutOfRangeException(message);
    case K_E_ARGUMENT: return new KArgumentException(message, paramName);
    // The order of message and paramName differs between the argument classes. Both are plain
    // strings, so the compiler does not notice a swap.
    case K_E_ARGUMENT_NULL: return new KArgumentNullException(paramName, message);
    case K_E_ARGUMENT_OUT_OF_RANGE: return new KArgumentOutOfRangeException(paramName, message);
    case K_E_FORMAT: return new KFormatException(message);
    case K_E_IO: return new KIOException(message);
    case K_E_END_OF_STREAM: return new KEndOfStreamException(message);
    case K_E_INVALID_ENUM_ARGUMENT: return new KInvalidEnumArgumentException(paramName, message);
    case K_E_ARITHMETIC: return new KArithmeticException(message);
    case K_E_INVALID_CAST: return new KInvalidCastException(message);
    case K_E_DIRECTORY_NOT_FOUND: return new KDirectoryNotFoundException(message);
    case K_E_DRIVE_NOT_FOUND: return new KDriveNotFoundException(message);
    // For the two file classes the parameter name is the file name; GetExceptionFields puts it
    // back in the same place on the way to a record.
    case K_E_FILE_NOT_FOUND: return new KFileNotFoundException(message, paramName);
    case K_E_FILE_LOAD: return new KFileLoadException(message, paramName);
    case K_E_PATH_TOO_LONG: return new KPathTooLongException(message);
    case K_E_SECURITY: return new KSecurityException(message);
    case K_E_EXTERNAL: return new KExternalException(message, externalError);
    case K_E_WIN32: return new KWin32Exception(externalError, message);
    case K_E_COM: return new KComException(message, externalError);
    // This class takes extraValue, whereas the other external ones take externalError.
    case K_E_CLR: return new KClrException(message, extraValue);
    case K_E_SYS: return new KSysException(externalError, message);
    case K_E_PARAMETER: return new KParameterException(message);
    case K_E_PARAMETER_READ_ONLY: return new KParameterReadOnlyException(message);
    // A code without a class of its own keeps its number, which KestrelException shows in its
    // details.
    default: return new KestrelException(code, message);
  }
}

// Puts the stored trace text first and then one line for each frame. A failed read gives an empty
// result instead of a trace with gaps.
std::wstring KException::FormatStackTrace(HKError hError) {
  if (KErrorGetStackTraceW(hError, nullptr) < 0) return std::wstring();
  std::wstring result = ErrorGetStackTrace(hError);
  if (!result.empty()) result += L"\n";
  int32_t count = KErrorGetFrameCount(hError);
  if (count < 0) return std::wstring();
  for (int32_t i = 0; i < count; i++) {
    KResult n = KErrorGetFrameFunctionNameW(hError, i, nullptr);
    if (n < 0) return std::wstring();
    std::wstring function;
    if (n > 0 && KErrorGetFrameFunctionNameW(hError, i, ResizeStringBuffer(function, n)) != n) return std::wstring();
    // A frame without a file reads as -1 here; it is a frame with an empty file name.
    std::wstring file;
    n = KErrorGetFrameFileNameW(hError, i, nullptr);
    if (n > 0 && KErrorGetFrameFileNameW(hError, i, ResizeStringBuffer(file, n)) != n) return std::wstring();
    result += L"   at " + function;
    if (!file.empty()) {
      int32_t line = KErrorGetFrameLine(hError, i);
      result += L" in " + file + L":line " + std::to_wstring(line);
    }
    result += L"\n";
  }
  return result;
}

KException* KException::FromError(HKError hError) {
  // Also ends the recursion: the innermost record has no inner error, so its exception gets a null
  // inner one.
  if (!hError) return nullptr;
  HKError hInner = KErrorGetInnerError(hError);
  int32_t externalError = KErrorGetExternalError(hError);
  int32_t extraValue = KErrorGetExtraValue(hError);
  std::wstring paramName = ErrorGetParamName(hError);
  std::wstring message = ErrorGetMessage(hError);
  KException* e = Create(KErrorGetCode(hError), message.c_str(), paramName.c_str(), extraValue, externalError);
  // From here e is a bare pointer that nothing else owns, and both formatting the trace and
  // building the inner exceptions can throw. Deleting it also releases whatever it already holds.
  try {
    e->SetStackTrace(FormatStackTrace(hError).c_str());
    e->SetInnerException(FromError(hInner));
  } catch (...) {
    delete e;
    throw;
  }
  return e;
}

KException* KException::FromResult(KResult code) {
  HKError last = KErrorGetLast();
  // The record is used only if its code equals the result, so one left by an unrelated earlier
  // failure is ignored. With a K_E_IO record and a result of K_E_ARGUMENT, the exception gets the
  // default argument text. The record itself stays in place.
  if (last && KErrorGetCode(last) == code) return FromError(last);
  return Create(code, GetDefaultErrorMessage(code).c_str(), L"", 0, 0);
}

// ---- the coded classes ----

K_DEFINE_CLASS(KCoreException, L"KCoreException", KException, false)
KCoreException::KCoreException(KResult code, const KChar* message, KException* inner)
    : KException(code, message, inner) {}
KCoreException::KCoreException(const KChar* message, KException* inner) : KException(K_E_CORE, message, inner) {}
KCoreException::KCoreException(KResult code, KException* inner) : KException(code, nullptr, inner) {}

// Defines a class whose code is fixed and whose callers give only a message and an inner
// exception. The base must have a constructor that takes a code, because the code is passed up
// through it.
#define K_DEFINE_PLAIN_EXCEPTION(Class, Base, code)                                    \
  K_DEFINE_CLASS(Class, L## #Class, Base, false)                                       \
  Class::Class(const KChar* message, KException* inner) : Base(code, message, inner) {}

// The second argument has to be the direct C++ base, since the generated constructor initialises
// it. KOverflowException thus passes its own code through KArithmeticException, and
// KEndOfStreamException through KIOException.
K_DEFINE_PLAIN_EXCEPTION(KNullReferenceException, KCoreException, K_E_NULL_REFERENCE)
K_DEFINE_PLAIN_EXCEPTION(KNotSupportedException, KCoreException, K_E_NOT_SUPPORTED)
K_DEFINE_PLAIN_EXCEPTION(KInvalidOperationException, KCoreException, K_E_INVALID_OPERATION)
K_DEFINE_PLAIN_EXCEPTION(KIndexOutOfRangeException, KCoreException, K_E_INDEX_OUT_OF_RANGE)
K_DEFINE_PLAIN_EXCEPTION(KFormatException, KCoreException, K_E_FORMAT)
K_DEFINE_PLAIN_EXCEPTION(KInvalidCastException, KCoreException, K_E_INVALID_CAST)
K_DEFINE_PLAIN_EXCEPTION(KSecurityException, KCoreException, K_E_SECURITY)
K_DEFINE_PLAIN_EXCEPTION(KOverflowException, KArithmeticException, K_E_OVERFLOW)
K_DEFINE_PLAIN_EXCEPTION(KEndOfStreamException, KIOException, K_E_END_OF_STREAM)
K_DEFINE_PLAIN_EXCEPTION(KDirectoryNotFoundException, KIOException, K_E_DIRECTORY_NOT_FOUND)
K_DEFINE_PLAIN_EXCEPTION(KDriveNotFoundException, KIOException, K_E_DRIVE_NOT_FOUND)
K_DEFINE_PLAIN_EXCEPTION(KPathTooLongException, KIOException, K_E_PATH_TOO_LONG)
K_DEFINE_PLAIN_EXCEPTION(KParameterReadOnlyException, KParameterException, K_E_PARAMETER_READ_ONLY)

#undef K_DEFINE_PLAIN_EXCEPTION

K_DEFINE_CLASS(KNotImplementedException, L"KNotImplementedException", KCoreException, false)
KNotImplementedException::KNotImplementedException() : KCoreException(K_E_NOT_IMPLEMENTED, nullptr, nullptr) {}
KNotImplementedException::KNotImplementedException(const KChar* message, KException* inner)
    : KCoreException(K_E_NOT_IMPLEMENTED, message, inner) {}

K_DEFINE_CLASS(KOutOfMemoryException, L"KOutOfMemoryException", KCoreException, false)
KOutOfMemoryException::KOutOfMemoryException(const KChar* message, KException* inner)
    : KCoreException(K_E_OUT_OF_MEMORY, message, inner) {}
// The text is a pointer into the static message table, so this constructor works with the heap
// exhausted. Both the first build and the rebuild in operator delete depend on that.
KOutOfMemoryException::KOutOfMemoryException(FixedTag tag)
    : KCoreException(tag, K_E_OUT_OF_MEMORY, KErrorDefaultMessage(K_E_OUT_OF_MEMORY)) {}

KOutOfMemoryException* KOutOfMemoryException::Preallocated() {
  // All slots are built in place on first use; the guard of a local static
  // allocates nothing.
  static const bool built = [] {
    // Threads that arrive during the first build wait on the guard of the static, so none of them
    // sees a slot that is not built yet.
    for (OomSlot& slot : g_oomStorage) ::new (slot.bytes) KOutOfMemoryException(FixedTag{});
    return true;
  }();
  (void)built;
  // A thread keeps its slot once chosen, so later calls return the same address. The first thread
  // gets slot 0, the 64th gets 63 and the 65th gets 64 % 64 = 0. The index stays in range even
  // when the unsigned counter wraps.
  if (t_oomSlot < 0) t_oomSlot = static_cast<int>(g_nextOomSlot.fetch_add(1, std::memory_order_relaxed) % kOomSlots);
  // The object in the slot may have been destroyed and rebuilt since, so std::launder is used to
  // get a valid pointer to the one that lives there now.
  return std::launder(reinterpret_cast<KOutOfMemoryException*>(g_oomStorage[t_oomSlot].bytes));
}

K_DEFINE_CLASS(KArithmeticException, L"KArithmeticException", KCoreException, false)
KArithmeticException::KArithmeticException(const KChar* message, KException* inner)
    : KCoreException(K_E_ARITHMETIC, message, inner) {}
// For derived classes that have a code of their own, such as KOverflowException.
KArithmeticException::KArithmeticException(KResult code, const KChar* message, KException* inner)
    : KCoreException(code, message, inner) {}

K_DEFINE_CLASS(KIOException, L"KIOException", KCoreException, false)
KIOException::KIOException(const KChar* message, KException* inner) : KCoreException(K_E_IO, message, inner) {}
// Lets the file, directory, drive, path and stream exceptions keep their own codes while a handler
// for KIOException still catches them.
KIOException::KIOException(KResult code, const KChar* message, KException* inner)
    : KCoreException(code, message, inner) {}

K_DEFINE_CLASS(KParameterException, L"KParameterException", KCoreException, false)
KParameterException::KParameterException(const KChar* message, KException* inner)
    : KCoreException(K_E_PARAMETER, message, inner) {}
KParameterException::KParameterException(KResult code, const KChar* message, KException* inner)
    : KCoreException(code, message, inner) {}

K_DEFINE_CLASS(KArgumentException, L"KArgumentException", KCoreException, false)
KArgumentException::KArgumentException(const KChar* message, const KChar* paramName, KException* inner)
    : KArgumentException(K_E_ARGUMENT, message, paramName, inner) {}
KArgumentException::KArgumentException(const KChar* message, KException* inner)
    : KArgumentException(K_E_ARGUMENT, message, nullptr, inner) {}
// The other constructors of this class and those of its derived classes end here. A null name is
// stored as an empty string, and GetDetails then leaves it out.
KArgumentException::KArgumentException(KResult code, const KChar* message, const KChar* paramName,
                                       KException* inner)
    : KCoreException(code, message, inner), paramName_(Text(paramName)) {}
std::wstring KArgumentException::GetDetails() const {
  // A parameter called count gives "ParamName: count".
  return paramName_.empty() ? std::wstring() : L"ParamName: " + paramName_;
}

K_DEFINE_CLASS(KArgumentNullException, L"KArgumentNullException", KArgumentException, false)
KArgumentNullException::KArgumentNullException(const KChar* paramName)
    : KArgumentException(K_E_ARGUMENT_NULL, CheckText::NullArgument(paramName).c_str(), paramName, nullptr) {}
// Takes a finished message, as Create needs for text read from a record. The constructor with the
// name alone builds its message from that name; the temporary string lives until the base
// constructor has returned.
KArgumentNullException::KArgumentNullException(const KChar* paramName, const KChar* message)
    : KArgumentException(K_E_ARGUMENT_NULL, message, paramName, nullptr) {}

K_DEFINE_CLASS(KArgumentOutOfRangeException, L"KArgumentOutOfRangeException", KArgumentException, false)
KArgumentOutOfRangeException::KArgumentOutOfRangeException(const KChar* paramName, const KChar* message)
    : KArgumentException(K_E_ARGUMENT_OUT_OF_RANGE, message, paramName, nullptr) {}

K_DEFINE_CLASS(KInvalidEnumArgumentException, L"KInvalidEnumArgumentException", KArgumentException, false)
KInvalidEnumArgumentException::KInvalidEnumArgumentException(const KChar* paramName, const KChar* message)
    : KArgumentException(K_E_INVALID_ENUM_ARGUMENT, message, paramName, nullptr) {}

K_DEFINE_CLASS(KFileNotFoundException, L"KFileNotFoundException", KIOException, false)
KFileNotFoundException::KFileNotFoundException(const KChar* message, const KChar* fileName, KException* inner)
    : KIOException(K_E_FILE_NOT_FOUND, message, inner), fileName_(Text(fileName)) {}
std::wstring KFileNotFoundException::GetDetails() const {
  return fileName_.empty() ? std::wstring() : L"FileName: " + fileName_;
}

K_DEFINE_CLASS(KFileLoadException, L"KFileLoadException", KIOException, false)
KFileLoadException::KFileLoadException(const KChar* message, const KChar* fileName, KException* inner)
    : KIOException(K_E_FILE_LOAD, message, inner), fileName_(Text(fileName)) {}
std::wstring KFileLoadException::GetDetails() const {
  return fileName_.empty() ? std::wstring() : L"FileName: " + fileName_;
}

K_DEFINE_CLASS(KExternalException, L"KExternalException", KCoreException, false)
KExternalException::KExternalException(const KChar* message, int32_t externalError)
    : KExternalException(K_E_EXTERNAL, message, externalError) {}
// Takes no inner exception; FromError attaches one afterwards through SetInnerException.
KExternalException::KExternalException(KResult code, const KChar* message, int32_t externalError)
    : KCoreException(code, message, nullptr), externalError_(externalError) {}
std::wstring KExternalException::GetDetails() const {
  // Zero stands for no external error and gives no details, while -5 gives "ErrorCode: -5".
  return externalError_ == 0 ? std::wstring() : L"ErrorCode: " + std::to_wstring(externalError_);
}

K_DEFINE_CLASS(KWin32Exception, L"KWin32Exception", KExternalException, false)
KWin32Exception::KWin32Exception(int32_t externalError, const KChar* message)
    : KExternalException(K_E_WIN32, message, externalError) {}

K_DEFINE_CLASS(KComException, L"KComException", KExternalException, false)
KComException::KComException(const KChar* message, int32_t externalError)
    : KExternalException(K_E_COM, message, externalError) {}

// Passes 0 as the external error, so the inherited details stay empty; its number is carried in
// extraValue_ alone.
K_DEFINE_CLASS(KClrException, L"KClrException", KExternalException, false)
KClrException::KClrException(const KChar* message, int32_t extraValue)
    : KExternalException(K_E_CLR, message, 0), extraValue_(extraValue) {}

K_DEFINE_CLASS(KSysException, L"KSysException", KExternalException, false)
KSysException::KSysException(int32_t externalError, const KChar* message)
    : KExternalException(K_E_SYS, message, externalError) {}

K_DEFINE_CLASS(KestrelException, L"KestrelException", KCoreException, false)
KestrelException::KestrelException(KResult code, const KChar* message, KException* inner)
    : KCoreException(code, message, inner) {}
// The class serves many codes, so unlike the others it has to name the code in its details.
std::wstring KestrelException::GetDetails() const { return L"Code: " + std::to_wstring(GetCode()); }

// ---- helpers ----

std::wstring GetDefaultErrorMessage(KResult code) {
  std::wstring text;
  KResult n = KErrorGetDefaultMessageW(code, nullptr);
  // A code of zero or above is answered with -1 and so gives an empty text, not an exception.
  if (n <= 0) return text;
  if (KErrorGetDefaultMessageW(code, ResizeStringBuffer(text, static_cast<size_t>(n))) != n) return std::wstring();
  return text;
}

// The pointer is good until the string is next changed. An empty length gives null, which the
// reading functions take as a request for the length, so callers handle a length of 0 before they
// come here.
KChar* ResizeStringBuffer(std::wstring& text, size_t length) {
  text.resize(length);
  return length ? &text[0] : nullptr;
}

std::wstring ErrorGetMessage(HKError hError) { return ReadRecordText(hError, KErrorGetMessageW); }
std::wstring ErrorGetParamName(HKError hError) { return ReadRecordText(hError, KErrorGetParamNameW); }
std::wstring ErrorGetStackTrace(HKError hError) { return ReadRecordText(hError, KErrorGetStackTraceW); }

void ThrowResult(KResult result) {
  // Meant for failures only: a result of 0 throws an argument exception about the code itself
  // instead of quietly returning.
  KException::ValidateCode(result);
  throw KException::FromResult(result);
}

void ThrowArgumentNullException(const KChar* paramName) { throw new KArgumentNullException(paramName); }
void ThrowArgumentException(const KChar* message, KException* inner) {
  throw new KArgumentException(message, inner);
}
void ThrowArgumentException(const KChar* message, const KChar* paramName, KException* inner) {
  throw new KArgumentException(message, paramName, inner);
}
void ThrowArgumentOutOfRangeException(const KChar* paramName, const KChar* message) {
  throw new KArgumentOutOfRangeException(paramName, message);
}
void ThrowInvalidOperationException(const KChar* message, KException* inner) {
  throw new KInvalidOperationException(message, inner);
}
void ThrowFormatException() { throw new KFormatException(); }
void ThrowNotImplementedException() { throw new KNotImplementedException(); }

// The block has to be given back through AlignedFree, the counterpart of the allocator used here.
void* AlignedAlloc(size_t size, size_t alignment, size_t offset) {
  void* block = nullptr;
  KCheck(KAlignedAlloc(size, alignment, offset, &block));
  return block;
}

void AlignedFree(void* block) { KAlignedFree(block); }

// Works for preallocated exceptions too, because delete goes through the class's own operator
// delete; null is allowed.
void DisposeException(KException* exception) { delete exception; }

// Picks out the values that a record stores but the base class does not have. The exception must
// not be null. The four branches exclude one another, and a class outside them leaves the fields
// at their initial values.
KExceptionFields GetExceptionFields(const KException* exception) {
  KExceptionFields fields;
  if (exception->Is<KArgumentException>()) {
    fields.paramName = static_cast<const KArgumentException*>(exception)->GetParamName();
  } else if (exception->Is<KFileNotFoundException>()) {
    fields.paramName = static_cast<const KFileNotFoundException*>(exception)->GetFileName();
  } else if (exception->Is<KFileLoadException>()) {
    fields.paramName = static_cast<const KFileLoadException*>(exception)->GetFileName();
  } else if (exception->Is<KExternalException>()) {
    fields.externalError = static_cast<const KExternalException*>(exception)->GetExternalError();
    // Nested because KClrException is itself a KExternalException: its external error of 0 is
    // taken first and then its own number.
    if (exception->Is<KClrException>())
      fields.extraValue = static_cast<const KClrException*>(exception)->GetExtraValue();
  }
  return fields;
}

void SetLastErrorFromException(const KException* exception) {
  if (!exception) return;
  const KException* inner = exception->GetInnerException();
  // Innermost first, so that each outer record takes the one before as its inner error.
  if (inner) SetLastErrorFromException(inner);
  KExceptionFields fields = GetExceptionFields(exception);
  const KChar* paramName = fields.paramName;
  // An empty name or trace is passed as null, which KErrorSetEx accepts as absent and does not
  // count as a failed copy.
  if (paramName && !*paramName) paramName = nullptr;
  const KChar* trace = exception->GetStackTrace();
  if (!*trace) trace = nullptr;
  // The exception keeps its strings and the record gets copies, so the exception can be deleted as
  // soon as this returns.
  KErrorSetEx(exception->GetCode(), const_cast<KChar*>(exception->GetMessage()), K_TRUE, const_cast<KChar*>(paramName),
              K_TRUE, const_cast<KChar*>(trace), K_TRUE, nullptr, nullptr, 0, fields.extraValue, fields.externalError,
              inner ? K_TRUE : K_FALSE);
}

}  // namespace Kestrel
