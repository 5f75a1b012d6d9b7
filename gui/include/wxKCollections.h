/// @file wxKCollections.h
/// Collections over lists the toolkit keeps on its native side. Two families:
/// - wrapper collections keep a snapshot of wrapper pointers, rebuilt by Refresh from a
/// count entry and an item entry; a refresh keeps the wrapper of a handle still listed,
/// so pointers a caller holds stay valid for exactly as long as their handle is listed;
/// - value collections keep nothing: every call goes straight to the native object
/// through the flat functions they are bound to.
/// Every failure is thrown as a heap exception of the wx family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/object.h>

#include "KError.h"
#include "wxKException.h"
#include "wxKObject.h"

namespace Kestrel {

template <class T>
/// The read side every collection offers, with a change count that rises on each change.
/// The owner wrapper stays the caller's and must outlive the collection.
class wxKReadOnlyCollection : public wxObject {
 public:
  /// A collection over pOwner's native list (NULL for process-wide lists).
  explicit wxKReadOnlyCollection(wxKObject* pOwner) : m_pOwner(pOwner), m_changeCount(0) {}
  wxKReadOnlyCollection(const wxKReadOnlyCollection&) = delete;
  wxKReadOnlyCollection& operator=(const wxKReadOnlyCollection&) = delete;

  /// How many changes (refreshes, edits) the collection has seen.
  virtual int32_t GetChangeCount() const { return m_changeCount; }
  /// Raises the change count; called after every change.
  virtual void OnChanged() { ++m_changeCount; }
  /// The number of items.
  virtual int32_t GetCount() const = 0;
  /// The item at index. A bad index throws an exception of the wx argument family: the
  /// wrapper collections throw it themselves, the value collections pass on the native
  /// refusal through wxKCheck (a wxKException* whose object is of the code's class).
  virtual T Get(int32_t index) const = 0;
  /// Copies every item into arValues (GetCount() entries) and returns the count.
  virtual int32_t CopyTo(T* arValues) const = 0;
  /// The position of value, -1 when it is not listed.
  virtual int32_t IndexOf(const T& value) const = 0;

  /// The owner wrapper given to the constructor.
  wxKObject* GetOwner() const { return m_pOwner; }

 protected:
  /// The owner wrapper's handle, passed to the flat functions.
  HKObject OwnerHandle() const { return m_pOwner->GetHandle(); }

  wxKObject* m_pOwner;
  int32_t m_changeCount;
};

namespace CollectionDetail {

/// "<paramName> is less than zero", code -12.
[[noreturn]] inline void ThrowLessThanZero(const wxString& paramName) {
  throw new wxKArgumentOutOfRangeException(paramName + " is less than zero", paramName);
}

/// Throws wxKNotSupportedException* with the code's default message.
[[noreturn]] inline void ThrowNotSupported() {
  throw new wxKNotSupportedException(wxKException::GetDefaultMessage(K_E_NOT_SUPPORTED));
}

template <class W>
/// The item at index; wxKArgumentOutOfRangeException* ("index") outside 0..count-1.
W* WrapperAt(const std::vector<W*>& items, int32_t index, int32_t count) {
  if (index < 0) ThrowLessThanZero("index");
  if (index >= count) throw new wxKArgumentOutOfRangeException("is greater than or equal to GetCount()", "index");
  return items[static_cast<size_t>(index)];
}

template <class W>
/// Copies count pointers into arValues; wxKArgumentNullException* for a NULL array.
int32_t CopyWrappers(const std::vector<W*>& items, W** arValues, int32_t count) {
  if (!arValues) wxKArgumentNullException::Throw("arValues");
  for (int32_t i = 0; i < count; ++i) arValues[i] = items[static_cast<size_t>(i)];
  return count;
}

template <class W>
/// The position of value in items, -1 when absent.
int32_t PositionOf(const std::vector<W*>& items, W* value) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == value) return static_cast<int32_t>(i);
  return -1;
}

template <class W>
/// Empties items, deleting each wrapper when owns is true.
void DeleteAll(std::vector<W*>& items, bool owns) {
  if (owns)
    for (W* item : items) delete item;
  items.clear();
}

