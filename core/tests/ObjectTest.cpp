/*
 * Tests type records and the object lifetime that rests on them. A type is a static KType that
 * names its base through a getter, and ancestry questions follow these getters until one yields
 * NULL. The local records add chains and layouts that the core's own types lack. An object's
 * header holds its type and its owner, and the owner decides whether KObjectFree does anything.
 * Releases of the local types are counted in g_freed, which is shared between tests, so a test
 * sets it to 0 before it counts.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "KCore.h"
#include "LastError.h"

namespace {

int g_freed = 0;
// Counts and then passes on to the default release, so the memory is still given back and the
// sanitizers see no leak.
void CountingFree(HKObject h) {
  g_freed++;
  KObjectDefaultFree(h);
}

const KType* NoBase() { return nullptr; }

// The fields go by position: name, base getter, abstract flag, instance size, header offset and
// free function come first. The creation test relies on offset 0 here to read the instance through
// its handle.
const KType kThing = {L"Thing", KObjectTypeOf, K_FALSE, 64, 0, CountingFree, {}, nullptr, {}};
// A record takes its base as a function, so kSubThing needs this getter to derive from kThing.
const KType* ThingTypeOf() { return &kThing; }
const KType kSubThing = {L"SubThing", ThingTypeOf, K_FALSE, 64, 0, CountingFree, {}, nullptr, {}};
// A record whose base getter yields NULL although it is not the root: the chain ends there.
const KType kOrphan = {L"Orphan", NoBase, K_FALSE, 32, 0, KObjectDefaultFree, {}, nullptr, {}};
// An instance whose header is not at its start, as native objects have it.
const KType kEmbedded = {L"Embedded", KObjectTypeOf, K_FALSE, 48, 16, KObjectDefaultFree, {}, nullptr, {}};
// The name is 5 wide characters, the last one beyond 16 bits, so this needs a 32-bit wchar_t. In
// UTF-8 it takes 3 + 2 + 4 = 9 bytes.
const KType kNamed = {L"Caf\xE9\x1F600", KObjectTypeOf, K_TRUE, 16, 0, nullptr, {}, nullptr, {}};

// The first call, without a buffer, returns the length and the second fills the text. Pass a valid
// type: n becomes the string's size without a check for a negative code.
std::wstring NameW(HKType t) {
  KResult n = KTypeGetNameW(t, nullptr);
  std::wstring s(n, L'\0');
  EXPECT_EQ(KTypeGetNameW(t, &s[0]), n);
  return s;
}

// Here n counts UTF-8 bytes and not characters. A failure becomes the text "<error>", so that a
// comparison with an expected name fails visibly.
std::string NameA(HKType t) {
  KResult n = KTypeGetNameA(t, nullptr);
  if (n < 0) return "<error>";
  std::string s(n, '\0');
  EXPECT_EQ(KTypeGetNameA(t, &s[0]), n);
  return s;
}

TEST(TypeRecords, CoreRecordsTable) {
  struct Case {
    const KType* type;
    const wchar_t* name;
    const KType* base;
    bool abstract;
    bool hasFree;
  } cases[] = {
      {KObjectTypeOf(), L"KObject", nullptr, true, false},
      {KStreamTypeOf(), L"KStream", KObjectTypeOf(), true, false},
      {KFileStreamTypeOf(), L"KFileStream", KStreamTypeOf(), false, true},
      {KMemoryStreamTypeOf(), L"KMemoryStream", KStreamTypeOf(), false, true},
      {KNullStreamTypeOf(), L"KNullStream", KStreamTypeOf(), false, true},
      {KBinaryReaderTypeOf(), L"KBinaryReader", KObjectTypeOf(), false, true},
      {KBinaryWriterTypeOf(), L"KBinaryWriter", KObjectTypeOf(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type->Name);
    EXPECT_EQ(NameW(c.type), c.name);
    // The expected narrow name is made by narrowing each wide character, which works because these
    // names are plain ASCII.
    EXPECT_EQ(NameA(c.type), std::string(c.name, c.name + wcslen(c.name)));
    // Seeded with 1 because the root's answer is NULL: without the seed, a call that wrote nothing
    // would look right.
    HKType base = reinterpret_cast<HKType>(1);
    EXPECT_EQ(KTypeGetBaseType(c.type, &base), 0);
    EXPECT_EQ(base, c.base);
    KBool v = -1;
    EXPECT_EQ(KTypeIsAbstract(c.type, &v), 0);
    EXPECT_EQ(v != 0, c.abstract);
    EXPECT_EQ(KTypeHasParameters(c.type, &v), 0);
    EXPECT_EQ(v, K_FALSE);
    // In this table the abstract types have no free function and the concrete ones have one.
    EXPECT_EQ(c.type->Free != nullptr, c.hasFree);
    EXPECT_EQ(c.type->HeaderOffset, 0u);
    EXPECT_EQ(c.type->ParameterSupport, nullptr);
  }
  // Stream records carry their twelve operations right after the thirteen words.
  EXPECT_EQ(offsetof(KStreamType, Close), sizeof(KType));
  EXPECT_EQ(sizeof(KStreamType), sizeof(KType) + 12 * sizeof(void*));
}

TEST(TypeRecords, NamesByTheTwoCallPattern) {
  EXPECT_EQ(KTypeGetNameW(&kNamed, nullptr), 5);
  EXPECT_EQ(NameW(&kNamed), L"Caf\xE9\x1F600");
  // Narrow names are UTF-8 whatever the locale says.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  // saved is a copy of the text, since the string that setlocale returns may be overwritten by a
  // later call.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(KTypeGetNameA(&kNamed, nullptr), 9);
  EXPECT_EQ(NameA(&kNamed), "Caf\xC3\xA9\xF0\x9F\x98\x80");
  std::setlocale(LC_ALL, saved.c_str());
  // The name readers clear the last error first; the other queries keep it on success.
  KErrorSet(-7, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  KBool v;
  EXPECT_EQ(KTypeIsAbstract(&kNamed, &v), 0);
  EXPECT_EQ(KTestError::Code(), -7);
  // Asking for the length alone is enough to clear the record.
  EXPECT_EQ(KTypeGetNameW(&kNamed, nullptr), 5);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  KErrorSet(-7, nullptr, nullptr, nullptr, nullptr, 0, K_FALSE);
  EXPECT_EQ(KTypeGetNameA(&kNamed, nullptr), 9);
  EXPECT_EQ(KErrorGetLast(), nullptr);
  EXPECT_FAILS(KTypeGetNameW(nullptr, nullptr), -11, L"hType is NULL", L"hType");
  EXPECT_FAILS(KTypeGetNameA(nullptr, nullptr), -11, L"hType is NULL", L"hType");
}

// The two questions run in opposite directions. For KStream and KFileStream, assignable is true
// because the second derives from the first; subtype is true with the pair swapped. A type is
// assignable from itself but is no subtype of itself.
TEST(TypeRecords, WalksBetweenTypes) {
  struct Case {
    const KType* type;
    const KType* other;
    bool assignable;  // other is type or derives from it
    bool subtype;     // other is a proper ancestor of type
  } cases[] = {
      {KStreamTypeOf(), KStreamTypeOf(), true, false},
      {KStreamTypeOf(), KFileStreamTypeOf(), true, false},
      {KFileStreamTypeOf(), KStreamTypeOf(), false, true},
      {KFileStreamTypeOf(), KObjectTypeOf(), false, true},
      {KObjectTypeOf(), KMemoryStreamTypeOf(), true, false},
      {KFileStreamTypeOf(), KMemoryStreamTypeOf(), false, false},
      {&kSubThing, &kThing, false, true},
      {&kThing, &kSubThing, true, false},
      {&kOrphan, KObjectTypeOf(), false, false},  // its chain ends before the root
      {KObjectTypeOf(), &kOrphan, false, false},
      {KObjectTypeOf(), KObjectTypeOf(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type->Name << " / " << c.other->Name);
    KBool v = -1;
    EXPECT_EQ(KTypeIsAssignableFrom(c.type, c.other, &v), 0);
    EXPECT_EQ(v != 0, c.assignable);
    v = -1;
    EXPECT_EQ(KTypeIsSubtypeOf(c.type, c.other, &v), 0);
    EXPECT_EQ(v != 0, c.subtype);
  }
  KBool v = -1;
  // A NULL other type is a valid question here, answered with false, while KTypeIsSubtypeOf below
  // refuses it as an error.
  EXPECT_EQ(KTypeIsAssignableFrom(KStreamTypeOf(), nullptr, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_FAILS(KTypeIsSubtypeOf(KStreamTypeOf(), nullptr, &v), -11, L"hOtherType is NULL", L"hOtherType");
  EXPECT_FAILS(KTypeIsSubtypeOf(nullptr, KStreamTypeOf(), &v), -11, L"hType is NULL", L"hType");
  EXPECT_FAILS(KTypeIsSubtypeOf(KStreamTypeOf(), KStreamTypeOf(), nullptr), -11, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(KTypeIsAssignableFrom(nullptr, nullptr, &v), -11, L"hType is NULL", L"hType");
  EXPECT_FAILS(KTypeGetBaseType(KStreamTypeOf(), nullptr), -11, L"pValue is NULL", L"pValue");
  EXPECT_FAILS(KTypeIsAbstract(nullptr, &v), -11, L"hType is NULL", L"hType");
  EXPECT_FAILS(KTypeHasParameters(KStreamTypeOf(), nullptr), -11, L"pValue is NULL", L"pValue");
}

TEST(TypeRecords, InstanceTests) {
  HKStream file = nullptr, memory = nullptr, null = nullptr;
  ASSERT_EQ(KMemoryStreamCreate(&memory), 0);
  KStreamGetNull(&null);
  FILE* f = tmpfile();
  ASSERT_EQ(KFileStreamCreateFromHandle(f, kfaReadWrite, K_TRUE, &file), 0);
  KObjectHeader bareStream = {KStreamTypeOf(), nullptr};  // what a KStream-typed handle would be
  // A header without a type is an instance of nothing, not even of the root, and asking must not
  // follow the NULL.
  KObjectHeader untyped = {nullptr, nullptr};
  struct Case {
    HKObject object;
    const KType* type;
    bool is;
  } cases[] = {
      {file, KFileStreamTypeOf(), true},   {file, KStreamTypeOf(), true},    {file, KObjectTypeOf(), true},
      {file, KMemoryStreamTypeOf(), false}, {memory, KStreamTypeOf(), true}, {memory, KFileStreamTypeOf(), false},
      {null, KNullStreamTypeOf(), true},    {null, KFileStreamTypeOf(), false},
      {&bareStream, KFileStreamTypeOf(), false}, {&bareStream, KStreamTypeOf(), true},
      {&untyped, KObjectTypeOf(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type->Name);
    // The same question has two forms, one returning the answer directly and one through an out
    // parameter with a status. Both must agree on each row.
    EXPECT_EQ(KObjectIsOfType(c.type, c.object) != 0, c.is);
    KBool v = -1;
    EXPECT_EQ(KTypeIsInstanceOfType(c.type, c.object, &v), 0);
    EXPECT_EQ(v != 0, c.is);
  }
  KBool v = -1;
  // A missing object simply is no instance. A missing type or result pointer is a failure.
  EXPECT_EQ(KTypeIsInstanceOfType(KStreamTypeOf(), nullptr, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_FAILS(KTypeIsInstanceOfType(nullptr, file, &v), -11, L"hType is NULL", L"hType");
  EXPECT_FAILS(KTypeIsInstanceOfType(KStreamTypeOf(), file, nullptr), -11, L"pValue is NULL", L"pValue");
  // Only the two created streams are released. null is the shared static stream, and the two bare
  // headers live on the stack.
  KObjectFree(file);
  KObjectFree(memory);
}

TEST(Objects, CreationGivesAZeroedInstanceWithItsType) {
  HKObject h = reinterpret_cast<HKObject>(1);
  ASSERT_EQ(KObjectCreate(&kThing, &h), 0);
  ASSERT_NE(h, nullptr);
  const KType* type = nullptr;
  EXPECT_EQ(KObjectGetType(h, &type), 0);
  EXPECT_EQ(type, &kThing);
  HKObject owner = reinterpret_cast<HKObject>(1);
  EXPECT_EQ(KObjectGetOwner(h, &owner), 0);
  EXPECT_EQ(owner, nullptr);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(h);
  // The check starts behind the header, whose type pointer is set by now. The rest of the 64 bytes
  // must be zero.
  for (size_t i = sizeof(KObjectHeader); i < kThing.Size; i++) ASSERT_EQ(bytes[i], 0) << i;
  g_freed = 0;
  KObjectFree(h);
  EXPECT_EQ(g_freed, 1);

  // The header sits HeaderOffset bytes into the instance; the release finds the start.
  ASSERT_EQ(KObjectCreate(&kEmbedded, &h), 0);
  EXPECT_EQ(h->Type, &kEmbedded);
  // The handle points at the header, 16 bytes into the 48-byte instance. If the block began at the
  // header, the fill below would write in front of it, and a release that passed h itself would
  // free the wrong address.
  EXPECT_EQ(K_OBJECT_INSTANCE(h), reinterpret_cast<char*>(h) - 16);
  std::memset(K_OBJECT_INSTANCE(h), 0x5A, 16);  // the whole instance is ours
  KObjectFree(h);

  h = reinterpret_cast<HKObject>(1);
  EXPECT_FAILS(KObjectCreate(KStreamTypeOf(), &h), -10, L"pType points to abstract KType", L"pType");
  EXPECT_EQ(h, nullptr);
  h = reinterpret_cast<HKObject>(1);
  EXPECT_FAILS(KObjectCreate(nullptr, &h), -11, L"pType is NULL", L"pType");
  EXPECT_EQ(h, nullptr);
  EXPECT_FAILS(KObjectCreate(&kThing, nullptr), -11, L"ppObject is NULL", L"ppObject");
  EXPECT_FAILS(KObjectGetType(nullptr, &type), -11, L"hObject is NULL", L"hObject");
  // h is NULL after the refused creation above, so both arguments are missing and hObject is the
  // one reported.
  EXPECT_FAILS(KObjectGetOwner(h, nullptr), -11, L"hObject is NULL", L"hObject");
}

TEST(Objects, OwnershipDecidesWhoReleases) {
  g_freed = 0;
  KObjectFree(nullptr);  // allowed
  HKObject owner = nullptr, owned = nullptr;
  ASSERT_EQ(KObjectCreate(&kThing, &owner), 0);
  ASSERT_EQ(KObjectCreate(&kSubThing, &owned), 0);
  // The owner comes first and the object it adopts second. From here on KObjectFree ignores owned,
  // and only KObjectReleaseOwned with this same owner lets it go.
  ASSERT_EQ(KObjectTakeOwnership(owner, owned), 0);
  HKObject got = nullptr;
  EXPECT_EQ(KObjectGetOwner(owned, &got), 0);
  EXPECT_EQ(got, owner);
  KObjectFree(owned);  // has an owner: ignored
  EXPECT_EQ(g_freed, 0);
  // Ownership is not passed on silently: even the current owner cannot take the object a second
  // time.
  EXPECT_FAILS(KObjectTakeOwnership(owner, owned), -10, L"The specified other object already has an owner", L"");
  KObjectReleaseOwned(nullptr, owned);  // not its owner: ignored
  EXPECT_EQ(g_freed, 0);
  KObjectReleaseOwned(owner, owned);
  EXPECT_EQ(g_freed, 1);
  // owned was released one step earlier, so this adds one for owner itself and the count reaches
  // 2.
  KObjectFree(owner);
  EXPECT_EQ(g_freed, 2);

  // Self-owned statics survive KObjectFree and stay usable.
  HKStream null = nullptr;
  KStreamGetNull(&null);
  KObjectFree(null);
  EXPECT_EQ(KStreamWrite(null, "x", 1), 0);
  // The static stream is its own owner. That makes it an owned object for KObjectFree, which
  // therefore leaves it alone.
  EXPECT_EQ(null->Owner, null);

  // Freeing an owner releases what it owns: a reader over a stream it adopted.
  HKStream memory = nullptr;
  ASSERT_EQ(KMemoryStreamCreate(&memory), 0);
  HKBinaryReader reader = nullptr;
  ASSERT_EQ(KBinaryReaderCreate(memory, K_TRUE, kboLittleEndian, &reader), 0);
  KObjectFree(memory);  // owned by the reader: ignored (a double free would show under the sanitizers)
  EXPECT_EQ(KStreamWrite(memory, "still open", 10), 0);
  // This releases the reader and the adopted stream together, so memory must not be used after it.
  KObjectFree(reader);
}

}  // namespace
