// The core used wrongly, as a program written from the headers can: each misuse gives
// the record its header describes (result, message, parameter name).
#include <gtest/gtest.h>

#include "KCore.h"
#include "LastError.h"
#include "Handle.h"
#include "LocaleScope.h"
#include "TestData.h"

using KTestError::Default;
using KTestError::IsNull;
using KTestError::WrongType;

namespace {

using KTest::Handle;

// A row holds a label, the call, and the expected result, message and parameter name. The calls
// are lambdas that capture the locals by reference, so the objects and buffers above must stay
// alive until ExpectMisuses returns.
TEST(CoreMisuse, EveryFailureGivesTheRecordItsHeaderDescribes) {
  HKStream raw = nullptr;
  ASSERT_EQ(K_OK, KMemoryStreamCreate(&raw));
  Handle stream(raw);
  HKObject watch = nullptr;
  // A valid object of the wrong kind. Passed as hStream it must give K_E_ARGUMENT with the
  // wrong-type message, where a NULL handle gives K_E_ARGUMENT_NULL.
  ASSERT_EQ(K_OK, KStopwatchCreate(&watch));  // an object that is no stream
  Handle object(watch);
  const HKStream s = stream.get();
  // A directory serves as the path in several rows: opening it fails with K_E_IO, but with a NULL
  // out pointer as well the missing pointer is what gets reported.
  const std::string dir = KTest::TempDir();
  // out and file start as NULL and are shared by the rows, so one check after the table shows
  // whether any refused call handed something out.
  HKObject out = nullptr;
  HKStream file = nullptr;
  const KType* type = nullptr;
  uint8_t bytes[4] = {};
  uint32_t count = 0;
  KBool flag = K_FALSE;

  KTestError::ExpectMisuses({
      {"create: NULL type", [&] { return KObjectCreate(nullptr, &out); }, K_E_ARGUMENT_NULL, IsNull(L"pType"),
       L"pType"},
      {"create: abstract type", [&] { return KObjectCreate(KObjectTypeOf(), &out); }, K_E_ARGUMENT,
       L"pType points to abstract KType", L"pType"},
      {"create: NULL out", [&] { return KObjectCreate(KMemoryStreamTypeOf(), nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"ppObject"), L"ppObject"},
      {"type of NULL", [&] { return KObjectGetType(nullptr, &type); }, K_E_ARGUMENT_NULL, IsNull(L"hObject"),
       L"hObject"},
      {"type: NULL out", [&] { return KObjectGetType(s, nullptr); }, K_E_ARGUMENT_NULL, IsNull(L"pValue"),
       L"pValue"},
      {"instance test: NULL out", [&] { return KTypeIsInstanceOfType(KObjectTypeOf(), s, nullptr); },
       K_E_ARGUMENT_NULL, IsNull(L"pValue"), L"pValue"},
      {"read: NULL stream", [&] { return KStreamRead(nullptr, bytes, 4, &count); }, K_E_ARGUMENT_NULL,
       IsNull(L"hStream"), L"hStream"},
      {"read: object as stream", [&] { return KStreamRead(object.get(), bytes, 4, &count); }, K_E_ARGUMENT,
       WrongType(L"hStream"), L"hStream"},
      {"read: NULL count", [&] { return KStreamRead(s, bytes, 4, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"pCountRead"), L"pCountRead"},
      {"memory stream: NULL out", [&] { return KMemoryStreamCreate(nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"pHStream"), L"pHStream"},
      {"file: NULL name", [&] { return KFileStreamOpenReadA(nullptr, &file); }, K_E_ARGUMENT_NULL,
       IsNull(L"szPath"), L"szPath"},
      {"file: NULL out", [&] { return KFileStreamOpenReadA(dir.c_str(), nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"pHStream"), L"pHStream"},
      {"file: a directory to read", [&] { return KFileStreamOpenReadA(dir.c_str(), &file); }, K_E_IO,
       L"Is a directory", L""},
      {"file: a directory to write", [&] { return KFileStreamCreateA(dir.c_str(), kfmOpen, &file); }, K_E_IO,
       L"Is a directory", L""},
      {"file: missing", [&] { return KFileStreamOpenReadW(L"/no such folder/x", &file); }, K_E_FILE_NOT_FOUND,
       L"No such file or directory", L"/no such folder/x"},
      {"file: mode", [&] { return KFileStreamCreateA("x", static_cast<KFileMode>(9), &file); }, K_E_ARGUMENT,
       L"mode is invalid", L"mode"},
      {"string: NULL source", [&] { return KStringCopyW(nullptr, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"srcString"), L"srcString"},
      {"type: NULL type", [&] { return KTypeIsAbstract(nullptr, &flag); }, K_E_ARGUMENT_NULL, IsNull(L"hType"),
       L"hType"},
  });
  // An object here would have no owner in this test, besides showing that a failing call had
  // filled its out pointer.
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(nullptr, file);
}

TEST(CoreMisuse, WideNamesNeedALocaleThatHoldsTheirLetters) {
  // In the "C" locale of a program that never called setlocale, a wide name outside
  // ASCII cannot become the C library's multibyte name: the conversion's failure.
  KTest::LocaleScope classic("C");
  // The scope object is named, so it lives to the end of the test. The locale matters at the
  // moment of the open call, when the wide path is converted.
  HKStream file = nullptr;
  // Starting without a record makes sure that the code read below was set by this open.
  KErrorClear();
  const KResult r = KFileStreamOpenReadW(L"/tmp/Gr\u00fc\u00dfe.png", &file);
  // The name holds U+00FC and U+00DF, which the conversion cannot express here. It fails before
  // any lookup, so the result is K_E_FORMAT whether or not such a file exists.
  EXPECT_EQ(K_E_FORMAT, r);
  EXPECT_EQ(K_E_FORMAT, KTestError::Code());
  EXPECT_EQ(nullptr, file);
}

}  // namespace
