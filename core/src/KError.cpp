/*
 * Keeps one error record per thread behind a flat C interface, each record able to own a chain of
 * inner errors. The KErrorSet functions all end in KErrorSetEx, which builds a new record,
 * detaches the thread's previous one, frees it or links it as the inner error, and stores the
 * result in a thread-local slot. Readers start from KErrorGetLast and follow borrowed handles, so
 * what they see lives only as long as the record does. ErrorSlot::Create has to run before a
 * record can be kept. The last functions are independent of the slot and translate errno values
 * into result codes.
 */
#include "KError.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ErrorSlot.h"
#include "ErrorText.h"
#include "ThreadLocal.h"

using namespace Kestrel;

namespace {

struct CodeText {
  KResult code;
  const KChar* text;
};

// The system's own messages, spelled as they have always been.
const CodeText kMessages[] = {
    {K_E_FAILED, L"Operation failed"},
    {K_E_CORE, L"Core error occured"},
    {K_E_NULL_REFERENCE, L"Attemted to reference a NULL object"},
    {K_E_OUT_OF_MEMORY, L"Out of memory"},
    {K_E_NOT_IMPLEMENTED, L"Operation is not implemented"},
    {K_E_NOT_SUPPORTED, L"Operation is not supported"},
    {K_E_INVALID_OPERATION, L"Attempted to execute operation that is not valid for the object"},
    {K_E_OVERFLOW, L"Overflow occured"},
    {K_E_INDEX_OUT_OF_RANGE, L"Access with index was out of range"},
    {K_E_ARGUMENT, L"Invalid argument"},
    {K_E_ARGUMENT_NULL, L"Argument is NULL"},
    {K_E_ARGUMENT_OUT_OF_RANGE, L"Argument is out of range"},
    {K_E_FORMAT, L"Argument is of invalid format"},
    {K_E_IO, L"IO error occured"},
    {K_E_END_OF_STREAM, L"Unexpected end of stream"},
    {K_E_INVALID_ENUM_ARGUMENT, L"Argument is an invalid enum value"},
    {K_E_ARITHMETIC, L"Arithmetic error occured"},
    {K_E_INVALID_CAST, L"The cast is invalid"},
    {K_E_DIRECTORY_NOT_FOUND, L"Directory not found"},
    {K_E_DRIVE_NOT_FOUND, L"Drive not found"},
    {K_E_FILE_NOT_FOUND, L"File not found"},
    {K_E_FILE_LOAD, L"Error loading module from file"},
    {K_E_PATH_TOO_LONG, L"Path is too long"},
    {K_E_SECURITY, L"Security error occured"},
    {K_E_EXTERNAL, L"External error occured"},
    {K_E_WIN32, L"Win32 error occured"},
    {K_E_COM, L"COM error occured"},
    {K_E_CLR, L"CLR error occured"},
    {K_E_SYS, L"Sys error occured"},
    {K_E_PARAMETER, L"Invalid parameter Id"},
    {K_E_PARAMETER_READ_ONLY, L"Attempted to set read-only parameter"},
};

// Null before ErrorSlot::Create and after ErrorSlot::Delete. It is a plain pointer read without a
// lock, so both belong where no other thread is using the error functions.
ThreadLocal::Key* g_slot = nullptr;

void* CallocRecord(size_t size) { return std::calloc(1, size); }
std::atomic<ErrorSlot::RecordAllocator> g_allocateRecord{CallocRecord};

// Records are released with std::free, so a replacement allocator has to return memory that
// std::free accepts. The block is zeroed here whatever the allocator did: null pointers and a
// FrameCount of 0 are what let KErrorFreeRecord release a half-built record.
KError* NewRecord() {
  void* block = g_allocateRecord.load(std::memory_order_relaxed)(sizeof(KError));
  if (block) std::memset(block, 0, sizeof(KError));
  return static_cast<KError*>(block);
}

void FreeChain(void* record) { KErrorFreeRecord(static_cast<KError*>(record)); }

// Whether the calling thread may hold a record: set before one is stored, cleared when
// it is taken. Most flat functions clear the record first and find none, so the clear
// then costs one read of this flag instead of a thread-key lookup. Initial-exec TLS, as
// the out-of-memory slot: reading it never allocates.
__attribute__((tls_model("initial-exec"))) thread_local bool t_mayHoldRecord = false;

KError* Current() { return static_cast<KError*>(ThreadLocal::Get(g_slot)); }

// Detaches the thread's record; released unless the caller keeps it as inner error.
KError* TakeCurrent() {
  KError* current = Current();
  // The slot is emptied before the record is handed out, so the caller becomes its sole owner and
  // FreeChain cannot release it a second time.
  if (current) ThreadLocal::Set(g_slot, nullptr);
  t_mayHoldRecord = false;
  return current;
}

void Store(KError* record) {
  // Set before the store is tried, so the flag may be true with no record but not false with one.
  // If the store fails, the record is freed and the flag stays true until the next TakeCurrent, at
  // the price of one extra lookup.
  t_mayHoldRecord = true;
  if (!g_slot || !ThreadLocal::Set(g_slot, record)) KErrorFreeRecord(record);
}

KResult CopyWideField(HKError hError, const KChar* field, KChar* buffer) {
  if (!hError) return -1;
  return ErrorText::CopyWide(field, buffer);
}

KResult CopyLocaleField(HKError hError, const KChar* field, char* buffer) {
  if (!hError) return -1;
  // A field that was not set is copied as an empty string; -1 is kept for a null handle and for a
  // failed conversion.
  if (!field) return ErrorText::CopyNarrow("", buffer);
  char* narrow = ErrorText::LocaleFromWide(field);
  if (!narrow) return -1;
  KResult r = ErrorText::CopyNarrow(narrow, buffer);
  std::free(narrow);
  return r;
}

// The result points into the Frames array, which KErrorAppendFrame may move when it enlarges it,
// so it must not be held across that call.
const KErrorFrame* FrameAt(HKError hError, int32_t index) {
  if (!hError || index < 0 || index >= hError->FrameCount) return nullptr;
  return &hError->Frames[index];
}

}  // namespace

