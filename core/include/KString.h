/* Wide (UTF-32) and narrow (UTF-8 or locale multibyte) strings: length, copy,
   duplicate, compare, and conversions between the encodings.

   Strings are returned by the two-call pattern: a NULL destination returns the
   length needed, a second call with a buffer of that size (plus the terminator)
   fills it. Duplicates are allocated with KAlloc and released with KFree. */
#ifndef KSTRING_H
#define KSTRING_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

typedef int32_t KStringComparison;
enum { kscCurrentCulture = 0, kscCurrentCultureIgnoreCase = 1, kscOrdinal = 4 };

/* Length, copy, duplicate, compare. */
KResult KStringGetLengthW(const KChar* string, int32_t* pLength);
KResult KStringGetLengthA(const char* string, int32_t* pLength);
/* Returns the length of srcString; copies it with its terminator when dstString is not NULL. */
KResult KStringCopyW(const KChar* srcString, KChar* dstString);
KResult KStringCopyA(const char* srcString, char* dstString);
/* A NULL srcString stores NULL and returns 0. */
KResult KStringDuplicateW(const KChar* srcString, KChar** pDstString);
KResult KStringDuplicateA(const char* srcString, char** pDstString);
KResult KStringCompareW(const KChar* string1, const KChar* string2, KStringComparison comparisonType,
                        int32_t* pResult);
KResult KStringCompareA(const char* string1, const char* string2, KStringComparison comparisonType,
                        int32_t* pResult);

/* The two conversion cores. useUtf8 nonzero: UTF-8, zero: the locale's multibyte
   encoding. A source length of -1 converts up to and including the terminator
   (which is written but not counted); an explicit length converts exactly that many
   source units, zeros included. The destination may be NULL only with a length of 0
   (then the call only counts); otherwise nothing is ever written past its length.
   Returns the number of destination units. With reportErrors clear a failure
   returns -1 and records nothing. */
KResult KConvertCharsAToW(KBool useUtf8, const char* arAChars, int32_t aCharsLength, KChar* arWChars,
                          int32_t wCharsLength, KBool reportErrors);
KResult KConvertCharsWToA(KBool useUtf8, const KChar* arWChars, int32_t wCharsLength, char* arAChars,
                          int32_t aCharsLength, KBool reportErrors);

/* Buffer conversions of count source units into a destination of count units
   (a NULL destination only counts). */
KResult KConvertUtf8ToW(const char* arSrc, KChar* arDst, int32_t count);
KResult KConvertAToW(const char* arSrc, KChar* arDst, int32_t count);
KResult KConvertWToUtf8(const KChar* arSrc, char* arDst, int32_t count);
KResult KConvertWToA(const KChar* arSrc, char* arDst, int32_t count);

/* Single characters. The narrow-to-wide pair converts exactly one source byte and
   returns 1; the wide-to-narrow pair returns the number of bytes written (UTF-8: up to
   4; locale: up to MB_CUR_MAX), and a NULL destination only counts. */
KResult KConvertUtf8CharToW(const char* pSrcValue, int32_t srcValueLength, KChar* pDstValue);
KResult KConvertACharToW(const char* pSrcValue, int32_t srcValueLength, KChar* pDstValue);
KResult KConvertWCharToUtf8(KChar value, char* pDstValue);
KResult KConvertWCharToA(KChar value, char* pDstValue);
/* Same-encoding twins of the single-character and buffer conversions. */
KResult KCopyWChar(KChar value, KChar* pDstValue);
KResult KCopyAChar(const char* value, int32_t srcValueLength, char* pDstValue);
KResult KCopyWChars(const KChar* arSrcBuf, KChar* arDstBuf, int32_t count);
KResult KCopyAChars(const char* arSrcBuf, char* arDstBuf, int32_t count);

/* String conversions by the two-call pattern; size dstBuffer by a first call with
   NULL (result + 1 units). Results exclude the terminator. */
KResult KStringConvertUtf8ToW(const char* srcString, KChar* dstBuffer);
KResult KStringConvertAToW(const char* srcString, KChar* dstBuffer);
KResult KStringConvertWToUtf8(const KChar* srcString, char* dstBuffer);
KResult KStringConvertWToA(const KChar* srcString, char* dstBuffer);

/* Converting duplicates: a NULL source stores NULL and returns 0; on failure
   *pDstString is NULL. */
KResult KStringDuplicateUtf8ToW(const char* srcString, KChar** pDstString);
KResult KStringDuplicateAToW(const char* srcString, KChar** pDstString);
KResult KStringDuplicateWToUtf8(const KChar* srcString, char** pDstString);
KResult KStringDuplicateWToA(const KChar* srcString, char** pDstString);

K_EXTERN_C_END

#endif /* KSTRING_H */
