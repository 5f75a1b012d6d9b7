/*
 * Gives C++ classes to the native handles. KObject wraps an existing handle and frees it only if
 * it has claimed it, while KNativeObject carries the header within itself and so is its own
 * handle. The owner is held twice, as a wrapper pointer and in the native header, and
 * KNativeObject updates both. Where a native owner is found without a wrapper, a KDummyObject
 * stands in for it and is deleted by the object that made it. Refusals are thrown as pointers to
 * new exceptions.
 */
#include "KObjectClass.h"

#include "KMemory.h"
#include "KWrapperRules.h"

namespace Kestrel {

namespace {
// The core's exceptions report the wrapper rules' refusals.
struct CoreFamily {
  static void Check(KResult result) { KCheck(result); }
  [[noreturn]] static void ThrowArgumentNull(const KChar* paramName) {
    throw new KArgumentNullException(paramName);
  }
  [[noreturn]] static void ThrowArgument(const KChar* message, const KChar* paramName) {
    throw new KArgumentException(message, paramName);
  }
  [[noreturn]] static void ThrowInvalidOperation(const KChar* message) {
    throw new KInvalidOperationException(message);
  }
};
}  // namespace

// ---- KObject ----

K_DEFINE_CLASS(KObject, L"KObject", KObjectBase, true)

const KType* KObject::NativeType = KObjectTypeOf();

KObject::KObject(HKObject handle, const KType* requiredType, bool claimHandle)
    : handle(handle), claimed(claimHandle), owner(nullptr) {
  // Without a required type the handle is not examined; KNativeObject relies on this, as it passes
  // a null handle.
  if (!requiredType) return;
  try {
    HKObject nativeOwner = WrapperRules::CheckHandle<CoreFamily>(handle, requiredType);
    if (!nativeOwner) return;
    if (nativeOwner == handle) {
      owner = this;
      return;
    }
    // Wraps the owner's own owner in turn: one placeholder per level of the chain.
    owner = new KDummyObject(nativeOwner, WrapperRules::OwnerType<CoreFamily>(nativeOwner));
  } catch (...) {
    // The destructor does not run when a constructor throws, so a claimed handle must be freed
    // here or it would leak.
    if (claimHandle) KObjectFree(handle);
    throw;
  }
}

KObject::~KObject() {
  // KObjectFree leaves a handle alone that still has a native owner, so an owned object is not
  // destroyed from here.
  if (claimed) KObjectFree(handle);
  DropPlaceholderOwner();
}

void KObject::DropPlaceholderOwner() {
  // A self-owned placeholder (over a self-owned handle) must not delete itself.
  if (owner && owner != this && owner->Is<KDummyObject>()) delete owner;
  owner = nullptr;
}

HKObject KObject::ReleaseHandle() {
  if (owner) throw new KInvalidOperationException(L"The KObject is owned by another KObject");
  if (!claimed) throw new KInvalidOperationException(L"The KObject does not own its handle");
  // The caller now has to free the handle. The wrapper can still use it, but its destructor no
  // longer frees it.
  claimed = false;
  return handle;
}

void KObject::ClaimHandle() {
  WrapperRules::CheckClaim<CoreFamily>(claimed);
  claimed = true;
}

void KObject::SetOwner(KObject* pValue) {
  WrapperRules::CheckOwner<CoreFamily>(GetHandle(), pValue != nullptr, pValue ? pValue->GetHandle() : nullptr);
  // Setting the current owner again must not delete it, or the pointer stored next would dangle.
  if (owner != pValue) DropPlaceholderOwner();
  owner = pValue;
}

void KObject::AddOwnedObject(KObject* pObject) {
  if (!pObject) throw new KArgumentNullException(L"pObject");
  pObject->SetOwner(this);
}

void KObject::RemoveOwnedObject(KObject* pObject) {
  if (!pObject) return;
  WrapperRules::CheckOwnedBy<CoreFamily>(pObject->owner == this);
  // Only the wrapper's link is cut here; the native header is not changed, unlike in
  // KNativeObject::RemoveOwnedObject.
  pObject->owner = nullptr;
}

HKObject KObject::GetHandle() const { return handle; }

// ---- KDummyObject ----

K_DEFINE_CLASS(KDummyObject, L"KDummyObject", KObject, false)

// ---- KNativeObject ----

// The record chain of a native class skips "KObject": class, "KNativeObject", "KObjectBase".
K_DEFINE_CLASS(KNativeObject, L"KNativeObject", KObjectBase, true)

KNativeObject::KNativeObject(const KType* type) : KObject(nullptr, nullptr, false) {
  header_.Type = type;
  header_.Owner = nullptr;
}

void KNativeObject::ClaimHandle() { throw new KNotSupportedException(); }

void KNativeObject::SetOwner(KObject* pValue) {
  // Written before the base call, so the check in KObject::SetOwner already sees the header naming
  // the new owner.
  header_.Owner = pValue ? pValue->GetHandle() : nullptr;
  KObject::SetOwner(pValue);
}

void KNativeObject::AddOwnedObject(KObject* pObject) {
  if (!pObject) throw new KArgumentNullException(L"pObject");
  HKObject other = pObject->GetHandle();
  HKObject otherOwner = nullptr;
  KCheck(KObjectGetOwner(other, &otherOwner));
  // Refuses even an object already owned by this one, so adding the same object twice throws.
  if (otherOwner) throw new KArgumentException(L"The specified pObject already has an owner", L"pObject");
  // Sets the native link first; SetOwner then adds the wrapper link.
  other->Owner = GetHandle();
  pObject->SetOwner(this);
}

void KNativeObject::RemoveOwnedObject(KObject* pObject) {
  if (!pObject) return;
  HKObject other = pObject->GetHandle();
  HKObject otherOwner = nullptr;
  KCheck(KObjectGetOwner(other, &otherOwner));
  WrapperRules::CheckOwnedBy<CoreFamily>(otherOwner == GetHandle());
  other->Owner = nullptr;
  WrapperRules::CheckOwnedBy<CoreFamily>(pObject->owner == this);
  pObject->owner = nullptr;
}

HKObject KNativeObject::GetHandle() const { return const_cast<KObjectHeader*>(&header_); }

void* KNativeObject::operator new(std::size_t size) {
  void* block = nullptr;
  // The memory comes zeroed from KCAlloc and must go back through KFree, which the matching
  // operator delete does. A size of 0 becomes 1, so that the result is a real block.
  KCheck(KCAlloc(size ? size : 1, &block));
  return block;
}

void KNativeObject::operator delete(void* p) { KFree(p); }

uint32_t KNativeObject::HeaderOffset() {
  // The class is not standard-layout (it has a vtable), but single non-virtual
  // inheritance gives g++ a fixed layout; offsetof measures it instead of a guess.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  return static_cast<uint32_t>(offsetof(KNativeObject, header_));
#pragma GCC diagnostic pop
}

KNativeObject* KNativeObject::FromHandle(HKObject hObject) {
  if (!hObject) return nullptr;
  // Reverses GetHandle by stepping back from the header to the start of the object. The handle
  // must belong to a KNativeObject, as nothing here checks it.
  return reinterpret_cast<KNativeObject*>(reinterpret_cast<char*>(hObject) - HeaderOffset());
}

// Destroys the whole C++ object behind the handle; a null handle becomes a delete of null, which
// does nothing.
void KNativeObject::FreeHandle(HKObject hObject) { delete FromHandle(hObject); }

void KNativeObject::RequestRelease(HKObject hObject) {
  // Only a native type's record carries the class layer's header offset.
  if (hObject && hObject->Type && hObject->Type->HeaderOffset == HeaderOffset())
    FromHandle(hObject)->releaseRequested_ = true;
}

}  // namespace Kestrel
