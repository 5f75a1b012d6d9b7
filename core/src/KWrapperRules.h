// The claim and owner rules every wrapper of a handle follows, whichever exception
// family reports a refusal: the core's class layer (KObjectClass.h) and the GUI layer's
// wx wrappers apply the same checks with the same messages.
//
// A Family supplies the reporting side as static members:
//   Check(KResult)                          throws for a negative result
//   ThrowArgumentNull(paramName)            "<paramName> is NULL", code -11
//   ThrowArgument(message, paramName)       code -10
//   ThrowInvalidOperation(message)          code -7
#pragma once

#include "KObject.h"

namespace Kestrel {
namespace WrapperRules {

inline constexpr const KChar* kNotAnInstance = L"handle is not an instance of requiredType";
inline constexpr const KChar* kAlreadyClaimed = L"Handle is already claimed";
inline constexpr const KChar* kOwnedButNoOwner = L"The native KObject wrapped by this has an owner and pValue is NULL";
inline constexpr const KChar* kNotOwnedByValue =
    L"The native KObject wrapped by this is not owned by native KObject wrapped by pValue";
inline constexpr const KChar* kNotOwnedByThis = L"The specified pObject is not owned by this KObject";

// The constructor's checks of a handle against a (non-NULL) required type. Returns the
// handle's native owner: NULL, the handle itself (self-owned), or another object.
template <class Family>
HKObject CheckHandle(HKObject handle, const KType* requiredType) {
  if (!handle) Family::ThrowArgumentNull(L"handle");
  KBool isInstance = K_FALSE;
  Family::Check(KTypeIsInstanceOfType(requiredType, handle, &isInstance));
  if (!isInstance) Family::ThrowArgument(kNotAnInstance, L"handle");
  HKObject nativeOwner = nullptr;
  Family::Check(KObjectGetOwner(handle, &nativeOwner));
  return nativeOwner;
}

// The type of a native owner, for the placeholder wrapper made around it.
template <class Family>
const KType* OwnerType(HKObject nativeOwner) {
  const KType* ownerType = nullptr;
  Family::Check(KObjectGetType(nativeOwner, &ownerType));
  return ownerType;
}

template <class Family>
void CheckClaim(bool claimed) {
  if (claimed) Family::ThrowInvalidOperation(kAlreadyClaimed);
}

// SetOwner's check: a proposed owner wrapper (hasOwner false: none) must wrap the
// native owner of the handle.
template <class Family>
void CheckOwner(HKObject handle, bool hasOwner, HKObject ownerHandle) {
  HKObject nativeOwner = nullptr;
  Family::Check(KObjectGetOwner(handle, &nativeOwner));
  if (!hasOwner && nativeOwner) Family::ThrowArgument(kOwnedButNoOwner, L"pValue");
  if (hasOwner && ownerHandle != nativeOwner) Family::ThrowArgument(kNotOwnedByValue, L"pValue");
}

// RemoveOwned's check: the wrapper must be owned by the one it is removed from.
template <class Family>
void CheckOwnedBy(bool ownedByThis) {
  if (!ownedByThis) Family::ThrowArgument(kNotOwnedByThis, L"pObject");
}

}  // namespace WrapperRules
}  // namespace Kestrel
