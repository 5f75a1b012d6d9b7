/*
 * Tests the utility functions for printing, time conversion, whole files, sleeping and error
 * output. Printed text is checked through real files: Captured passes a FILE to a callback and
 * reads the result back, while InChild forks so that output bound for the process's own stdout and
 * stderr can be redirected without disturbing the test runner. The tests that print the last error
 * build that record first, compare the text in full, and leave no record behind for later tests.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "KCore.h"
#include "KUtil.h"
#include "TestData.h"
#include "UtilOutput.h"
#include "ZoneScope.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Widens byte by byte without decoding, so the temporary path it is given must be ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Output of `print` written to a fresh file, as UTF-8 text.
template <class F>
std::string Captured(F print) {
  std::string path = KTest::TempDir() + "/out.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  print(f);
  // Closing flushes the buffer; read before that, the file could still be empty.
  std::fclose(f);
  return ReadAll(path);
}

// Runs `body` in a child whose standard output and error go to files; returns both.
template <class F>
std::pair<std::string, std::string> InChild(F body) {
  std::string dir = KTest::TempDir();
  std::string out = dir + "/child-out.txt", err = dir + "/child-err.txt";
  // Text still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(2);
    body();
    std::fflush(nullptr);
    // Ends the child without running exit handlers or returning into the test runner. Since _exit
    // need not flush stdio buffers, the flush above is what completes the files.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return {ReadAll(out), ReadAll(err)};
}

TEST(Util, PrintfRewritesStringConversions) {
  // Each row has its own function because the variadic arguments differ in number and type. In
  // %5.2s the precision cuts abcdef to ab and the width pads it to five columns. The %*s row
  // passes narrow text, since a conversion left alone keeps the standard meaning of %s in wide
  // printf.
  struct Case {
    const char* what;
    std::string expected;
    std::string (*print)();
  } cases[] = {
      {"plain, width and precision, doubled percent", "[wide|   ab|100%]",
       [] { return Captured([](FILE* f) { KUtilFPrintfW(f, L"[%s|%5.2s|100%%]", L"wide", L"abcdef"); }); }},
      {"conversion at the start", "x!", [] { return Captured([](FILE* f) { KUtilFPrintfW(f, L"%s!", L"x"); }); }},
      {"flag", "ab    |", [] { return Captured([](FILE* f) { KUtilFPrintfW(f, L"%-6s|", L"ab"); }); }},
      {"percent before s is no conversion", "%s 7",
       [] { return Captured([](FILE* f) { KUtilFPrintfW(f, L"%%s %d", 7); }); }},
      {"star width left alone", " ab", [] { return Captured([](FILE* f) { KUtilFPrintfW(f, L"%*s", 3, "ab"); }); }},
      {"length modifier left alone", "w n", [] { return Captured([](FILE* f) { KUtilFPrintfW(f, L"%ls %c", L"w", 'n'); }); }},
      {"wide text", "caf\xc3\xa9 5", [] { return Captured([](FILE* f) { KUtilFPrintfW(f, L"%s %d", L"caf\u00e9", 5); }); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.print(), c.expected) << c.what;
}

TEST(Util, DateTimeToTimeRoundsToMilliseconds) {
  KErrorSet(-3, L"stale", nullptr, nullptr, nullptr, 0, K_FALSE);
  time_t seconds = -1;
  int32_t ms = -1;
  ASSERT_EQ(KUtilDateTimeToTime(K_DATE_TIME_EPOCH_TICKS + 5000, &seconds, &ms), 0);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(ms, 1);
  // 999.5 ms rounds up to 1000, which carries into the next second and leaves 0 ms. The 5000 ticks
  // above are half a millisecond, and the 4999 below just miss it.
  ASSERT_EQ(KUtilDateTimeToTime(K_DATE_TIME_EPOCH_TICKS + 9995000, &seconds, &ms), 0);
  EXPECT_EQ(seconds, 1);
  EXPECT_EQ(ms, 0);
  ASSERT_EQ(KUtilDateTimeToTime(K_DATE_TIME_EPOCH_TICKS + 4999, &seconds, &ms), 0);
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(KUtilDateTimeToTime(K_DATE_TIME_EPOCH_TICKS - 1, &seconds, &ms), -8);
  EXPECT_EQ(KErrorGetCode(KErrorGetLast()), -3);  // the utilities record nothing
  KErrorClear();
}

TEST(Util, DateTimeToStringInLocalTime) {
  KDateTime t = 0;
  ASSERT_EQ(KDateTimeCreate(2024, 3, 5, 14, 7, 9, 7, &t), 0);
  KTest::ZoneScope zone("UTC0");
  wchar_t* text = KUtilDateTimeToString(t);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, L"2024-03-05 14:07:09:007");
  free(text);
  // POSIX zone offsets count westward, so -1 lies one hour east of UTC and 14:07 becomes 15:07;
  // the added 123 ms turn 7 into 130.
  zone.Set("CET-1");
  text = KUtilDateTimeToString(t + 123 * K_TICKS_PER_MILLISECOND);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, L"2024-03-05 15:07:09:130");
  free(text);
  EXPECT_EQ(KUtilDateTimeToString(K_DATE_TIME_EPOCH_TICKS - K_TICKS_PER_SECOND), nullptr);
}

TEST(Util, WholeFilesByWideNames) {
  std::wstring dir = Wide(KTest::TempDir());
  std::wstring path = dir + L"/d\u00e9j\u00e0.bin";
  const char data[] = "\x01\x02\x00\xff payload";
  ASSERT_TRUE(KUtilWriteFile(path.c_str(), data, sizeof data));
  size_t size = 0;
  void* block = KUtilReadFile(path.c_str(), &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, sizeof data);
  EXPECT_EQ(std::memcmp(block, data, sizeof data), 0);
  free(block);

  std::wstring empty = dir + L"/empty";
  ASSERT_TRUE(KUtilWriteFile(empty.c_str(), nullptr, 0));
  size = 99;
  block = KUtilReadFile(empty.c_str(), &size);
  // An empty file still yields a block to free, which sets it apart from a missing one, where the
  // result is null and size keeps its 99.
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0u);
  free(block);

  size = 99;
  EXPECT_EQ(KUtilReadFile((dir + L"/missing").c_str(), &size), nullptr);
  EXPECT_EQ(size, 99u);
  EXPECT_FALSE(KUtilWriteFile((dir + L"/no/such/dir/f").c_str(), data, 1));
  // A write that only fails when the buffered data is flushed is still a failure.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(KUtilWriteFile(L"/dev/full", data, sizeof data));
  }
}

TEST(Util, NamesThatDoNotConvertNeverReachFopen) {
  std::wstring longName(5000, L'a');
  errno = 0;
  EXPECT_EQ(KUtilFOpenW(longName.c_str(), L"rb"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  // Exactly filling the buffer leaves no room for the terminator.
  std::wstring fills(4096, L'b');
  errno = 0;
  EXPECT_EQ(KUtilFOpenW(fills.c_str(), L"rb"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  // The limit applies to converted bytes, not characters: 2048 times two fills the same 4096.
  std::wstring twoByte(2048, L'\u00e9');  // 4096 bytes in UTF-8
  EXPECT_EQ(KUtilFOpenW(twoByte.c_str(), L"rb"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  const wchar_t bad[] = {L'x', static_cast<wchar_t>(0xD800), 0};  // a lone surrogate has no UTF-8 form
  errno = 0;
  EXPECT_EQ(KUtilFOpenW(bad, L"rb"), nullptr);
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_FALSE(KUtilWriteFile(longName.c_str(), "x", 1));
  // The root directory can be opened for reading on Linux, so the null result points to the
  // overlong mode string.
  EXPECT_EQ(KUtilFOpenW(L"/", std::wstring(4100, L'r').c_str()), nullptr);
}

TEST(Util, SleepWaitsAtLeastTheTime) {
  HKStopwatch sw = nullptr;
  ASSERT_EQ(KStopwatchStartNew(&sw), 0);
  EXPECT_EQ(KUtilSleep(30), 1);
  int64_t ms = 0;
  ASSERT_EQ(KStopwatchGetElapsedMilliseconds(sw, &ms), 0);
  EXPECT_GE(ms, 30);
  KObjectFree(sw);
}

TEST(Util, PrintErrorWithInnerRecordAndFrames) {
  KErrorSetFull(-21, L"No such file", L"/data/x.png", nullptr, 0, 0, K_FALSE);
  // Set on top of the first record, which then prints after the arrow as the inner one; the inner
  // record's external error of 0 is left out.
  KErrorSetEx(-94, const_cast<KChar*>(L"outer"), K_TRUE, nullptr, K_FALSE, const_cast<KChar*>(L"fopen"), K_TRUE,
              "Load", L"loader.cpp", 42, 0, 13, K_TRUE);
  // A frame without a file prints its function name alone, with no file or line part.
  KErrorAppendFrame("Main", nullptr, 0);
  std::string text = Captured([](FILE* f) { Kestrel::UtilOutput::PrintError(f, KErrorGetLast()); });
  EXPECT_EQ(text,
            "error code: -94\n"
            "error description: outer\n"
            "param: \n"
            "external error: 13\n"
            " ---> \n"
            "error code: -21\n"
            "error description: No such file\n"
            "param: /data/x.png\n"
            "\n"
            "\n   --- End of inner exception stack trace ---\n"
            "fopen\n"
            "    at Load in loader.cpp:line 42\n"
            "    at Main\n");
  KErrorClear();
}

TEST(Util, PrintErrorCodeFallsBackToTheDefaultMessage) {
  KErrorSet(-10, L"width is wrong", L"width", nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(Captured([](FILE* f) { Kestrel::UtilOutput::PrintErrorCode(f, -10); }),
            "error code: -10\nerror description: width is wrong\nparam: width\n\n");
  // The last record holds -10, so its text and param don't belong to -7, and the default message
  // for -7 is printed; -55 further down gets the general text.
  EXPECT_EQ(Captured([](FILE* f) { Kestrel::UtilOutput::PrintErrorCode(f, -7); }),
            "error code: -7\nerror description: Attempted to execute operation that is not valid for the object\n");
  KErrorClear();
  EXPECT_EQ(Captured([](FILE* f) { Kestrel::UtilOutput::PrintErrorCode(f, -55); }),
            "error code: -55\nerror description: Unknown error occured\n");
}

TEST(Util, ConsoleStreamsOfTheBannerAndErrorPrinting) {
  auto output = InChild([] {
    KUtilTutorialStart(L"Shapes", L"draws shapes", L"1.0", L"(c) nobody");
    KErrorSet(-7, L"closed", nullptr, nullptr, nullptr, 0, K_FALSE);
    KUtilPrintErrorEx(L"Call failed with %d", -7);
    KUtilTutorialEnd();
  });
  // Compared in the parent because a failed expectation inside the child would not reach the
  // runner's results.
  EXPECT_EQ(output.first, "Shapes tutorial\ndescription: draws shapes\nversion: 1.0\ncopyright: (c) nobody\n\n");
  EXPECT_EQ(output.second, "Call failed with -7\nerror code: -7\nerror description: closed\nparam: \n\n");
}

}  // namespace