/// The refresh of both wrapper kinds. countOf(&n) and itemAt(i, &h) call the native
/// list; adopt(h) makes the wrapper of a handle seen for the first time (and deletes
/// it itself when it cannot finish it); refreshed(w) is the hook for a kept wrapper.
/// On failure the collection is left empty, the wrappers it owned are gone and the
/// change hook has not run.
template <class W, class CountOf, class ItemAt, class Adopt, class Refreshed, class Changed>
void RefreshWrappers(std::vector<W*>& items, bool owns, CountOf countOf, ItemAt itemAt, Adopt adopt,
                     Refreshed refreshed, Changed changed) {
  std::vector<W*> previous;
  previous.swap(items);
  try {
    int32_t count = 0;
    wxKCheck(countOf(&count));
    items.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t index = 0; index < count; ++index) {
      HKObject handle = nullptr;
      wxKCheck(itemAt(index, &handle));
      W* kept = nullptr;
      for (W*& old : previous) {
        if (old && old->GetHandle() == handle) {
          kept = old;
          old = nullptr;
          break;
        }
      }
      if (kept) {
        items.push_back(kept);
        refreshed(kept);
        continue;
      }
      W* fresh = adopt(handle);
      try {
        items.push_back(fresh);
      } catch (...) {
        if (owns) delete fresh;
        throw;
      }
    }
    changed();
  } catch (...) {
    DeleteAll(items, owns);
    DeleteAll(previous, owns);
    throw;
  }
  DeleteAll(previous, owns);
}

}  // namespace CollectionDetail

/// The read side both wrapper kinds share: the snapshot of the last refresh.
template <class T>
class wxKWrapperReadOnlyCollection : public wxKReadOnlyCollection<T*> {
 public:
  /// The number of wrappers at the last refresh.
  int32_t GetCount() const override { return static_cast<int32_t>(m_items.size()); }
  /// The wrapper at index, still the collection's; wxKArgumentOutOfRangeException*
  /// outside 0..GetCount()-1.
  T* Get(int32_t index) const override { return CollectionDetail::WrapperAt(m_items, index, this->GetCount()); }
  /// Copies the wrapper pointers into arValues (GetCount() entries); the collection keeps
  /// owning them. wxKArgumentNullException* for NULL.
  int32_t CopyTo(T** arValues) const override {
    return CollectionDetail::CopyWrappers(m_items, arValues, this->GetCount());
  }
  /// The position of a wrapper pointer, -1 when it is not listed.
  int32_t IndexOf(T* const& value) const override { return CollectionDetail::PositionOf(m_items, value); }
  /// Hook called for each wrapper a refresh keeps; does nothing by default.
  virtual void OnItemRefreshed(T* /*item*/) {}

 protected:
  /// For the two wrapper kinds.
  explicit wxKWrapperReadOnlyCollection(wxKObject* pOwner) : wxKReadOnlyCollection<T*>(pOwner) {}

  std::vector<T*> m_items;
};

/// Wrappers of the objects a native owner holds; every item wrapper gets the owner's
/// wrapper as its owner, and the collection always owns (and deletes) its wrappers.
template <class T>
class wxKObjectReadOnlyCollection : public wxKWrapperReadOnlyCollection<T> {
 public:
  typedef KResult (*GetCountProc)(HKObject hOwner, int32_t* pCount);
  typedef KResult (*GetProc)(HKObject hOwner, int32_t index, HKObject* pHandle);
  typedef T* (*FromHandleProc)(HKObject handle);

  /// Binds the collection to pOwner's list and fills it at once (Refresh). A NULL
  /// pFromHandleProc throws wxKArgumentNullException*; a failing refresh throws its exception.
  wxKObjectReadOnlyCollection(wxKObject* pOwner, GetCountProc pGetCountProc, GetProc pGetProc,
                              FromHandleProc pFromHandleProc)
      : wxKWrapperReadOnlyCollection<T>(pOwner),
        m_pGetCountProc(pGetCountProc),
        m_pGetProc(pGetProc),
        m_pFromHandleProc(pFromHandleProc) {
    if (!pFromHandleProc) wxKArgumentNullException::Throw("pFromHandleProc");
    Refresh();
  }
  /// Deletes every item wrapper.
  ~wxKObjectReadOnlyCollection() override { CollectionDetail::DeleteAll(this->m_items, true); }


