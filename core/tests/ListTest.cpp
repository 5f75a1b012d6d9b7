/*
 * Exercises the growable pointer list through its functions and macros: how the capacity grows for
 * each kind of growth delta, how items shift on insert and remove, and which requests are refused.
 * The fixture's list is initialized by each test that uses it and released in TearDown, while the
 * looping tests also finalize it between cases. Other tests fill in a KList by hand to start from
 * a chosen count, capacity or maximum.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KCore.h"
#include "LastError.h"

namespace {

// Adds one so that item 0 is not a null pointer and can be told from an empty slot.
void* Item(intptr_t i) { return reinterpret_cast<void*>(i + 1); }

struct ListFixture : ::testing::Test {
  KList list{};
  // The looping tests have already finalized the list by now, so KListFinalize must accept it a
  // second time.
  void TearDown() override { KListFinalize(&list); }
};

TEST_F(ListFixture, GrowthTable) {
  // Each pair gives the total number of adds and the capacity expected then. Delta -1 doubles, so
  // the 17th add turns 16 into 32; a positive delta is added, so 5 gives 21 and then 26.
  struct Case {
    int32_t growDelta;
    std::vector<std::pair<int, int32_t>> capacityAfterAdds;
  } cases[] = {
      {-1, {{16, 16}, {17, 32}, {32, 32}, {33, 64}}},
      {5, {{16, 16}, {17, 21}, {21, 21}, {22, 26}}},
      // The step is the capacity before each growth divided by 4: 16 + 4, then 20 + 5.
      {-4, {{17, 20}, {20, 20}, {21, 25}, {26, 31}}},
      {100, {{17, 116}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(KListInitializeEx(&list, 16, K_LIST_MAX_CAPACITY, c.growDelta, 0), 0);
    int added = 0;
    for (auto [adds, capacity] : c.capacityAfterAdds) {
      while (added < adds) ASSERT_EQ(KListAdd(&list, L"list", Item(added++)), 0);
      EXPECT_EQ(list.Capacity, capacity) << "delta " << c.growDelta << " after " << adds;
    }
    ASSERT_EQ(list.Count, added);
    for (int i = 0; i < added; i++) ASSERT_EQ(list.Items[i], Item(i));
    KListFinalize(&list);
  }
}

TEST_F(ListFixture, StandardListAndInsertRemove) {
  ASSERT_EQ(KListInitialize(&list), 0);
  EXPECT_EQ(list.MaxCapacity, 0x7fffffff);
  EXPECT_EQ(list.GrowDelta, -1);
  EXPECT_EQ(list.Capacity, 16);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.Alignment, 0u);
  ASSERT_NE(list.Items, nullptr);
  for (int i = 0; i < 3; i++) ASSERT_EQ(K_LIST_ADD(list, Item(i)), 0);
  ASSERT_EQ(KListInsert(&list, L"list", 1, Item(9)), 0);
  EXPECT_EQ(list.Items[0], Item(0));
  EXPECT_EQ(list.Items[1], Item(9));
  EXPECT_EQ(list.Items[2], Item(1));
  EXPECT_EQ(list.Items[3], Item(2));
  // The list holds 4 items here, so index 5 would leave a gap.
  EXPECT_FAILS(KListInsert(&list, L"list", 5, Item(0)), -12, L"index is out of range", L"index");
  ASSERT_EQ(KListRemoveAt(&list, 0), 0);
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(list.Items[0], Item(9));
  EXPECT_EQ(list.Items[2], Item(2));
  EXPECT_FAILS(KListRemoveAt(&list, 3), -12, L"index is out of range", L"index");
}

TEST_F(ListFixture, RefusalsLeaveTheListUnchanged) {
  // Each case asks a full list of 16 for one more slot. Delta 0 forbids growth; doubling gives 32,
  // which is refused and not cut down to 20; a step of 1 gives 17, above 16.
  struct Case {
    int32_t maxCapacity, growDelta;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {K_LIST_MAX_CAPACITY, 0, -7, L"KList is not growable"},
      {20, -1, -12, L"K_LIST_ENSURE_CAPACITY_newCapacity is greater than KList.MaxCapacity"},
      {16, 1, -12, L"K_LIST_ENSURE_CAPACITY_newCapacity is greater than KList.MaxCapacity"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(KListInitializeEx(&list, 16, c.maxCapacity, c.growDelta, 0), 0);
    for (int i = 0; i < 16; i++) ASSERT_EQ(KListAdd(&list, L"list", Item(i)), 0);
    // Kept to show that a refused add does not move the item block.
    void** items = list.Items;
    EXPECT_FAILS(KListAdd(&list, L"list", Item(16)), c.code, c.message, L"");
    EXPECT_EQ(list.Items, items);
    EXPECT_EQ(list.Capacity, 16);
    EXPECT_EQ(list.Count, 16);
    KListFinalize(&list);
  }
}

TEST(List, CountBelowZeroNamesTheListAsWritten) {
  KList drivers{K_LIST_MAX_CAPACITY, -1, 16, -1, 0, nullptr};
  KList* pDrivers = &drivers;
  // The macro puts its argument's source text into the message, so the parentheses and the star
  // appear as written.
  EXPECT_FAILS(K_LIST_ADD((*pDrivers), Item(0)), -12, L"(*pDrivers).Count is less than zero", L"(*pDrivers).Count");
  EXPECT_FAILS(K_LIST_ENSURE_CAPACITY(drivers), -12, L"drivers.Count is less than zero", L"drivers.Count");
}

// Doubling a list past 0x7fffffff slots is refused from the arithmetic alone,
// before anything is allocated (the item block here is never touched).
TEST(List, DoublingPastTheLargestCapacityIsRefused) {
  void* dummy = nullptr;
  // Doubled as 32-bit signed values, 0x40000000 becomes negative and 0x7fffffff becomes -2, hence
  // the "less than zero" message.
  for (int32_t capacity : {0x40000000, 0x7fffffff}) {
    KList big{K_LIST_MAX_CAPACITY, -1, capacity, capacity, 0, &dummy};
    EXPECT_FAILS(K_LIST_ENSURE_CAPACITY(big), -12, L"K_LIST_ENSURE_CAPACITY_newCapacity is less than zero",
                 L"K_LIST_ENSURE_CAPACITY_newCapacity");
    EXPECT_EQ(big.Capacity, capacity);
    EXPECT_EQ(big.Items, &dummy);
  }
  // A positive step that overshoots the field is refused the same way.
  KList step{K_LIST_MAX_CAPACITY, 0x7fffffff, 16, 16, 0, &dummy};
  EXPECT_EQ(K_LIST_ENSURE_CAPACITY(step), -12);
}

TEST(List, SmallMaximumStillGetsSixteenSlots) {
  // The first allocation takes 16 slots although the maximum is 8 and the step is 2.
  KList small{8, 2, 0, 0, 0, nullptr};
  ASSERT_EQ(KListAdd(&small, L"small", Item(0)), 0);
  EXPECT_EQ(small.Capacity, 16);
  EXPECT_EQ(small.Items[0], Item(0));
  KListFinalize(&small);
}

TEST_F(ListFixture, AlignedItemsStayAlignedAcrossGrowth) {
  // Forty adds take the capacity from 16 through 32 to 64, so the block is replaced twice and must
  // be aligned each time.
  ASSERT_EQ(KListInitializeEx(&list, 16, K_LIST_MAX_CAPACITY, -1, 64), 0);
  for (int i = 0; i < 40; i++) {
    ASSERT_EQ(KListAdd(&list, L"list", Item(i)), 0);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(list.Items) % 64, 0u);
  }
  EXPECT_EQ(list.Capacity, 64);
  for (int i = 0; i < 40; i++) ASSERT_EQ(list.Items[i], Item(i));
}

TEST(List, LayoutIsPointerSizedWhereItHoldsPointers) {
  // The figures assume 8-byte pointers: Items is at 24 and ends the struct at 32.
  EXPECT_EQ(sizeof(KList), 32u);
  EXPECT_EQ(offsetof(KList, Items), 24u);
  EXPECT_EQ(sizeof(*KList{}.Items), sizeof(void*));
}

}  // namespace
