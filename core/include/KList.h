/** @file
    Growable list of pointer-sized items, embedded by value in the records that hold
    lists. This header is plain C: the driver plug-ins are built separately and fill
    the host's lists through the same layout and growth rule, so the layout is pinned
    by the assertions at the end. A list has no lock; its holder serialises its use.
    The functions leave the last-error record untouched unless they fail. */
#ifndef KLIST_H
#define KLIST_H

#include <stddef.h>
#include <stdint.h>

#include "KTypes.h"

K_EXTERN_C_BEGIN

typedef struct KList {
  int32_t MaxCapacity; /* largest capacity the list may reach */
  int32_t GrowDelta;   /* > 0: add that many slots; < 0: add Capacity / -GrowDelta; 0: fixed */
  int32_t Capacity;    /* slots allocated in Items */
  int32_t Count;       /* slots in use, 0 to Capacity */
  uint32_t Alignment;  /* 0: Items is a plain heap block; else an aligned block (offset 0) */
  void** Items;        /* Capacity pointer-sized slots, owned by the list's holder */
} KList;

#define K_LIST_MAX_CAPACITY 0x7fffffff
#define K_LIST_MIN_CAPACITY 16

/** Initialises the caller's list as the lists of this system are: MaxCapacity
    0x7fffffff, GrowDelta -1 (each growth doubles), 16 slots, no items, plain heap block.
    Release its slots with KListFinalize. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_OUT_OF_MEMORY. */
KResult KListInitialize(KList* pList);
/** KListInitialize with the given capacity (below 16 raised to 16), maximum, growth and
    alignment (0: plain heap block). On failure the list is left empty (Items NULL).
    Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT_OUT_OF_RANGE for a negative capacity
    or maximum, K_E_ARGUMENT for an alignment that is not a power of two,
    K_E_OUT_OF_MEMORY. */
KResult KListInitializeEx(KList* pList, int32_t capacity, int32_t maxCapacity, int32_t growDelta,
                          uint32_t alignment);
/** Releases Items (with the release that matches Alignment) and empties the list; the
    items themselves stay the holder's. NULL is ignored. */
void KListFinalize(KList* pList);

/** Makes room for one more item by the growth rule. listName (the list's expression
    as the caller writes it, e.g. L"(*pDrivers)") names the list in messages. Every
    refusal leaves the list unchanged. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_INVALID_OPERATION for a full list that may not grow, K_E_ARGUMENT_OUT_OF_RANGE
    when the growth would pass MaxCapacity, K_E_OUT_OF_MEMORY. */
KResult KListEnsureCapacity(KList* pList, const KChar* listName);
/** Inserts item at index (0 to Count), moving the items from index up by one slot.
    Results: K_OK, KListEnsureCapacity's failures, K_E_ARGUMENT_OUT_OF_RANGE for an
    index outside 0 to Count. */
KResult KListInsert(KList* pList, const KChar* listName, int32_t index, void* item);
/** Adds item at the end. Results: K_OK, KListEnsureCapacity's failures. */
KResult KListAdd(KList* pList, const KChar* listName, void* item);
/** Removes the item at index (the item itself stays the holder's), moving the later
    items down by one slot. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT_OUT_OF_RANGE
    for an index outside the list. */
KResult KListRemoveAt(KList* pList, int32_t index);

#define K_LIST_WIDE_(s) L##s
#define K_LIST_NAME_(x) K_LIST_WIDE_(#x)
/* The growth rule applied in line where an item is added, e.g.
   K_LIST_ENSURE_CAPACITY((*pDrivers)); messages name the list as written. */
#define K_LIST_ENSURE_CAPACITY(list) KListEnsureCapacity(&(list), K_LIST_NAME_(list))
#define K_LIST_ADD(list, item) KListAdd(&(list), K_LIST_NAME_(list), (item))

#ifdef __cplusplus
#define K_LIST_STATIC_ASSERT_(c, m) static_assert(c, m)
#else
#define K_LIST_STATIC_ASSERT_(c, m) _Static_assert(c, m)
#endif

K_LIST_STATIC_ASSERT_(offsetof(KList, MaxCapacity) == 0, "KList.MaxCapacity offset");
K_LIST_STATIC_ASSERT_(offsetof(KList, GrowDelta) == 4, "KList.GrowDelta offset");
K_LIST_STATIC_ASSERT_(offsetof(KList, Capacity) == 8, "KList.Capacity offset");
K_LIST_STATIC_ASSERT_(offsetof(KList, Count) == 12, "KList.Count offset");
K_LIST_STATIC_ASSERT_(offsetof(KList, Alignment) == 16, "KList.Alignment offset");
K_LIST_STATIC_ASSERT_(offsetof(KList, Items) == (sizeof(void*) == 8 ? 24 : 20), "KList.Items offset");
K_LIST_STATIC_ASSERT_(sizeof(KList) == (sizeof(void*) == 8 ? 32 : 24), "KList size");

K_EXTERN_C_END

#endif /* KLIST_H */