  /// Reads the native list again; on failure the collection is empty and the exception
  /// (a wxKException* the catcher deletes) goes on to the caller.
  void Refresh() {
    HKObject hOwner = nullptr;
    CollectionDetail::RefreshWrappers(
        this->m_items, true,
        [&](int32_t* pCount) {
          hOwner = this->OwnerHandle();
          return m_pGetCountProc(hOwner, pCount);
        },
        [&](int32_t index, HKObject* pHandle) { return m_pGetProc(hOwner, index, pHandle); },
        [&](HKObject handle) {
          T* fresh = m_pFromHandleProc(handle);
          try {
            fresh->SetOwner(this->m_pOwner);
          } catch (...) {
            delete fresh;
            throw;
          }
          return fresh;
        },
        [&](T* kept) { this->OnItemRefreshed(kept); }, [&] { this->OnChanged(); });
  }

 protected:
  GetCountProc m_pGetCountProc;
  GetProc m_pGetProc;
  FromHandleProc m_pFromHandleProc;
};

/// Wrappers of a process-wide list; the items may be static objects that the
/// collection must leave alone (ownsItems false).
template <class T>
class wxKObjectStaticReadOnlyCollection : public wxKWrapperReadOnlyCollection<T> {
 public:
  typedef KResult (*GetCountProc)(int32_t* pCount);
  typedef KResult (*GetProc)(int32_t index, HKObject* pHandle);
  typedef T* (*FromHandleProc)(HKObject handle);

  /// Binds the collection to a process-wide list and fills it at once (Refresh). A NULL
  /// pFromHandleProc throws wxKArgumentNullException*; a failing refresh throws its exception.
  wxKObjectStaticReadOnlyCollection(GetCountProc pGetCountProc, GetProc pGetProc, FromHandleProc pFromHandleProc,
                                    bool ownsItems)
      : wxKWrapperReadOnlyCollection<T>(nullptr),
        m_pGetCountProc(pGetCountProc),
        m_pGetProc(pGetProc),
        m_pFromHandleProc(pFromHandleProc),
        m_ownsItems(ownsItems) {
    if (!pFromHandleProc) wxKArgumentNullException::Throw("pFromHandleProc");
    Refresh();
  }
  /// Deletes the item wrappers when the collection owns them.
  ~wxKObjectStaticReadOnlyCollection() override { CollectionDetail::DeleteAll(this->m_items, m_ownsItems); }


  /// Reads the native list again; on failure the collection is empty and the exception
  /// (a wxKException* the catcher deletes) goes on to the caller.
  void Refresh() {
    CollectionDetail::RefreshWrappers(
        this->m_items, m_ownsItems, [&](int32_t* pCount) { return m_pGetCountProc(pCount); },
        [&](int32_t index, HKObject* pHandle) { return m_pGetProc(index, pHandle); },
        [&](HKObject handle) { return m_pFromHandleProc(handle); }, [&](T* kept) { this->OnItemRefreshed(kept); },
        [&] { this->OnChanged(); });
  }

 protected:
  GetCountProc m_pGetCountProc;
  GetProc m_pGetProc;
  FromHandleProc m_pFromHandleProc;
  bool m_ownsItems;
};

/// An editable collection of plain values. The workers change the native object; the
/// public forms (Set, Add, Insert, RemoveAt) also raise the change count.
template <class T>
class wxKCollection : public wxKReadOnlyCollection<T> {
 public:
  /// An editable collection over pOwner's native list.
  explicit wxKCollection(wxKObject* pOwner) : wxKReadOnlyCollection<T>(pOwner) {}

  /// Worker: replaces the item at index.
  virtual void SetItem(int32_t index, const T& value) = 0;
  /// Worker: appends value and returns its index.
  virtual int32_t AddItem(const T& value) = 0;
  /// Worker: inserts value at index.
  virtual void InsertItem(int32_t index, const T& value) = 0;
  /// Worker: removes the item at index.
  virtual void RemoveItemAt(int32_t index) = 0;
  /// Worker: removes count items from index on.
  virtual void RemoveItemRange(int32_t index, int32_t count) = 0;
  /// Worker: removes every item.
  virtual void ClearItems() = 0;
  /// Replaces the item at index and raises the change count.
  virtual void Set(int32_t index, const T& value) {
    SetItem(index, value);
    this->OnChanged();
  }

