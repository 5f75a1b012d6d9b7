#include <gtest/gtest.h>

#include <cwchar>

#include "KCore.h"
#include "WxCaught.h"
#include "wxKWideText.h"

using namespace Kestrel;
using KGuiTest::CatchWx;

namespace {

// A text source answering the two calls as told: the length of the first call, the
// text and length of the second.
struct Source {
  int32_t firstLength;
  const wchar_t* text;
  int32_t secondLength;
  int calls = 0;
  KResult operator()(KChar* buffer) {
    ++calls;
    if (!buffer) return firstLength;
    std::wcsncpy(buffer, text, static_cast<size_t>(firstLength) + 1);
    buffer[firstLength] = L'\0';
    return secondLength;
  }
};

TEST(WxWideText, TwoCallsSizeTheBufferAndKeepTheWrittenLength) {
  struct Case {
    const char* name;
    int32_t firstLength;
    const wchar_t* text;
    int32_t secondLength;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"plain", 5, L"Front", 5, L"Front"},
      {"empty", 0, L"", 0, L""},
      {"shorter on the second call", 5, L"Fr", 2, L"Fr"},
      // A text that grew between the calls is cut at the buffer, never read past it.
      {"longer on the second call", 3, L"Front", 9, L"Fro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source{c.firstLength, c.text, c.secondLength};
    EXPECT_EQ(wxKReadWideText([&](KChar* b) { return source(b); }), c.expected);
    EXPECT_EQ(source.calls, 2);
  }
}

TEST(WxWideText, AFailingCallIsThrown) {
  KGuiTest::WxCaught e = CatchWx([] { wxKReadWideText([](KChar*) { return KResult(K_E_IO); }); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCode(), K_E_IO);
  int calls = 0;
  e = CatchWx([&] {
    wxKReadWideText([&](KChar* b) { return ++calls, b ? KResult(K_E_INVALID_OPERATION) : KResult(4); });
  });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCode(), K_E_INVALID_OPERATION);
  EXPECT_EQ(calls, 2);
}

}  // namespace