namespace Kestrel {
namespace ErrorSlot {
bool Create() {
  // A repeated call keeps the existing slot, since a second key would cut every thread off from
  // the record it already stored.
  if (g_slot) return true;
  return ThreadLocal::Create(FreeChain, &g_slot);
}
void Delete() {
  ThreadLocal::Delete(g_slot);
  g_slot = nullptr;
}
// Null selects CallocRecord again, so NewRecord always has a function to call. The previous
// allocator is returned so that a caller can put it back later.
RecordAllocator SetRecordAllocator(RecordAllocator allocator) {
  return g_allocateRecord.exchange(allocator ? allocator : CallocRecord);
}
}  // namespace ErrorSlot
}  // namespace Kestrel

extern "C" {

// The result is static text and must not be freed. It is not null for any code: zero and above
// give an empty string, and a negative code absent from the table gives the general text.
const KChar* KErrorDefaultMessage(KResult code) {
  if (code >= 0) return L"";
  for (const CodeText& entry : kMessages)
    if (entry.code == code) return entry.text;
  return L"Unknown error occured";
}

void KErrorFreeRecord(KError* record) {
  // Walks the chain in a loop, so a long chain uses no extra stack. The inner pointer is read
  // first because the record holding it is gone by the end of the pass.
  while (record) {
    KError* inner = record->InnerError;
    std::free(record->Message);
    std::free(record->ParamName);
    std::free(record->StackTrace);
    for (int32_t i = 0; i < record->FrameCount; i++) {
      std::free(record->Frames[i].FunctionName);
      std::free(record->Frames[i].FileName);
    }
    std::free(record->Frames);
    std::free(record);
    record = inner;
  }
}

void KErrorSetEx(KResult code, KChar* message, KBool copyMessage, KChar* paramName, KBool copyParamName,
                 KChar* stackTrace, KBool copyStackTrace, const char* functionName, const KChar* fileName,
                 int32_t line, int32_t extraValue, int32_t externalError, KBool keepInner) {
  // A false copy flag means that the string becomes the property of this call and is freed with
  // std::free, whether or not a record is stored. This covers the exits where no record exists to
  // take the strings over.
  auto releaseGiven = [&] {
    if (!copyMessage) std::free(message);
    if (!copyParamName) std::free(paramName);
    if (!copyStackTrace) std::free(stackTrace);
  };
  // The record first: should its allocation throw, the thread's record is untouched
  // and the strings handed over are not lost.
  KError* record = nullptr;
  try {
    record = NewRecord();
  } catch (...) {
    releaseGiven();
    throw;
  }
  // The strings to be copied are read only after the previous record has been freed, so without
  // keepInner they must not point into that record.
  KError* previous = TakeCurrent();
  if (!keepInner) {
    KErrorFreeRecord(previous);
    previous = nullptr;
  }
  // With no memory for a record the thread ends up with none at all, so a later reader cannot take
  // the older error for this one.
  if (!record) {
    KErrorFreeRecord(previous);
    releaseGiven();
    return;
  }
  record->Code = code;
  record->InnerError = previous;
  record->ExtraValue = extraValue;
  record->ExternalError = externalError;
  // A failed copy only clears this flag and the steps go on, because the strings handed over must
  // all reach the record first. The single KErrorFreeRecord at the end then releases them together
  // with the copies.
  bool ok = true;
  if (copyMessage) {
    record->Message = ErrorText::DupWide(message ? message : KErrorDefaultMessage(code));
  } else {
    record->Message = message;
  }
  // A record must have a message. A null one handed over with copyMessage false therefore discards
  // the record, while a null one with copyMessage true was replaced by the default text.
  if (!record->Message) ok = false;
  if (copyParamName) {
    record->ParamName = ErrorText::DupWide(paramName);
    if (paramName && !record->ParamName) ok = false;
  } else {
    record->ParamName = paramName;
  }
  if (copyStackTrace) {
    record->StackTrace = ErrorText::DupWide(stackTrace);
    if (stackTrace && !record->StackTrace) ok = false;
  } else {
    record->StackTrace = stackTrace;
  }
  if (ok && functionName) {
    record->Frames = static_cast<KErrorFrame*>(std::calloc(1, sizeof(KErrorFrame)));
    if (!record->Frames) {
      ok = false;
    } else {
      record->Frames[0].FunctionName = ErrorText::WideFromLocale(functionName);
      record->Frames[0].FileName = ErrorText::DupWide(fileName);
      record->Frames[0].Line = line;
      // Counted before the strings are checked, because KErrorFreeRecord frees only the frames
      // within FrameCount; otherwise one good string beside a failed one would leak.
      record->FrameCount = 1;
      if (!record->Frames[0].FunctionName || (fileName && !record->Frames[0].FileName)) ok = false;
    }
  }
  if (!ok) {
    // This also frees the previous record if keepInner had linked it, so the thread is left
    // without an error.
    KErrorFreeRecord(record);
    return;
  }
  Store(record);
}

void KErrorSet(KResult code, const KChar* message, const KChar* paramName, const char* functionName,
               const KChar* fileName, int32_t line, KBool keepInner) {
  // The casts only fit the signature: with the copy flags true the strings are read and not kept
  // or freed.
  KErrorSetEx(code, const_cast<KChar*>(message), K_TRUE, const_cast<KChar*>(paramName), K_TRUE, nullptr, K_TRUE,
              functionName, fileName, line, 0, 0, keepInner);
}

void KErrorSetFull(KResult code, const KChar* message, const KChar* paramName, const KChar* stackTrace,
                   int32_t extraValue, int32_t externalError, KBool keepInner) {
  if (!message) {
    // A full record needs its message: drop the current record (and what it would have kept).
    KErrorFreeRecord(TakeCurrent());
    return;
  }
  KErrorSetEx(code, const_cast<KChar*>(message), K_TRUE, const_cast<KChar*>(paramName), K_TRUE,
              const_cast<KChar*>(stackTrace), K_TRUE, nullptr, nullptr, 0, extraValue, externalError, keepInner);
}

void KErrorSetFromErrno(KResult code, int errnum, const char* fileName, const char* functionName) {
  // Converted before anything else, since strerror may return a shared buffer that a later call
  // overwrites.
  KChar* message = ErrorText::WideFromLocale(std::strerror(errnum));
  if (!message) {
    KErrorFreeRecord(TakeCurrent());
    return;
  }
  // The path becomes the parameter name and the function name becomes the stack trace text, not a
  // frame. If either conversion fails the record is still stored without it, because KErrorSetEx
  // does not check strings that are handed over.
  KChar* param = ErrorText::WideFromPath(fileName);
  KChar* trace = ErrorText::WideFromLocale(functionName);
  KErrorSetEx(code, message, K_FALSE, param, K_FALSE, trace, K_FALSE, nullptr, nullptr, 0, 0,
              code == K_E_SYS ? errnum : 0, K_FALSE);
}

void KErrorSetCom(KResult code, int32_t comCode, const KChar* paramName, const char* stackTrace) {
  // The null message below selects the default text for the code. The trace was allocated here, so
  // it is handed over instead of copied; comCode is recorded only for K_E_COM.
  KChar* trace = ErrorText::WideFromLocale(stackTrace);
  KErrorSetEx(code, nullptr, K_TRUE, const_cast<KChar*>(paramName), K_TRUE, trace, K_FALSE, nullptr, nullptr, 0, 0,
              code == K_E_COM ? comCode : 0, K_FALSE);
}

void KErrorAppendFrame(const char* functionName, const KChar* fileName, int32_t line) {
  KError* record = Current();
  if (!functionName || !record) return;
  // Makes room for one more entry; a record without frames has a null array, which realloc treats
  // as a new allocation. With FrameCount 2 there is room for 3, the new frame goes to index 2 and
  // the count becomes 3.
  KErrorFrame* frames = static_cast<KErrorFrame*>(
      std::realloc(record->Frames, sizeof(KErrorFrame) * (static_cast<size_t>(record->FrameCount) + 1)));
  if (!frames) return;
  record->Frames = frames;  // kept enlarged even if the strings below cannot be made
  KChar* function = ErrorText::WideFromLocale(functionName);
  KChar* file = ErrorText::DupWide(fileName);
  if (!function || (fileName && !file)) {
    std::free(function);
    std::free(file);
    return;
  }
  frames[record->FrameCount] = KErrorFrame{function, file, line};
  // Raised last, so the count covers only complete frames and a failure above leaves the record as
  // it was.
  record->FrameCount++;
}

KResult KErrorClear(void) {
  if (!t_mayHoldRecord) return 0;
  KErrorFreeRecord(TakeCurrent());
  return 0;
}

// The caller owns the result and frees it with std::free, or passes it to KErrorSetEx with a false
// copy flag.
KChar* KErrorDuplicateStringAToW(const char* text) { return ErrorText::WideFromLocale(text); }

// The handle is borrowed. It ends with the record, for example at KErrorClear or at the next error
// set without keepInner.
HKError KErrorGetLast(void) { return Current(); }
int32_t KErrorGetCode(HKError hError) { return hError ? hError->Code : 0; }
KResult KErrorGetMessageW(HKError h, KChar* sz) { return CopyWideField(h, h ? h->Message : nullptr, sz); }
KResult KErrorGetMessageA(HKError h, char* sz) { return CopyLocaleField(h, h ? h->Message : nullptr, sz); }
KResult KErrorGetParamNameW(HKError h, KChar* sz) { return CopyWideField(h, h ? h->ParamName : nullptr, sz); }
KResult KErrorGetParamNameA(HKError h, char* sz) { return CopyLocaleField(h, h ? h->ParamName : nullptr, sz); }
KResult KErrorGetStackTraceW(HKError h, KChar* sz) { return CopyWideField(h, h ? h->StackTrace : nullptr, sz); }
KResult KErrorGetStackTraceA(HKError h, char* sz) { return CopyLocaleField(h, h ? h->StackTrace : nullptr, sz); }
// A null handle gives -1, which keeps it apart from a record with 0 frames.
int32_t KErrorGetFrameCount(HKError hError) { return hError ? hError->FrameCount : -1; }

KResult KErrorGetFrameFunctionNameW(HKError h, int32_t index, KChar* sz) {
  const KErrorFrame* f = FrameAt(h, index);
  return f ? ErrorText::CopyWide(f->FunctionName, sz) : -1;
}
KResult KErrorGetFrameFunctionNameA(HKError h, int32_t index, char* sz) {
  const KErrorFrame* f = FrameAt(h, index);
  return f ? CopyLocaleField(h, f->FunctionName, sz) : -1;
}
KResult KErrorGetFrameFileNameW(HKError h, int32_t index, KChar* sz) {
  const KErrorFrame* f = FrameAt(h, index);
  // A frame without a file gives -1, the same as a bad index, so a caller who must tell them apart
  // checks the index against the frame count.
  return f && f->FileName ? ErrorText::CopyWide(f->FileName, sz) : -1;
}
KResult KErrorGetFrameFileNameA(HKError h, int32_t index, char* sz) {
  const KErrorFrame* f = FrameAt(h, index);
  return f && f->FileName ? CopyLocaleField(h, f->FileName, sz) : -1;
}
int32_t KErrorGetFrameLine(HKError h, int32_t index) {
  const KErrorFrame* f = FrameAt(h, index);
  return f ? f->Line : -1;
}
HKError KErrorGetInnerError(HKError hError) { return hError ? hError->InnerError : nullptr; }
int32_t KErrorGetExtraValue(HKError hError) { return hError ? hError->ExtraValue : 0; }
int32_t KErrorGetExternalError(HKError hError) { return hError ? hError->ExternalError : 0; }

KResult KErrorGetDefaultMessageW(KResult code, KChar* szValue) {
  if (code >= 0) return -1;
  return ErrorText::CopyWide(KErrorDefaultMessage(code), szValue);
}

KResult KErrorGetDefaultMessageA(KResult code, char* szValue) {
  if (code >= 0) return -1;
  char* narrow = ErrorText::LocaleFromWide(KErrorDefaultMessage(code));
  if (!narrow) return -1;
  KResult r = ErrorText::CopyNarrow(narrow, szValue);
  std::free(narrow);
  return r;
}

KResult KErrorGetSysMessageW(int errnum, KChar* szValue) {
  const char* text = std::strerror(errnum);
  if (!text) return -1;
  KChar* wide = ErrorText::WideFromLocale(text);
  if (!wide) return -1;
  KResult r = ErrorText::CopyWide(wide, szValue);
  std::free(wide);
  return r;
}

KResult KErrorGetSysMessageA(int errnum, char* szValue) {
  const char* text = std::strerror(errnum);
  if (!text) return -1;
  // The system text is already in the locale's encoding, so it needs no conversion.
  return ErrorText::CopyNarrow(text, szValue);
}

KResult KResultFromErrno(int errnum, KBool isDirectory, const char* path, const char** pFileName) {
  // Reset first, so it is non-null afterwards only for a missing file. It then holds the caller's
  // own path pointer, not a copy.
  if (pFileName) *pFileName = nullptr;
  switch (errnum) {
    case EPERM:
    case EACCES:
      return K_E_SECURITY;
    case ENOENT:
      if (isDirectory) return K_E_DIRECTORY_NOT_FOUND;
      if (pFileName) *pFileName = path;
      return K_E_FILE_NOT_FOUND;
    case EIO: case ENXIO: case EBUSY: case EEXIST: case EXDEV: case ENODEV: case ENOTDIR:
    case EISDIR: case ENFILE: case EMFILE: case ENOTTY: case EFBIG: case ENOSPC: case ESPIPE:
    case EROFS: case EMLINK: case EPIPE: case EDEADLK: case ENOLCK: case ENOTEMPTY:
      return K_E_IO;
    case E2BIG:
    case EINVAL:
      return K_E_ARGUMENT;
    case ENOMEM:
      return K_E_OUT_OF_MEMORY;
    case EDOM:
      return K_E_ARGUMENT_OUT_OF_RANGE;
    case ERANGE:
      return K_E_ARITHMETIC;
    case ENAMETOOLONG:
      return K_E_PATH_TOO_LONG;
    case ENOSYS:
      return K_E_NOT_SUPPORTED;
    case EILSEQ:
      return K_E_FORMAT;
    default:
      // An errno with no case of its own, such as EINTR, becomes K_E_SYS, the one code for which
      // KErrorSetFromErrno also keeps the number. ENOENT for a file becomes K_E_FILE_NOT_FOUND,
      // and its number is dropped.
      return K_E_SYS;
  }
}

KResult KResultFromExternalError(int32_t, int32_t, const char** pFileName) {
  if (pFileName) *pFileName = nullptr;
  return K_E_COM;
}

}  // extern "C"
