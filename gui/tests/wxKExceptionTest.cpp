/*
 * Checks the wxK exception family against the core error codes: how a code picks its class, and
 * how its members become detail text. It then builds a chain of core error records and follows it
 * through FromError and wxKCheck into nested exceptions, and through ToString into text. The error
 * record is shared state that outlives a call, so tests clear it where a leftover could matter.
 * Exceptions are thrown and chained as heap pointers, so the tests also follow who deletes them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KCore.h"
#include "KException.h"
#include "WxCaught.h"
#include "wxKException.h"

using namespace Kestrel;
using KGuiTest::CatchWx;
using KGuiTest::ClassName;

namespace {

// Every code of the table, with its class, its base, and the detail line that Create's
// arguments ("p", extra 7, external 9) give it.
struct CodeRow {
  int32_t code;
  const char* className;
  const char* baseName;
  const char* details;
};

// The last four rows are codes without a class of their own. They fall to wxKestrelException,
// which puts the code in its details because the class name no longer tells it. -93 is the
// external error whose details stay empty.
const CodeRow kCodes[] = {
    {-1, "wxKException", "wxObject", ""},
    {-2, "wxKCoreException", "wxKException", ""},
    {-3, "wxKNullReferenceException", "wxKCoreException", ""},
    {-4, "wxKOutOfMemoryException", "wxKCoreException", ""},
    {-5, "wxKNotImplementedException", "wxKCoreException", ""},
    {-6, "wxKNotSupportedException", "wxKCoreException", ""},
    {-7, "wxKInvalidOperationException", "wxKCoreException", ""},
    {-8, "wxKOverflowException", "wxKArithmeticException", ""},
    {-9, "wxKIndexOutOfRangeException", "wxKCoreException", ""},
    {-10, "wxKArgumentException", "wxKCoreException", "ParamName: p"},
    {-11, "wxKArgumentNullException", "wxKArgumentException", "ParamName: p"},
    {-12, "wxKArgumentOutOfRangeException", "wxKArgumentException", "ParamName: p"},
    {-13, "wxKFormatException", "wxKCoreException", ""},
    {-14, "wxKIOException", "wxKCoreException", ""},
    {-15, "wxKEndOfStreamException", "wxKIOException", ""},
    {-16, "wxKInvalidEnumArgumentException", "wxKArgumentException", "ParamName: p"},
    {-17, "wxKArithmeticException", "wxKCoreException", ""},
    {-18, "wxKInvalidCastException", "wxKCoreException", ""},
    {-19, "wxKDirectoryNotFoundException", "wxKIOException", ""},
    {-20, "wxKDriveNotFoundException", "wxKIOException", ""},
    {-21, "wxKFileNotFoundException", "wxKIOException", "FileName: p"},
    {-22, "wxKFileLoadException", "wxKIOException", "FileName: p"},
    {-23, "wxKPathTooLongException", "wxKIOException", ""},
    {-24, "wxKSecurityException", "wxKCoreException", ""},
    {-90, "wxKExternalException", "wxKCoreException", "ErrorCode: 9"},
    {-91, "wxKWin32Exception", "wxKExternalException", "ErrorCode: 9"},
    {-92, "wxKComException", "wxKExternalException", "ErrorCode: 9"},
    {-93, "wxKClrException", "wxKExternalException", ""},
    {-94, "wxKSysException", "wxKExternalException", "ErrorCode: 9"},
    {-100, "wxKParameterException", "wxKCoreException", ""},
    {-101, "wxKParameterReadOnlyException", "wxKParameterException", ""},
    {-25, "wxKestrelException", "wxKCoreException", "Code: -25"},
    {-50, "wxKestrelException", "wxKCoreException", "Code: -50"},
    {-89, "wxKestrelException", "wxKCoreException", "Code: -89"},
    {-102, "wxKestrelException", "wxKCoreException", "Code: -102"},
};

// The name is copied into the returned string before the temporary exception is freed.
std::wstring CoreClassName(int32_t code) {
  std::unique_ptr<KException> core(KException::Create(code, L"m", L"p", 7, 9));
  return core->GetClass()->name;
}

TEST(WxExceptionFamily, EveryCodeHasItsClassMembersAndDetails) {
  for (const CodeRow& row : kCodes) {
    SCOPED_TRACE(row.code);
    std::unique_ptr<wxKException> e(wxKException::Create(row.code, "m", "p", 7, 9));
    ASSERT_TRUE(e);
    EXPECT_EQ(ClassName(e.get()), row.className);
    // Reads the base from the wxWidgets class info, which is declared separately from the C++
    // inheritance. A class declared with the wrong base there would still pass the dynamic_cast
    // checks below.
    EXPECT_EQ(wxString(e->GetClassInfo()->GetBaseClassName1()), row.baseName);
    EXPECT_EQ(e->GetCode(), row.code);
    EXPECT_EQ(e->GetMessage(), "m");
    EXPECT_EQ(e->GetDetails(), row.details);
    EXPECT_TRUE(e->GetCallStack().empty());
    EXPECT_EQ(e->GetInnerException(), nullptr);
    // Both families name each code's class alike.
    EXPECT_EQ(ClassName(e.get()), wxString("wx") + wxString(CoreClassName(row.code)));
    // Members land in the family's own field, and only there.
    auto* argument = dynamic_cast<wxKArgumentException*>(e.get());
    // rfind with position 0 is a prefix test. It holds for -10, -11, -12 and -16, so just these
    // may be argument exceptions.
    EXPECT_EQ(argument != nullptr, std::string(row.details).rfind("ParamName", 0) == 0);
    if (argument) {
      EXPECT_EQ(argument->GetParamName(), "p");
    }
    // The two file classes are siblings under wxKIOException, each with a file name of its own, so
    // they need separate casts.
    if (auto* file = dynamic_cast<wxKFileNotFoundException*>(e.get())) {
      EXPECT_EQ(file->GetFileName(), "p");
    }
    if (auto* file = dynamic_cast<wxKFileLoadException*>(e.get())) {
      EXPECT_EQ(file->GetFileName(), "p");
    }
    if (auto* external = dynamic_cast<wxKExternalException*>(e.get())) {
      // For -93 the external error stays 0 although Create was given 9; that class carries the
      // extra value 7 instead.
      EXPECT_EQ(external->GetExternalError(), row.code == -93 ? 0 : 9);
    }
    if (auto* clr = dynamic_cast<wxKClrException*>(e.get())) {
      EXPECT_EQ(clr->GetExtraValue(), 7);
    }
  }
}

TEST(WxExceptionFamily, EmptyMembersGiveEmptyDetails) {
  // The codes whose details come from a name or an external error. With an empty name or a zero
  // error the whole line goes, label included, instead of leaving a bare "ParamName: ".
  for (int32_t code : {-10, -11, -12, -16, -21, -22, -90, -91, -92, -94}) {
    SCOPED_TRACE(code);
    std::unique_ptr<wxKException> e(wxKException::Create(code, "m", "", 7, 0));
    EXPECT_EQ(e->GetDetails(), "");
  }
}

TEST(WxExceptionFamily, NonNegativeCodesAreRefused) {
  // Zero is the boundary: it means success, so it can't make an exception any more than a positive
  // result can.
  for (int32_t code : {0, 1, 1000}) {
    SCOPED_TRACE(code);
    // If Create did return an object, the delete would free it and the test would fail on the
    // missing exception alone.
    auto e = CatchWx([&] { delete wxKException::Create(code, "m", "p", 0, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(ClassName(e.get()), "wxKArgumentOutOfRangeException");
    EXPECT_EQ(e->GetCode(), -12);
    EXPECT_EQ(e->GetMessage(), "error is greater than or equal to zero");
    EXPECT_EQ(KGuiTest::ParamName(e.get()), "code");
  }
  // The base constructor's check frees the inner exception it was given.
  auto e = CatchWx([] { wxKException outer(0, "m", new wxKException(-1, "inner")); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCode(), -12);
}

TEST(WxExceptionFamily, ToStringOfTheExamples) {
  wxKArgumentNullException argument("pObject is NULL", "pObject");
  EXPECT_EQ(wxKException::ToString(&argument), "wxKArgumentNullException: pObject is NULL\nParamName: pObject");

  wxKInvalidOperationException plain("Handle is already claimed");
  EXPECT_EQ(wxKException::ToString(&plain), "wxKInvalidOperationException: Handle is already claimed");

  wxKestrelException coded(-50, "odd");
  EXPECT_EQ(wxKException::ToString(&coded), "wxKestrelException: odd\nCode: -50");

  // The outer exception takes over the inner pointer and deletes it when it goes out of scope.
  wxKIOException outer("outer", new wxKFileNotFoundException("missing", "a.bmp"));
  wxString text = wxKException::ToString(&outer);
  EXPECT_EQ(text,
            "wxKIOException: outer ---> wxKFileNotFoundException: missing\nFileName: a.bmp"
            "\n   --- End of inner exception stack trace ---");
  // The arrow between two levels holds one '>', so counting that character counts the nested
  // levels.
  EXPECT_EQ(text.Freq('>'), 1u);
  // First and last position are equal when the closing marker occurs once.
  EXPECT_EQ(std::wstring(text.wc_str()).find(L"End of inner exception stack trace"),
            std::wstring(text.wc_str()).rfind(L"End of inner exception stack trace"));
}

// A three-level record chain: outer (-10, with frames), middle (-21), inner (-94).
void SetThreeLevelChain() {
  // Records are set from the innermost outwards, with K_TRUE keeping the record before as the
  // inner error. The clear and the K_FALSE make sure that nothing older hangs below the first one.
  KErrorClear();
  KErrorSetFull(K_E_SYS, L"read failed", nullptr, L"native trace", 0, 5, K_FALSE);
  KErrorSetFull(K_E_FILE_NOT_FOUND, L"no such file", L"b.png", nullptr, 0, 0, K_TRUE);
  // A frame goes to the newest record, so this has to come before the next KErrorSet, or LoadImage
  // would appear in the outer stack.
  KErrorAppendFrame("LoadImage", L"Load.cpp", 42);
  KErrorSet(K_E_ARGUMENT, L"bad image", L"hImage", "ReadAll", L"Read.cpp", 7, K_TRUE);
  KErrorAppendFrame("Outer", nullptr, 0);
}

TEST(WxExceptionFamily, FromErrorConvertsTheWholeChainWithCallStacks) {
  SetThreeLevelChain();
  HKError last = KErrorGetLast();
  ASSERT_EQ(KErrorGetCode(last), K_E_ARGUMENT);
  std::unique_ptr<wxKException> e(wxKException::FromError(last));
  ASSERT_TRUE(e);
  EXPECT_EQ(ClassName(e.get()), "wxKArgumentException");
  EXPECT_EQ(e->GetMessage(), "bad image");
  EXPECT_EQ(KGuiTest::ParamName(e.get()), "hImage");
  // Compared with the text made from the record itself, so the exception's copy must match it in
  // full. The searches below then pin the format of single frames.
  EXPECT_EQ(e->GetCallStack(), wxKException::GetCallStackText(last));
  // A frame recorded without a file still gives its line, and the rest of the text stays.
  EXPECT_NE(e->GetCallStack().Find("   at ReadAll in Read.cpp:line 7\n"), wxNOT_FOUND) << e->GetCallStack();
  EXPECT_NE(e->GetCallStack().Find("   at Outer\n"), wxNOT_FOUND) << e->GetCallStack();

  wxKException* middle = e->GetInnerException();
  ASSERT_TRUE(middle);
  EXPECT_EQ(ClassName(middle), "wxKFileNotFoundException");
  EXPECT_EQ(static_cast<wxKFileNotFoundException*>(middle)->GetFileName(), "b.png");
  // The middle exception takes its stack from the inner record, not from the outermost one.
  EXPECT_EQ(middle->GetCallStack(), wxKException::GetCallStackText(KErrorGetInnerError(last)));
  EXPECT_NE(middle->GetCallStack().Find("   at LoadImage in Load.cpp:line 42\n"), wxNOT_FOUND);

  wxKException* inner = middle->GetInnerException();
  ASSERT_TRUE(inner);
  EXPECT_EQ(ClassName(inner), "wxKSysException");
  EXPECT_EQ(static_cast<wxKSysException*>(inner)->GetExternalError(), 5);
  // This record got a ready-made trace and no frames; the text is passed on with a line break
  // added.
  EXPECT_EQ(inner->GetCallStack(), "native trace\n");
  EXPECT_EQ(inner->GetInnerException(), nullptr);

  wxString text = wxKException::ToString(e.get());
  // Three levels give two arrows, and no message in the chain contains a '>' of its own.
  EXPECT_EQ(text.Freq('>'), 2u);
  EXPECT_TRUE(text.StartsWith("wxKArgumentException: bad image\nParamName: hImage ---> wxKFileNotFoundException: "))
      << text;
  EXPECT_NE(text.Find("wxKSysException: read failed\nErrorCode: 5\nnative trace\n"), wxNOT_FOUND) << text;
  EXPECT_EQ(wxKException::FromError(nullptr), nullptr);
  // The record would otherwise stay and could be picked up by a later check that fails with the
  // same code.
  KErrorClear();
}

TEST(WxExceptionFamily, CheckPassesSuccessAndThrowsFailures) {
  EXPECT_EQ(wxKCheck(0), 0);
  // Positive values are results, such as a count or an index, and come back unchanged.
  EXPECT_EQ(wxKCheck(17), 17);

  // The last error matches: its message, parameter, stack and chain travel.
  SetThreeLevelChain();
  auto matching = CatchWx([] { wxKCheck(K_E_ARGUMENT); });
  ASSERT_TRUE(matching);
  EXPECT_EQ(ClassName(matching.get()), "wxKArgumentException");
  EXPECT_EQ(matching->GetMessage(), "bad image");
  EXPECT_FALSE(matching->GetCallStack().empty());
  ASSERT_TRUE(matching->GetInnerException());
  ASSERT_TRUE(matching->GetInnerException()->GetInnerException());
  EXPECT_EQ(KErrorGetCode(KErrorGetLast()), K_E_ARGUMENT);  // the record stays

  // Another code, or no record: the default message and nothing else.
  for (bool withRecord : {true, false}) {
    // In the first round the K_E_ARGUMENT chain is still recorded but has another code, so nothing
    // of it may leak into the exception. The second round has no record at all, and the outcome
    // must be the same.
    if (!withRecord) KErrorClear();
    auto other = CatchWx([] { wxKCheck(K_E_INVALID_OPERATION); });
    ASSERT_TRUE(other);
    EXPECT_EQ(ClassName(other.get()), "wxKInvalidOperationException");
    EXPECT_EQ(other->GetMessage(), wxKException::GetDefaultMessage(K_E_INVALID_OPERATION));
    EXPECT_FALSE(other->GetMessage().empty());
    EXPECT_EQ(other->GetInnerException(), nullptr);
    EXPECT_TRUE(other->GetCallStack().empty());
  }
}

TEST(WxExceptionFamily, ThrowHelpersThrowTheirConcreteClass) {
  try {
    wxKArgumentNullException::Throw("hImage");
    FAIL();
  } catch (wxKArgumentNullException* e) {
    // The exception is thrown as a pointer, so the catcher must delete it. Reading through e stays
    // valid until owned leaves the block.
    std::unique_ptr<wxKException> owned(e);
    EXPECT_EQ(e->GetMessage(), "hImage is NULL");
    EXPECT_EQ(e->GetParamName(), "hImage");
    EXPECT_EQ(e->GetCode(), -11);
  }
  try {
    // The message is passed on as given, while wxKArgumentNullException::Throw builds "hImage is
    // NULL" from the name. The cause belongs to the thrown exception and is freed with it.
    wxKArgumentException::Throw("bad", "x", new wxKException(-1, "cause"));
    FAIL();
  } catch (wxKArgumentException* e) {
    std::unique_ptr<wxKException> owned(e);
    EXPECT_EQ(e->GetCode(), -10);
    EXPECT_EQ(e->GetParamName(), "x");
    ASSERT_TRUE(e->GetInnerException());
    EXPECT_EQ(e->GetInnerException()->GetMessage(), "cause");
  }
}

// Counts the destructors that run, to see that deleting the outer one frees the chain
// (the leak checker sees the memory side of it).
int g_destroyed = 0;
class CountedException : public wxKException {
 public:
  // The code must be negative, since the base constructor refuses zero and above.
  CountedException(wxKException* inner) : wxKException(-1, "counted", inner) {}
  ~CountedException() override { g_destroyed++; }
};

TEST(WxExceptionFamily, DeletingTheOuterExceptionDeletesTheChain) {
  g_destroyed = 0;
  // Just the outermost object is deleted here, so a count of 3 means that each destructor passed
  // the delete on to its inner exception.
  delete new CountedException(new CountedException(new CountedException(nullptr)));
  EXPECT_EQ(g_destroyed, 3);
  SetThreeLevelChain();
  // The same for a chain built by FromError. The exceptions are separate from the records, which
  // KErrorClear releases on its own.
  delete wxKException::FromError(KErrorGetLast());
  KErrorClear();
}

}  // namespace
