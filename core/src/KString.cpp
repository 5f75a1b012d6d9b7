/*
 * Measures, copies, compares and converts strings between wide characters and either UTF-8 or the
 * multibyte encoding of the current C locale. Conversions run through AToW and WToA, which count
 * without writing when the destination is null; the duplicating calls use that to size a block,
 * then convert a second time into it. File names take a separate decoder that replaces malformed
 * bytes instead of failing. Results share one signed integer: a negative value is an error, and
 * otherwise it is a count that leaves out the terminator, or K_OK for calls that answer through a
 * pointer.
 */
#include "KString.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <strings.h>
#include <wctype.h>

#include "KFlat.h"
#include "FileNameText.h"
#include "KMemory.h"

using namespace Kestrel;

namespace {

// Lengths whose byte count would no longer fit a 32-bit size.
const size_t kMaxWideLength = 0x1ffffffe;
// With its terminator the longest narrow string takes 0x7fffffff bytes, exactly INT32_MAX.
const size_t kMaxNarrowLength = 0x7ffffffe;
// Largest count a conversion reports, so that count + 1 still fits a result.
const int64_t kMaxConverted = 0x7ffffffe;

// With report off, a failure is just -1 and no error details are passed to Flat. Callers can still
// tell it from a count, because counts are never negative.
KResult Refuse(bool report, KResult code, const KChar* message, const KChar* paramName = nullptr) {
  if (!report) return -1;
  return Flat::Fail(code, message, paramName);
}

KResult RefuseErrno(bool report, int errnum, const char* functionName) {
  if (!report) return -1;
  return Flat::FailErrno(errnum, nullptr, functionName);
}

// Decodes one UTF-8 character from at most `avail` bytes (avail < 0: the text is
// NUL-terminated, and the first byte that is not a continuation byte stops the
// decoder, so it never reads past the terminator). Returns the bytes used, 0 on failure.
int DecodeUtf8(const unsigned char* p, int64_t avail, uint32_t* pValue) {
  // Traced for E2 82 AC: the lead gives need = 3 and value 0x2, the next byte makes it 0x82, and
  // the last makes it 0x20AC. *pValue is written only on success, and Utf8ToWReplacing relies on
  // that to keep its preset replacement character.
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *pValue = lead;
    return 1;
  }
  int need;
  uint32_t value;
  if ((lead & 0xE0) == 0xC0) {
    need = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 4;
    value = lead & 0x07;
  } else {
    // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above starts no character.
    return 0;
  }
  // A counted source may end in the middle of a character; this stops the loop below from reading
  // past the end.
  if (avail >= 0 && avail < need) return 0;
  for (int i = 1; i < need; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  // Four bytes carry 21 bits, up to 0x1FFFFF, so the Unicode limit needs its own test.
  if (value > 0x10FFFF) return 0;
  *pValue = value;
  return need;
}

// Encodes one code point; returns the byte count, 0 when the value is beyond Unicode.
int EncodeUtf8(uint32_t value, unsigned char* out) {
  // Callers cast a KChar to unsigned, so a negative one turns into a huge value and is refused
  // here too.
  if (value > 0x10FFFF) return 0;
  if (value < 0x80) {
    out[0] = static_cast<unsigned char>(value);
    return 1;
  }
  if (value < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 2;
  }
  // The reverse of the decoder: 0x20AC splits into 0x2, 0x02 and 0x2C, giving E2 82 AC.
  if (value < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
  return 4;
}

// A srcLength of -1 means NUL-terminated text: the terminator is written to dst but not counted. A
// length of 0 or more converts exactly that many bytes, treats a zero byte as an ordinary
// character and appends no terminator. A null dst, allowed only with dstLength 0, just counts.
// When a later character fails, the ones already stored stay in dst.
KResult AToW(bool useUtf8, const char* src, int32_t srcLength, KChar* dst, int32_t dstLength, bool report) {
  if (!src && srcLength != 0) return Refuse(report, K_E_ARGUMENT_NULL, L"arAChars is NULL", L"arAChars");
  if (!dst && dstLength != 0) return Refuse(report, K_E_ARGUMENT_NULL, L"arWChars is NULL", L"arWChars");
  if (srcLength < -1)
    return Refuse(report, K_E_ARGUMENT_OUT_OF_RANGE, L"aCharsLength is less than zero", L"aCharsLength");
  if (dstLength < 0)
    return Refuse(report, K_E_ARGUMENT_OUT_OF_RANGE, L"wCharsLength is less than zero", L"wCharsLength");
  if (srcLength == 0) return 0;
  const bool terminated = srcLength < 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  int64_t remaining = srcLength;
  int64_t produced = 0;
  std::mbstate_t state{};
  for (;;) {
    if (!terminated && remaining == 0) break;
    uint32_t value = 0;
    int64_t used = 1;
    // Zero bytes are handled before either decoder, because mbrtowc answers 0 for them and that is
    // treated as an error below.
    if (*p == 0) {
      if (terminated) {
        if (dst) {
          // The terminator needs a place of its own: "abc" into 3 characters stores all three and
          // then fails here, while 4 is enough.
          if (produced >= dstLength) return Refuse(report, K_E_ARGUMENT, L"wCharsLength is insufficient");
          dst[produced] = 0;
        }
        break;
      }
    } else if (useUtf8) {
      used = DecodeUtf8(p, terminated ? -1 : remaining, &value);
      if (used == 0) return Refuse(report, K_E_FAILED, L"UTF-8 char to UTF-32 char conversion failed");
    } else {
      // For terminated text the length is measured up to MB_LEN_MAX bytes, enough for any one
      // character, so mbrtowc is never offered bytes beyond the terminator.
      size_t avail = terminated ? strnlen(reinterpret_cast<const char*>(p), MB_LEN_MAX)
                                : static_cast<size_t>(remaining);
      wchar_t wc = 0;
      size_t n = std::mbrtowc(&wc, reinterpret_cast<const char*>(p), avail, &state);
      // -2 means the bytes end inside a character. mbrtowc sets errno only for -1, so EILSEQ is
      // supplied for the other cases.
      if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0)
        return RefuseErrno(report, n == static_cast<size_t>(-1) ? errno : EILSEQ, "mbtowc");
      used = static_cast<int64_t>(n);
      value = static_cast<uint32_t>(wc);
    }
    if (dst) {
      if (produced >= dstLength) return Refuse(report, K_E_ARGUMENT, L"wCharsLength is insufficient");
      dst[produced] = static_cast<KChar>(value);
    }
    // Stops at 0x7ffffffe, since DuplicateConverted adds 1 for the terminator and the sum must
    // still fit 32 bits.
    if (++produced > kMaxConverted) return Refuse(report, K_E_OVERFLOW, nullptr);
    p += used;
    if (!terminated) remaining -= used;
  }
  return static_cast<KResult>(produced);
}

// Mirrors AToW, with the same meaning of -1, 0 and a null destination. The source length counts
// wide characters, while dstLength and the result count bytes, so one source character can use up
// several units of the destination.
KResult WToA(bool useUtf8, const KChar* src, int32_t srcLength, char* dst, int32_t dstLength, bool report) {
  if (!src && srcLength != 0) return Refuse(report, K_E_ARGUMENT_NULL, L"arWChars is NULL", L"arWChars");
  if (!dst && dstLength != 0) return Refuse(report, K_E_ARGUMENT_NULL, L"arAChars is NULL", L"arAChars");
  if (srcLength < -1)
    return Refuse(report, K_E_ARGUMENT_OUT_OF_RANGE, L"wCharsLength is less than zero", L"wCharsLength");
  if (dstLength < 0)
    return Refuse(report, K_E_ARGUMENT_OUT_OF_RANGE, L"aCharsLength is less than zero", L"aCharsLength");
  if (srcLength == 0) return 0;
  const bool terminated = srcLength < 0;
  int64_t remaining = srcLength;
  int64_t produced = 0;
  std::mbstate_t state{};
  for (;; src++) {
    if (!terminated && remaining == 0) break;
    // Encode into a scratch buffer first so that a character that does not fit
    // is refused before any of its bytes reach the caller's buffer.
    unsigned char bytes[MB_LEN_MAX > 4 ? MB_LEN_MAX : 4];
    int64_t n = 1;
    // In counted text a zero character goes out as a single zero byte, using the initial n = 1; in
    // terminated text it ends the loop.
    if (*src == 0) {
      bytes[0] = 0;
      if (terminated) {
        if (dst) {
          if (produced >= dstLength) return Refuse(report, K_E_ARGUMENT, L"aCharsLength is insufficient");
          dst[produced] = 0;
        }
        break;
      }
    } else if (useUtf8) {
      n = EncodeUtf8(static_cast<uint32_t>(*src), bytes);
      if (n == 0) return Refuse(report, K_E_FAILED, L"UTF-32 char to UTF-8 char conversion failed");
    } else {
      size_t r = std::wcrtomb(reinterpret_cast<char*>(bytes), *src, &state);
      if (r == static_cast<size_t>(-1)) return RefuseErrno(report, errno, "wctomb");
      n = static_cast<int64_t>(r);
    }
    if (dst) {
      // Compares with the space left: a character of 3 bytes with 2 bytes free is refused whole,
      // though earlier characters remain in dst.
      if (n > dstLength - produced) return Refuse(report, K_E_ARGUMENT, L"aCharsLength is insufficient");
      std::memcpy(dst + produced, bytes, static_cast<size_t>(n));
    }
    produced += n;
    if (produced > kMaxConverted) return Refuse(report, K_E_OVERFLOW, nullptr);
    if (!terminated) remaining--;
  }
  return static_cast<KResult>(produced);
}

// Two-call string conversion: the caller sized dstBuffer by a first call.
KResult ConvertStringAToW(bool useUtf8, const char* srcString, KChar* dstBuffer) {
  K_CHECK_NOT_NULL(srcString);
  // The buffer's real size is not known here, so INT32_MAX stands in for it. The caller must
  // provide room for the returned count plus one character for the terminator.
  return AToW(useUtf8, srcString, -1, dstBuffer, dstBuffer ? INT32_MAX : 0, true);
}

KResult ConvertStringWToA(bool useUtf8, const KChar* srcString, char* dstBuffer) {
  K_CHECK_NOT_NULL(srcString);
  return WToA(useUtf8, srcString, -1, dstBuffer, dstBuffer ? INT32_MAX : 0, true);
}

// Converts twice, first to count and then to fill. "abc" counts 3, so 4 units are allocated and
// the second pass may write 4, terminator included. A null source gives a null result and 0. The
// caller owns the returned block; on a failure after the pointer check, *pDstString stays null.
template <class Src, class Dst, class Convert>
KResult DuplicateConverted(const Src* srcString, Dst** pDstString, Convert convert) {
  K_CHECK_NOT_NULL(pDstString);
  *pDstString = nullptr;
  if (!srcString) return 0;
  KResult count = convert(srcString, nullptr, 0);
  if (count < 0) return count;
  void* block = nullptr;
  K_TRY(KAlloc((static_cast<size_t>(count) + 1) * sizeof(Dst), &block));
  Dst* copy = static_cast<Dst*>(block);
  KResult r = convert(srcString, copy, count + 1);
  // The second pass can fail as well, and the block has not been handed out yet, so it is freed
  // here.
  if (r < 0) {
    KFree(copy);
    return r;
  }
  *pDstString = copy;
  return r;
}

// NUL-terminated UTF-8 with each byte that begins no character taken as U+FFFD.
KResult Utf8ToWReplacing(const char* src, KChar* dst, int32_t dstLength) {
  int64_t produced = 0;
  // A failed decode moves on by one byte only, so a broken sequence can give several replacements:
  // E2 82 61 becomes U+FFFD, U+FFFD and "a", a count of 3. The bounds test comes before the zero
  // test, so it also covers the terminator. src must not be null; DuplicateConverted filters that
  // out.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src);; ++produced) {
    if (produced > kMaxConverted) return Flat::Fail(K_E_OVERFLOW);
    if (dst && produced >= dstLength) return Flat::Fail(K_E_ARGUMENT, L"wCharsLength is insufficient");
    if (*p == 0) {
      if (dst) dst[produced] = 0;
      return static_cast<KResult>(produced);
    }
    uint32_t value = 0xFFFD;
    const int used = DecodeUtf8(p, -1, &value);
    if (dst) dst[produced] = static_cast<KChar>(value);
    p += used ? used : 1;
  }
}

