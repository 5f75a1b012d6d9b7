/*
 * Drives file streams through the handle functions and compares what they do with the real files
 * in a temporary directory. One table of open modes and accesses is run twice, on an existing and
 * on a missing file; the other tests cover path forms, switching between reads and writes,
 * seeking, closing and wrapping an open FILE. A successful open gives a handle that KObjectFree
 * must release, and files are mostly read back only after a free or close, when buffered bytes
 * have reached them. A refused call has to leave its handle NULL and describe itself in the last
 * error record, which is shared between calls.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "KCore.h"
#include "LastError.h"
#include "StreamFiles.h"
#include "TestData.h"

namespace {

using KTestFiles::Exists;
using KTestFiles::Read;
using KTestFiles::Write;

// Reads from the current position in pieces of 64 bytes until a read returns nothing; a short read
// alone does not end the loop. A failed read gives "<error>", which matches no expected content
// and shows up in the test output.
std::string ReadAll(HKStream h) {
  std::string s;
  char buffer[64];
  uint32_t n = 0;
  do {
    if (KStreamRead(h, buffer, sizeof buffer, &n) < 0) return "<error>";
    s.append(buffer, n);
  } while (n > 0);
  return s;
}

// The query itself has to succeed even when the answer is no, so a closed stream can be asked too.
bool Can(KResult (*query)(HKStream, KBool*), HKStream h) {
  KBool v = K_FALSE;
  EXPECT_EQ(query(h, &v), 0);
  return v != 0;
}

const char kNotReadable[] = "<not readable>";
// Recognised by its address, not its text, so rows must use this pointer. It differs from "",
// which means that the stream can be read but has nothing in it.
const char* kNoRead = kNotReadable;
const char* kRefused = nullptr;

// Every mode and access pair, against an existing file holding "hello" and against a
// missing one. For each: the result, and when the stream opens, what it can do, what
// it reads from its start position, and the file after writing "XY" there.
struct ModeCase {
  KFileMode mode;
  KFileAccess access;
  KResult existingResult;
  // NULL when the open succeeds.
  const wchar_t* existingMessage;
  const char* existingReads;  // kNoRead: not readable
  const char* existingAfter;  // file after the write (or unchanged when not writable)
  KResult missingResult;
  // NULL together with a negative result means that the failure comes from the C library, as for
  // kfmOpen with -21.
  const wchar_t* missingMessage;
  const char* missingAfter;   // kRefused: the file must still be missing
};

// These texts are compared in full with the stream's messages, so a change of wording there has to
// be repeated here.
const wchar_t* kAppendRead = L"mode kfmAppend specified with access kfaRead";
const wchar_t* kCreateRead = L"mode kfmCreate specified with access kfaRead";
const wchar_t* kExists = L"File specified by szPath already exists";
const wchar_t* kTruncAccess = L"mode kfmTruncate specified with access other than kfaWrite";
const wchar_t* kTruncMissing = L"File specified by szPath does not exists";

// "XYllo" is "hello" overwritten from the start without truncation, "XY" is a file emptied on
// opening, and "helloXY" is an append. Create, append and truncate refuse read access as a bad
// argument, -10, whether or not the file exists. CreateNew accepts it and leaves an empty file.
const ModeCase kModeCases[] = {
    {kfmAppend, kfaWrite, 0, nullptr, kNoRead, "helloXY", 0, nullptr, "XY"},
    {kfmAppend, kfaRead, -10, kAppendRead, nullptr, nullptr, -10, kAppendRead, kRefused},
    {kfmAppend, kfaReadWrite, 0, nullptr, "hello", "helloXY", 0, nullptr, "XY"},
    {kfmCreate, kfaWrite, 0, nullptr, kNoRead, "XY", 0, nullptr, "XY"},
    {kfmCreate, kfaRead, -10, kCreateRead, nullptr, nullptr, -10, kCreateRead, kRefused},
    {kfmCreate, kfaReadWrite, 0, nullptr, "", "XY", 0, nullptr, "XY"},
    {kfmCreateNew, kfaWrite, -14, kExists, nullptr, nullptr, 0, nullptr, "XY"},
    {kfmCreateNew, kfaRead, -14, kExists, nullptr, nullptr, 0, nullptr, ""},
    {kfmCreateNew, kfaReadWrite, -14, kExists, nullptr, nullptr, 0, nullptr, "XY"},
    {kfmOpen, kfaWrite, 0, nullptr, kNoRead, "XYllo", -21, nullptr, kRefused},
    {kfmOpen, kfaRead, 0, nullptr, "hello", "hello", -21, nullptr, kRefused},
    {kfmOpen, kfaReadWrite, 0, nullptr, "hello", "XYllo", -21, nullptr, kRefused},
    {kfmOpenOrCreate, kfaWrite, 0, nullptr, kNoRead, "XYllo", 0, nullptr, "XY"},
    {kfmOpenOrCreate, kfaRead, 0, nullptr, "hello", "hello", 0, nullptr, ""},
    {kfmOpenOrCreate, kfaReadWrite, 0, nullptr, "hello", "XYllo", 0, nullptr, "XY"},
    {kfmTruncate, kfaWrite, 0, nullptr, kNoRead, "XY", -14, kTruncMissing, kRefused},
    {kfmTruncate, kfaRead, -10, kTruncAccess, nullptr, nullptr, -10, kTruncAccess, kRefused},
    {kfmTruncate, kfaReadWrite, -10, kTruncAccess, nullptr, nullptr, -10, kTruncAccess, kRefused},
};

// Writes "XY" when the stream allows it, otherwise checks the refusal.
void WriteXY(HKStream h) {
  if (Can(KStreamCanWrite, h)) {
    EXPECT_EQ(KStreamWrite(h, "XY", 2), 0);
  } else {
    // The block and the byte call are both tried, as each has to refuse.
    EXPECT_FAILS(KStreamWrite(h, "XY", 2), -6, L"The specified stream does not support writing", L"");
    EXPECT_FAILS(KStreamWriteByte(h, 'X'), -6, L"The specified stream does not support writing", L"");
  }
}

TEST(FileStreamModes, EveryModeAndAccessOnAnExistingFile) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " access " << c.access);
    std::string path = KTest::TempDir() + "/f.bin";
    // Written again for every row, because the rows before may have changed the content.
    Write(path, "hello");
    // Starts as a non-NULL dummy, so finding NULL after a refusal proves that the call reset it.
    HKStream h = reinterpret_cast<HKStream>(1);
    KErrorClear();
    KResult r = KFileStreamCreateExA(path.c_str(), c.mode, c.access, kfsNone, &h);
    ASSERT_EQ(r, c.existingResult);
    if (r < 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(KTestError::Message(), c.existingMessage);
      // A mode that does not go with the access is a fault of the pair, so no single parameter is
      // named.
      EXPECT_EQ(KTestError::Param(), L"");
      EXPECT_EQ(Read(path), "hello");  // a refusal never touches the file
      continue;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(Can(KStreamCanSeek, h));
    EXPECT_EQ(Can(KStreamCanRead, h), c.existingReads != kNoRead);
    // The accesses are bit flags; kfaReadWrite contains the kfaWrite bit.
    EXPECT_EQ(Can(KStreamCanWrite, h), (c.access & kfaWrite) != 0);
    int64_t position = -1;
    // Reading moves the position, so the start is noted and restored before the write. Without
    // this kfmOpen would give "helloXY" instead of "XYllo". In append mode the write goes to the
    // end even after the position has been set back.
    ASSERT_EQ(KStreamGetPosition(h, &position), 0);
    if (c.existingReads != kNoRead) {
      EXPECT_EQ(ReadAll(h), c.existingReads);
      ASSERT_EQ(KStreamSetPosition(h, position), 0);
    } else {
      uint32_t n;
      char b;
      EXPECT_FAILS(KStreamRead(h, &b, 1, &n), -6, L"The specified stream does not support reading", L"");
    }
    WriteXY(h);
    // Freed before the file is read, since the written bytes may still be in the stream's buffer.
    KObjectFree(h);
    EXPECT_EQ(Read(path), c.existingAfter);
  }
}

TEST(FileStreamModes, EveryModeAndAccessOnAMissingFile) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " access " << c.access);
    // Each row needs a directory without this file, and an earlier row may have created it, so the
    // directory is requested inside the loop.
    std::string path = KTest::TempDir() + "/missing.bin";
    HKStream h = nullptr;
    KErrorClear();
    KResult r = KFileStreamCreateExA(path.c_str(), c.mode, c.access, kfsNone, &h);
    ASSERT_EQ(r, c.missingResult);
    if (r < 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_FALSE(Exists(path));
      if (c.missingMessage) {
        EXPECT_EQ(KTestError::Message(), c.missingMessage);
      } else {
        // The C library's failure: its text, the path and the function that failed.
        std::wstring text;
        // Widening one char at a time is enough for the plain ASCII text of this message.
        for (const char* p = strerror(ENOENT); *p; p++) text += (wchar_t)*p;
        EXPECT_EQ(KTestError::Message(), text);
        EXPECT_EQ(KTestError::Param(), std::wstring(path.begin(), path.end()));
        EXPECT_EQ(KTestError::Trace(), L"fopen");
        // The cause is already expressed by the code -21, so no separate external error is kept.
        EXPECT_EQ(KErrorGetExternalError(KErrorGetLast()), 0);
      }
      continue;
    }
    EXPECT_TRUE(Exists(path));
    int64_t length = -1;
    EXPECT_EQ(KStreamGetLength(h, &length), 0);
    EXPECT_EQ(length, 0);
    // With read access this only checks the refusal, and the new file stays empty.
    WriteXY(h);
    KObjectFree(h);
    EXPECT_EQ(Read(path), c.missingAfter);
  }
}

// A new file is created in one step: a name that already exists in any form, even
// a link to a file that is not there yet, is refused and nothing is made through it.
TEST(FileStreamModes, CreateNewNeverFollowsAnExistingName) {
  std::string dir = KTest::TempDir();
  std::string target = dir + "/target.bin", link = dir + "/link.bin";
  // The link exists but its target does not. An open that followed the link would create
  // target.bin, which is what the Exists checks look for.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  HKStream h = reinterpret_cast<HKStream>(1);
  EXPECT_FAILS(KFileStreamCreateExA(link.c_str(), kfmCreateNew, kfaWrite, kfsNone, &h), -14,
               L"File specified by szPath already exists", L"");
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(Exists(target));
  // The truncating mode does not create a missing file either.
  EXPECT_EQ(KFileStreamCreateExA(link.c_str(), kfmTruncate, kfaWrite, kfsNone, &h), -14);
  EXPECT_FALSE(Exists(target));
}

// Several arguments are wrong at once, and the parameter named shows which check comes first:
// access, then share, then mode. Callers see this order, so moving a check changes the reported
// error.
TEST(FileStreamModes, ArgumentChecksInOrder) {
  std::string path = KTest::TempDir() + "/a.bin";
  HKStream h = reinterpret_cast<HKStream>(1);
  EXPECT_FAILS(KFileStreamCreateExA(nullptr, kfmOpen, kfaRead, kfsNone, &h), -11, L"szPath is NULL", L"szPath");
  EXPECT_EQ(h, nullptr);
  EXPECT_FAILS(KFileStreamCreateExA(path.c_str(), kfmOpen, kfaRead, kfsNone, nullptr), -11, L"pHStream is NULL",
               L"pHStream");
  // 0 has neither access bit, 4 is a bit that does not exist, and -1 has every bit set. Mode and
  // share are invalid as well but must not be reported.
  for (int access : {0, 4, -1})
    EXPECT_FAILS(KFileStreamCreateExA(path.c_str(), (KFileMode)9, (KFileAccess)access, (KFileShare)9, &h), -10,
                 L"access is invalid", L"access");
  // Access is now valid while mode and share are not, so share has to be reported before mode.
  EXPECT_FAILS(KFileStreamCreateExA(path.c_str(), (KFileMode)9, kfaRead, (KFileShare)4, &h), -10,
               L"share is invalid", L"share");
  EXPECT_FAILS(KFileStreamCreateExA(path.c_str(), (KFileMode)6, kfaRead, kfsReadWrite, &h), -10,
               L"mode is invalid", L"mode");
  EXPECT_FAILS(KFileStreamCreateExA(path.c_str(), (KFileMode)-1, kfaRead, kfsReadWrite, &h), -10,
               L"mode is invalid", L"mode");
  EXPECT_FALSE(Exists(path));
}

// Without an access argument the mode decides: append and truncate open for writing only, the
// others for both. Truncate could not use more, since the full form refuses it with any access but
// kfaWrite.
TEST(FileStreamModes, ShortFormsChooseTheirAccess) {
  std::string dir = KTest::TempDir();
  struct Case {
    KFileMode mode;
    bool reads, writes;
  } cases[] = {{kfmAppend, false, true}, {kfmCreate, true, true}, {kfmOpenOrCreate, true, true},
               {kfmTruncate, false, true}};
  for (const Case& c : cases) {
    // The mode number in the name gives each mode its own file.
    std::string path = dir + "/short" + std::to_string(c.mode);
    Write(path, "x");
    HKStream h = nullptr;
    ASSERT_EQ(KFileStreamCreateA(path.c_str(), c.mode, &h), 0) << c.mode;
    EXPECT_EQ(Can(KStreamCanRead, h), c.reads);
    EXPECT_EQ(Can(KStreamCanWrite, h), c.writes);
    KObjectFree(h);
  }
  std::string path = dir + "/ro";
  Write(path, "abc");
  HKStream h = nullptr;
  ASSERT_EQ(KFileStreamOpenReadA(path.c_str(), &h), 0);
  EXPECT_TRUE(Can(KStreamCanRead, h));
  EXPECT_FALSE(Can(KStreamCanWrite, h));
  EXPECT_EQ(ReadAll(h), "abc");
  KObjectFree(h);
  ASSERT_EQ(KFileStreamCreateWithAccessA(path.c_str(), kfmOpen, kfaWrite, &h), 0);
  EXPECT_FALSE(Can(KStreamCanRead, h));
  KObjectFree(h);
}

// The character E9 in the wide path has to become the two bytes C3 A9 in the file name. The checks
// through the narrow path therefore need a locale that uses UTF-8.
TEST(FileStreamModes, WidePathsUseTheLocaleEncoding) {
  std::string dir = KTest::TempDir();
  // Copying char by char is right only while the temporary directory's name is plain ASCII.
  std::wstring wdir(dir.begin(), dir.end());
  std::wstring wpath = wdir + L"/caf\xE9.bin";
  HKStream h = nullptr;
  ASSERT_EQ(KFileStreamCreateW(wpath.c_str(), kfmCreateNew, &h), 0);
  ASSERT_EQ(KStreamWrite(h, "w", 1), 0);
  KObjectFree(h);
  EXPECT_EQ(Read(dir + "/caf\xC3\xA9.bin"), "w");
  ASSERT_EQ(KFileStreamOpenReadW(wpath.c_str(), &h), 0);
  EXPECT_EQ(ReadAll(h), "w");
  KObjectFree(h);
  EXPECT_EQ(KFileStreamCreateExW(wpath.c_str(), kfmCreateNew, kfaReadWrite, kfsNone, &h), -14);
  // Truncating empties the file that held "w", which shows that the wide form reached the same
  // file.
  EXPECT_EQ(KFileStreamCreateWithAccessW(wpath.c_str(), kfmTruncate, kfaWrite, &h), 0);
  KObjectFree(h);
  EXPECT_EQ(Read(dir + "/caf\xC3\xA9.bin"), "");
  h = reinterpret_cast<HKStream>(1);
  // Half of a surrogate pair has no encoding, so the path cannot be converted and the call fails
  // with the format error -13.
  const KChar bad[] = {L'/', (KChar)0xD800, 0};
  EXPECT_EQ(KFileStreamCreateW(bad, kfmOpen, &h), -13);
  EXPECT_EQ(h, nullptr);
  EXPECT_FAILS(KFileStreamOpenReadW(nullptr, &h), -11, L"szPath is NULL", L"szPath");
}

// Holds one stream and its file for a test. The fixture is built anew for each test, and TearDown
// frees the handle even after a failed assertion.
struct FileStreamFixture : ::testing::Test {
  std::string path = KTest::TempDir() + "/data.bin";
  HKStream h = nullptr;
  // A failed ASSERT leaves only this function; the calling test carries on with h as it is.
  void Open(KFileMode mode, KFileAccess access) {
    ASSERT_EQ(KFileStreamCreateExA(path.c_str(), mode, access, kfsNone, &h), 0);
  }
  // A test that frees h itself must set it to NULL afterwards, or it would be freed twice.
  void TearDown() override { KObjectFree(h); }
  int64_t Position() {
    int64_t v = -1;
    EXPECT_EQ(KStreamGetPosition(h, &v), 0);
    return v;
  }
  int64_t Length() {
    int64_t v = -1;
    EXPECT_EQ(KStreamGetLength(h, &v), 0);
    return v;
  }
  int32_t Byte() {
    // Starts at -2 because -1 is a real answer, the end of the file.
    int32_t v = -2;
    EXPECT_EQ(KStreamReadByte(h, &v), 0);
    return v;
  }
};

// C files need a repositioning or flush between a read and a write, and the stream must see to
// that itself. The trace: "he" is read, XY replaces "ll" at 2 and 3, 'o' is read at 4, then '!'
// and '?' are added at 5 and 6, making 7 bytes. The end of file met in between must not block the
// second write.
TEST_F(FileStreamFixture, ReadsAndWritesSwitchOnOneHandle) {
  Write(path, "hello");
  Open(kfmOpen, kfaReadWrite);
  char two[2];
  uint32_t n = 0;
  ASSERT_EQ(KStreamRead(h, two, 2, &n), 0);
  EXPECT_EQ(std::string(two, n), "he");
  ASSERT_EQ(KStreamWrite(h, "XY", 2), 0);  // write right after a read
  EXPECT_EQ(Byte(), 'o');                  // read right after a write
  ASSERT_EQ(KStreamWriteByte(h, '!'), 0);  // at the end: the file grows
  EXPECT_EQ(Byte(), -1);
  ASSERT_EQ(KStreamWriteByte(h, '?'), 0);
  EXPECT_EQ(Position(), 7);
  EXPECT_EQ(Length(), 7);
  ASSERT_EQ(KStreamSeek(h, 0, ksoBegin), 0);
  EXPECT_EQ(ReadAll(h), "heXYo!?");
  KObjectFree(h);
  h = nullptr;
  EXPECT_EQ(Read(path), "heXYo!?");
}

// After 'b' is read at 1 the position is 2, so Z replaces 'c'. Stepping back one from 3 reads it
// again, before anything has been flushed explicitly.
TEST_F(FileStreamFixture, CreatedFileReadsBackWhatWasJustWritten) {
  Open(kfmCreate, kfaReadWrite);
  ASSERT_EQ(KStreamWrite(h, "abc", 3), 0);
  EXPECT_EQ(Byte(), -1);  // at the end, nothing to read yet
  ASSERT_EQ(KStreamSetPosition(h, 1), 0);
  EXPECT_EQ(Byte(), 'b');
  ASSERT_EQ(KStreamWriteByte(h, 'Z'), 0);
  ASSERT_EQ(KStreamSeek(h, -1, ksoCurrent), 0);
  EXPECT_EQ(Byte(), 'Z');
  ASSERT_EQ(KStreamSetPosition(h, 0), 0);
  EXPECT_EQ(ReadAll(h), "abZ");
}

// Nothing is flushed before the length is asked for, so the size on disk alone could be too small.
// Asking must not move the position either: the next byte lands at 100 and makes the length 101.
TEST_F(FileStreamFixture, LengthCountsBytesStillBuffered) {
  Open(kfmCreate, kfaWrite);
  std::string data(100, 'q');
  ASSERT_EQ(KStreamWrite(h, data.data(), (uint32_t)data.size()), 0);
  EXPECT_EQ(Length(), 100);
  ASSERT_EQ(KStreamWriteByte(h, 'r'), 0);
  EXPECT_EQ(Length(), 101);
  EXPECT_EQ(Position(), 101);
}

// Ten digits make position and content the same number. End - 2 is 8, less 3 is 5; after '3' is
// read from the start the position is 4, and one more leads to '5', leaving it at 6.
TEST_F(FileStreamFixture, SeekOriginsAndRefusals) {
  Write(path, "0123456789");
  Open(kfmOpen, kfaRead);
  ASSERT_EQ(KStreamSeek(h, -2, ksoEnd), 0);  // end + offset
  EXPECT_EQ(Position(), 8);
  ASSERT_EQ(KStreamSeek(h, -3, ksoCurrent), 0);
  EXPECT_EQ(Position(), 5);
  ASSERT_EQ(KStreamSeek(h, 3, ksoBegin), 0);
  EXPECT_EQ(Byte(), '3');
  ASSERT_EQ(KStreamSeek(h, 1, (KSeekOrigin)7), 0);  // any other origin: from the current position
  EXPECT_EQ(Byte(), '5');
  KErrorClear();
  EXPECT_EQ(KStreamSeek(h, -20, ksoCurrent), -10);  // before the start: the C library's EINVAL
  EXPECT_EQ(KTestError::Trace(), L"fseeko64");
  // 6 - 20 is negative, so the seek fails and the position stays where it was.
  EXPECT_EQ(Position(), 6);
  // The stream checks this value itself, hence -12 with a parameter name instead of the C
  // library's error.
  EXPECT_FAILS(KStreamSetPosition(h, -1), -12, L"value is less than zero", L"value");
  // On a read-only stream the lack of writing is reported; a writable one refuses the length
  // change with another text.
  EXPECT_FAILS(KStreamSetLength(h, 4), -6, L"The specified stream does not support writing", L"");
  ASSERT_EQ(KStreamSetPosition(h, 100), 0);  // beyond the end is allowed; reads find nothing
  EXPECT_EQ(Byte(), -1);
}

TEST_F(FileStreamFixture, EndOfFileIsNotAnError) {
  Write(path, "ab");
  Open(kfmOpen, kfaRead);
  EXPECT_EQ(ReadAll(h), "ab");
  EXPECT_EQ(Byte(), -1);
  char b[4];
  // Preset to 9 so that the 0 expected below must have been stored by the call.
  uint32_t n = 9;
  EXPECT_EQ(KStreamRead(h, b, 4, &n), 0);
  EXPECT_EQ(n, 0u);
  // A NULL buffer is accepted when no bytes are requested.
  EXPECT_EQ(KStreamRead(h, nullptr, 0, &n), 0);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(KStreamSetPosition(h, 1), 0);
  EXPECT_EQ(KStreamRead(h, b, 4, &n), 0);  // a short read at the end succeeds
  EXPECT_EQ(n, 1u);
}

// Even a writable file stream refuses a new length. A negative value is reported first, as -12,
// before the general refusal.
TEST_F(FileStreamFixture, LengthIsNotSettable) {
  Open(kfmCreate, kfaReadWrite);
  EXPECT_FAILS(KStreamSetLength(h, 4), -6, L"Length set operation is not supported", L"");
  EXPECT_FAILS(KStreamSetLength(h, -1), -12, L"value is less than zero", L"value");
}

// The capability queries succeed and answer no, while the other operations fail with -7. TearDown
// still frees the handle, so closing and freeing are separate steps.
TEST_F(FileStreamFixture, ClosedStreamRefusesAllButCloseAndQueries) {
  Open(kfmCreate, kfaReadWrite);
  ASSERT_EQ(KStreamWrite(h, "abc", 3), 0);
  ASSERT_EQ(KStreamClose(h), 0);
  EXPECT_EQ(Read(path), "abc");  // closing flushed and released the file
  EXPECT_FALSE(Can(KStreamCanRead, h));
  EXPECT_FALSE(Can(KStreamCanWrite, h));
  EXPECT_FALSE(Can(KStreamCanSeek, h));
  EXPECT_FALSE(Can(KStreamIsOpen, h));
  const wchar_t* closed = L"Can not perform the operation on a closed stream";
  char b[1];
  uint32_t n;
  int64_t v;
  int32_t i;
  EXPECT_FAILS(KStreamRead(h, b, 1, &n), -7, closed, L"");
  EXPECT_FAILS(KStreamWrite(h, "a", 1), -7, closed, L"");
  EXPECT_FAILS(KStreamWriteByte(h, 1), -7, closed, L"");
  EXPECT_FAILS(KStreamReadByte(h, &i), -7, closed, L"");
  EXPECT_FAILS(KStreamFlush(h), -7, closed, L"");
  EXPECT_FAILS(KStreamGetLength(h, &v), -7, closed, L"");
  // Being closed is reported ahead of the -6 that an open file stream gives for this call.
  EXPECT_FAILS(KStreamSetLength(h, 1), -7, closed, L"");
  EXPECT_FAILS(KStreamGetPosition(h, &v), -7, closed, L"");
  EXPECT_FAILS(KStreamSetPosition(h, 1), -7, closed, L"");
  EXPECT_FAILS(KStreamSeek(h, 1, ksoBegin), -7, closed, L"");
  FILE* f = nullptr;
  EXPECT_FAILS(KFileStreamGetHandle(h, &f), -7, closed, L"");
  EXPECT_EQ(KStreamClose(h), 0);  // closing twice succeeds
}

TEST(FileStreamHandles, WrapAnOpenFile) {
  // A temporary file is removed by the C library once it is closed, so no path has to be cleaned
  // up.
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  HKStream h = reinterpret_cast<HKStream>(1);
  EXPECT_FAILS(KFileStreamCreateFromHandle(nullptr, kfaRead, K_FALSE, &h), -11, L"handle is NULL", L"handle");
  EXPECT_EQ(h, nullptr);
  EXPECT_FAILS(KFileStreamCreateFromHandle(f, kfaRead, K_FALSE, nullptr), -11, L"pHStream is NULL", L"pHStream");
  for (int access : {0, 4})
    EXPECT_FAILS(KFileStreamCreateFromHandle(f, (KFileAccess)access, K_FALSE, &h), -10, L"access is invalid",
                 L"access");

  // Not owned: closing the stream leaves the file open for its owner.
  ASSERT_EQ(KFileStreamCreateFromHandle(f, kfaWrite, K_FALSE, &h), 0);
  // What the stream allows follows from the access passed in, not from the file: tmpfile opens for
  // reading and writing, yet this stream cannot read.
  EXPECT_FALSE(Can(KStreamCanRead, h));
  EXPECT_TRUE(Can(KStreamCanSeek, h));
  FILE* got = nullptr;
  EXPECT_EQ(KFileStreamGetHandle(h, &got), 0);
  EXPECT_EQ(got, f);
  ASSERT_EQ(KStreamWrite(h, "xyz", 3), 0);
  KObjectFree(h);
  // C requires a repositioning between writing to a file and reading from it; it also moves back
  // to the first byte.
  rewind(f);
  // Four zeroed bytes for three read leave a terminator for the string comparison.
  char b[4] = {};
  EXPECT_EQ(fread(b, 1, 3, f), 3u);
  EXPECT_STREQ(b, "xyz");

  // Owned: the stream closes it (the sanitizer run catches a leak or a double close).
  ASSERT_EQ(KFileStreamCreateFromHandle(f, kfaReadWrite, K_TRUE, &h), 0);
  // The read above left the file at 3, so the position is set explicitly; from 1 the rest is "yz".
  ASSERT_EQ(KStreamSetPosition(h, 1), 0);
  EXPECT_EQ(ReadAll(h), "yz");
  KObjectFree(h);

  // A real stream of another class gives -10, a wrong type, whereas a NULL handle gives -11.
  HKStream null = nullptr;
  KStreamGetNull(&null);
  EXPECT_FAILS(KFileStreamGetHandle(null, &got), -10, L"hStream type is not the one that is expected", L"hStream");
  EXPECT_FAILS(KFileStreamGetHandle(nullptr, &got), -11, L"hStream is NULL", L"hStream");
}

// A file stream counts as its own type and as each type above it, but not as the null stream,
// which is another kind of stream.
TEST(FileStreamHandles, TypeWalks) {
  std::string path = KTest::TempDir() + "/t.bin";
  HKStream h = nullptr;
  ASSERT_EQ(KFileStreamCreateA(path.c_str(), kfmCreate, &h), 0);
  EXPECT_TRUE(KObjectIsOfType(KFileStreamTypeOf(), h));
  EXPECT_TRUE(KObjectIsOfType(KStreamTypeOf(), h));
  EXPECT_TRUE(KObjectIsOfType(KObjectTypeOf(), h));
  EXPECT_FALSE(KObjectIsOfType(KNullStreamTypeOf(), h));
  // Preset to a non-NULL dummy, so NULL shows that the call stored the answer: a stream created on
  // its own has no owner.
  HKObject owner = reinterpret_cast<HKObject>(1);
  EXPECT_EQ(KObjectGetOwner(h, &owner), 0);
  EXPECT_EQ(owner, nullptr);
  KObjectFree(h);
}

}  // namespace
