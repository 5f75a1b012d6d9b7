/*
 * Checks that a result code, a thrown exception and the last error record agree on code, class,
 * message and parameter, whichever of them a failure starts from. Exceptions come from the
 * factory, the constructors, the throw helpers, KCheck or operator new, and are held in Caught
 * while they are compared with tables. Flat::Keep and Flat::Clear go the other way and turn a
 * throw into a negative code plus a record. That record outlives the call that made it, so what
 * one step leaves there can reach the next. Exceptions travel as pointers which the catcher
 * deletes, and the preallocated out-of-memory object has to survive that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ios>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>

#include "KCore.h"
#include "KException.h"
#include "KFlat.h"
#include "Thrown.h"

using namespace Kestrel;

namespace {

using KTest::Caught;
using KTest::CatchThrown;

// Reads the name from the runtime class record, so a derived class is reported even when the
// object is held through a base reference.
std::wstring ClassName(const KObjectBase& o) { return o.GetClass()->name; }

// Is<T>() also accepts classes derived from T, so KArgumentNullException takes the first branch.
// Each static_cast is valid only because the test before it has confirmed the class. Other classes
// give an empty string, which lets the tables compare this value for every row.
std::wstring ParamOf(const KException& e) {
  if (e.Is<KArgumentException>()) return static_cast<const KArgumentException&>(e).GetParamName();
  if (e.Is<KFileNotFoundException>()) return static_cast<const KFileNotFoundException&>(e).GetFileName();
  if (e.Is<KFileLoadException>()) return static_cast<const KFileLoadException&>(e).GetFileName();
  return L"";
}

// One row per code. Codes -50 and -25 have no class of their own: they become KestrelException,
// which keeps the number and shows it in its detail line.
TEST(Exception, FactoryMakesTheClassOfEachCode) {
  struct Case {
    KResult code;
    const wchar_t* name;
    // The direct base only, so a class attached at the wrong level of the tree fails even when its
    // root is right.
    const wchar_t* base;
    const wchar_t* details;  // for Create(code, "m", "p", 5, 7)
  } cases[] = {
      {-1, L"KException", L"KObjectBase", L""},
      {-2, L"KCoreException", L"KException", L""},
      {-3, L"KNullReferenceException", L"KCoreException", L""},
      {-4, L"KOutOfMemoryException", L"KCoreException", L""},
      {-5, L"KNotImplementedException", L"KCoreException", L""},
      {-6, L"KNotSupportedException", L"KCoreException", L""},
      {-7, L"KInvalidOperationException", L"KCoreException", L""},
      {-8, L"KOverflowException", L"KArithmeticException", L""},
      {-9, L"KIndexOutOfRangeException", L"KCoreException", L""},
      {-10, L"KArgumentException", L"KCoreException", L"ParamName: p"},
      {-11, L"KArgumentNullException", L"KArgumentException", L"ParamName: p"},
      {-12, L"KArgumentOutOfRangeException", L"KArgumentException", L"ParamName: p"},
      {-13, L"KFormatException", L"KCoreException", L""},
      {-14, L"KIOException", L"KCoreException", L""},
      {-15, L"KEndOfStreamException", L"KIOException", L""},
      {-16, L"KInvalidEnumArgumentException", L"KArgumentException", L"ParamName: p"},
      {-17, L"KArithmeticException", L"KCoreException", L""},
      {-18, L"KInvalidCastException", L"KCoreException", L""},
      {-19, L"KDirectoryNotFoundException", L"KIOException", L""},
      {-20, L"KDriveNotFoundException", L"KIOException", L""},
      {-21, L"KFileNotFoundException", L"KIOException", L"FileName: p"},
      {-22, L"KFileLoadException", L"KIOException", L"FileName: p"},
      {-23, L"KPathTooLongException", L"KIOException", L""},
      {-24, L"KSecurityException", L"KCoreException", L""},
      {-90, L"KExternalException", L"KCoreException", L"ErrorCode: 7"},
      {-91, L"KWin32Exception", L"KExternalException", L"ErrorCode: 7"},
      {-92, L"KComException", L"KExternalException", L"ErrorCode: 7"},
      {-93, L"KClrException", L"KExternalException", L""},
      {-94, L"KSysException", L"KExternalException", L"ErrorCode: 7"},
      {-100, L"KParameterException", L"KCoreException", L""},
      {-101, L"KParameterReadOnlyException", L"KParameterException", L""},
      {-50, L"KestrelException", L"KCoreException", L"Code: -50"},
      {-25, L"KestrelException", L"KCoreException", L"Code: -25"},
  };
  for (const Case& c : cases) {
    // The same arguments go to every code, and the class decides which of them it keeps: "p"
    // becomes a parameter name for -10 and a file name for -21, while 7 becomes the external error
    // for -91. Those that a class has no field for are dropped, so -14 has no details.
    Caught e(KException::Create(c.code, L"m", L"p", 5, 7));
    ASSERT_TRUE(e) << c.code;
    EXPECT_EQ(e->GetCode(), c.code);
    EXPECT_STREQ(e->GetMessage(), L"m");
    EXPECT_EQ(ClassName(*e), c.name) << c.code;
    // The base pointer can be followed without a check because even KException, the topmost class
    // in the table, has KObjectBase above it.
    EXPECT_EQ(std::wstring(e->GetClass()->base->name), c.base) << c.code;
    // The abstract flag is only information in the class record: code -1 still produces a real
    // KException object.
    EXPECT_EQ(e->GetClass()->isAbstract, c.code == -1 ? K_TRUE : K_FALSE) << c.code;
    // A derived class may add fields or none, so its size is at least that of KException and need
    // not be larger.
    EXPECT_GE(e->GetClass()->size, (int32_t)sizeof(KException));
    EXPECT_EQ(e->GetDetails(), c.details) << c.code;
    EXPECT_TRUE(e->Is<KException>());
    EXPECT_EQ(e->Is<KCoreException>(), c.code != -1);
    EXPECT_EQ(e->GetInnerException(), nullptr);
  }
  // The record chain of a derived class runs through every base up to the root.
  Caught overflow(KException::Create(-8, L"m", nullptr, 0, 0));
  EXPECT_TRUE(overflow->Is<KArithmeticException>());
  EXPECT_FALSE(overflow->Is<KArgumentException>());
  // Four steps up: KCoreException, KException, KObjectBase, then NULL, which marks the end of the
  // chain.
  EXPECT_EQ(KOutOfMemoryException::ClassInfo()->base->base->base->base, nullptr);
}

// Covers fields that belong to one class, and the cases in which a detail line is left out.
TEST(Exception, FamilyFieldsFromTheFactory) {
  Caught load(KException::Create(-22, L"cannot load", L"f.bin", 0, 0));
  EXPECT_STREQ(static_cast<KFileLoadException&>(*load).GetFileName(), L"f.bin");
  EXPECT_EQ(load->GetDetails(), L"FileName: f.bin");

  // This class takes the fourth argument, 5, as its extra value and ignores the 7. Its external
  // error stays 0, so no ErrorCode line appears.
  Caught clr(KException::Create(-93, L"clr", nullptr, 5, 7));
  EXPECT_EQ(static_cast<KClrException&>(*clr).GetExtraValue(), 5);
  EXPECT_EQ(static_cast<KClrException&>(*clr).GetExternalError(), 0);
  EXPECT_EQ(clr->GetDetails(), L"");

  Caught sys(KException::Create(-94, L"sys", nullptr, 0, 0));
  EXPECT_EQ(sys->GetDetails(), L"");  // no external error, no detail line
  // An empty parameter name counts as no name, so the details do not show a bare "ParamName: ".
  Caught arg(KException::Create(-10, L"bad", L"", 0, 0));
  EXPECT_EQ(arg->GetDetails(), L"");
  // A NULL message takes the code's default text.
  Caught io(KException::Create(-14, nullptr, nullptr, 0, 0));
  EXPECT_STREQ(io->GetMessage(), L"IO error occured");
}

// Only negative numbers are error codes; zero and above mean success. The factory therefore
// answers such a code with an exception about its own argument, -12 naming "code".
TEST(Exception, CodesOfZeroOrMoreAreRefused) {
  for (KResult code : {0, 1, 1000}) {
    // Create is expected to throw before delete runs. The delete is there so that an exception
    // returned by mistake is freed and the test fails without a leak.
    Caught e = CatchThrown([&] { delete KException::Create(code, L"m", nullptr, 0, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(ClassName(*e), L"KArgumentOutOfRangeException");
    EXPECT_STREQ(e->GetMessage(), L"error is greater than or equal to zero");
    EXPECT_EQ(ParamOf(*e), L"code");
  }
  // The constructors validate too, and the inner exception handed over is not leaked.
  Caught e = CatchThrown([] { delete new KException(0, L"m", new KIOException()); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCode(), -12);
  Caught k = CatchThrown([] { delete new KestrelException(3, L"m"); });
  ASSERT_TRUE(k);
  EXPECT_EQ(k->GetCode(), -12);
}

// Argument order differs between these calls. ThrowArgumentException and KFileNotFoundException
// take the message first, while ThrowArgumentOutOfRangeException and KInvalidEnumArgumentException
// take the parameter name first. Message and parameter differ in every row that has both, so
// swapping them is noticed.
TEST(Exception, ConstructorsAndThrowHelpers) {
  struct Case {
    const char* what;
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
    void (*thrower)();
    KResult code;
    const wchar_t* name;
    const wchar_t* message;
    const wchar_t* param;
  } cases[] = {
      {"null", [] { ThrowArgumentNullException(L"hImage"); }, -11, L"KArgumentNullException", L"hImage is NULL",
       L"hImage"},
      {"argument", [] { ThrowArgumentException(L"bad"); }, -10, L"KArgumentException", L"bad", L""},
      {"argument named", [] { ThrowArgumentException(L"bad", L"x", nullptr); }, -10, L"KArgumentException", L"bad",
       L"x"},
      {"range", [] { ThrowArgumentOutOfRangeException(L"width", L"too wide"); }, -12,
       L"KArgumentOutOfRangeException", L"too wide", L"width"},
      {"invalid operation", [] { ThrowInvalidOperationException(L"closed"); }, -7, L"KInvalidOperationException",
       L"closed", L""},
      {"format", [] { ThrowFormatException(); }, -13, L"KFormatException", L"Argument is of invalid format", L""},
      {"not implemented", [] { ThrowNotImplementedException(); }, -5, L"KNotImplementedException",
       L"Operation is not implemented", L""},
      {"root", [] { throw new KException(L"plain"); }, -1, L"KException", L"plain", L""},
      {"root by code", [] { throw new KException(-6); }, -6, L"KException", L"Operation is not supported", L""},
      {"core", [] { throw new KCoreException(L"core"); }, -2, L"KCoreException", L"core", L""},
      {"enum", [] { throw new KInvalidEnumArgumentException(L"mode", L"no such mode"); }, -16,
       L"KInvalidEnumArgumentException", L"no such mode", L"mode"},
      {"file", [] { throw new KFileNotFoundException(L"missing", L"/tmp/x"); }, -21, L"KFileNotFoundException",
       L"missing", L"/tmp/x"},
      {"win32", [] { throw new KWin32Exception(5, nullptr); }, -91, L"KWin32Exception", L"Win32 error occured", L""},
  };
  for (const Case& c : cases) {
    Caught e = CatchThrown(c.thrower);
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ(e->GetCode(), c.code) << c.what;
    // Only the factory picks a class from a code. In the "root by code" row new KException(-6)
    // stays a KException, although its code and default text are those of an unsupported
    // operation.
    EXPECT_EQ(ClassName(*e), c.name) << c.what;
    EXPECT_STREQ(e->GetMessage(), c.message) << c.what;
    EXPECT_EQ(ParamOf(*e), c.param) << c.what;
  }
}

// The third argument is an offset: p + 4 has to be a multiple of 16, not p itself. An address
// ending in hex C fits, since 0xC + 4 = 0x10.
TEST(Exception, AlignedAllocReportsThroughExceptions) {
  void* p = AlignedAlloc(100, 16, 4);
  EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + 4) % 16, 0u);
  AlignedFree(p);
  // 12 is no power of two (12 & 11 is 8, not 0), so the call throws and there is no block to free.
  Caught e = CatchThrown([] { AlignedAlloc(10, 12, 0); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCode(), -10);
  EXPECT_STREQ(e->GetMessage(), L"alignment must be power of 2");
}

// The trace is the record's text followed by one "   at" line per frame, each ended by a newline.
// With neither text nor frames, or without a record, the result is empty.
TEST(Exception, FormatStackTraceOfTextAndFrames) {
  KErrorSetEx(-14, nullptr, K_TRUE, nullptr, K_FALSE, const_cast<KChar*>(L"T"), K_TRUE, "f1", L"a", 3, 0, 0,
              K_FALSE);
  // A frame without a file prints its name alone, with no " in ...:line" part.
  KErrorAppendFrame("f2", nullptr, 0);
  // The function name given to KErrorSetEx counts as the first frame, so one append makes two.
  ASSERT_EQ(KErrorGetFrameCount(KErrorGetLast()), 2);
  EXPECT_EQ(KException::FormatStackTrace(KErrorGetLast()), L"T\n   at f1 in a:line 3\n   at f2\n");
  // Setting a new record replaces the old one together with its text and frames.
  KErrorSet(-14, L"plain", nullptr, nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(KException::FormatStackTrace(KErrorGetLast()), L"");
  EXPECT_EQ(KException::FormatStackTrace(nullptr), L"");
  KErrorClear();
}

// Turns a chain of three records into exceptions and back, checking every level in both
// directions.
TEST(Exception, RecordAndExceptionRoundTrip) {
  // The chain is built from the inside out. The last argument decides the link: K_FALSE starts
  // afresh, K_TRUE keeps the record set before as the inner error. The -12 record therefore ends
  // up outermost, with -94 and then -21 inside it.
  KErrorSetFull(-21, L"No such file", L"/data/box.png", nullptr, 0, 0, K_FALSE);
  KErrorSetFull(-94, L"outer", nullptr, L"fopen", 3, 2, K_TRUE);
  KErrorSet(-12, L"width is out of range", L"width", nullptr, nullptr, 0, K_TRUE);
  Caught e(KException::FromError(KErrorGetLast()));
  ASSERT_TRUE(e);
  EXPECT_EQ(ClassName(*e), L"KArgumentOutOfRangeException");
  EXPECT_EQ(ParamOf(*e), L"width");
  // The inner exceptions are borrowed from e and must not be deleted here.
  KException* middle = e->GetInnerException();
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(ClassName(*middle), L"KSysException");
  EXPECT_EQ(static_cast<KSysException*>(middle)->GetExternalError(), 2);
  // The record held "fopen"; the exception stores the formatted trace, which adds the newline.
  EXPECT_STREQ(middle->GetStackTrace(), L"fopen\n");
  KException* innermost = middle->GetInnerException();
  ASSERT_NE(innermost, nullptr);
  EXPECT_EQ(ClassName(*innermost), L"KFileNotFoundException");
  EXPECT_EQ(ParamOf(*innermost), L"/data/box.png");
  EXPECT_EQ(innermost->GetInnerException(), nullptr);

  // Clearing first makes sure that the records walked below come from the exception and are not
  // the ones built above.
  KErrorClear();
  // The exception is only read here; e still owns it and deletes it at the end of the test.
  SetLastErrorFromException(e.get());
  // Listed from the outermost record inwards, the order in which the loop follows the inner
  // errors. The loop must then arrive at NULL, which rules out a fourth level.
  struct Level { KResult code; const wchar_t* message; const wchar_t* param; int32_t external; } levels[] = {
      {-12, L"width is out of range", L"width", 0}, {-94, L"outer", L"", 2}, {-21, L"No such file", L"/data/box.png", 0}};
  HKError record = KErrorGetLast();
  for (const Level& level : levels) {
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(KErrorGetCode(record), level.code);
    EXPECT_EQ(ErrorGetMessage(record), level.message);
    EXPECT_EQ(ErrorGetParamName(record), level.param);
    EXPECT_EQ(KErrorGetExternalError(record), level.external);
    record = KErrorGetInnerError(record);
  }
  EXPECT_EQ(record, nullptr);
  KErrorClear();
}

// KCheck hands results of zero or more straight back. A negative one is thrown, with text from the
// last error record only if that record has the same code.
TEST(Exception, CheckThrowsFromTheMatchingRecordOnly) {
  EXPECT_EQ(KCheck(5), 5);
  EXPECT_EQ(KCheck(0), 0);
  KErrorSet(-7, L"Stream is closed", L"hStream", nullptr, nullptr, 0, K_FALSE);
  Caught matching = CatchThrown([] { KCheck(-7); });
  ASSERT_TRUE(matching);
  EXPECT_EQ(ClassName(*matching), L"KInvalidOperationException");
  EXPECT_STREQ(matching->GetMessage(), L"Stream is closed");

  // The record says -10 but -7 is checked, so its text belongs to some other failure. The
  // exception takes its class and default text from -7 alone.
  KErrorSet(-10, L"other", L"x", nullptr, nullptr, 0, K_FALSE);
  Caught other = CatchThrown([] { KCheck(-7); });
  ASSERT_TRUE(other);
  EXPECT_EQ(ClassName(*other), L"KInvalidOperationException");
  EXPECT_STREQ(other->GetMessage(), L"Attempted to execute operation that is not valid for the object");

  KErrorClear();
  // Without a record only the code is known, so the message is the default and the parameter name
  // is empty.
  Caught none = CatchThrown([] { KCheck(-10); });
  ASSERT_TRUE(none);
  EXPECT_EQ(ParamOf(*none), L"");
  EXPECT_STREQ(none->GetMessage(), L"Invalid argument");
}

// Derived types have to be recognised before their bases: overflow_error is also a runtime_error,
// yet must give -8 and not -2. Types without a closer code, such as length_error, fall back to -2.
// A thrown int has no text, so a fixed one is used. The last row shows that what() is read as
// UTF-8, two bytes becoming one character.
TEST(Exception, FrameTranslatesEveryStandardException) {
  struct Case {
    const char* what;
    void (*thrower)();
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, -4, L"std::bad_alloc"},
      {"bad_cast", [] { throw std::bad_cast(); }, -18, L"std::bad_cast"},
      {"overflow_error", [] { throw std::overflow_error("ov"); }, -8, L"ov"},
      {"range_error", [] { throw std::range_error("rg"); }, -17, L"rg"},
      {"underflow_error", [] { throw std::underflow_error("un"); }, -17, L"un"},
      {"ios_base::failure", [] { throw std::ios_base::failure("io"); }, -14, L"io: iostream error"},
      {"runtime_error", [] { throw std::runtime_error("rt"); }, -2, L"rt"},
      {"invalid_argument", [] { throw std::invalid_argument("ia"); }, -10, L"ia"},
      {"out_of_range", [] { throw std::out_of_range("oor"); }, -12, L"oor"},
      {"domain_error", [] { throw std::domain_error("dom"); }, -10, L"dom"},
      {"length_error", [] { throw std::length_error("len"); }, -2, L"len"},
      {"logic_error", [] { throw std::logic_error("lg"); }, -2, L"lg"},
      {"exception", [] { throw std::exception(); }, -1, L"std::exception"},
      {"int", [] { throw 42; }, -1, L"A C++ exception was thrown"},
      {"utf-8 what", [] { throw std::runtime_error("caf\xc3\xa9"); }, -2, L"caf\u00e9"},
  };
  for (const Case& c : cases) {
    // No row expects -3, so a record that was not replaced is noticed. The stale record must not
    // be linked as the inner error of the new one either.
    KErrorSet(-3, L"stale", nullptr, nullptr, nullptr, 0, K_FALSE);
    KResult r = Flat::Keep([&]() -> KResult {
      c.thrower();
      // Reached only if nothing was thrown; the code check then fails, since every expected code
      // is negative.
      return K_OK;
    });
    EXPECT_EQ(r, c.code) << c.what;
    HKError e = KErrorGetLast();
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_EQ(KErrorGetCode(e), c.code) << c.what;
    EXPECT_EQ(ErrorGetMessage(e), c.message) << c.what;
    EXPECT_EQ(KErrorGetParamNameW(e, nullptr), 0) << c.what;
    EXPECT_EQ(KErrorGetStackTraceW(e, nullptr), 0) << c.what;
    EXPECT_EQ(KErrorGetInnerError(e), nullptr) << c.what;
  }
}

// An exception of the toolkit's own keeps its code, message and parameter, and its inner exception
// becomes the inner record.
TEST(Exception, FrameKeepsToolkitExceptionsWithTheirChain) {
  KResult r = Flat::Clear([]() -> KResult {
    throw new KArgumentException(L"outer", L"hImage", new KEndOfStreamException(L"short"));
  });
  EXPECT_EQ(r, -10);
  HKError e = KErrorGetLast();
  EXPECT_EQ(ErrorGetMessage(e), L"outer");
  EXPECT_EQ(ErrorGetParamName(e), L"hImage");
  ASSERT_NE(KErrorGetInnerError(e), nullptr);
  EXPECT_EQ(KErrorGetCode(KErrorGetInnerError(e)), -15);
  EXPECT_EQ(ErrorGetMessage(KErrorGetInnerError(e)), L"short");
  // A success through Clear leaves no record; through Keep it leaves the old one.
  EXPECT_EQ(Flat::Clear([] { return 3; }), 3);
  // The record of the -10 failure was still in place before the successful call, so NULL here
  // shows that Clear removed it.
  EXPECT_EQ(KErrorGetLast(), nullptr);
}

// Deleting this object does not give its memory back: it is made ready for the next throw. Only
// for that reason may oom be used after each delete below; with any other exception it would be a
// use after free.
TEST(Exception, PreallocatedOutOfMemorySurvivesDelete) {
  KOutOfMemoryException* oom = KOutOfMemoryException::Preallocated();
  ASSERT_NE(oom, nullptr);
  EXPECT_EQ(oom, KOutOfMemoryException::Preallocated());
  // Repeated so that the object is also checked after a delete, not just in its first state.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(oom->GetCode(), -4);
    EXPECT_STREQ(oom->GetMessage(), L"Out of memory");
    EXPECT_EQ(ClassName(*oom), L"KOutOfMemoryException");
    // The inner exception makes the object differ from its fresh state, so the NULL check after
    // the delete proves that it was reset.
    oom->SetInnerException(new KIOException());
    delete static_cast<KException*>(oom);  // what any catcher does
    EXPECT_EQ(oom->GetInnerException(), nullptr);
  }
  KResult r = Flat::Keep([]() -> KResult { throw static_cast<KException*>(KOutOfMemoryException::Preallocated()); });
  EXPECT_EQ(r, -4);
  EXPECT_EQ(ErrorGetMessage(KErrorGetLast()), L"Out of memory");
  KErrorClear();
}

// Each thread throws its own preallocated instance: one thread's catcher rebuilding
// its instance cannot change the one another thread is still reading.
TEST(Exception, PreallocatedOutOfMemoryIsOnePerThread) {
  KOutOfMemoryException* mine = KOutOfMemoryException::Preallocated();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  // Written by the reader thread and read here only after join, which orders the two accesses
  // without a lock.
  KOutOfMemoryException* theirs = nullptr;
  std::thread reader([&] {
    theirs = KOutOfMemoryException::Preallocated();
    while (!stop) {
      if (theirs->GetCode() != -4 || ClassName(*theirs) != L"KOutOfMemoryException" ||
          theirs->GetInnerException() != nullptr)
        ++wrong;
    }
  });
  // Each pass puts this thread's instance through a delete. If the reader shared it, it could see
  // an inner exception or a half-built object. That depends on timing, but the address comparison
  // after join does not.
  for (int i = 0; i < 2000; i++) {
    mine->SetInnerException(new KIOException());
    delete static_cast<KException*>(mine);
  }
  // Must come before join, as the reader loops until it sees this flag.
  stop = true;
  reader.join();
  // Only the address is compared, because the thread that used the object has ended.
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(mine->GetCode(), -4);
}

// The size is far beyond what can be allocated, yet stays 4096 below the maximum so that a small
// addition to it does not wrap round to a tiny request that would succeed.
TEST(Exception, GlobalOperatorNewFailureThrowsOutOfMemory) {
  // Compilers may fold a visible new/delete pair; go through volatile pointers.
  void* (*volatile allocate)(std::size_t) = &::operator new;
  void (*volatile release)(void*) = &::operator delete;
  Caught e = CatchThrown([&] { release(allocate(SIZE_MAX - 4096)); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCode(), -4);
  EXPECT_EQ(ClassName(*e), L"KOutOfMemoryException");
  EXPECT_EQ(e.get(), KOutOfMemoryException::Preallocated());  // nothing was allocated for it
  e.reset();  // deleting it is allowed

  // A request for zero bytes must still return a pointer that is not NULL and differs from that of
  // any other live block.
  void* a = allocate(0);
  void* b = allocate(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  release(a);
  release(b);
  // Deleting NULL has to do nothing.
  release(nullptr);
}

}  // namespace

namespace {

TEST(Exception, NothrowOperatorNewSharesTheHeap) {
  // Blocks of either form go back through the same operator delete.
  void* (*volatile allocate)(std::size_t, const std::nothrow_t&) = &::operator new;
  void (*volatile release)(void*) = &::operator delete;
  void* a = allocate(16, std::nothrow);
  ASSERT_NE(a, nullptr);
  release(a);
  // new[] and delete[] are operators of their own, so the array forms are exercised as well.
  int* p = new (std::nothrow) int[4];
  ASSERT_NE(p, nullptr);
  delete[] p;
  EXPECT_EQ(allocate(SIZE_MAX - 4096, std::nothrow), nullptr);  // no exception, NULL
  // To a caller of the nothrow form NULL means failure, so an empty block must not be NULL.
  void* empty = allocate(0, std::nothrow);
  EXPECT_NE(empty, nullptr);
  release(empty);
}

}  // namespace
