/* Result-code messages, the per-thread last-error record, and errno mapping. */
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

/* Setters: they never fail visibly; a failure while recording leaves no record. */
void KErrorSetEx(KResult code, KChar* message, KBool copyMessage, KChar* paramName, KBool copyParamName,
                 KChar* stackTrace, KBool copyStackTrace, const char* functionName, const KChar* fileName,
                 int32_t line, int32_t extraValue, int32_t externalError, KBool keepInner);
void KErrorSet(KResult code, const KChar* message, const KChar* paramName, const char* functionName,
               const KChar* fileName, int32_t line, KBool keepInner);
void KErrorSetFull(KResult code, const KChar* message, const KChar* paramName, const KChar* stackTrace,
                   int32_t extraValue, int32_t externalError, KBool keepInner);
void KErrorSetFromErrno(KResult code, int errnum, const char* fileName, const char* functionName);
void KErrorSetCom(KResult code, int32_t comCode, const KChar* paramName, const char* stackTrace);
void KErrorAppendFrame(const char* functionName, const KChar* fileName, int32_t line);
KResult KErrorClear(void);
/* A new wide copy of narrow (locale) text, made for a record that takes it over
   (KErrorSetEx with the copy flag clear); NULL for NULL text or on failure. Never
   sets an error. */
KChar* KErrorDuplicateStringAToW(const char* text);

/* Readers: the record is borrowed until the thread's next set or clear. */
HKError KErrorGetLast(void);
int32_t KErrorGetCode(HKError hError);
KResult KErrorGetMessageW(HKError hError, KChar* szValue);
KResult KErrorGetMessageA(HKError hError, char* szValue);
KResult KErrorGetParamNameW(HKError hError, KChar* szValue);
KResult KErrorGetParamNameA(HKError hError, char* szValue);
KResult KErrorGetStackTraceW(HKError hError, KChar* szValue);
KResult KErrorGetStackTraceA(HKError hError, char* szValue);
int32_t KErrorGetFrameCount(HKError hError);
KResult KErrorGetFrameFunctionNameW(HKError hError, int32_t index, KChar* szValue);
KResult KErrorGetFrameFunctionNameA(HKError hError, int32_t index, char* szValue);
KResult KErrorGetFrameFileNameW(HKError hError, int32_t index, KChar* szValue);
KResult KErrorGetFrameFileNameA(HKError hError, int32_t index, char* szValue);
int32_t KErrorGetFrameLine(HKError hError, int32_t index);
HKError KErrorGetInnerError(HKError hError);
int32_t KErrorGetExtraValue(HKError hError);
int32_t KErrorGetExternalError(HKError hError);
KResult KErrorGetDefaultMessageW(KResult code, KChar* szValue);
KResult KErrorGetDefaultMessageA(KResult code, char* szValue);
KResult KErrorGetSysMessageW(int errnum, KChar* szValue);
KResult KErrorGetSysMessageA(int errnum, char* szValue);

/* The default message of a code from the table (never NULL; "" for codes >= 0). */
const KChar* KErrorDefaultMessage(KResult code);

/* errno and outside codes to results. */
KResult KResultFromErrno(int errnum, KBool isDirectory, const char* path, const char** pFileName);
KResult KResultFromExternalError(int32_t code, int32_t extra, const char** pFileName);

/* Releases a detached record chain (used by the slot's destructor and the class layer). */
void KErrorFreeRecord(KError* pError);

K_EXTERN_C_END

#endif /* KERROR_H */
