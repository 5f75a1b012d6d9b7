/* Growable list of pointer-sized items, embedded by value in the records that hold
   lists. This header is plain C: the driver plug-ins are built separately and fill
   the host's lists through the same layout and growth rule, so the layout is pinned
   by the assertions at the end. */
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

/* The lists of this system: MaxCapacity 0x7fffffff, GrowDelta -1 (each growth
   doubles), 16 slots, no items, plain heap block. */
KResult KListInitialize(KList* pList);
/* capacity below 16 is raised to 16. On failure the list is left empty (Items NULL). */
KResult KListInitializeEx(KList* pList, int32_t capacity, int32_t maxCapacity, int32_t growDelta,
                          uint32_t alignment);
/* Releases Items (with the release that matches Alignment) and empties the list. */
void KListFinalize(KList* pList);

/* Makes room for one more item by the growth rule. listName (the list's expression
   as the caller writes it, e.g. L"(*pDrivers)") names the list in messages.
   Every refusal leaves the list unchanged. */
KResult KListEnsureCapacity(KList* pList, const KChar* listName);
/* Inserts item at index (0 to Count), moving the items from index up by one slot. */
KResult KListInsert(KList* pList, const KChar* listName, int32_t index, void* item);
/* Adds item at the end. */
KResult KListAdd(KList* pList, const KChar* listName, void* item);
/* Removes the item at index, moving the later items down by one slot. */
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
