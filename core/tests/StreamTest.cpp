/*
 * Pins down how the stream functions treat a handle and their arguments, with the null stream as
 * the one real stream. The first test walks it through the calls and shows that it accepts writes,
 * seeks and lengths yet stays empty at position 0. The second drives a table of calls with a null
 * handle, a handle of another type and the null stream, then tries bad arguments on the null
 * stream, where the handle can't be the cause.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KCore.h"
#include "LastError.h"

namespace {

// A type outside the stream types, so an object made from it is a live handle that must fail the
// type check with -10, not the null check with -11.
const KType kPlainType = {L"Plain", KObjectTypeOf, K_FALSE, sizeof(KObjectHeader), 0, KObjectDefaultFree, {}, nullptr, {}};

TEST(NullStream, IsAStaticSelfOwnedStreamThatAcceptsEverything) {
  HKStream h = nullptr;
  ASSERT_EQ(KStreamGetNull(&h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Type, KNullStreamTypeOf());
  EXPECT_EQ(h->Owner, h);
  EXPECT_TRUE(KObjectIsOfType(KStreamTypeOf(), h));
  EXPECT_FALSE(KObjectIsOfType(KFileStreamTypeOf(), h));

  KObjectFree(h);  // ignored: the stream owns itself
  EXPECT_EQ(KStreamClose(h), 0);
  KBool open = K_FALSE, can = K_FALSE;
  EXPECT_EQ(KStreamIsOpen(h, &open), 0);
  EXPECT_TRUE(open);
  for (auto query : {KStreamCanRead, KStreamCanWrite, KStreamCanSeek}) {
    // Reset before each query, or a query that leaves its output alone would pass on the previous
    // one's true.
    can = K_FALSE;
    EXPECT_EQ(query(h, &can), 0);
    EXPECT_TRUE(can);
  }

  int64_t v = 7;
  EXPECT_EQ(KStreamGetLength(h, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(KStreamSetLength(h, 100), 0);
  EXPECT_EQ(KStreamSetPosition(h, 50), 0);
  // Five before the end of an empty stream would be position -5, yet the call succeeds; the
  // position read next is 0, so neither this nor the 50 is kept.
  EXPECT_EQ(KStreamSeek(h, -5, ksoEnd), 0);
  v = 7;
  EXPECT_EQ(KStreamGetPosition(h, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(KStreamWrite(h, "abc", 3), 0);
  EXPECT_EQ(KStreamWriteByte(h, 1), 0);
  EXPECT_EQ(KStreamFlush(h), 0);
  int32_t b = 0;
  EXPECT_EQ(KStreamReadByte(h, &b), 0);
  EXPECT_EQ(b, -1);
  char buffer[4];
  uint32_t n = 9;
  EXPECT_EQ(KStreamRead(h, buffer, 4, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_FAILS(KStreamGetNull(nullptr), -11, L"pValue is NULL", L"pValue");
}

TEST(StreamFunctions, CheckTheHandleFirstAndThenTheirArguments) {
  HKObject plain = nullptr;
  ASSERT_EQ(KObjectCreate(&kPlainType, &plain), 0);
  HKStream null = nullptr;
  KStreamGetNull(&null);
  int64_t v;
  int32_t b;
  uint32_t n;
  KBool flag;
  const wchar_t* nullMessage = L"hStream is NULL";
  const wchar_t* typeMessage = L"hStream type is not the one that is expected";
  struct Case {
    const char* name;
    std::function<KResult(HKStream)> call;
  } cases[] = {
      {"Close", [](HKStream h) { return KStreamClose(h); }},
      {"Flush", [](HKStream h) { return KStreamFlush(h); }},
      {"GetLength", [&](HKStream h) { return KStreamGetLength(h, &v); }},
      {"SetLength", [](HKStream h) { return KStreamSetLength(h, 1); }},
      {"GetPosition", [&](HKStream h) { return KStreamGetPosition(h, &v); }},
      {"SetPosition", [](HKStream h) { return KStreamSetPosition(h, 1); }},
      {"Seek", [](HKStream h) { return KStreamSeek(h, 1, ksoBegin); }},
      {"ReadByte", [&](HKStream h) { return KStreamReadByte(h, &b); }},
      {"Read", [&](HKStream h) { return KStreamRead(h, nullptr, 0, &n); }},
      {"WriteByte", [](HKStream h) { return KStreamWriteByte(h, 1); }},
      {"Write", [](HKStream h) { return KStreamWrite(h, nullptr, 0); }},
      {"CanRead", [&](HKStream h) { return KStreamCanRead(h, &flag); }},
      {"CanWrite", [&](HKStream h) { return KStreamCanWrite(h, &flag); }},
      {"CanSeek", [&](HKStream h) { return KStreamCanSeek(h, &flag); }},
      {"IsOpen", [&](HKStream h) { return KStreamIsOpen(h, &flag); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FAILS(c.call(nullptr), -11, nullMessage, L"hStream");
    EXPECT_FAILS(c.call(plain), -10, typeMessage, L"hStream");
    // The same arguments succeed on a real stream, so the two failures above come from the handle
    // alone. For Read and Write it also shows that a null buffer is accepted with a count of 0.
    EXPECT_EQ(c.call(null), 0);
  }
  EXPECT_FAILS(KStreamGetLength(null, nullptr), -11, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(KStreamGetPosition(null, nullptr), -11, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(KStreamReadByte(null, nullptr), -11, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(KStreamCanRead(null, nullptr), -11, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(KStreamRead(null, nullptr, 0, nullptr), -11, L"pCountRead is NULL", L"pCountRead");
  EXPECT_FAILS(KStreamRead(null, nullptr, 1, &n), -11, L"pBuffer is NULL", L"pBuffer");
  EXPECT_FAILS(KStreamWrite(null, nullptr, 1), -11, L"pBuffer is NULL", L"pBuffer");
  // Even the stream that ignores positions and lengths refuses a negative one.
  EXPECT_FAILS(KStreamSetPosition(null, -1), -12, L"value is less than zero", L"value");
  EXPECT_FAILS(KStreamSetLength(null, -1), -12, L"value is less than zero", L"value");
  KObjectFree(plain);
}

}  // namespace
