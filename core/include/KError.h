/** @file
    Result-code messages, the per-thread last-error record, and errno mapping. A failing
    function of the toolkit returns a negative KResult and leaves a record of the
    failure in the calling thread's slot; KErrorGetLast reads it. Records are per
    thread: failures on different threads never mix and no lock is taken. The slot
    exists from KCoreInitialize to KCoreUninitialize; outside that nothing is recorded
    and KErrorGetLast returns NULL, while the functions still return their results. */
#ifndef KERROR_H
#define KERROR_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

typedef struct KErrorFrame {
  KChar* FunctionName;
  KChar* FileName; /* may be NULL */
  int32_t Line;
} KErrorFrame;

typedef struct KError {
  int32_t Code;
  KChar* Message;    /* never NULL in a stored record */
  KChar* ParamName;  /* may be NULL */
  KChar* StackTrace; /* may be NULL */
  int32_t FrameCount;
  KErrorFrame* Frames;
  struct KError* InnerError;
  int32_t ExtraValue;
  int32_t ExternalError;
} KError;

typedef const KError* HKError;

/** Records a failure as the calling thread's last error: code, message (copied when
    copyMessage, else adopted; NULL with copyMessage: the code's default text), parameter
    name and stack trace (copied or adopted by their flags), one call frame when
    functionName is given, the extra and external values; with keepInner the previous
    record becomes the new one's inner error, otherwise it is released. Never fails
    visibly: a failure while recording leaves no record. Without KCoreInitialize
    nothing is recorded. */
void KErrorSetEx(KResult code, KChar* message, KBool copyMessage, KChar* paramName, KBool copyParamName,
                 KChar* stackTrace, KBool copyStackTrace, const char* functionName, const KChar* fileName,
                 int32_t line, int32_t extraValue, int32_t externalError, KBool keepInner);
/** KErrorSetEx with copies of message (NULL: the default text) and paramName, no stack
    trace and no extra values: the setter every argument check uses. */
void KErrorSet(KResult code, const KChar* message, const KChar* paramName, const char* functionName,
               const KChar* fileName, int32_t line, KBool keepInner);
/** KErrorSetEx with copies of the wide texts and no frame; message is required (NULL
    leaves no record). */
void KErrorSetFull(KResult code, const KChar* message, const KChar* paramName, const KChar* stackTrace,
                   int32_t extraValue, int32_t externalError, KBool keepInner);
/** Records a failed C-library call: the text of strerror(errnum) as message, fileName as
    parameter name (decoded with the locale's encoding, or as UTF-8 where the locale
    cannot decode it, as the "C" locale of a program that never called setlocale cannot
    decode letters outside ASCII), functionName as stack trace, errnum as external error
    for K_E_SYS; the previous record is released. */
void KErrorSetFromErrno(KResult code, int errnum, const char* fileName, const char* functionName);
/** Records a failure with the code's default message, paramName, stackTrace and comCode
    as external error for K_E_COM. */
void KErrorSetCom(KResult code, int32_t comCode, const KChar* paramName, const char* stackTrace);
/** Adds a call frame to the thread's record; does nothing without a record or a
    functionName. */
void KErrorAppendFrame(const char* functionName, const KChar* fileName, int32_t line);
/** Releases the calling thread's record and its inner chain. Results: K_OK. */
KResult KErrorClear(void);
/** A new wide copy of narrow (locale) text, made for a record that takes it over
    (KErrorSetEx with the copy flag clear), which then frees it; otherwise release it with
    free() (it comes from the C heap, as records' texts do). Gives NULL for NULL text or when the text cannot be converted or memory runs out;
    never sets an error. */
KChar* KErrorDuplicateStringAToW(const char* text);

/** The calling thread's last error, NULL when none. The record is borrowed: it stays
    valid until the thread's next set or clear (every flat function of the image, video,
    device and engine libraries clears it first), and must not be handed to another
    thread. */
