/*
 * Checks conversions between wide strings, UTF-8 and the locale's narrow encoding, then the plain
 * length, copy, duplicate and compare functions. The conversions take a terminated string, an
 * explicit length or one character, and some return a newly allocated string. They share two
 * rules: the result counts converted units without the terminator, and a negative result reports
 * failure. Where a test reads the last error record after a failing call, it clears or sets that
 * record first. The locale cases expect C.UTF-8, and allocated results are released with KFree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileNameText.h"
#include "KCore.h"
#include "LastError.h"

namespace {

TEST(StringConversion, Utf8DuplicateIsIndependentOfTheLocale) {
  KChar* p = nullptr;
  // Two bytes become one unit, so the result is 1; the new string still gets a terminator that the
  // count leaves out.
  EXPECT_EQ(KStringDuplicateUtf8ToW("\xC3\xA9", &p), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0xE9);
  EXPECT_EQ(p[1], 0);
  KFree(p);
}

TEST(StringConversion, EncodesEachUtf8Length) {
  // The values sit on or near the length limits: 0x7FF is the last that fits two bytes, 0x10FFFF
  // the last code point at all. 0x20AC splits into the bits 0010, 000010 and 101100, giving E2 82
  // AC.
  struct Case {
    KChar unit;
    const char* bytes;
  } cases[] = {{L'A', "A"},
               {0xE9, "\xC3\xA9"},
               {0x7FF, "\xDF\xBF"},
               {0x20AC, "\xE2\x82\xAC"},
               {0xD800, "\xED\xA0\x80"},  // surrogates are encoded like any other value
               {0x1F600, "\xF0\x9F\x98\x80"},
               {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const Case& c : cases) {
    KChar src[2] = {c.unit, 0};
    char out[8];
    KResult n = KStringConvertWToUtf8(src, out);
    EXPECT_EQ(n, (KResult)strlen(c.bytes)) << std::hex << c.unit;
    EXPECT_STREQ(out, c.bytes) << std::hex << c.unit;
    // Without a destination the call returns the same count, so a caller can size a buffer first.
    EXPECT_EQ(KStringConvertWToUtf8(src, nullptr), n);
    // And back.
    KChar back[4];
    EXPECT_EQ(KStringConvertUtf8ToW(c.bytes, back), 1);
    EXPECT_EQ(back[0], c.unit);
  }
  const KChar beyond[] = {0x110000, 0};
  EXPECT_FAILS(KStringConvertWToUtf8(beyond, nullptr), -1, L"UTF-32 char to UTF-8 char conversion failed", L"");
}

TEST(StringConversion, Utf8DecoderTable) {
  // The length is stored per row because strlen would stop at the embedded zero of the last row
  // and miss its other two bytes.
  struct Case {
    const char* bytes;
    int32_t length;
    KResult result;
    KChar first;
  } cases[] = {
      {"\xC0\x80", 2, 1, 0},           // overlong zero is accepted inside an explicit length
      {"\x80", 1, -1, 0},              // lone continuation byte
      {"\xBF", 1, -1, 0},
      {"\xC3", 1, -1, 0},              // truncated two-byte sequence
      {"\xE2\x82", 2, -1, 0},          // truncated three-byte sequence
      {"\xE2\x41\x41", 3, -1, 0},      // continuation byte that is not 10xxxxxx
      {"\xF8\x88\x80\x80", 4, -1, 0},  // 11111xxx lead
      {"\xF4\x90\x80\x80", 4, -1, 0},  // 0x110000
      {"\xED\xA0\x80", 3, 1, 0xD800},  // surrogate values pass
      {"a\0b", 3, 3, L'a'},
  };
  for (const Case& c : cases) {
    KChar out[8] = {};
    // Cleared per row so that a message left by an earlier failing row can't satisfy the checks
    // below.
    KErrorClear();
    KResult r = KConvertCharsAToW(K_TRUE, c.bytes, c.length, out, 8, K_TRUE);
    EXPECT_EQ(r, c.result) << c.bytes;
    if (r > 0) {
      EXPECT_EQ(out[0], c.first);
    } else {
      EXPECT_EQ(KTestError::Message(), L"UTF-8 char to UTF-32 char conversion failed");
      EXPECT_EQ(KTestError::Code(), -1);
    }
  }
  // The explicit length with an embedded zero keeps all three units.
  KChar out[3];
  // Room for three units and no more: an explicit source length brings no terminator, so none has
  // to fit.
  ASSERT_EQ(KConvertCharsAToW(K_TRUE, "a\0b", 3, out, 3, K_TRUE), 3);
  EXPECT_EQ(out[0], L'a');
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], L'b');
  // The decoder stops at the terminator of a -1 conversion rather than reading on.
  EXPECT_EQ(KStringConvertUtf8ToW("\xE2\x82", nullptr), -1);
}

// Every destination length from 0 to the one needed: never a byte past the stated
// length, and "no room" is a result.
// A file name is bytes: where its letters are read, a byte that begins no UTF-8
// character stands for itself as U+FFFD instead of failing the whole name.
TEST(StringConversion, FileNamesReadEveryByteThatIsNoCharacterAsReplacement) {
  // One U+FFFD stands for one byte, not for one broken sequence: E2 82 followed by x gives two,
  // and 80 F4 90 80 80 gives five because F4 90 80 80 would be 0x110000, out of range. The first
  // literal is split because the hex escape would otherwise swallow the b as another digit.
  const struct {
    const char* bytes;
    std::u32string expected;
  } cases[] = {
      {"a\xff" "b.png", U"a\ufffdb.png"},        {"\xc3\xa9t\xc3\xa9", U"\u00e9t\u00e9"},
      {"\xc3", U"\ufffd"},                        {"\xe2\x82x", U"\ufffd\ufffdx"},
      {"\x80\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd\ufffd"}, {"", U""},
  };
  for (const auto& c : cases) {
    KChar* wide = nullptr;
    ASSERT_EQ(Kestrel::DuplicateFileNameToW(c.bytes, &wide), static_cast<KResult>(c.expected.size())) << c.bytes;
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t*>(wide)), c.expected) << c.bytes;
    KFree(wide);
  }
  // A bogus pointer that must not be read or freed; a null name has to overwrite it with null.
  KChar* wide = reinterpret_cast<KChar*>(uintptr_t(1));
  EXPECT_EQ(Kestrel::DuplicateFileNameToW(nullptr, &wide), 0);
  EXPECT_EQ(wide, nullptr);
  EXPECT_EQ(Kestrel::DuplicateFileNameToW("a", nullptr), K_E_ARGUMENT_NULL);
}

TEST(StringConversion, NeverWritesPastTheStatedLength) {
  // In bytes this is 1 + 2 + 4 + 1 = 8, or 9 with the terminator; the same text takes 4 wide
  // units, or 5.
  const char* narrow = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a, U+E9, U+1F600, z
  const KChar wide[] = {L'a', 0xE9, 0x1F600, L'z', 0};
  const int32_t wideNeeded = 5, narrowNeeded = 9;  // terminators included
  for (KBool utf8 : {K_TRUE, K_FALSE}) {  // the locale is C.UTF-8, so both encodings agree
    for (int32_t room = 0; room <= wideNeeded; room++) {
      // Four guard elements follow the stated room. They also keep data() non-null at room 0,
      // which matters because a null destination with length 0 means counting, whereas a real one
      // must fail with -10.
      std::vector<KChar> buffer(room + 4, (KChar)0x5A5A5A5A);
      KErrorClear();
      KResult r = KConvertCharsAToW(utf8, narrow, -1, buffer.data(), room, K_TRUE);
      if (room < wideNeeded) {
        EXPECT_EQ(r, -10) << room;
        EXPECT_EQ(KTestError::Message(), L"wCharsLength is insufficient");
        EXPECT_EQ(KTestError::Param(), L"");
      } else {
        // The room must include the terminator but the result doesn't: a room of 4 fails although
        // 4 is the count returned for a room of 5.
        EXPECT_EQ(r, 4);
        EXPECT_EQ(std::wstring(buffer.data()), std::wstring(wide));
      }
      for (int32_t i = room; i < room + 4; i++) EXPECT_EQ(buffer[i], (KChar)0x5A5A5A5A) << room;
    }
    for (int32_t room = 0; room <= narrowNeeded; room++) {
      std::vector<char> buffer(room + 4, '\x5A');
      KErrorClear();
      KResult r = KConvertCharsWToA(utf8, wide, -1, buffer.data(), room, K_TRUE);
      if (room < narrowNeeded) {
        EXPECT_EQ(r, -10) << room;
        EXPECT_EQ(KTestError::Message(), L"aCharsLength is insufficient");
      } else {
        EXPECT_EQ(r, 8);
        EXPECT_STREQ(buffer.data(), narrow);
      }
      for (int32_t i = room; i < room + 4; i++) EXPECT_EQ(buffer[i], '\x5A') << room;
    }
  }
}

TEST(StringConversion, CoreArgumentChecksAndSilentMode) {
  KChar w[4];
  char a[4];
  EXPECT_FAILS(KConvertCharsAToW(K_TRUE, nullptr, 3, w, 4, K_TRUE), -11, L"arAChars is NULL", L"arAChars");
  EXPECT_FAILS(KConvertCharsAToW(K_TRUE, "abc", 3, nullptr, 4, K_TRUE), -11, L"arWChars is NULL", L"arWChars");
  EXPECT_FAILS(KConvertCharsWToA(K_TRUE, nullptr, 3, a, 4, K_TRUE), -11, L"arWChars is NULL", L"arWChars");
  EXPECT_FAILS(KConvertCharsWToA(K_TRUE, L"abc", 3, nullptr, 4, K_TRUE), -11, L"arAChars is NULL", L"arAChars");
  // With nothing to convert, null pointers on both sides are accepted; the length decides whether
  // a null source is an error.
  EXPECT_EQ(KConvertCharsAToW(K_TRUE, nullptr, 0, nullptr, 0, K_TRUE), 0);
  // A NULL destination with length 0 only counts.
  EXPECT_EQ(KConvertCharsAToW(K_TRUE, "\xC3\xA9xy", -1, nullptr, 0, K_TRUE), 3);
  EXPECT_EQ(KConvertCharsWToA(K_TRUE, L"\x20AC", -1, nullptr, 0, K_TRUE), 3);

  // reportErrors clear: -1 and the existing record stays as it was.
  KErrorSet(-7, L"before", nullptr, nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(KConvertCharsAToW(K_TRUE, "\x80", -1, w, 4, K_FALSE), -1);
  // Silent mode folds the causes together: lack of room gives -1 instead of -10, and the null
  // destination with length 1 below gives -1 instead of -11.
  EXPECT_EQ(KConvertCharsAToW(K_TRUE, "abcdef", -1, w, 2, K_FALSE), -1);
  EXPECT_EQ(KConvertCharsWToA(K_FALSE, L"abc", 3, nullptr, 1, K_FALSE), -1);
  EXPECT_EQ(KTestError::Code(), -7);
  EXPECT_EQ(KTestError::Message(), L"before");
}

TEST(StringConversion, LocaleConversionsUnderCUtf8) {
  KChar w[8];
  EXPECT_EQ(KStringConvertAToW("x\xC3\xA9", w), 2);
  EXPECT_EQ(w[1], 0xE9);
  char a[8];
  EXPECT_EQ(KStringConvertWToA(L"\x20AC", a), 3);
  EXPECT_STREQ(a, "\xE2\x82\xAC");

  KErrorClear();
  // FF can't begin a UTF-8 character, so mbtowc fails; the record keeps the C function's name as
  // trace and the C library's error text as message.
  EXPECT_EQ(KStringConvertAToW("\xFF", w), -13);
  EXPECT_EQ(KTestError::Trace(), L"mbtowc");
  EXPECT_EQ(KTestError::Message(), std::wstring(L"Invalid or incomplete multibyte or wide character"));

  const KChar surrogate[] = {0xD800, 0};  // the C library refuses what UTF-8 encoding accepts
  KErrorClear();
  EXPECT_EQ(KStringConvertWToA(surrogate, a), -13);
  EXPECT_EQ(KTestError::Trace(), L"wctomb");

  // The buffer conversions use one count for source and destination.
  KChar buf[3] = {9, 9, 9};
  // A count of 2 covers just the two letters, so no terminator is written and the third unit keeps
  // its 9.
  EXPECT_EQ(KConvertAToW("ab", buf, 2), 2);
  EXPECT_EQ(buf[2], 9);
  char nb[3] = {'#', '#', '#'};
  EXPECT_EQ(KConvertWToUtf8(L"\xE9", nb, 1), -10);  // two bytes do not fit a count of one
  EXPECT_EQ(nb[0], '#');
  EXPECT_EQ(KConvertWToUtf8(L"ab", nullptr, 2), 2);
  EXPECT_EQ(KConvertUtf8ToW("\xC3\xA9", nullptr, 2), 1);
  // Without a destination the count limits the source alone, so two units may report four bytes.
  EXPECT_EQ(KConvertWToA(L"\xE9\xE9", nullptr, 2), 4);
}

TEST(StringConversion, DuplicatesLeaveNullOnFailure) {
  KChar* w = reinterpret_cast<KChar*>(0x1);  // what the caller held is never released
  EXPECT_EQ(KStringDuplicateUtf8ToW("ok\x80", &w), -1);
  EXPECT_EQ(w, nullptr);
  char* a = reinterpret_cast<char*>(0x1);
  const KChar bad[] = {L'x', 0x110000, 0};
  EXPECT_EQ(KStringDuplicateWToUtf8(bad, &a), -1);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(KStringDuplicateWToA(nullptr, &a), 0);
  EXPECT_EQ(a, nullptr);
  EXPECT_FAILS(KStringDuplicateAToW("x", nullptr), -11, L"pDstString is NULL", L"pDstString");

  // The escape ends at the exclamation mark because that is no hex digit; four bytes plus one make
  // 5.
  EXPECT_EQ(KStringDuplicateWToUtf8(L"\x1F600!", &a), 5);
  EXPECT_STREQ(a, "\xF0\x9F\x98\x80!");
  KFree(a);
  EXPECT_EQ(KStringDuplicateAToW("\xE2\x82\xAC", &w), 1);
  EXPECT_EQ(w[0], 0x20AC);
  KFree(w);
  EXPECT_FAILS(KStringConvertUtf8ToW(nullptr, nullptr), -11, L"srcString is NULL", L"srcString");
}

TEST(StringConversion, SingleCharactersAndCopies) {
  KChar w = 0;
  EXPECT_EQ(KConvertUtf8CharToW("a", 1, &w), 1);
  EXPECT_EQ(w, L'a');
  EXPECT_FAILS(KConvertUtf8CharToW("a", 0, &w), -12, L"srcValueLength is zero", L"");
  EXPECT_FAILS(KConvertACharToW("a", 0, &w), -12, L"srcValueLength is zero", L"");
  // Exactly one byte is converted, so a multi-byte sequence fails.
  EXPECT_EQ(KConvertUtf8CharToW("\xC3\xA9", 2, &w), -1);
  EXPECT_EQ(KConvertACharToW("\xC3\xA9", 2, &w), -13);
  // A length above 1 changes nothing: one byte is converted, so 5 is accepted for a one-letter
  // string, and so is a null destination.
  EXPECT_EQ(KConvertACharToW("z", 5, nullptr), 1);

  char out[8] = {};
  EXPECT_EQ(KConvertWCharToUtf8(0x1F600, out), 4);
  EXPECT_EQ(std::string(out, 4), "\xF0\x9F\x98\x80");
  EXPECT_EQ(KConvertWCharToUtf8(0x1F600, nullptr), 4);
  EXPECT_EQ(KConvertWCharToA(0xE9, out), 2);
  EXPECT_EQ(std::string(out, 2), "\xC3\xA9");

  EXPECT_EQ(KCopyWChar(L'q', &w), 0);
  EXPECT_EQ(w, L'q');
  EXPECT_FAILS(KCopyWChar(L'q', nullptr), -11, L"pDstValue is NULL", L"pDstValue");
  char c = 0;
  // The narrow copy returns the count 1 and takes a null destination, while the wide one above
  // returns 0 and refuses null.
  EXPECT_EQ(KCopyAChar("r", 1, &c), 1);
  EXPECT_EQ(c, 'r');
  EXPECT_EQ(KCopyAChar("r", 1, nullptr), 1);
  EXPECT_FAILS(KCopyAChar("r", 0, &c), -12, L"srcValueLength is zero", L"");

  KChar wb[3] = {};
  EXPECT_EQ(KCopyWChars(L"xyz", wb, 3), 3);
  EXPECT_EQ(wb[2], L'z');
  EXPECT_EQ(KCopyWChars(nullptr, nullptr, 0), 0);
  EXPECT_FAILS(KCopyAChars(nullptr, out, 2), -11, L"arSrcBuf is NULL", L"arSrcBuf");
  EXPECT_EQ(KCopyAChars("ab", nullptr, 2), 2);
}

TEST(StringUtilities, LengthCopyDuplicate) {
  int32_t n = -1;
  EXPECT_EQ(KStringGetLengthW(L"abc", &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(KStringGetLengthA("\xC3\xA9", &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_FAILS(KStringGetLengthW(nullptr, &n), -11, L"string is NULL", L"string");
  EXPECT_FAILS(KStringGetLengthA("x", nullptr), -11, L"pLength is NULL", L"pLength");

  KChar w[4];
  EXPECT_EQ(KStringCopyW(L"abc", nullptr), 3);
  EXPECT_EQ(KStringCopyW(L"abc", w), 3);
  EXPECT_EQ(std::wstring(w), L"abc");
  char a[4];
  EXPECT_EQ(KStringCopyA("xy", a), 2);
  EXPECT_STREQ(a, "xy");
  EXPECT_FAILS(KStringCopyA(nullptr, a), -11, L"srcString is NULL", L"srcString");

  KChar* dw = reinterpret_cast<KChar*>(0x1);
  EXPECT_EQ(KStringDuplicateW(nullptr, &dw), 0);
  EXPECT_EQ(dw, nullptr);
  EXPECT_EQ(KStringDuplicateW(L"hello", &dw), 5);
  EXPECT_EQ(std::wstring(dw), L"hello");
  KFree(dw);
  char* da = nullptr;
  // Null and empty sources both return 0, so the pointer tells them apart: null gives null, empty
  // gives an allocated block holding just the terminator, which must be freed.
  EXPECT_EQ(KStringDuplicateA("", &da), 0);
  ASSERT_NE(da, nullptr);
  EXPECT_EQ(da[0], 0);
  KFree(da);
  EXPECT_FAILS(KStringDuplicateA("x", nullptr), -11, L"pDstString is NULL", L"pDstString");
}

TEST(StringUtilities, Comparisons) {
  int32_t r = 99;
  // The byte 80 is -128 signed and 128 unsigned, while 41 is 65 either way, so the same pair sorts
  // in opposite orders under the two comparisons.
  EXPECT_EQ(KStringCompareA("\x80", "\x41", kscOrdinal, &r), 0);
  EXPECT_LT(r, 0);  // bytes compare as signed values
  EXPECT_EQ(KStringCompareA("\x80", "\x41", kscCurrentCulture, &r), 0);
  EXPECT_GT(r, 0);  // strcmp compares as unsigned
  EXPECT_EQ(KStringCompareA("ABC", "abc", kscCurrentCultureIgnoreCase, &r), 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(KStringCompareW(L"ABC", L"abd", kscCurrentCultureIgnoreCase, &r), 0);
  EXPECT_LT(r, 0);
  EXPECT_EQ(KStringCompareW(L"b", L"a", kscOrdinal, &r), 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(KStringCompareW(L"ab", L"ab", kscOrdinal, &r), 0);
  EXPECT_EQ(r, 0);
  const KChar high[] = {(KChar)0x80000000, 0};  // a negative unit as a signed 32-bit value
  EXPECT_EQ(KStringCompareW(high, L"a", kscOrdinal, &r), 0);
  EXPECT_LT(r, 0);
  EXPECT_FAILS(KStringCompareW(L"a", L"b", (KStringComparison)2, &r), -5,
               L"String comparison with specified comparisonType is not implemented", L"");
  EXPECT_FAILS(KStringCompareA("a", "b", (KStringComparison)3, &r), -5,
               L"String comparison with specified comparisonType is not implemented", L"");
  EXPECT_FAILS(KStringCompareW(nullptr, L"b", kscOrdinal, &r), -11, L"string1 is NULL", L"string1");
  EXPECT_FAILS(KStringCompareW(L"a", nullptr, kscOrdinal, &r), -11, L"string2 is NULL", L"string2");
  EXPECT_FAILS(KStringCompareA("a", "b", kscOrdinal, nullptr), -11, L"pResult is NULL", L"pResult");
}

}  // namespace
