/* Small utilities for console programs built on the toolkit: wide printing where "%s"
   takes a wide string, files by wide names, sleeping, printing error records, a start
   banner, date-time text, whole-file reads and writes. They report failures through
   their return values only and never set the last-error record themselves. */
#ifndef KUTIL_H
#define KUTIL_H

#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include "KDateTime.h"
#include "KError.h"

K_EXTERN_C_BEGIN

/* A UTC date-time as C-library seconds since 1970 and milliseconds (rounded half up);
   0, or -8 for a value before 1970. */
KResult KUtilDateTimeToTime(KDateTime dateTime, time_t* pTime, int32_t* pMilliseconds);

/* vfwprintf after giving every "%s" conversion the "l" modifier; -1 on failure. */
int KUtilVFPrintfW(FILE* stream, const wchar_t* format, va_list args);
int KUtilPrintfW(const wchar_t* format, ...);
int KUtilFPrintfW(FILE* stream, const wchar_t* format, ...);

/* fopen of both texts in the locale's multibyte encoding. A name or mode that cannot be
   converted, or whose multibyte form does not fit 4096 bytes, gives NULL (errno EILSEQ
   or ENAMETOOLONG) and never reaches fopen. */
FILE* KUtilFOpenW(const wchar_t* fileName, const wchar_t* mode);
int KUtilSleep(unsigned int milliseconds); /* returns 1 */

/* Printing to the standard error stream. */
void KUtilPrintError(HKError hError);
void KUtilPrintErrorCode(KResult code);
void KUtilPrintErrorEx(const wchar_t* format, KResult code);

/* The banner on the standard output, then KCoreInitialize; the end: KCoreUninitialize. */
void KUtilTutorialStart(const wchar_t* title, const wchar_t* description, const wchar_t* version,
                        const wchar_t* copyright);
void KUtilTutorialEnd(void);

/* Local date and time text ("2024-03-05 14:07:09:7"), malloc'ed; release with free. NULL on failure. */
wchar_t* KUtilDateTimeToString(KDateTime dateTime);

/* True when the file was written and closed completely. */
KBool KUtilWriteFile(const wchar_t* fileName, const void* buffer, size_t size);
/* The whole file in a malloc'ed block (release with free) and its size; NULL on failure,
   *pSize untouched. */
void* KUtilReadFile(const wchar_t* fileName, size_t* pSize);

K_EXTERN_C_END

#endif /* KUTIL_H */
