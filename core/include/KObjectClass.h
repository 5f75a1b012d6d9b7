/// @file KObjectClass.h
/// Classes over handles: KObject wraps one handle (optionally claiming it), and
/// KNativeObject is the base of objects implemented as classes that are themselves
/// handles. Failures arrive as toolkit exceptions thrown by pointer.
#pragma once

#include <cstddef>

#include "KException.h"
#include "KObject.h"
#include "KObjectBase.h"

namespace Kestrel {

/// Wrapper of one toolkit handle; it frees the handle when it has claimed it. Refusals
/// are thrown as new Kestrel::KException* objects that the catcher deletes.
class KObject : public KObjectBase {
  K_DECLARE_CLASS();

 public:
  /// The native type of this wrapper class, bound during static initialisation.
  static const KType* NativeType;

  /// requiredType NULL: no test at all. A claimed handle is released when the wrapper
  /// dies, and also when the constructor throws.
  /// Throws KArgumentNullException* for a NULL handle and KArgumentException* for a handle
  /// that is not an instance of `requiredType`.
  KObject(HKObject handle, const KType* requiredType, bool claimHandle);
  /// Frees a claimed handle and deletes a placeholder owner this wrapper made.
  ~KObject() override;
  KObject(const KObject&) = delete;
  KObject& operator=(const KObject&) = delete;

  /// Makes the wrapper free its handle when it dies; KInvalidOperationException* when the
  /// handle is already claimed.
  virtual void ClaimHandle();
  /// pValue must wrap the native owner of this object's handle (NULL: no native owner).
  /// KArgumentException* ("pValue") when pValue does not wrap the handle's native owner.
  virtual void SetOwner(KObject* pValue);
  /// Makes this wrapper the owner of pObject (pObject->SetOwner(this));
  /// KArgumentNullException* for NULL.
  virtual void AddOwnedObject(KObject* pObject);
  /// Drops pObject's owner link (NULL is ignored); KArgumentException* when this wrapper is
  /// not its owner.
  virtual void RemoveOwnedObject(KObject* pObject);
  /// The wrapped handle; still the wrapper's to free when it is claimed.
  virtual HKObject GetHandle() const;

  /// Hands the claimed handle to the caller: deleting the wrapper then leaves the
  /// object alive. Refused (-7) for a wrapper with an owner or without a claim.
  /// Refusals are KInvalidOperationException*.
  HKObject ReleaseHandle();

  /// True when the wrapper frees its handle when it dies.
  bool IsHandleClaimed() const { return claimed; }
  /// The wrapper of the handle's native owner: a placeholder, a wrapper set through
  /// SetOwner, this wrapper itself (self-owned handles), or NULL.
  KObject* GetOwner() const { return owner; }

 protected:
  HKObject handle;
  bool claimed;
  KObject* owner;

 private:
  /// Deletes the current owner when it is a placeholder this wrapper made.
  void DropPlaceholderOwner();
  friend class KNativeObject;
};

/// The placeholder wrapper a wrapper creates around the native owner of its handle.
class KDummyObject : public KObject {
  K_DECLARE_CLASS();

 public:
  /// Never claims, so deleting it leaves the owner alive; throws as KObject's constructor.
  KDummyObject(HKObject handle, const KType* requiredType) : KObject(handle, requiredType, false) {}
};

/// Base of classes whose objects are themselves handles: the object embeds the handle's
/// header, and freeing the handle deletes the object.
class KNativeObject : public KObject {
  K_DECLARE_CLASS();

 public:
  /// Starts the header with `type` and no owner.
  explicit KNativeObject(const KType* type);

  /// Always throws KNotSupportedException*: a native object is its own handle.
  void ClaimHandle() override;
  /// Sets the native owner to pValue's handle (NULL: none), then as KObject::SetOwner.
  void SetOwner(KObject* pValue) override;
  /// Makes this object the native owner of pObject's handle and its wrapper's owner.
  /// KArgumentNullException* for NULL, KArgumentException* when the handle already has an owner.
  void AddOwnedObject(KObject* pObject) override;
  /// Drops the native and the wrapper owner link of pObject (NULL is ignored);
  /// KArgumentException* when this object is not its owner.
  void RemoveOwnedObject(KObject* pObject) override;
  /// The handle this object is: the address of its embedded header.
  HKObject GetHandle() const override;

  /// Native objects start zero-filled.
  /// Allocates zero-filled. When memory runs out, KCheck throws a KException* whose
  /// object is a KOutOfMemoryException.
  static void* operator new(std::size_t size);
  /// Frees a block from this class's operator new.
  static void operator delete(void* p);

  /// Position of the embedded header inside every native object; native types write
  /// it into their KType record (HeaderOffset) during static initialisation.
  static uint32_t HeaderOffset();
  /// The object around a handle, NULL for NULL.
  static KNativeObject* FromHandle(HKObject hObject);
  /// The `Free` of every native type: deletes the object around the handle.
  static void FreeHandle(HKObject hObject);

  /// Whether KObjectFree met this object's handle while another object owned it. An
  /// owner that gives such an object back rather than releasing it (an engine its
  /// models) releases it then: the caller who freed the handle no longer can.
  bool IsReleaseRequested() const { return releaseRequested_; }
  /// KObjectFree's note on a handle that another object owns; handles that are no
  /// native object's are left alone.
  static void RequestRelease(HKObject hObject);

 private:
  KObjectHeader header_;
  bool releaseRequested_ = false;
};

/// A static object of this kind beside a native type's record writes the header
/// offset into it before main, so that the type's handles lead back to their objects:
///   KNativeTypeInit g_typeInit(g_myType);
struct KNativeTypeInit {
  /// Writes KNativeObject::HeaderOffset() into `type`.
  explicit KNativeTypeInit(KType& type) { type.HeaderOffset = KNativeObject::HeaderOffset(); }
};

}  // namespace Kestrel
