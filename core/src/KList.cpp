/*
 * Keeps an array of raw pointers inside a KList struct supplied by the caller. An insertion checks
 * the index, has EnsureCapacity make room for one more item, shifts the tail up and stores the
 * pointer; a removal shifts the tail down and keeps the capacity. Alignment, chosen at
 * initialization, selects the allocator pair that handles Items, so it must not change while a
 * block is held. The objects behind the pointers are not freed here.
 */
#include "KList.h"

#include <string>

#include "Growth.h"
#include "KFlat.h"
#include "KMemory.h"

using namespace Kestrel;

namespace {

KResult Reallocate(KList* list, int64_t capacity) {
  void* items = list->Items;
  size_t bytes = static_cast<size_t>(capacity) * sizeof(void*);
  KResult r = list->Alignment ? KAlignedReAlloc(&items, bytes, list->Alignment, 0) : KReAlloc(&items, bytes);
  // A failed aligned re-allocation has already released the old block.
  if (r < 0 && list->Alignment) {
    list->Items = nullptr;
    list->Capacity = 0;
    list->Count = 0;
  }
  // A failed plain re-allocation leaves the old block valid, so the list goes back to the caller
  // with its items, Count and Capacity intact.
  K_TRY(r);
  list->Items = static_cast<void**>(items);
  list->Capacity = static_cast<int32_t>(capacity);
  return K_OK;
}

KResult EnsureCapacity(KList* list, const KChar* listName) {
  K_CHECK_NOT_NULL(list);
  if (list->Count < 0) {
    std::wstring name = listName ? listName : L"KList";
    std::wstring param = name + L".Count";
    return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, (param + L" is less than zero").c_str(), param.c_str());
  }
  // Count is widened before the addition, so a Count of INT32_MAX gives 2147483648 here instead of
  // overflowing.
  int64_t needed = static_cast<int64_t>(list->Count) + 1;
  int64_t newCapacity = list->Capacity;
  if (needed > list->Capacity) {
    K_CHECK(list->GrowDelta != 0, K_E_INVALID_OPERATION, L"KList is not growable");
    newCapacity = Growth::Next(list->Capacity, list->GrowDelta, needed);
  }
  // A capacity that no longer fits the 32-bit field is the one that used to wrap
  // negative; it keeps being reported that way, now without overflowing.
  if (newCapacity < 0 || newCapacity > INT32_MAX)
    return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, L"K_LIST_ENSURE_CAPACITY_newCapacity is less than zero",
                      L"K_LIST_ENSURE_CAPACITY_newCapacity");
  K_CHECK(newCapacity >= list->Count, K_E_ARGUMENT_OUT_OF_RANGE,
          L"K_LIST_ENSURE_CAPACITY_newCapacity is less than KList.Count");
  K_CHECK(newCapacity <= list->MaxCapacity, K_E_ARGUMENT_OUT_OF_RANGE,
          L"K_LIST_ENSURE_CAPACITY_newCapacity is greater than KList.MaxCapacity");
  if (newCapacity < K_LIST_MIN_CAPACITY) newCapacity = K_LIST_MIN_CAPACITY;
  if (newCapacity != list->Capacity) K_TRY(Reallocate(list, newCapacity));
  return K_OK;
}

}  // namespace

extern "C" {

KResult KListInitialize(KList* pList) {
  return KListInitializeEx(pList, K_LIST_MIN_CAPACITY, K_LIST_MAX_CAPACITY, -1, 0);
}

KResult KListInitializeEx(KList* pList, int32_t capacity, int32_t maxCapacity, int32_t growDelta,
                          uint32_t alignment) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pList);
    *pList = KList{};
    // The struct has been emptied by now, so a refused argument or a failed allocation leaves a
    // list that KListFinalize can still take. Whatever the struct held before is overwritten, not
    // released.
    K_CHECK_ARG(capacity >= 0, K_E_ARGUMENT_OUT_OF_RANGE, capacity, L"capacity is less than zero");
    K_CHECK_ARG(maxCapacity >= 0, K_E_ARGUMENT_OUT_OF_RANGE, maxCapacity, L"maxCapacity is less than zero");
    if (capacity < K_LIST_MIN_CAPACITY) capacity = K_LIST_MIN_CAPACITY;
    size_t bytes = static_cast<size_t>(capacity) * sizeof(void*);
    void* items = nullptr;
    K_TRY(alignment ? KAlignedAlloc(bytes, alignment, 0, &items) : KAlloc(bytes, &items));
    pList->MaxCapacity = maxCapacity;
    pList->GrowDelta = growDelta;
    pList->Capacity = capacity;
    pList->Alignment = alignment;
    pList->Items = static_cast<void**>(items);
    return K_OK;
  });
}

void KListFinalize(KList* pList) {
  if (!pList) return;
  if (pList->Alignment) KAlignedFree(pList->Items);
  else KFree(pList->Items);
  // Clearing the pointer and both counts makes a second call harmless, since it frees a null
  // pointer.
  pList->Items = nullptr;
  pList->Capacity = 0;
  pList->Count = 0;
}

KResult KListEnsureCapacity(KList* pList, const KChar* listName) {
  return Flat::Keep([&]() -> KResult { return EnsureCapacity(pList, listName); });
}

KResult KListInsert(KList* pList, const KChar* listName, int32_t index, void* item) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pList);
    // With a negative Count the index check is skipped, so that EnsureCapacity reports the bad
    // Count before anything is moved.
    if (pList->Count >= 0)
      K_CHECK_ARG(index >= 0 && index <= pList->Count, K_E_ARGUMENT_OUT_OF_RANGE, index, L"index is out of range");
    K_TRY(EnsureCapacity(pList, listName));
    // Opens a gap at index. With Count 5 and index 2, three pointers move from slots 2-4 to 3-5;
    // at index == Count the size is 0 and KMove does nothing.
    K_TRY(KMove(pList->Items + index + 1, pList->Items + index,
                static_cast<size_t>(pList->Count - index) * sizeof(void*)));
    pList->Items[index] = item;
    pList->Count++;
    return K_OK;
  });
}

KResult KListAdd(KList* pList, const KChar* listName, void* item) {
  // A null list is passed on with index 0, which leaves the error report to KListInsert.
  return KListInsert(pList, listName, pList ? pList->Count : 0, item);
}

KResult KListRemoveAt(KList* pList, int32_t index) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pList);
    K_CHECK_ARG(index >= 0 && index < pList->Count, K_E_ARGUMENT_OUT_OF_RANGE, index, L"index is out of range");
    // Closes the gap. With Count 5 and index 2, two pointers move from slots 3-4 to 2-3; the old
    // last slot keeps its stale value beyond Count.
    K_TRY(KMove(pList->Items + index, pList->Items + index + 1,
                static_cast<size_t>(pList->Count - index - 1) * sizeof(void*)));
    pList->Count--;
    return K_OK;
  });
}

}  // extern "C"
