/// @file wxKObject.h
/// Base of every wx wrapper of a toolkit object: one native handle, whether the wrapper
/// has claimed it (then it frees the handle when destroyed), and the wrapper that stands
/// for the handle's native owner, so the native ownership tree is mirrored on this side.
/// Failures arrive as Kestrel::wxKException pointers.
#pragma once

#include <wx/object.h>

#include "KObject.h"
#include "wxKException.h"

namespace Kestrel {

/// Wrapper of one toolkit handle. Refusals are thrown as new Kestrel::wxKException*
/// objects that the catcher deletes.
class wxKObject : public wxObject {
  wxDECLARE_ABSTRACT_CLASS(wxKObject);

 public:
  /// The native type of this wrapper class, bound during static initialisation.
  static const KType* nativeType;

  /// requiredType NULL: the handle is stored without any check. A claimed handle is
  /// released when the wrapper dies, and also when this constructor throws.
  /// Throws wxKArgumentNullException* for a NULL handle and wxKArgumentException* for a
  /// handle that is not an instance of `requiredType`.
  wxKObject(HKObject handle, const KType* requiredType, bool claimHandle);
  /// Frees a claimed handle and deletes a placeholder owner this wrapper made.
  ~wxKObject() override;
  wxKObject(const wxKObject&) = delete;
  wxKObject& operator=(const wxKObject&) = delete;

  /// Makes the wrapper free its handle when it dies; wxKInvalidOperationException* when it
  /// is already claimed.
  virtual void Claim();
  /// pValue must wrap the native owner of this wrapper's handle (NULL: no native owner).
  /// wxKArgumentException* ("pValue") when pValue does not wrap the handle's native owner.
  virtual void SetOwner(wxKObject* pValue);
  /// Makes this wrapper the owner of pObject (pObject->SetOwner(this));
  /// wxKArgumentNullException* for NULL.
  virtual void AddOwned(wxKObject* pObject);
  /// Drops pObject's owner link (NULL is ignored); wxKArgumentException* when this wrapper
  /// is not its owner.
  virtual void RemoveOwned(wxKObject* pObject);
  /// The wrapped handle; still the wrapper's to free when it is claimed.
  virtual HKObject GetHandle() const;

  /// True when the wrapper frees its handle when it dies.
  bool IsClaimed() const { return m_claimed; }
  /// A placeholder made for the native owner, a wrapper set through SetOwner, this
  /// wrapper itself (self-owned handles), or NULL.
  wxKObject* GetOwner() const { return m_owner; }
  /// Exactly the placeholder class; no class derived from it counts.
  bool IsDummy() const;

 protected:
  HKObject m_handle;
  bool m_claimed;
  wxKObject* m_owner;

 private:
  void DeleteDummyOwner();
};

/// The placeholder a wrapper creates for a native owner that has no wrapper of its own.
/// It is never claimed, so destroying it never frees the owner it stands for.
class wxKDummyObject : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxKDummyObject);

 public:
  /// Throws as wxKObject's constructor.
  wxKDummyObject(HKObject handle, const KType* requiredType) : wxKObject(handle, requiredType, false) {}
};

/// Wraps a native object just made for the caller. The wrapper is built unclaimed and
/// claimed afterwards, so the object is freed exactly once whichever step fails: by
/// this function while nothing owns it, by the wrapper once it has claimed it.
template <class W>
W* wxKWrapNew(HKObject handle) {
  W* wrapper = nullptr;
  try {
    wrapper = new W(handle, false);
    wrapper->Claim();
  } catch (...) {
    delete wrapper;
    KObjectFree(handle);
    throw;
  }
  return wrapper;
}

}  // namespace Kestrel
