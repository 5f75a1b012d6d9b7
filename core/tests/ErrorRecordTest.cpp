/*
 * These tests cover the error record that each thread keeps: setting it, keeping the previous one
 * as inner error, reading it back, deriving codes from errno, and the separation between threads.
 * Tests on the main thread share one record, so those that read it first set or clear it. The text
 * helpers ask for the length with a NULL buffer and then read into a string of that size.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "KCore.h"

namespace {

std::wstring Message(HKError e) {
  KResult n = KErrorGetMessageW(e, nullptr);
  if (n < 0) return L"<none>";
  std::wstring s(n, L'\0');
  // The length leaves out the terminator, which lands on the string's own final null.
  KErrorGetMessageW(e, s.data());
  return s;
}

std::wstring ParamName(HKError e) {
  // The length is not checked for a missing record, so call this only when one exists.
  KResult n = KErrorGetParamNameW(e, nullptr);
  std::wstring s(n, L'\0');
  KErrorGetParamNameW(e, s.data());
  return s;
}

TEST(ErrorRecord, DefaultMessagesKeepTheirSpelling) {
  // The misspelled words are expected as they stand. -99 and -25 have no text of their own and
  // share the unknown error text.
  struct Case { KResult code; const wchar_t* text; } cases[] = {
      {-1, L"Operation failed"}, {-2, L"Core error occured"}, {-3, L"Attemted to reference a NULL object"},
      {-7, L"Attempted to execute operation that is not valid for the object"}, {-15, L"Unexpected end of stream"},
      {-24, L"Security error occured"}, {-94, L"Sys error occured"}, {-101, L"Attempted to set read-only parameter"},
      {-99, L"Unknown error occured"}, {-25, L"Unknown error occured"}};
  for (const Case& c : cases) {
    wchar_t buffer[128];
    KResult n = KErrorGetDefaultMessageW(c.code, buffer);
    EXPECT_EQ(std::wstring(buffer), c.text) << c.code;
    EXPECT_EQ(n, (KResult)wcslen(c.text));
  }
  EXPECT_EQ(KErrorGetDefaultMessageW(0, nullptr), -1);
}

TEST(ErrorRecord, SetWithoutMessageUsesDefaultAndKeepInnerChains) {
  KErrorSet(-7, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  HKError first = KErrorGetLast();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Message(first), L"Attempted to execute operation that is not valid for the object");
  // The last argument keeps the -7 record as inner error, and the function name gives the new
  // record its one frame.
  KErrorSet(-10, L"outer", L"x", "Fn", L"file.cpp", 12, K_TRUE);
  HKError outer = KErrorGetLast();
  EXPECT_EQ(KErrorGetCode(outer), -10);
  EXPECT_EQ(KErrorGetCode(KErrorGetInnerError(outer)), -7);
  EXPECT_EQ(KErrorGetFrameCount(outer), 1);
  EXPECT_EQ(KErrorGetFrameLine(outer, 0), 12);
  EXPECT_EQ(KErrorGetFrameLine(outer, 1), -1);
  // A positive code has no default text, so the record exists but its message is empty.
  KErrorSet(5, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(Message(KErrorGetLast()), L"");
  KErrorClear();
  EXPECT_EQ(KErrorGetLast(), nullptr);
}

TEST(ErrorRecord, NullArgumentOfAFlatFunction) {
  KErrorClear();
  EXPECT_EQ(KObjectGetType(nullptr, nullptr), -11);
  HKError e = KErrorGetLast();
  EXPECT_EQ(KErrorGetCode(e), -11);
  EXPECT_EQ(Message(e), L"hObject is NULL");
  EXPECT_EQ(ParamName(e), L"hObject");
}

TEST(ErrorRecord, ErrnoMapping) {
  // A value that is neither NULL nor a real name, so a name that was left unset would show. It is
  // never read through.
  const char* name = reinterpret_cast<const char*>(1);
  EXPECT_EQ(KResultFromErrno(ENOENT, K_FALSE, "/x", &name), -21);
  EXPECT_STREQ(name, "/x");
  // For a directory the same errno gives another code, and the name is cleared instead of
  // returned.
  EXPECT_EQ(KResultFromErrno(ENOENT, K_TRUE, "/x", &name), -19);
  EXPECT_EQ(name, nullptr);
  // Numbers without a specific code, such as EAGAIN, EINTR and even 0, end up as -94.
  struct Case { int err; KResult code; } cases[] = {
      {EPERM, -24}, {EACCES, -24}, {EIO, -14}, {ENOSPC, -14}, {ENOTEMPTY, -14}, {EINVAL, -10}, {E2BIG, -10},
      {ENOMEM, -4}, {EDOM, -12}, {ERANGE, -17}, {ENAMETOOLONG, -23}, {ENOSYS, -6}, {EILSEQ, -13}, {ETXTBSY, -94},
      {ENXIO, -14}, {EBUSY, -14}, {EEXIST, -14}, {EXDEV, -14}, {ENODEV, -14}, {ENOTDIR, -14}, {EISDIR, -14},
      {ENFILE, -14}, {EMFILE, -14}, {ENOTTY, -14}, {EFBIG, -14}, {ESPIPE, -14}, {EROFS, -14}, {EMLINK, -14},
      {EPIPE, -14}, {EDEADLK, -14}, {ENOLCK, -14}, {EAGAIN, -94}, {EINTR, -94}, {0, -94}};
  for (const Case& c : cases) EXPECT_EQ(KResultFromErrno(c.err, K_FALSE, nullptr, &name), c.code) << c.err;
  // The errno itself is kept only with code -94; the -21 record below reads back 0.
  KErrorSetFromErrno(-94, ETXTBSY, "f", "open");
  EXPECT_EQ(KErrorGetExternalError(KErrorGetLast()), ETXTBSY);
  KErrorSetFromErrno(-21, ENOENT, "missing", "fopen");
  EXPECT_EQ(KErrorGetExternalError(KErrorGetLast()), 0);
  EXPECT_EQ(ParamName(KErrorGetLast()), L"missing");
}

TEST(ErrorRecord, ThreadsKeepSeparateRecords) {
  KErrorSet(-5, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  // Both start at values the checks reject, so a thread body that did not run would fail the test.
  int otherBefore = 1, otherAfter = 0;
  std::thread t([&] {
    otherBefore = KErrorGetLast() ? 1 : 0;
    KErrorSet(-6, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
    otherAfter = KErrorGetCode(KErrorGetLast());
    KCoreThreadUninitialize();
  });
  t.join();
  EXPECT_EQ(otherBefore, 0);
  EXPECT_EQ(otherAfter, -6);
  EXPECT_EQ(KErrorGetCode(KErrorGetLast()), -5);
}

}  // namespace