HKError KErrorGetLast(void);
/** The record's code, 0 for NULL. */
int32_t KErrorGetCode(HKError hError);
/** Copies the record's message with its terminator into szValue and returns its length
    in characters; a NULL szValue returns the length only. Results: the length, -1 for a
    NULL record. */
KResult KErrorGetMessageW(HKError hError, KChar* szValue);
/** KErrorGetMessageW in the locale's multibyte encoding, length in bytes; -1 also when
    the conversion fails. */
KResult KErrorGetMessageA(HKError hError, char* szValue);
/** KErrorGetMessageW for the parameter name (empty when none). */
KResult KErrorGetParamNameW(HKError hError, KChar* szValue);
/** KErrorGetMessageA for the parameter name. */
KResult KErrorGetParamNameA(HKError hError, char* szValue);
/** KErrorGetMessageW for the stack-trace text (empty when none). */
KResult KErrorGetStackTraceW(HKError hError, KChar* szValue);
/** KErrorGetMessageA for the stack-trace text. */
KResult KErrorGetStackTraceA(HKError hError, char* szValue);
/** The number of call frames, -1 for NULL. */
int32_t KErrorGetFrameCount(HKError hError);
/** KErrorGetMessageW for the function name of frame index; -1 also for an index out of
    range. */
KResult KErrorGetFrameFunctionNameW(HKError hError, int32_t index, KChar* szValue);
/** KErrorGetFrameFunctionNameW in the locale's multibyte encoding. */
KResult KErrorGetFrameFunctionNameA(HKError hError, int32_t index, char* szValue);
/** KErrorGetFrameFunctionNameW for the file name of frame index; -1 also when it has
    none. */
KResult KErrorGetFrameFileNameW(HKError hError, int32_t index, KChar* szValue);
/** KErrorGetFrameFileNameW in the locale's multibyte encoding. */
KResult KErrorGetFrameFileNameA(HKError hError, int32_t index, char* szValue);
/** The line of frame index, -1 for a NULL record or an index out of range. */
int32_t KErrorGetFrameLine(HKError hError, int32_t index);
/** The record's inner (causing) error, borrowed like the record; NULL when none. */
HKError KErrorGetInnerError(HKError hError);
/** The record's extra value, 0 for NULL. */
int32_t KErrorGetExtraValue(HKError hError);
/** The record's external error code (errno for K_E_SYS), 0 for NULL. */
int32_t KErrorGetExternalError(HKError hError);
/** Copies the default message of a failure code into szValue by the two-call pattern
    and returns its length. Results: the length, -1 for a code of 0 or more. */
KResult KErrorGetDefaultMessageW(KResult code, KChar* szValue);
/** KErrorGetDefaultMessageW in the locale's multibyte encoding. */
KResult KErrorGetDefaultMessageA(KResult code, char* szValue);
/** Copies the C library's text for errnum (strerror) into szValue by the two-call
    pattern and returns its length. Results: the length, -1 when there is no text or it
    cannot be converted. */
KResult KErrorGetSysMessageW(int errnum, KChar* szValue);
/** KErrorGetSysMessageW in the locale's multibyte encoding. */
KResult KErrorGetSysMessageA(int errnum, char* szValue);

/** The default message of a code from the table, static (never NULL; "" for codes of 0
    or more). */
const KChar* KErrorDefaultMessage(KResult code);

/** The result for a C-library errno value (K_E_FILE_NOT_FOUND, K_E_IO, K_E_SECURITY, ...,
    K_E_SYS for others); *pFileName is set to path for a missing file, else NULL. Never
    fails. */
KResult KResultFromErrno(int errnum, KBool isDirectory, const char* path, const char** pFileName);
/** The result for an outside error code: K_E_COM; *pFileName is set to NULL. */
KResult KResultFromExternalError(int32_t code, int32_t extra, const char** pFileName);

/** Releases a record chain taken out of a thread's slot (the slot's destructor and the
    class layer use it); NULL is ignored. Never give it a record of KErrorGetLast. */
void KErrorFreeRecord(KError* pError);

K_EXTERN_C_END

#endif /* KERROR_H */
