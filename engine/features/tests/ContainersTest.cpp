// The growable collections: growth in steps of 20, item reuse, ownership.
#include <gtest/gtest.h>

#include "OBContainers.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// The default of 0 lets a test tell a fresh item from a reused one: a 7 written earlier can only
// show up again if the same object comes back.
struct Item {
  int value = 0;
};

// Counts what it creates and destroys, and its own deletion.
struct CountingAllocator : IAllocator<Item> {
  // The three counters belong to the test, not to the allocator, so they can still be read after
  // the vector has deleted the allocator.
  int* created;
  int* destroyed;
  int* deleted;
  CountingAllocator(int* c, int* d, int* del) : created(c), destroyed(d), deleted(del) {}
  ~CountingAllocator() override { ++*deleted; }
  Item* Create() override {
    ++*created;
    return new Item();
  }
  void Destroy(Item* p) override {
    // A null is let through uncounted, so destroyed counts real items only and can be compared
    // with created.
    if (p == nullptr) return;
    ++*destroyed;
    delete p;
  }
};

struct Counts {
  int created = 0, destroyed = 0, deleted = 0;
  // The vector takes ownership of the returned allocator and deletes it. The allocator writes to
  // this object as late as its own destructor, so a Counts must be declared before the vector that
  // uses it.
  CountingAllocator* Allocator() { return new CountingAllocator(&created, &destroyed, &deleted); }
};

}  // namespace

TEST(GrowablePtrVector, FirstAddMakesOneItemAndTwentySpareSlots) {
  Counts c;
  GrowablePtrVector<Item> v(c.Allocator());
  Item* item = nullptr;
  v.Add(&item);
  EXPECT_NE(item, nullptr);
  EXPECT_EQ(v.GetCount(), 1);
  EXPECT_EQ(v.GetCapacity(), 21);
  EXPECT_EQ(c.created, 1);
  for (int i = 1; i < 21; ++i) v.Add(&item);
  EXPECT_EQ(v.GetCapacity(), 21);
  v.Add(&item);  // the 22nd
  // The 22nd Add needs one slot more than the 21 there are, so the capacity becomes 22 + 20 = 42.
  EXPECT_EQ(v.GetCapacity(), 42);
  EXPECT_EQ(c.created, 22);
}

TEST(GrowablePtrVector, ClearKeepsItemsForReuseInOrder) {
  Counts c;
  GrowablePtrVector<Item> v(c.Allocator());
  Item* first[3];
  for (auto& p : first) {
    v.Add(&p);
    p->value = 7;
  }
  v.Clear();
  EXPECT_EQ(v.GetCount(), 0);
  for (int i = 0; i < 3; ++i) {
    Item* p = nullptr;
    v.Add(&p);
    EXPECT_EQ(p, first[i]);
    EXPECT_EQ(p->value, 7) << "a reused item comes back as it was left";
  }
  EXPECT_EQ(c.created, 3);
}

TEST(GrowablePtrVector, EnsureCapacityNotAboveCapacityChangesNothing) {
  Counts c;
  GrowablePtrVector<Item> v(c.Allocator());
  v.EnsureCapacity(5);
  EXPECT_EQ(v.GetCapacity(), 25);
  // One request equal to the capacity and one below it: neither grows the vector again, and
  // neither shrinks it.
  v.EnsureCapacity(25);
  v.EnsureCapacity(3);
  EXPECT_EQ(v.GetCapacity(), 25);
  EXPECT_EQ(c.created, 0) << "growth never creates items";
}

TEST(GrowablePtrVector, DestructionAfterClearDestroysEveryItemAndTheAllocatorOnce) {
  Counts c;
  {
    GrowablePtrVector<Item> v(c.Allocator());
    Item* p;
    for (int i = 0; i < 4; ++i) v.Add(&p);
    // After Clear the count is 0 but the four items still sit in their slots. The destructor has
    // to look past the count, or they would leak.
    v.Clear();
  }
  EXPECT_EQ(c.created, 4);
  EXPECT_EQ(c.destroyed, 4);
  EXPECT_EQ(c.deleted, 1);
}

