/*
 * These tests go through the setters and readers of the thread's error record, and the
 * thread-local keys in the same library. The setters differ in whether they copy or take over the
 * strings, whether the previous record is kept as inner error, and where the message comes from,
 * so each test sets a record and reads back every part that matters. Wide and narrow readers are
 * compared for the same texts. The later tests remove the thread slot for a while and end threads
 * with a record still set, so the core must be initialised again before other tests rely on
 * records.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "KCore.h"
#include "LastError.h"
#include "ThreadLocal.h"

namespace {

using KTestError::Read;

// Turns each byte into one wide character without decoding, so it suits ASCII text only. The step
// through unsigned char keeps bytes from 0x80 up from turning into negative values.
std::wstring Widen(const char* s) {
  std::wstring w;
  while (*s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s++));
  return w;
}

// Works with any narrow reader of this shape: the first call gets the length, and the second must
// report the same length while filling the buffer. A negative length means no text could be
// delivered.
std::string NarrowRead(KResult (*reader)(HKError, char*), HKError e) {
  KResult n = reader(e, nullptr);
  if (n < 0) return "<none>";
  std::string s(n, '\0');
  EXPECT_EQ(reader(e, &s[0]), n);
  return s;
}

TEST(ResultCodes, EveryCodeHasItsOwnText) {
  // The last four rows take codes without a name, including the lowest possible one, and expect
  // the shared unknown error text.
  struct Case {
    KResult code;
    const wchar_t* text;
  } cases[] = {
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
      {-25, L"Unknown error occured"},
      {-89, L"Unknown error occured"},
      {-102, L"Unknown error occured"},
      {INT32_MIN, L"Unknown error occured"},
  };
  for (const Case& c : cases) {
    // Adds the code to any failure message, since the checks below do not print it.
    SCOPED_TRACE(c.code);
    KChar wide[128];
    // A NULL buffer asks for the length alone, which must equal the length returned when the text
    // is written.
    EXPECT_EQ(KErrorGetDefaultMessageW(c.code, nullptr), (KResult)wcslen(c.text));
    EXPECT_EQ(KErrorGetDefaultMessageW(c.code, wide), (KResult)wcslen(c.text));
    EXPECT_EQ(std::wstring(wide), c.text);
    char narrow[128];
    // The narrow length equals the wide one only because all these texts are ASCII.
    EXPECT_EQ(KErrorGetDefaultMessageA(c.code, narrow), (KResult)wcslen(c.text));
    EXPECT_EQ(Widen(narrow), c.text);
    // A setter without message stores the code's text.
    KErrorSet(c.code, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
    EXPECT_EQ(KTestError::Message(), c.text);
  }
  // Codes of 0 and above are not errors and have no default text, so the length is -1.
  EXPECT_EQ(KErrorGetDefaultMessageW(0, nullptr), -1);
  EXPECT_EQ(KErrorGetDefaultMessageA(1, nullptr), -1);
  KErrorClear();
}

TEST(ErrorSetters, FullSetterAdoptsOrCopies) {
  KErrorClear();
  KChar* message = nullptr;
  KChar* param = nullptr;
  KChar* trace = nullptr;
  // The duplicate call returns the length without the terminator, here 7.
  ASSERT_EQ(KStringDuplicateW(L"adopted", &message), 7);
  ASSERT_EQ(KStringDuplicateW(L"p", &param), 1);
  ASSERT_EQ(KStringDuplicateW(L"trace", &trace), 5);
  // The K_FALSE after each string hands it over to the record, so the test must not free the three
  // strings itself.
  KErrorSetEx(-13, message, K_FALSE, param, K_FALSE, trace, K_FALSE, "Func", L"file.c", 7, 11, 22, K_FALSE);
  HKError e = KErrorGetLast();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Message, message);  // adopted, not copied
  EXPECT_EQ(e->ParamName, param);
  EXPECT_EQ(e->StackTrace, trace);
  EXPECT_EQ(KErrorGetExtraValue(e), 11);
  EXPECT_EQ(KErrorGetExternalError(e), 22);
  EXPECT_EQ(KErrorGetFrameCount(e), 1);
  // The lambda fixes the frame index at 0, so the frame reader fits the two-argument shape that
  // Read expects.
  EXPECT_EQ(Read([](HKError h, KChar* s) { return KErrorGetFrameFunctionNameW(h, 0, s); }, e), L"Func");
  EXPECT_EQ(Read([](HKError h, KChar* s) { return KErrorGetFrameFileNameW(h, 0, s); }, e), L"file.c");
  EXPECT_EQ(KErrorGetFrameLine(e, 0), 7);

  // Copies leave the caller's strings alone.
  KChar mine[] = L"copied";
  // One local array can serve as both message and parameter name because each is copied; handing
  // it over would be wrong, as it is not heap memory. The final K_TRUE keeps the -13 record.
  KErrorSetEx(-2, mine, K_TRUE, mine, K_TRUE, nullptr, K_TRUE, nullptr, nullptr, 0, 0, 0, K_TRUE);
  e = KErrorGetLast();
  EXPECT_NE(e->Message, mine);
  EXPECT_EQ(KTestError::Message(), L"copied");
  EXPECT_EQ(KErrorGetFrameCount(e), 0);
  EXPECT_EQ(KErrorGetCode(KErrorGetInnerError(e)), -13);  // kept as inner error
  EXPECT_EQ(KErrorGetInnerError(KErrorGetInnerError(e)), nullptr);

  // An adopted NULL message leaves no record at all, and the kept one goes with it.
  KErrorSetEx(-3, nullptr, K_FALSE, nullptr, K_TRUE, nullptr, K_TRUE, nullptr, nullptr, 0, 0, 0, K_TRUE);
  EXPECT_EQ(KErrorGetLast(), nullptr);
}

// The wide copy of a narrow text that a record adopts: what the frame records for
// the standard exceptions' what() texts.
TEST(ErrorSetters, NarrowTextDuplicatedForARecordToAdopt) {
  EXPECT_EQ(KErrorDuplicateStringAToW(nullptr), nullptr);
  // Gives the thread a known record, so the check below can tell that the duplication left it
  // alone.
  KErrorSet(-3, L"kept", nullptr, nullptr, nullptr, 0, K_FALSE);
  KChar* empty = KErrorDuplicateStringAToW("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(std::wstring(empty), L"");
  // The copy belongs to the caller until a record adopts it, and it is released with free.
  std::free(empty);
  EXPECT_EQ(KTestError::Message(), L"kept") << "never sets an error";

  // The input is UTF-8: the two bytes C3 A9 must become the single character U+00E9.
  KChar* text = KErrorDuplicateStringAToW("caf\xc3\xa9 closed");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"caf\u00e9 closed");
  KErrorSetEx(-2, text, K_FALSE, nullptr, K_TRUE, nullptr, K_TRUE, nullptr, nullptr, 0, 0, 0, K_FALSE);
  ASSERT_NE(KErrorGetLast(), nullptr);
  EXPECT_EQ(KErrorGetLast()->Message, text);  // taken over, not copied
  KErrorClear();
}

TEST(ErrorSetters, FullRecordFromWideTexts) {
  KErrorSetFull(-90, L"outside", L"arg", L"at somewhere", 5, 6, K_FALSE);
  HKError e = KErrorGetLast();
  EXPECT_EQ(KErrorGetCode(e), -90);
  EXPECT_EQ(KTestError::Message(), L"outside");
  EXPECT_EQ(KTestError::Param(), L"arg");
  EXPECT_EQ(KTestError::Trace(), L"at somewhere");
  EXPECT_EQ(KErrorGetExtraValue(e), 5);
  EXPECT_EQ(KErrorGetExternalError(e), 6);
  // This setter has no function or file argument, so the record starts without frames.
  EXPECT_EQ(KErrorGetFrameCount(e), 0);
  KErrorSetFull(-1, L"outer", nullptr, nullptr, 0, 0, K_TRUE);
  EXPECT_EQ(KErrorGetCode(KErrorGetInnerError(KErrorGetLast())), -90);
  EXPECT_EQ(KTestError::Param(), L"");  // a NULL field reads as empty
  KErrorSetFull(-1, nullptr, L"x", nullptr, 0, 0, K_TRUE);  // the message is required
  EXPECT_EQ(KErrorGetLast(), nullptr);
}

TEST(ErrorSetters, FromErrnoAndCom) {
  // Set only to show that the errno setter replaces an earlier record instead of keeping it as
  // inner error.
  KErrorSet(-5, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  KErrorSetFromErrno(-94, EAGAIN, "some/file", "read");
  HKError e = KErrorGetLast();
  EXPECT_EQ(KErrorGetCode(e), -94);
  // The message is the system's text for the errno, not the default text of code -94.
  EXPECT_EQ(KTestError::Message(), Widen(strerror(EAGAIN)));
  EXPECT_EQ(KTestError::Param(), L"some/file");
  EXPECT_EQ(KTestError::Trace(), L"read");
  EXPECT_EQ(KErrorGetExternalError(e), EAGAIN);
  EXPECT_EQ(KErrorGetInnerError(e), nullptr);  // the previous record was released
  KErrorSetFromErrno(-14, EIO, nullptr, nullptr);
  // Only code -94 keeps the errno, so EIO recorded under -14 reads back as 0.
  EXPECT_EQ(KErrorGetExternalError(KErrorGetLast()), 0);
  EXPECT_EQ(KTestError::Param(), L"");

  KErrorSetCom(-92, 0x80004005, L"hObject", "trace text");
  e = KErrorGetLast();
  EXPECT_EQ(KTestError::Message(), L"COM error occured");
  EXPECT_EQ(KTestError::Param(), L"hObject");
  EXPECT_EQ(KTestError::Trace(), L"trace text");
  // The unsigned value does not fit a positive 32-bit integer, so it is stored with the same bits
  // and reads back negative.
  EXPECT_EQ(KErrorGetExternalError(e), (int32_t)0x80004005);
  // The external number goes with code -92; under any other code tried here it is dropped, so 77
  // reads back as 0.
  KErrorSetCom(-1, 77, nullptr, nullptr);
  EXPECT_EQ(KErrorGetExternalError(KErrorGetLast()), 0);
  const char* name = reinterpret_cast<const char*>(1);
  EXPECT_EQ(KResultFromExternalError(123, 4, &name), -92);
  EXPECT_EQ(name, nullptr);
}

TEST(ErrorSetters, AppendedFrames) {
  KErrorAppendFrame("Nothing", nullptr, 1);  // no record: nothing happens
  KErrorClear();
  KErrorAppendFrame("Nothing", nullptr, 1);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  KErrorSet(-6, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  KErrorAppendFrame(nullptr, L"ignored", 3);  // propagation without a name records nothing
  HKError e = KErrorGetLast();
  EXPECT_EQ(KErrorGetFrameCount(e), 0);
  // Frames are numbered in the order they are appended, so "First" is frame 0 and "Second" frame
  // 1.
  KErrorAppendFrame("First", L"a.cpp", 10);
  KErrorAppendFrame("Second", nullptr, 20);
  EXPECT_EQ(KErrorGetFrameCount(e), 2);
  EXPECT_EQ(KErrorGetFrameLine(e, 1), 20);
  EXPECT_EQ(KErrorGetFrameLine(e, 2), -1);
  EXPECT_EQ(KErrorGetFrameLine(e, -1), -1);
  char buffer[16];
  EXPECT_EQ(KErrorGetFrameFunctionNameA(e, 1, buffer), 6);
  EXPECT_STREQ(buffer, "Second");
  EXPECT_EQ(KErrorGetFrameFileNameA(e, 0, buffer), 5);
  EXPECT_STREQ(buffer, "a.cpp");
  // A frame without a file name answers -1, unlike a record's own NULL fields, which read as empty
  // strings.
  EXPECT_EQ(KErrorGetFrameFileNameA(e, 1, buffer), -1);  // no file name
  EXPECT_EQ(KErrorGetFrameFileNameW(e, 1, nullptr), -1);
  EXPECT_EQ(KErrorGetFrameFunctionNameW(e, 2, nullptr), -1);
}

TEST(ErrorReaders, NoRecordAndNarrowTwins) {
  // Without a record the numeric readers give 0, while the text, frame count and line readers give
  // -1, so a missing record differs from an empty text.
  EXPECT_EQ(KErrorGetCode(nullptr), 0);
  EXPECT_EQ(KErrorGetMessageW(nullptr, nullptr), -1);
  EXPECT_EQ(KErrorGetMessageA(nullptr, nullptr), -1);
  EXPECT_EQ(KErrorGetParamNameW(nullptr, nullptr), -1);
  EXPECT_EQ(KErrorGetStackTraceA(nullptr, nullptr), -1);
  EXPECT_EQ(KErrorGetFrameCount(nullptr), -1);
  EXPECT_EQ(KErrorGetFrameLine(nullptr, 0), -1);
  EXPECT_EQ(KErrorGetFrameFunctionNameA(nullptr, 0, nullptr), -1);
  EXPECT_EQ(KErrorGetInnerError(nullptr), nullptr);
  EXPECT_EQ(KErrorGetExtraValue(nullptr), 0);
  EXPECT_EQ(KErrorGetExternalError(nullptr), 0);

  KErrorSet(-10, L"caf\xE9", L"\x20AC", nullptr, nullptr, 0, K_FALSE);
  HKError e = KErrorGetLast();
  EXPECT_EQ(NarrowRead(KErrorGetMessageA, e), "caf\xC3\xA9");  // the locale is C.UTF-8
  // The narrow length counts bytes: the euro sign is one wide character but three bytes in UTF-8.
  EXPECT_EQ(NarrowRead(KErrorGetParamNameA, e), "\xE2\x82\xAC");
  EXPECT_EQ(NarrowRead(KErrorGetStackTraceA, e), "");
  // A text the locale cannot encode is not delivered.
  const KChar surrogate[] = {0xD800, 0};
  KErrorSet(-10, surrogate, nullptr, nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(KErrorGetMessageA(KErrorGetLast(), nullptr), -1);
  EXPECT_EQ(KErrorGetMessageW(KErrorGetLast(), nullptr), 1);

  // The system text depends only on the errno, so the lambda ignores the record and NULL can be
  // passed for it.
  std::wstring sys = Read([](HKError, KChar* s) { return KErrorGetSysMessageW(ENOENT, s); }, nullptr);
  EXPECT_EQ(sys, Widen(strerror(ENOENT)));
  char narrow[128];
  EXPECT_EQ(KErrorGetSysMessageA(ENOENT, narrow), (KResult)strlen(strerror(ENOENT)));
  EXPECT_STREQ(narrow, strerror(ENOENT));
  KErrorClear();
}

// Without the thread slot every failure still returns its code, and no record is kept.
TEST(ErrorSlot, FailuresWithoutTheSlot) {
  // Must be paired with KCoreInitialize below, or later tests in this process would find no slot
  // for their records.
  KCoreUninitialize();
  EXPECT_EQ(KObjectGetType(nullptr, nullptr), -11);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  KErrorSet(-7, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  // Clearing still succeeds when there is nothing to clear and no slot.
  EXPECT_EQ(KErrorClear(), 0);
  KCoreInitialize();
  EXPECT_EQ(KObjectGetType(nullptr, nullptr), -11);
  EXPECT_EQ(KTestError::Code(), -11);
  KErrorClear();
}

TEST(ErrorSlot, ThreadEndsReleaseTheirRecords) {
  // One thread leaves its record for the slot's destructor, one releases it first;
  // the sanitizer run reports a leak or a double release.
  std::thread keeps([] {
    KErrorSet(-4, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
    // Keeps the -4 record as inner error, so the end of the thread has a chain of two records to
    // release.
    KErrorSet(-5, nullptr, nullptr, nullptr, nullptr, 0, K_TRUE);
  });
  keeps.join();
  int after = -1;
  std::thread releases([&] {
    KErrorSet(-4, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
    // After this the slot must be empty, or the thread's end would release the same record again.
    KCoreThreadUninitialize();
    after = KErrorGetLast() ? 1 : 0;
  });
  releases.join();
  EXPECT_EQ(after, 0);
}

// Atomic because the destructor runs both on the second thread and on this one.
std::atomic<int> g_destroyed{0};
void CountingDestructor(void* value) {
  g_destroyed++;
  // Values stored under this key must come from malloc, since the destructor frees them.
  std::free(value);
}

TEST(ThreadLocalKeys, SetGetAndDestructors) {
  using namespace Kestrel::ThreadLocal;
  g_destroyed = 0;
  Key* key = nullptr;
  ASSERT_TRUE(Create(CountingDestructor, &key));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Get(key), nullptr);
  void* mine = std::malloc(4);
  EXPECT_TRUE(Set(key, mine));
  EXPECT_EQ(Get(key), mine);
  std::thread other([&] {
    EXPECT_EQ(Get(key), nullptr);  // per thread
    // Never freed here: the destructor releases it when the thread ends, which is the first of the
    // two counted calls.
    EXPECT_TRUE(Set(key, std::malloc(4)));
  });
  other.join();
  EXPECT_EQ(g_destroyed, 1);  // the thread's end ran the destructor
  // Does for the calling thread what a thread's end does, so mine is released here and must not be
  // freed again.
  RunThreadDestructors();
  EXPECT_EQ(g_destroyed, 2);
  // The slot is emptied as its destructor runs, which is why the second run finds nothing and the
  // count stays at 2.
  EXPECT_EQ(Get(key), nullptr);
  RunThreadDestructors();  // nothing left to release
  EXPECT_EQ(g_destroyed, 2);
  Delete(key);
  // A NULL key is accepted: Delete does nothing, Set reports failure and Get returns NULL.
  Delete(nullptr);
  EXPECT_FALSE(Set(nullptr, mine));
  EXPECT_EQ(Get(nullptr), nullptr);
}

}  // namespace