// Copies without converting, in one pass, since the length is known up front. The length is tested
// before the size calculation, so (n + 1) * sizeof(Char) stays in range. The caller owns the copy,
// and a null source gives null and 0.
template <class Char>
KResult Duplicate(const Char* srcString, Char** pDstString, size_t maxLength, size_t (*length)(const Char*)) {
  K_CHECK_NOT_NULL(pDstString);
  *pDstString = nullptr;
  if (!srcString) return 0;
  size_t n = length(srcString);
  K_CHECK(n <= maxLength, K_E_OVERFLOW, nullptr);
  void* block = nullptr;
  K_TRY(KAlloc((n + 1) * sizeof(Char), &block));
  // The extra unit copies the terminator along with the text.
  std::memcpy(block, srcString, (n + 1) * sizeof(Char));
  *pDstString = static_cast<Char*>(block);
  return static_cast<KResult>(n);
}

size_t WideLength(const KChar* s) { return std::wcslen(s); }
size_t NarrowLength(const char* s) { return std::strlen(s); }

// Copies a fixed number of characters, embedded zeros included, and adds no terminator. A count of
// 0 returns before the null check, so null arrays are fine then. With a null destination it only
// returns count. The buffers must not overlap, as memcpy requires.
template <class Char>
KResult CopyChars(const Char* arSrcBuf, Char* arDstBuf, int32_t count) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_ARG(count >= 0, K_E_ARGUMENT_OUT_OF_RANGE, count, L"count is less than zero");
    if (count == 0) return 0;
    K_CHECK_NOT_NULL(arSrcBuf);
    if (arDstBuf) std::memcpy(arDstBuf, arSrcBuf, static_cast<size_t>(count) * sizeof(Char));
    return count;
  });
}

