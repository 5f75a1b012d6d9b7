// The video library used wrongly, as a program written from the headers can: each
// misuse gives the record its header describes (result, message, parameter name).
#include <gtest/gtest.h>

#include "../../core/tests/LastError.h"
#include "KMemoryStream.h"
#include "KVideoReader.h"
#include "KVideoWriter.h"
#include "Handle.h"
#include "TestData.h"

using KTestError::IsNull;
using KTestError::WrongType;

namespace {

using KTest::Handle;

// One table drives the test: a row holds a label, a call, and the result, message and parameter
// name expected. The lambdas capture by reference, so rows share the variables declared here,
// which must outlive the ExpectMisuses call.
TEST(VideoMisuse, EveryFailureGivesTheRecordItsHeaderDescribes) {
  HKStream raw = nullptr;
  ASSERT_EQ(K_OK, KMemoryStreamCreate(&raw));
  Handle stream(raw);
  // A live object of the wrong kind, so rows passing it expect K_E_ARGUMENT with a wrong-type
  // message, while a null handle expects K_E_ARGUMENT_NULL.
  const HKObject s = stream.get();
  const std::string dir = KTest::TempDir();
  HKVideoReader reader = nullptr;
  HKVideoWriter writer = nullptr;
  HKImage frame = nullptr;
  // Like frame, gives the calls a valid out pointer, leaving the handle as the only wrong
  // argument.
  int32_t count = 0;

  // Where two arguments are null, the expected name fixes which is reported: WriteFrame(nullptr,
  // nullptr) must name hWriter, not the image. The frame rate row passes 0.5 with a usable path
  // and size, so frameRate alone is to blame.
  KTestError::ExpectMisuses({
      {"reader: NULL name", [&] { return KVideoReaderCreateFromFileA(nullptr, &reader); }, K_E_ARGUMENT_NULL,
       IsNull(L"szFileName"), L"szFileName"},
      {"reader: NULL out", [&] { return KVideoReaderCreateFromFileA("x.avi", nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"phReader"), L"phReader"},
      {"reader: NULL wide out", [&] { return KVideoReaderCreateW(L"x.avi", nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"phReader"), L"phReader"},
      {"count: NULL reader", [&] { return KVideoReaderGetFrameCount(nullptr, &count); }, K_E_ARGUMENT_NULL,
       IsNull(L"hReader"), L"hReader"},
      {"count: stream as reader", [&] { return KVideoReaderGetFrameCount(s, &count); }, K_E_ARGUMENT,
       WrongType(L"hReader"), L"hReader"},
      {"read: stream as reader", [&] { return KVideoReaderReadFrame(s, &frame); }, K_E_ARGUMENT,
       WrongType(L"hReader"), L"hReader"},
      {"writer: NULL name", [&] { return KVideoWriterCreateA(nullptr, 64, 48, 25, nullptr, &writer); },
       K_E_ARGUMENT_NULL, IsNull(L"szFileName"), L"szFileName"},
      {"writer: frame rate", [&] { return KVideoWriterCreateA((dir + "/a.avi").c_str(), 64, 48, 0.5, nullptr,
                                                              &writer); },
       K_E_ARGUMENT, KErrorDefaultMessage(K_E_ARGUMENT), L"frameRate"},
      {"writer: NULL out", [&] { return KVideoWriterCreateW(L"a.avi", 64, 48, 25, nullptr, nullptr); },
       K_E_ARGUMENT_NULL, IsNull(L"phWriter"), L"phWriter"},
      {"frame: NULL writer", [&] { return KVideoWriterWriteFrame(nullptr, nullptr); }, K_E_ARGUMENT_NULL,
       IsNull(L"hWriter"), L"hWriter"},
      {"frame: stream as writer", [&] { return KVideoWriterWriteFrame(s, nullptr); }, K_E_ARGUMENT,
       WrongType(L"hWriter"), L"hWriter"},
      {"finish: stream as writer", [&] { return KVideoWriterFinish(s); }, K_E_ARGUMENT, WrongType(L"hWriter"),
       L"hWriter"},
  });
  // Both began null, so a value here would mean a failed create call still handed out a handle.
  EXPECT_EQ(nullptr, reader);
  EXPECT_EQ(nullptr, writer);
}

}  // namespace