  /// Appends value, raises the change count and returns its index.
  int32_t Add(const T& value) {
    int32_t index = AddItem(value);
    this->OnChanged();
    return index;
  }
  /// Inserts value at index and raises the change count.
  void Insert(int32_t index, const T& value) {
    InsertItem(index, value);
    this->OnChanged();
  }
  /// Removes the item at index and raises the change count.
  void RemoveAt(int32_t index) {
    RemoveItemAt(index);
    this->OnChanged();
  }
};

/// Count, removal and clearing through flat functions taking the owner's handle first.
template <class T>
class wxKSimpleCollection : public wxKCollection<T> {
 public:
  typedef KResult (*GetCountProc)(HKObject hOwner, int32_t* pCount);
  typedef KResult (*RemoveAtProc)(HKObject hOwner, int32_t index);
  typedef KResult (*RemoveRangeProc)(HKObject hOwner, int32_t index, int32_t count);
  typedef KResult (*ClearProc)(HKObject hOwner);

  /// Binds the flat functions; pRemoveRangeProc and pClearProc may be NULL.
  wxKSimpleCollection(wxKObject* pOwner, GetCountProc pGetCountProc, RemoveAtProc pRemoveAtProc,
                      RemoveRangeProc pRemoveRangeProc, ClearProc pClearProc)
      : wxKCollection<T>(pOwner),
        m_pGetCountProc(pGetCountProc),
        m_pRemoveAtProc(pRemoveAtProc),
        m_pRemoveRangeProc(pRemoveRangeProc),
        m_pClearProc(pClearProc) {}

  /// The native list's count; its failure is thrown.
  int32_t GetCount() const override {
    int32_t count = 0;
    wxKCheck(m_pGetCountProc(this->OwnerHandle(), &count));
    return count;
  }
  /// Always throws wxKNotSupportedException*.
  int32_t IndexOf(const T& /*value*/) const override { CollectionDetail::ThrowNotSupported(); }

  /// Removes one item natively; a native refusal is thrown.
  void RemoveItemAt(int32_t index) override {
    wxKCheck(m_pRemoveAtProc(this->OwnerHandle(), index));
    OnRemove(index, 1);
  }
  /// Removes every item; wxKNotSupportedException* without a clear function.
  void ClearItems() override {
    if (!m_pClearProc) CollectionDetail::ThrowNotSupported();
    int32_t count = this->GetCount();
    wxKCheck(m_pClearProc(this->OwnerHandle()));
    OnRemove(0, count);
  }
  /// Removes count items from index on, through the range function or one at a time
  /// (last first). The native refusals come through wxKCheck, as a wxKException* whose
  /// object is of the code's class. Without a range function a single item goes to
  /// RemoveItemAt and the whole list to ClearItems; any other range with a negative index
  /// or count throws wxKArgumentOutOfRangeException*, one past the end wxKArgumentException*.
  void RemoveItemRange(int32_t index, int32_t count) override {
    if (m_pRemoveRangeProc) {
      wxKCheck(m_pRemoveRangeProc(this->OwnerHandle(), index, count));
      OnRemove(index, count);
      return;
    }
    if (index == 0 && count == this->GetCount()) return this->ClearItems();
    if (count == 1) return this->RemoveItemAt(index);
    if (index < 0) CollectionDetail::ThrowLessThanZero("index");
    if (count < 0) CollectionDetail::ThrowLessThanZero("count");
    // In 64 bits: index + count must not wrap past the count it is compared with.
    if (static_cast<int64_t>(index) + count > this->GetCount())
      wxKArgumentException::Throw("index plus count is greater than GetCount()", wxString());
    // The last first, so the positions still to be removed do not move.
    for (int32_t i = index + count - 1; i >= index; --i) wxKCheck(m_pRemoveAtProc(this->OwnerHandle(), i));
    OnRemove(index, count);
  }

  /// Hook after an item was replaced; does nothing by default.
  virtual void OnSet(int32_t /*index*/) {}
  /// Hook after an item was added or inserted; does nothing by default.
  virtual void OnInsert(int32_t /*index*/) {}
  /// Hook after items were removed; does nothing by default.
  virtual void OnRemove(int32_t /*index*/, int32_t /*count*/) {}

