/*
 * Runs the wrapper and value collections against lists faked with plain vectors, reached through
 * flat callbacks that stand in for the native library. The callbacks find their data through the
 * globals g_list and g_values, so a fixture sets the global before a test reads and clears it
 * afterwards. The wrapper tests follow a count of living wrappers to see which ones a refresh
 * keeps, makes or deletes, and switch on failures in the list to see what remains. The value tests
 * compare the vector, the clear counter and the change count after edits made with and without
 * certain callbacks bound.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "KCore.h"
#include "WxCaught.h"
#include "wxKCollections.h"

using namespace Kestrel;
using KGuiTest::CatchWx;
using KGuiTest::ExpectThrown;
using KGuiTest::ClassName;
using KGuiTest::ParamName;

namespace {

// The native objects and their wrappers share this one type record: NewListed creates handles with
// it and ItemWrapper passes it to its base.
const KType kListedType = {L"GuiListed", KObjectTypeOf, K_FALSE, sizeof(KObjectHeader) + 8, 0, KObjectDefaultFree,
                           {}, nullptr, {}};

// A native list the collections read, with a failure that can be switched on for the
// count call or for the item call at one index.
struct FakeList {
  // The owned callbacks compare the handle they receive with this one, so a collection that passes
  // another owner gets K_E_ARGUMENT.
  HKObject owner = nullptr;
  std::vector<HKObject> handles;
  bool failCount = false;
  // -1 matches no index, so item calls succeed until a test sets a real one.
  int failItemAt = -1;
};
FakeList* g_list = nullptr;

KResult CountOf(int32_t* pCount) {
  if (g_list->failCount) return K_E_IO;
  *pCount = static_cast<int32_t>(g_list->handles.size());
  return 0;
}
// An injected failure returns before the handle is written. The lookup uses at(), so a collection
// that asks beyond the count it was given raises a C++ exception instead of reading stray memory.
KResult ItemAt(int32_t index, HKObject* pHandle) {
  if (index == g_list->failItemAt) return K_E_IO;
  *pHandle = g_list->handles.at(static_cast<size_t>(index));
  return 0;
}
KResult OwnedCountOf(HKObject hOwner, int32_t* pCount) {
  if (hOwner != g_list->owner) return K_E_ARGUMENT;
  return CountOf(pCount);
}
KResult OwnedItemAt(HKObject hOwner, int32_t index, HKObject* pHandle) {
  if (hOwner != g_list->owner) return K_E_ARGUMENT;
  return ItemAt(index, pHandle);
}

// An item wrapper that counts its living instances.
int g_alive = 0;
// The counter rises after the base constructor has finished and falls in the destructor, so
// g_alive equals the wrappers not yet deleted.
class ItemWrapper : public wxKObject {
 public:
  explicit ItemWrapper(HKObject h) : wxKObject(h, &kListedType, false) { ++g_alive; }
  ~ItemWrapper() override { --g_alive; }
  // Makes a new wrapper per call, even for a handle seen before. A collection that keeps a wrapper
  // over a refresh must therefore recognise the handle itself instead of asking the factory again.
  static ItemWrapper* FromHandle(HKObject h) { return new ItemWrapper(h); }
};

typedef wxKObjectReadOnlyCollection<ItemWrapper> OwnedItems;
typedef wxKObjectStaticReadOnlyCollection<ItemWrapper> StaticItems;

class WxWrapperCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count is global and would otherwise carry over from an earlier test.
    g_alive = 0;
    g_list = &list_;
    ASSERT_EQ(KObjectCreate(&kListedType, &list_.owner), 0);
    ownerWrapper_ = new wxKObject(list_.owner, &kListedType, false);
  }
  // The collections are locals of the test bodies and are gone by now, so no wrapper of theirs is
  // left when the native objects are freed. The owner goes last, after the objects that pointed to
  // it.
  void TearDown() override {
    delete ownerWrapper_;
    for (HKObject h : all_) ForceFree(h);
    KObjectFree(list_.owner);
    g_list = nullptr;
  }
  // Records the handle in all_ as well, so TearDown frees it even if the test has dropped it from
  // the list. With owned false the Owner field stays as KObjectCreate left it.
  HKObject NewListed(bool owned) {
    HKObject h = nullptr;
    EXPECT_EQ(KObjectCreate(&kListedType, &h), 0);
    if (owned) h->Owner = list_.owner;
    all_.push_back(h);
    return h;
  }
  static void ForceFree(HKObject h) {
    // Detaches the object first, so KObjectFree gets one that has no owner.
    h->Owner = nullptr;
    KObjectFree(h);
  }

  FakeList list_;
  wxKObject* ownerWrapper_ = nullptr;
  std::vector<HKObject> all_;
};

TEST_F(WxWrapperCollection, RefreshKeepsListedWrappersDeletesVanishedAndOwnsNewOnes) {
  HKObject a = NewListed(true), b = NewListed(true), c = NewListed(true);
  list_.handles = {a, b, c};
  // The constructor already reads the list once, which is why the change count is 1 before the
  // first explicit Refresh.
  OwnedItems items(ownerWrapper_, OwnedCountOf, OwnedItemAt, ItemWrapper::FromHandle);
  ASSERT_EQ(items.GetCount(), 3);
  EXPECT_EQ(items.GetChangeCount(), 1);
  ItemWrapper* wa = items.Get(0);
  ItemWrapper* wc = items.Get(2);
  EXPECT_EQ(wa->GetOwner(), ownerWrapper_);

  HKObject d = NewListed(true);
  // From {a, b, c} to {c, d, a}: a and c change places, b vanishes and d is new, so one refresh
  // has to move, delete and create. Wrappers must be matched by handle, since matching by position
  // would give a's wrapper to c.
  list_.handles = {c, d, a};
  items.Refresh();
  ASSERT_EQ(items.GetCount(), 3);
  EXPECT_EQ(items.Get(0), wc);
  EXPECT_EQ(items.Get(2), wa);
  EXPECT_EQ(items.Get(1)->GetHandle(), d);
  EXPECT_EQ(items.Get(1)->GetOwner(), ownerWrapper_);
  EXPECT_EQ(g_alive, 3);  // b's wrapper went with b
  EXPECT_EQ(items.GetChangeCount(), 2);
  EXPECT_EQ(items.IndexOf(wa), 2);

  // An emptied list is an ordinary refresh: the last three wrappers are deleted and the change
  // count still rises, from 2 to 3.
  list_.handles.clear();
  items.Refresh();
  EXPECT_EQ(items.GetCount(), 0);
  EXPECT_EQ(items.GetChangeCount(), 3);
  EXPECT_EQ(g_alive, 0);
}

// The wrappers of a list whose items are static objects: the factory hands out the
// same premade wrapper for a handle every time, as the image formats do.
std::vector<ItemWrapper*>* g_premade = nullptr;
// Returns null for a handle without a premade wrapper, so g_premade has to cover the whole list
// before a collection reads it.
ItemWrapper* Premade(HKObject h) {
  for (ItemWrapper* w : *g_premade)
    if (w->GetHandle() == h) return w;
  return nullptr;
}

TEST_F(WxWrapperCollection, FailingRefreshLeavesAnEmptyCollectionAndKeepsTheChangeCount) {
  struct Case {
    const char* name;
    bool failCount;
    int failItemAt;
  };
  // "later item" fails after a new wrapper was made for the new first handle.
  const Case cases[] = {{"count", true, -1}, {"first item", false, 0}, {"later item", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list_.handles = {NewListed(true), NewListed(true), NewListed(true)};
    // The switches still hold the previous case's failure, and both constructors below read the
    // list, so they must be off before the collections are built.
    list_.failCount = false;
    list_.failItemAt = -1;
    OwnedItems owned(ownerWrapper_, OwnedCountOf, OwnedItemAt, ItemWrapper::FromHandle);
    // Added after owned was built, so owned has not seen this handle. In front, it is index 0 of
    // the coming refresh, and the two handles up to index 2 include one new and one known.
    list_.handles.insert(list_.handles.begin(), NewListed(true));
    std::vector<ItemWrapper*> premade;
    for (HKObject h : list_.handles) premade.push_back(new ItemWrapper(h));
    g_premade = &premade;
    // Needs g_premade set first, because the constructor calls the factory. The false at the end
    // goes with wrappers that the collection must not delete.
    StaticItems shared(CountOf, ItemAt, Premade, false);
    // Three wrappers made by owned for the first three handles plus four premade ones for the
    // longer list.
    ASSERT_EQ(g_alive, 7);

    list_.failCount = c.failCount;
    list_.failItemAt = c.failItemAt;
    ExpectThrown(CatchWx([&] { owned.Refresh(); }), "wxKIOException", K_E_IO,
                 wxKException::GetDefaultMessage(K_E_IO), "");
    // A failed refresh doesn't fall back to the old contents: the collection is empty, while the
    // change count stays at the 1 from construction.
    EXPECT_EQ(owned.GetCount(), 0);
    EXPECT_EQ(owned.GetChangeCount(), 1);
    EXPECT_EQ(g_alive, 4);  // every wrapper the owning collection had or made is gone

    EXPECT_TRUE(CatchWx([&] { shared.Refresh(); }));
    EXPECT_EQ(shared.GetCount(), 0);
    EXPECT_EQ(shared.GetChangeCount(), 1);
    EXPECT_EQ(g_alive, 4);  // the static wrappers are never deleted
    // The test owns the premade wrappers and deletes them here, while shared still exists but
    // already has a count of 0.
    for (ItemWrapper* w : premade) delete w;
    g_premade = nullptr;
  }
}

TEST_F(WxWrapperCollection, ConstructorRefusesAMissingFactoryAndPassesOnARefreshFailure) {
  // The list is empty at this point, so the refusal can't come from an item that needed the
  // factory: the argument itself is checked.
  ExpectThrown(CatchWx([&] { OwnedItems c(ownerWrapper_, OwnedCountOf, OwnedItemAt, nullptr); }),
               "wxKArgumentNullException", K_E_ARGUMENT_NULL, "pFromHandleProc is NULL", "pFromHandleProc");
  ExpectThrown(CatchWx([&] { StaticItems c(CountOf, ItemAt, nullptr, true); }), "wxKArgumentNullException",
               K_E_ARGUMENT_NULL, "pFromHandleProc is NULL", "pFromHandleProc");
  list_.handles = {NewListed(true)};
  // Item 0 fails before its handle is known, so the exception leaves the constructor with no
  // wrapper made.
  list_.failItemAt = 0;
  EXPECT_TRUE(CatchWx([&] { StaticItems c(CountOf, ItemAt, ItemWrapper::FromHandle, true); }));
  EXPECT_EQ(g_alive, 0);
}

TEST_F(WxWrapperCollection, AnItemNotOwnedByTheOwnerIsRefusedAndItsWrapperDeleted) {
  // The first item is accepted and has its wrapper by the time the second, without an owner, is
  // refused. Zero alive afterwards means that the constructor cleaned up both.
  list_.handles = {NewListed(true), NewListed(false)};
  ExpectThrown(CatchWx([&] { OwnedItems c(ownerWrapper_, OwnedCountOf, OwnedItemAt, ItemWrapper::FromHandle); }),
               "wxKArgumentException", K_E_ARGUMENT,
               "The native KObject wrapped by this is not owned by native KObject wrapped by pValue", "pValue");
  EXPECT_EQ(g_alive, 0);
}

TEST_F(WxWrapperCollection, ReadAccessChecksIndexAndTarget) {
  list_.handles = {NewListed(false), NewListed(false)};
  StaticItems items(CountOf, ItemAt, ItemWrapper::FromHandle, true);
  ExpectThrown(CatchWx([&] { items.Get(-1); }), "wxKArgumentOutOfRangeException", K_E_ARGUMENT_OUT_OF_RANGE,
               "index is less than zero", "index");
  // With two items the last valid index is 1, so 2 is the first one refused at the upper end.
  ExpectThrown(CatchWx([&] { items.Get(2); }), "wxKArgumentOutOfRangeException", K_E_ARGUMENT_OUT_OF_RANGE,
               "is greater than or equal to GetCount()", "index");
  ExpectThrown(CatchWx([&] { items.CopyTo(nullptr); }), "wxKArgumentNullException", K_E_ARGUMENT_NULL,
               "arValues is NULL", "arValues");
  // CopyTo takes a bare pointer and no length, so the array must have room for GetCount() entries.
  ItemWrapper* copy[2] = {nullptr, nullptr};
  items.CopyTo(copy);
  EXPECT_EQ(copy[0], items.Get(0));
  EXPECT_EQ(copy[1], items.Get(1));
  EXPECT_EQ(items.IndexOf(copy[1]), 1);
  // Wraps the same handle as item 0 and still isn't found: IndexOf compares wrapper pointers, not
  // handles.
  ItemWrapper stranger(list_.handles[0]);
  EXPECT_EQ(items.IndexOf(&stranger), -1);
  EXPECT_EQ(items.GetCount(), 2);
  EXPECT_EQ(items.GetChangeCount(), 1);
}

// A native object holding plain values, with the flat functions a value collection binds.
struct FakeValues {
  std::vector<int> values;
  int removeCalls = 0;
  // Tells a removal done through the clear callback from one done item by item, which leaves the
  // same empty vector.
  int clearCalls = 0;
};
FakeValues* g_values = nullptr;

// The value callbacks ignore the handle, as the fixture's owner wraps a null one, and work on
// g_values.
KResult ValueCount(HKObject, int32_t* pCount) {
  *pCount = static_cast<int32_t>(g_values->values.size());
  return 0;
}
// Accepts 0 to size - 1. ValueInsert uses it too, so with four values an insert at index 4 is
// refused and appending goes through the add callbacks.
KResult ValueCheckIndex(int32_t index) {
  return index < 0 || index >= static_cast<int32_t>(g_values->values.size()) ? K_E_ARGUMENT_OUT_OF_RANGE : 0;
}
KResult ValueRemoveAt(HKObject, int32_t index) {
  if (KResult r = ValueCheckIndex(index)) return r;
  g_values->removeCalls++;
  g_values->values.erase(g_values->values.begin() + index);
  return 0;
}
KResult ValueClear(HKObject) {
  g_values->clearCalls++;
  g_values->values.clear();
  return 0;
}
KResult ValueGet(HKObject, int32_t index, int* pValue) {
  if (KResult r = ValueCheckIndex(index)) return r;
  *pValue = g_values->values[static_cast<size_t>(index)];
  return 0;
}
// Writes as many values as there are, with no limit passed in, so the caller must size the buffer
// from the count.
KResult ValueGetAll(HKObject, int* arValues) {
  std::copy(g_values->values.begin(), g_values->values.end(), arValues);
  return 0;
}
KResult ValueSet(HKObject, int32_t index, const int* pValue) {
  if (KResult r = ValueCheckIndex(index)) return r;
  g_values->values[static_cast<size_t>(index)] = *pValue;
  return 0;
}
// Reports no index, so a collection bound to this entry has to work out itself where the value
// went.
KResult ValueAdd(HKObject, const int* pValue) {
  g_values->values.push_back(*pValue);
  return 0;
}
// The index is the size before the push: with four values the new one lands at 4.
KResult ValueAddEx(HKObject, const int* pValue, int32_t* pIndex) {
  *pIndex = static_cast<int32_t>(g_values->values.size());
  g_values->values.push_back(*pValue);
  return 0;
}
KResult ValueInsert(HKObject, int32_t index, const int* pValue) {
  if (KResult r = ValueCheckIndex(index)) return r;
  g_values->values.insert(g_values->values.begin() + index, *pValue);
  return 0;
}

typedef wxKStructCollection<int> IntValues;

// The members are built before SetUp sets g_values, so the collection constructors must not call a
// callback: it would read through a null pointer. owner_ stands before the two collections because
// they are given its address.
class WxValueCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    g_values = &native_;
    native_.values = {10, 11, 12, 13};
  }
  void TearDown() override { g_values = nullptr; }
  FakeValues native_;
  wxKObject owner_{nullptr, nullptr, false};
  // Leaves two entries unbound, the range removal and the add that reports an index, so the
  // collection has to do both by other means.
  IntValues full_{&owner_, ValueCount, ValueRemoveAt, nullptr, ValueClear, ValueGet, ValueGetAll,
                  ValueSet,  ValueAdd,   nullptr,       ValueInsert};
  // Has no clear, set, insert or plain add entry, but does have the add that reports an index.
  IntValues bare_{&owner_, ValueCount, ValueRemoveAt, nullptr, nullptr, ValueGet, ValueGetAll,
                  nullptr,  nullptr,    ValueAddEx,    nullptr};
};

TEST_F(WxValueCollection, RemoveItemRangeWithoutARangeEntry) {
  struct Case {
    int32_t index, count;
    int32_t code;  // 0: success
    const char* message;
    const char* param;
    std::vector<int> left;
    int clears;
  };
  // The full range (0, 4) is expected to use the clear callback once, while (1, 2) removes 11 and
  // 12 without it. For (3, 2) the sum 5 exceeds the count of 4. With (1, INT32_MAX) a plain 32-bit
  // sum would overflow, so the range check has to work without forming it.
  const Case cases[] = {
      {0, 4, 0, "", "", {}, 1},
      {2, 1, 0, "", "", {10, 11, 13}, 0},
      {1, 0, 0, "", "", {10, 11, 12, 13}, 0},
      {1, 2, 0, "", "", {10, 13}, 0},
      {3, 2, K_E_ARGUMENT, "index plus count is greater than GetCount()", "", {10, 11, 12, 13}, 0},
      {-1, 2, K_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index", {10, 11, 12, 13}, 0},
      {1, -2, K_E_ARGUMENT_OUT_OF_RANGE, "count is less than zero", "count", {10, 11, 12, 13}, 0},
      {1, INT32_MAX, K_E_ARGUMENT, "index plus count is greater than GetCount()", "", {10, 11, 12, 13}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.index << ", " << c.count << ")");
    // A fresh object restores the four values and also sets the call counters back to zero.
    native_ = FakeValues{{10, 11, 12, 13}};
    KGuiTest::WxCaught e = CatchWx([&] { full_.RemoveItemRange(c.index, c.count); });
    if (c.code) {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetCode(), c.code);
      EXPECT_EQ(e->GetMessage(), c.message);
      EXPECT_EQ(ParamName(e.get()), c.param);
    } else {
      EXPECT_FALSE(e);
    }
    EXPECT_EQ(native_.values, c.left);
    EXPECT_EQ(native_.clearCalls, c.clears);
    EXPECT_EQ(full_.GetChangeCount(), 0);
  }
}

TEST_F(WxValueCollection, PublicEditsCountChangesAndWorkersDoNot) {
  // From {10, 11, 12, 13}: Add gives index 4, Insert puts 9 in front, Set turns the 10 into 20 and
  // RemoveAt drops the 9. Four public edits, so the change count is 4.
  EXPECT_EQ(full_.Add(14), 4);
  EXPECT_EQ(full_.GetChangeCount(), 1);
  full_.Insert(0, 9);
  EXPECT_EQ(full_.Get(0), 9);
  full_.Set(1, 20);
  full_.RemoveAt(0);
  EXPECT_EQ(full_.GetChangeCount(), 4);
  EXPECT_EQ(native_.values, (std::vector<int>{20, 11, 12, 13, 14}));

  // The worker methods alter the native values without touching the change count. The list goes to
  // {8, 20, 11, 12, 13, 14, 15}, the 8 becomes 7, the 20 is removed, then the range takes 7 and
  // 11.
  EXPECT_EQ(full_.AddItem(15), 5);
  full_.InsertItem(0, 8);
  full_.SetItem(0, 7);
  full_.RemoveItemAt(1);
  full_.RemoveItemRange(0, 2);
  EXPECT_EQ(full_.GetChangeCount(), 4);
  std::vector<int> all(static_cast<size_t>(full_.GetCount()));
  EXPECT_EQ(full_.CopyTo(all.data()), 0);
  EXPECT_EQ(all, (std::vector<int>{12, 13, 14, 15}));
  full_.ClearItems();
  EXPECT_EQ(full_.GetCount(), 0);
  EXPECT_EQ(full_.GetChangeCount(), 4);
}

TEST_F(WxValueCollection, UnboundEntriesAndIndexOfAreNotSupported) {
  const wxString notSupported = wxKException::GetDefaultMessage(K_E_NOT_SUPPORTED);
  // IndexOf fails even on the fully bound collection. RemoveItemRange(0, 4) covers the whole list
  // and so needs the clear entry; without one it is refused and does not fall back to single
  // removals.
  for (auto call : std::vector<std::function<void()>>{
           [&] { full_.IndexOf(10); }, [&] { bare_.Set(0, 1); }, [&] { bare_.Insert(0, 1); },
           [&] { bare_.ClearItems(); }, [&] { bare_.RemoveItemRange(0, 4); }}) {
    ExpectThrown(CatchWx(call), "wxKNotSupportedException", K_E_NOT_SUPPORTED, notSupported, "");
  }
  EXPECT_EQ(native_.values, (std::vector<int>{10, 11, 12, 13}));
  EXPECT_EQ(bare_.GetChangeCount(), 0);
  // Without an add entry the add-with-index entry reports where the value went.
  EXPECT_EQ(bare_.Add(14), 4);
  EXPECT_EQ(bare_.GetChangeCount(), 1);
  // A failing native call arrives with its code and changes nothing.
  EXPECT_EQ(CatchWx([&] { full_.Set(9, 1); })->GetCode(), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(full_.GetChangeCount(), 0);
}

}  // namespace
