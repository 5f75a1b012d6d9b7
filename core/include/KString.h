/** @file
    Wide (UTF-32) and narrow (UTF-8 or locale multibyte) strings: length, copy,
    duplicate, compare, and conversions between the encodings.

    Strings are returned by the two-call pattern: a NULL destination returns the
    length needed, a second call with a buffer of that size (plus the terminator)
    fills it. Duplicates are allocated with KAlloc and released with KFree. No state of
    its own; the locale conversions are as thread-safe as mbtowc and wctomb.

    The conversion failures: K_E_FAILED for text that is not valid UTF-8 or a code
    point UTF-8 cannot hold, K_E_FORMAT (or another code mapped from errno) for text the
    locale's encoding cannot convert, K_E_ARGUMENT for a destination that is too short.
    These functions leave the last-error record untouched unless they fail. */
#ifndef KSTRING_H
#define KSTRING_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

/** How KStringCompareW compares: by the C library (wcscmp), ignoring letter case
    (wcscasecmp), or by code units. */
typedef int32_t KStringComparison;
enum { kscCurrentCulture = 0, kscCurrentCultureIgnoreCase = 1, kscOrdinal = 4 };

/** Sets *pLength to the string's length in characters. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KStringGetLengthW(const KChar* string, int32_t* pLength);
/** KStringGetLengthW for a narrow string; the length is in bytes. */
KResult KStringGetLengthA(const char* string, int32_t* pLength);
/** Returns the length of srcString and copies it with its terminator into dstString
    when that is not NULL (the caller provides the room). Results: the length,
    K_E_ARGUMENT_NULL, K_E_OVERFLOW for a string beyond 32-bit sizes. */
KResult KStringCopyW(const KChar* srcString, KChar* dstString);
/** KStringCopyW for narrow strings. */
KResult KStringCopyA(const char* srcString, char* dstString);
/** Stores a new copy of srcString in *pDstString and returns its length; a NULL
    srcString stores NULL and returns 0. Release the copy with KFree. Results: the
    length, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY, K_E_OVERFLOW. */
KResult KStringDuplicateW(const KChar* srcString, KChar** pDstString);
/** KStringDuplicateW for narrow strings. */
KResult KStringDuplicateA(const char* srcString, char** pDstString);
/** Sets *pResult below, at or above 0 as string1 sorts before, with or after string2 by
    comparisonType. Results: K_OK, K_E_ARGUMENT_NULL, K_E_NOT_IMPLEMENTED for another
    comparison type. */
KResult KStringCompareW(const KChar* string1, const KChar* string2, KStringComparison comparisonType,
                        int32_t* pResult);
/** KStringCompareW for narrow strings (strcmp, strcasecmp, bytes). */
KResult KStringCompareA(const char* string1, const char* string2, KStringComparison comparisonType,
                        int32_t* pResult);

/** Converts narrow characters to wide ones, the core of every conversion here. useUtf8
    nonzero: UTF-8, zero: the locale's multibyte encoding. A source length of -1
    converts up to and including the terminator (written, not counted); an explicit
    length converts exactly that many units, zeros included. The destination may be
    NULL only with a length of 0 (then the call only counts); nothing is written past its
    length. Results: the number of wide units, K_E_ARGUMENT_NULL, the conversion failures
    above; with reportErrors clear any failure is -1 and nothing is recorded. */
KResult KConvertCharsAToW(KBool useUtf8, const char* arAChars, int32_t aCharsLength, KChar* arWChars,
                          int32_t wCharsLength, KBool reportErrors);
/** KConvertCharsAToW the other way: wide characters to UTF-8 or the locale's encoding;
    returns the number of bytes. */
KResult KConvertCharsWToA(KBool useUtf8, const KChar* arWChars, int32_t wCharsLength, char* arAChars,
                          int32_t aCharsLength, KBool reportErrors);

/** Converts count UTF-8 bytes into at most count wide units (a NULL destination only
    counts). Results: the number of wide units, K_E_ARGUMENT_NULL, the conversion
    failures above. */