 protected:
  GetCountProc m_pGetCountProc;
  RemoveAtProc m_pRemoveAtProc;
  RemoveRangeProc m_pRemoveRangeProc;
  ClearProc m_pClearProc;
};

/// Value structs read, set, added and inserted through flat functions.
template <class T>
class wxKStructCollection : public wxKSimpleCollection<T> {
 public:
  typedef typename wxKSimpleCollection<T>::GetCountProc GetCountProc;
  typedef typename wxKSimpleCollection<T>::RemoveAtProc RemoveAtProc;
  typedef typename wxKSimpleCollection<T>::RemoveRangeProc RemoveRangeProc;
  typedef typename wxKSimpleCollection<T>::ClearProc ClearProc;
  typedef KResult (*GetProc)(HKObject hOwner, int32_t index, T* pValue);
  typedef KResult (*GetAllProc)(HKObject hOwner, T* arValues);
  typedef KResult (*SetProc)(HKObject hOwner, int32_t index, const T* pValue);
  typedef KResult (*AddProc)(HKObject hOwner, const T* pValue);
  typedef KResult (*AddExProc)(HKObject hOwner, const T* pValue, int32_t* pIndex);
  typedef KResult (*InsertProc)(HKObject hOwner, int32_t index, const T* pValue);

  /// Binds the flat functions; pSetProc and pInsertProc may be NULL, and one of pAddProc
  /// and pAddExProc must be given (pAddProc is used when both are).
  wxKStructCollection(wxKObject* pOwner, GetCountProc pGetCountProc, RemoveAtProc pRemoveAtProc,
                      RemoveRangeProc pRemoveRangeProc, ClearProc pClearProc, GetProc pGetProc,
                      GetAllProc pGetAllProc, SetProc pSetProc, AddProc pAddProc, AddExProc pAddExProc,
                      InsertProc pInsertProc)
      : wxKSimpleCollection<T>(pOwner, pGetCountProc, pRemoveAtProc, pRemoveRangeProc, pClearProc),
        m_pGetProc(pGetProc),
        m_pGetAllProc(pGetAllProc),
        m_pSetProc(pSetProc),
        m_pAddProc(pAddProc),
        m_pAddExProc(pAddExProc),
        m_pInsertProc(pInsertProc) {}

  /// A copy of the value at index; a native refusal (a bad index) is thrown through
  /// wxKCheck, as a wxKException* whose object is of the code's class.
  T Get(int32_t index) const override {
    T value{};
    wxKCheck(m_pGetProc(this->OwnerHandle(), index, &value));
    return value;
  }
  /// Copies every value into arValues (GetCount() entries) and returns the count.
  int32_t CopyTo(T* arValues) const override { return wxKCheck(m_pGetAllProc(this->OwnerHandle(), arValues)); }

  /// Replaces the value at index; wxKNotSupportedException* without a set function.
  void SetItem(int32_t index, const T& value) override {
    if (!m_pSetProc) CollectionDetail::ThrowNotSupported();
    wxKCheck(m_pSetProc(this->OwnerHandle(), index, &value));
    this->OnSet(index);
  }
  /// Appends value and returns its index.
  int32_t AddItem(const T& value) override {
    int32_t index = 0;
    if (m_pAddProc) {
      index = this->GetCount();
      wxKCheck(m_pAddProc(this->OwnerHandle(), &value));
    } else {
      wxKCheck(m_pAddExProc(this->OwnerHandle(), &value, &index));
    }
    this->OnInsert(index);
    return index;
  }
  /// Inserts value at index; wxKNotSupportedException* without an insert function.
  void InsertItem(int32_t index, const T& value) override {
    if (!m_pInsertProc) CollectionDetail::ThrowNotSupported();
    wxKCheck(m_pInsertProc(this->OwnerHandle(), index, &value));
    this->OnInsert(index);
  }

 protected:
  GetProc m_pGetProc;
  GetAllProc m_pGetAllProc;
  SetProc m_pSetProc;
  AddProc m_pAddProc;
  AddExProc m_pAddExProc;
  InsertProc m_pInsertProc;
};

}  // namespace Kestrel