// Reads exactly one byte; srcValueLength is tested for zero but does not widen the read. A UTF-8
// lead byte such as C3 therefore fails, because it needs 2 bytes and only 1 is available.
KResult ConvertOneByte(KBool useUtf8, const char* pSrcValue, int32_t srcValueLength, KChar* pDstValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK(srcValueLength != 0, K_E_ARGUMENT_OUT_OF_RANGE, L"srcValueLength is zero");
    K_TRY(AToW(useUtf8 != 0, pSrcValue, 1, pDstValue, pDstValue ? 1 : 0, true));
    return 1;
  });
}

// Ordinal units: wide ones as signed 32-bit values, narrow ones as signed bytes.
int64_t WideUnit(KChar c) { return static_cast<int32_t>(c); }
// The cast makes the order the same whether plain char is signed or not: byte E9 counts as -23 and
// sorts before "a", which is 97.
int64_t NarrowUnit(char c) { return static_cast<signed char>(c); }

// The culture cases pass on the result of the C function they were given, so only its sign should
// be relied on. For both widths, compare is wcscmp or strcmp, which order by code value and not by
// locale collation rules.
template <class Char>
KResult Compare(const Char* string1, const Char* string2, KStringComparison comparisonType, int32_t* pResult,
                int (*compare)(const Char*, const Char*), int (*compareIgnoreCase)(const Char*, const Char*),
                int64_t (*unit)(Char)) {
  K_CHECK_NOT_NULL(string1);
  K_CHECK_NOT_NULL(string2);
  K_CHECK_NOT_NULL(pResult);
  switch (comparisonType) {
    case kscCurrentCulture:
      *pResult = compare(string1, string2);
      return K_OK;
    case kscCurrentCultureIgnoreCase:
      *pResult = compareIgnoreCase(string1, string2);
      return K_OK;
    // Gives the difference at the first mismatch: "abc" against "abd" yields 99 - 100 = -1, and
    // "ab" against "abc" yields 0 - 99 = -99. The loop tests string1 for its end, and equality
    // then stops it at the end of string2 as well.
    case kscOrdinal: {
      size_t i = 0;
      while (string1[i] && string1[i] == string2[i]) i++;
      // Two signed 32-bit units can differ by more than 32 bits hold.
      int64_t d = unit(string1[i]) - unit(string2[i]);
      *pResult = d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : static_cast<int32_t>(d));
      return K_OK;
    }
  }
  // Reached by comparison types without a case above; *pResult is left untouched.
  return Flat::Fail(K_E_NOT_IMPLEMENTED, L"String comparison with specified comparisonType is not implemented",
                    nullptr);
}

}  // namespace