KResult KConvertUtf8ToW(const char* arSrc, KChar* arDst, int32_t count);
/** KConvertUtf8ToW from the locale's multibyte encoding. */
KResult KConvertAToW(const char* arSrc, KChar* arDst, int32_t count);
/** Converts count wide units into at most count UTF-8 bytes (a NULL destination only
    counts). Results: the number of bytes, K_E_ARGUMENT_NULL, the conversion failures
    above. */
KResult KConvertWToUtf8(const KChar* arSrc, char* arDst, int32_t count);
/** KConvertWToUtf8 into the locale's multibyte encoding. */
KResult KConvertWToA(const KChar* arSrc, char* arDst, int32_t count);

/** Converts exactly one UTF-8 byte (srcValueLength must not be 0) into *pDstValue.
    Results: 1, K_E_ARGUMENT_OUT_OF_RANGE for a length of 0, the conversion failures
    above (a byte that starts a longer sequence fails). */
KResult KConvertUtf8CharToW(const char* pSrcValue, int32_t srcValueLength, KChar* pDstValue);
/** KConvertUtf8CharToW from the locale's multibyte encoding. */
KResult KConvertACharToW(const char* pSrcValue, int32_t srcValueLength, KChar* pDstValue);
/** Converts one character to UTF-8 (up to 4 bytes) at pDstValue; a NULL destination
    only counts. Results: the number of bytes, the conversion failures above. */
KResult KConvertWCharToUtf8(KChar value, char* pDstValue);
/** KConvertWCharToUtf8 into the locale's encoding (up to MB_CUR_MAX bytes). */
KResult KConvertWCharToA(KChar value, char* pDstValue);
/** Stores value in *pDstValue. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KCopyWChar(KChar value, KChar* pDstValue);
/** Copies one byte of value into *pDstValue (NULL only counts). Results: 1,
    K_E_ARGUMENT_OUT_OF_RANGE for a length of 0. */
KResult KCopyAChar(const char* value, int32_t srcValueLength, char* pDstValue);
/** Copies count wide units (a NULL destination only counts). Results: count,
    K_E_ARGUMENT_NULL. */
KResult KCopyWChars(const KChar* arSrcBuf, KChar* arDstBuf, int32_t count);
/** KCopyWChars for bytes. */
KResult KCopyAChars(const char* arSrcBuf, char* arDstBuf, int32_t count);

/** Converts a UTF-8 string into dstBuffer by the two-call pattern: size it by a first
    call with NULL (result + 1 units). Results: the number of wide units without the
    terminator, K_E_ARGUMENT_NULL, the conversion failures above. */
KResult KStringConvertUtf8ToW(const char* srcString, KChar* dstBuffer);
/** KStringConvertUtf8ToW from the locale's multibyte encoding. */
KResult KStringConvertAToW(const char* srcString, KChar* dstBuffer);
/** Converts a wide string into UTF-8 in dstBuffer by the two-call pattern. Results: the
    number of bytes without the terminator, K_E_ARGUMENT_NULL, the conversion failures
    above. */
KResult KStringConvertWToUtf8(const KChar* srcString, char* dstBuffer);
/** KStringConvertWToUtf8 into the locale's multibyte encoding. */
KResult KStringConvertWToA(const KChar* srcString, char* dstBuffer);

/** Stores a new wide copy of a UTF-8 string in *pDstString and returns its length; a
    NULL source stores NULL and returns 0, a failure leaves NULL. Release the copy with
    KFree. Results: the length, K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY, the conversion
    failures above. */
KResult KStringDuplicateUtf8ToW(const char* srcString, KChar** pDstString);
/** KStringDuplicateUtf8ToW from the locale's multibyte encoding. */
KResult KStringDuplicateAToW(const char* srcString, KChar** pDstString);
/** KStringDuplicateUtf8ToW the other way: a new UTF-8 copy of a wide string. */
KResult KStringDuplicateWToUtf8(const KChar* srcString, char** pDstString);
/** KStringDuplicateWToUtf8 into the locale's multibyte encoding. */
KResult KStringDuplicateWToA(const KChar* srcString, char** pDstString);

K_EXTERN_C_END

#endif /* KSTRING_H */
