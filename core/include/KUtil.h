/** @file
    Small utilities for console programs built on the toolkit: wide printing where "%s"
    takes a wide string, files by wide names, sleeping, printing error records, a start
    banner, date-time text, whole-file reads and writes. They report failures through
    their return values only and never set the last-error record themselves. They keep
    no state of their own: safe from any thread as far as the C library's stdio and
    time functions are. */
#ifndef KUTIL_H
#define KUTIL_H

#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include "KDateTime.h"
#include "KError.h"

K_EXTERN_C_BEGIN

/** Converts a UTC date-time to C-library seconds since 1970 and milliseconds (rounded
    half up). Results: K_OK, K_E_OVERFLOW for a value before 1970. */
KResult KUtilDateTimeToTime(KDateTime dateTime, time_t* pTime, int32_t* pMilliseconds);

/** vfwprintf after giving every "%s" conversion the "l" modifier, so that "%s" takes a
    wide string; returns the characters written, -1 on failure. */
int KUtilVFPrintfW(FILE* stream, const wchar_t* format, va_list args);
/** KUtilVFPrintfW to the standard output. */
int KUtilPrintfW(const wchar_t* format, ...);
/** KUtilVFPrintfW to stream. */
int KUtilFPrintfW(FILE* stream, const wchar_t* format, ...);

/** fopen of both texts in the locale's multibyte encoding; close the FILE with fclose.
    A name or mode that cannot be converted, or whose multibyte form does not fit 4096
    bytes, gives NULL (errno EILSEQ or ENAMETOOLONG) and never reaches fopen. */
FILE* KUtilFOpenW(const wchar_t* fileName, const wchar_t* mode);
/** Sleeps for the given milliseconds; returns 1. */
int KUtilSleep(unsigned int milliseconds);

/** Prints an error record (code, message, parameter name, frames, inner errors) to the
    standard error stream; NULL prints nothing. */
void KUtilPrintError(HKError hError);
/** Prints the thread's last error when its code is code, otherwise the code and its
    default message, to the standard error stream. */
void KUtilPrintErrorCode(KResult code);
/** Prints format (with code for its conversion) and then KUtilPrintErrorCode of code, to
    the standard error stream. */
void KUtilPrintErrorEx(const wchar_t* format, KResult code);

/** Prints the banner on the standard output, then calls KCoreInitialize: the start of a
    console program, on its main thread. */
void KUtilTutorialStart(const wchar_t* title, const wchar_t* description, const wchar_t* version,
                        const wchar_t* copyright);
/** The end of a console program: calls KCoreUninitialize. */
void KUtilTutorialEnd(void);

/** Local date and time text ("2024-03-05 14:07:09:7") in a malloc'ed string: release it
    with free. NULL on failure. */
wchar_t* KUtilDateTimeToString(KDateTime dateTime);

/** Writes size bytes to the named file; true when it was written and closed
    completely. */
KBool KUtilWriteFile(const wchar_t* fileName, const void* buffer, size_t size);
/** Reads the whole named file into a malloc'ed block (release it with free) and sets
    *pSize; NULL on failure, *pSize untouched. */
void* KUtilReadFile(const wchar_t* fileName, size_t* pSize);

K_EXTERN_C_END

#endif /* KUTIL_H */