extern "C" {

KResult KStringGetLengthW(const KChar* string, int32_t* pLength) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(string);
    K_CHECK_NOT_NULL(pLength);
    size_t n = std::wcslen(string);
    K_CHECK(n <= kMaxWideLength, K_E_OVERFLOW, nullptr);
    *pLength = static_cast<int32_t>(n);
    return K_OK;
  });
}

KResult KStringGetLengthA(const char* string, int32_t* pLength) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(string);
    K_CHECK_NOT_NULL(pLength);
    size_t n = std::strlen(string);
    K_CHECK(n <= kMaxNarrowLength, K_E_OVERFLOW, nullptr);
    *pLength = static_cast<int32_t>(n);
    return K_OK;
  });
}

// With a null dstString this only measures. Otherwise the destination needs room for the returned
// count plus one, and must not overlap the source.
KResult KStringCopyW(const KChar* srcString, KChar* dstString) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(srcString);
    size_t n = std::wcslen(srcString);
    K_CHECK(n <= kMaxWideLength, K_E_OVERFLOW, nullptr);
    if (dstString) std::memcpy(dstString, srcString, (n + 1) * sizeof(KChar));
    return static_cast<KResult>(n);
  });
}

KResult KStringCopyA(const char* srcString, char* dstString) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(srcString);
    size_t n = std::strlen(srcString);
    K_CHECK(n <= kMaxNarrowLength, K_E_OVERFLOW, nullptr);
    if (dstString) std::memcpy(dstString, srcString, n + 1);
    return static_cast<KResult>(n);
  });
}

