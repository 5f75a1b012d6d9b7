// Classes over handles: KObject wraps one handle (optionally claiming it), and
// KNativeObject is the base of objects implemented as classes that are themselves
// handles. Failures arrive as toolkit exceptions thrown by pointer.
#pragma once

#include <cstddef>

#include "KException.h"
#include "KObject.h"
#include "KObjectBase.h"

namespace Kestrel {

class KObject : public KObjectBase {
  K_DECLARE_CLASS();

 public:
  // The native type of this wrapper class, bound during static initialisation.
  static const KType* NativeType;

  // requiredType NULL: no test at all. A claimed handle is released when the wrapper
  // dies, and also when the constructor throws.
  KObject(HKObject handle, const KType* requiredType, bool claimHandle);
  ~KObject() override;
  KObject(const KObject&) = delete;
  KObject& operator=(const KObject&) = delete;

  virtual void ClaimHandle();
  // pValue must wrap the native owner of this object's handle (NULL: no native owner).
  virtual void SetOwner(KObject* pValue);
  virtual void AddOwnedObject(KObject* pObject);
  virtual void RemoveOwnedObject(KObject* pObject);
  virtual HKObject GetHandle() const;

  // Hands the claimed handle to the caller: deleting the wrapper then leaves the
  // object alive. Refused (-7) for a wrapper with an owner or without a claim.
  HKObject ReleaseHandle();

  bool IsHandleClaimed() const { return claimed; }
  // The wrapper of the handle's native owner: a placeholder, a wrapper set through
  // SetOwner, this wrapper itself (self-owned handles), or NULL.
  KObject* GetOwner() const { return owner; }

 protected:
  HKObject handle;
  bool claimed;
  KObject* owner;

 private:
  // Deletes the current owner when it is a placeholder this wrapper made.
  void DropPlaceholderOwner();
  friend class KNativeObject;
};

// The placeholder wrapper a wrapper creates around the native owner of its handle.
class KDummyObject : public KObject {
  K_DECLARE_CLASS();

 public:
  KDummyObject(HKObject handle, const KType* requiredType) : KObject(handle, requiredType, false) {}
};

class KNativeObject : public KObject {
  K_DECLARE_CLASS();

 public:
  explicit KNativeObject(const KType* type);

  void ClaimHandle() override;
  void SetOwner(KObject* pValue) override;
  void AddOwnedObject(KObject* pObject) override;
  void RemoveOwnedObject(KObject* pObject) override;
  HKObject GetHandle() const override;

  // Native objects start zero-filled.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);

  // Position of the embedded header inside every native object; native types write
  // it into their KType record (HeaderOffset) during static initialisation.
  static uint32_t HeaderOffset();
  // The object around a handle, NULL for NULL.
  static KNativeObject* FromHandle(HKObject hObject);
  // The `Free` of every native type: deletes the object around the handle.
  static void FreeHandle(HKObject hObject);

 private:
  KObjectHeader header_;
};

// A static object of this kind beside a native type's record writes the header
// offset into it before main, so that the type's handles lead back to their objects:
//   KNativeTypeInit g_typeInit(g_myType);
struct KNativeTypeInit {
  explicit KNativeTypeInit(KType& type) { type.HeaderOffset = KNativeObject::HeaderOffset(); }
};

}  // namespace Kestrel