TEST(GrowablePtrVector, RemoveAtShiftsDownAndFreesTheLastSlot) {
  Counts c;
  GrowablePtrVector<Item> v(c.Allocator());
  Item* p[3];
  for (auto& x : p) v.Add(&x);
  // Unlike Clear, RemoveAt destroys the item. The two items behind it move down one place and the
  // slot left over becomes null, which is why the next Add has to create a fourth item.
  v.RemoveAt(0);
  EXPECT_EQ(v.GetCount(), 2);
  EXPECT_EQ(v.Get(0), p[1]);
  EXPECT_EQ(v.Get(1), p[2]);
  EXPECT_EQ(v.Get(2), nullptr);
  EXPECT_EQ(c.destroyed, 1);
  Item* again = nullptr;
  v.Add(&again);  // the freed slot is filled anew
  EXPECT_EQ(c.created, 4);
}

TEST(GrowablePtrVector, NullResultIsRefusedBeforeAnythingChanges) {
  Counts c;
  GrowablePtrVector<Item> v(c.Allocator());
  // The check has to come before the growth and before the item is created, hence a capacity that
  // is still 0 afterwards.
  Thrown t = Catch([&] { v.Add(nullptr); });
  EXPECT_EQ(t.code, -11);
  EXPECT_EQ(t.message, L"ppResult is NULL");
  EXPECT_EQ(t.param, L"ppResult");
  EXPECT_EQ(v.GetCount(), 0);
  EXPECT_EQ(v.GetCapacity(), 0);
}

TEST(SimpleVector, GrowsByTwentyBeyondTheRequest) {
  SimpleVector<double> v;
  double* d = nullptr;
  v.Add(&d);
  *d = 1.5;
  // Here the first Add gives 0 + 20 slots, not the 21 of GrowablePtrVector. SetCount(5) below
  // gives 5 + 20 = 25, and lowering the count keeps that capacity.
  EXPECT_EQ(v.GetCapacity(), 20);
  EXPECT_EQ(v.GetCount(), 1);

  SimpleVector<int> w;
  w.SetCount(5);
  EXPECT_EQ(w.GetCapacity(), 25);
  EXPECT_EQ(w.GetCount(), 5);
  w.SetCount(3);
  EXPECT_EQ(w.GetCapacity(), 25);
  EXPECT_EQ(w.GetCount(), 3);
}

TEST(SimpleVector, GrowthKeepsTheElementsInUse) {
  SimpleVector<int> v;
  for (int i = 0; i < 45; ++i) {
    int* p;
    v.Add(&p);
    *p = i * 3;
  }
  // Capacity goes 20, 40, 60 over the 45 calls, so the elements have to survive two growths of a
  // vector already in use.
  EXPECT_EQ(v.GetCapacity(), 60);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(*v.Get(i), i * 3);
  v.Clear();
  EXPECT_EQ(v.GetCount(), 0);
  EXPECT_EQ(v.GetCapacity(), 60);
}

TEST(SimpleVector, NullResultIsRefused) {
  SimpleVector<int> v;
  Thrown t = Catch([&] { v.Add(nullptr); });
  EXPECT_EQ(t.code, -11);
  EXPECT_EQ(t.message, L"ppResult is NULL");
  EXPECT_EQ(v.GetCount(), 0);
}

TEST(Containers, CapacityBeyondInt32IsAnOverflow) {
  SimpleVector<char> v;
  // The request itself fits in an int32, but with the 20 spare slots added it passes the maximum
  // by 15.
  Thrown t = Catch([&] { v.SetCount(0x7fffffff - 5); });
  EXPECT_EQ(t.code, -8);
  EXPECT_EQ(v.GetCapacity(), 0) << "a failed growth leaves the vector as it was";
}