KResult KStringDuplicateW(const KChar* srcString, KChar** pDstString) {
  return Flat::Keep([&]() -> KResult { return Duplicate(srcString, pDstString, kMaxWideLength, WideLength); });
}

KResult KStringDuplicateA(const char* srcString, char** pDstString) {
  return Flat::Keep([&]() -> KResult { return Duplicate(srcString, pDstString, kMaxNarrowLength, NarrowLength); });
}

KResult KStringCompareW(const KChar* string1, const KChar* string2, KStringComparison comparisonType,
                        int32_t* pResult) {
  return Flat::Keep([&]() -> KResult {
    return Compare(string1, string2, comparisonType, pResult, std::wcscmp, wcscasecmp, WideUnit);
  });
}

KResult KStringCompareA(const char* string1, const char* string2, KStringComparison comparisonType,
                        int32_t* pResult) {
  return Flat::Keep([&]() -> KResult {
    return Compare(string1, string2, comparisonType, pResult, std::strcmp, strcasecmp, NarrowUnit);
  });
}

KResult KConvertCharsAToW(KBool useUtf8, const char* arAChars, int32_t aCharsLength, KChar* arWChars,
                          int32_t wCharsLength, KBool reportErrors) {
  return Flat::Keep([&]() -> KResult {
    return AToW(useUtf8 != 0, arAChars, aCharsLength, arWChars, wCharsLength, reportErrors != 0);
  });
}

KResult KConvertCharsWToA(KBool useUtf8, const KChar* arWChars, int32_t wCharsLength, char* arAChars,
                          int32_t aCharsLength, KBool reportErrors) {
  return Flat::Keep([&]() -> KResult {
    return WToA(useUtf8 != 0, arWChars, wCharsLength, arAChars, aCharsLength, reportErrors != 0);
  });
}

// The one count is both the bytes to read and the room in arDst. That is enough here, since each
// character uses at least one byte. A count of -1 works only with a null arDst, because a negative
// destination length is refused.
KResult KConvertUtf8ToW(const char* arSrc, KChar* arDst, int32_t count) {
  return KConvertCharsAToW(K_TRUE, arSrc, count, arDst, arDst ? count : 0, K_TRUE);
}

KResult KConvertAToW(const char* arSrc, KChar* arDst, int32_t count) {
  return KConvertCharsAToW(K_FALSE, arSrc, count, arDst, arDst ? count : 0, K_TRUE);
}

// Here the shared count can run out: one character that needs 3 bytes, with count 1, is refused
// with K_E_ARGUMENT. The text fits when each character encodes to a single byte.
KResult KConvertWToUtf8(const KChar* arSrc, char* arDst, int32_t count) {
  return KConvertCharsWToA(K_TRUE, arSrc, count, arDst, arDst ? count : 0, K_TRUE);
}

KResult KConvertWToA(const KChar* arSrc, char* arDst, int32_t count) {
  return KConvertCharsWToA(K_FALSE, arSrc, count, arDst, arDst ? count : 0, K_TRUE);
}

KResult KConvertUtf8CharToW(const char* pSrcValue, int32_t srcValueLength, KChar* pDstValue) {
  return ConvertOneByte(K_TRUE, pSrcValue, srcValueLength, pDstValue);
}

KResult KConvertACharToW(const char* pSrcValue, int32_t srcValueLength, KChar* pDstValue) {
  return ConvertOneByte(K_FALSE, pSrcValue, srcValueLength, pDstValue);
}

// Returns the number of bytes written, without a terminator. pDstValue must have room for 4 bytes,
// the longest UTF-8 form. The explicit length of 1 makes a zero value produce one zero byte
// instead of ending the text.
KResult KConvertWCharToUtf8(KChar value, char* pDstValue) {
  return KConvertCharsWToA(K_TRUE, &value, 1, pDstValue, pDstValue ? 4 : 0, K_TRUE);
}

// The buffer must hold MB_CUR_MAX bytes, which depends on the current locale and can change with
// it.
KResult KConvertWCharToA(KChar value, char* pDstValue) {
  return KConvertCharsWToA(K_FALSE, &value, 1, pDstValue, pDstValue ? static_cast<int32_t>(MB_CUR_MAX) : 0,
                           K_TRUE);
}

KResult KCopyWChar(KChar value, KChar* pDstValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pDstValue);
    *pDstValue = value;
    return K_OK;
  });
}

// One byte is copied whatever nonzero length is given, and a null pDstValue still returns 1.
KResult KCopyAChar(const char* value, int32_t srcValueLength, char* pDstValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK(srcValueLength != 0, K_E_ARGUMENT_OUT_OF_RANGE, L"srcValueLength is zero");
    K_CHECK_NOT_NULL(value);
    if (pDstValue) *pDstValue = *value;
    return 1;
  });
}

KResult KCopyWChars(const KChar* arSrcBuf, KChar* arDstBuf, int32_t count) {
  return CopyChars(arSrcBuf, arDstBuf, count);
}

KResult KCopyAChars(const char* arSrcBuf, char* arDstBuf, int32_t count) {
  return CopyChars(arSrcBuf, arDstBuf, count);
}

// Call once with a null dstBuffer to learn the count, allocate one more than that, then call again
// to convert.
KResult KStringConvertUtf8ToW(const char* srcString, KChar* dstBuffer) {
  return Flat::Keep([&]() -> KResult { return ConvertStringAToW(true, srcString, dstBuffer); });
}

KResult KStringConvertAToW(const char* srcString, KChar* dstBuffer) {
  return Flat::Keep([&]() -> KResult { return ConvertStringAToW(false, srcString, dstBuffer); });
}

KResult KStringConvertWToUtf8(const KChar* srcString, char* dstBuffer) {
  return Flat::Keep([&]() -> KResult { return ConvertStringWToA(true, srcString, dstBuffer); });
}

KResult KStringConvertWToA(const KChar* srcString, char* dstBuffer) {
  return Flat::Keep([&]() -> KResult { return ConvertStringWToA(false, srcString, dstBuffer); });
}

// Strict: malformed UTF-8 makes the call fail, unlike DuplicateFileNameToW, which replaces the bad
// bytes.
KResult KStringDuplicateUtf8ToW(const char* srcString, KChar** pDstString) {
  return Flat::Keep([&]() -> KResult {
    return DuplicateConverted(srcString, pDstString, [](const char* s, KChar* d, int32_t n) {
      return AToW(true, s, -1, d, n, true);
    });
  });
}

// Both passes read the current locale's encoding, so the locale must not change between them or
// the second count may differ from the first.
KResult KStringDuplicateAToW(const char* srcString, KChar** pDstString) {
  return Flat::Keep([&]() -> KResult {
    return DuplicateConverted(srcString, pDstString, [](const char* s, KChar* d, int32_t n) {
      return AToW(false, s, -1, d, n, true);
    });
  });
}

KResult KStringDuplicateWToUtf8(const KChar* srcString, char** pDstString) {
  return Flat::Keep([&]() -> KResult {
    return DuplicateConverted(srcString, pDstString, [](const KChar* s, char* d, int32_t n) {
      return WToA(true, s, -1, d, n, true);
    });
  });
}

KResult KStringDuplicateWToA(const KChar* srcString, char** pDstString) {
  return Flat::Keep([&]() -> KResult {
    return DuplicateConverted(srcString, pDstString, [](const KChar* s, char* d, int32_t n) {
      return WToA(false, s, -1, d, n, true);
    });
  });
}

}  // extern "C"

// Malformed UTF-8 does not fail the call, so a file name with odd bytes still yields text. Such a
// name cannot be turned back into its original bytes, since different bad bytes all become U+FFFD.
KResult Kestrel::DuplicateFileNameToW(const char* szFileName, KChar** pDstString) {
  return Flat::Keep([&]() -> KResult { return DuplicateConverted(szFileName, pDstString, Utf8ToWReplacing); });
}
