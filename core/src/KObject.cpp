/*
 * Creates and frees objects known by a header handle, and answers questions about their type and
 * owner. Types are static KType records linked by base getters, and Derives walks that chain for
 * each of the type tests. An object with an owner is not freed by KObjectFree; KObjectReleaseOwned
 * lets the owner clear the link and then free it. The instance layout comes from the type record,
 * which gives the size and the position of the header.
 */
#include "KObject.h"

#include <cstring>

#include "KFlat.h"
#include "KMemory.h"
#include "KObjectClass.h"
#include "KString.h"
#include "ParameterTable.h"

using namespace Kestrel;

namespace {

const KType kObjectType = {L"KObject", nullptr, K_TRUE, sizeof(KObjectHeader), 0, nullptr, {}, nullptr, {}};

// Walks from `type` up through the base getters looking for `wanted` (by address).
bool Derives(const KType* type, const KType* wanted) {
  while (type) {
    if (type == wanted) return true;
    if (!type->GetBaseType) return false;
    type = type->GetBaseType();
  }
  return false;
}

}  // namespace

extern "C" {

const KType* KObjectTypeOf(void) { return &kObjectType; }

KResult KObjectCreate(const KType* pType, HKObject* ppObject) {
  if (ppObject) *ppObject = nullptr;
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pType);
    K_CHECK_ARG(!pType->IsAbstract, K_E_ARGUMENT, pType, L"pType points to abstract KType");
    K_CHECK_NOT_NULL(ppObject);
    void* instance = nullptr;
    // The block arrives zeroed, so Owner starts as null and only Type has to be set.
    K_TRY(KCAlloc(pType->Size, &instance));
    // The handle points at the header, which a type may place further inside the instance than its
    // start.
    HKObject header = reinterpret_cast<HKObject>(static_cast<char*>(instance) + pType->HeaderOffset);
    header->Type = pType;
    *ppObject = header;
    return K_OK;
  });
}

void KObjectFree(HKObject hObject) {
  if (!hObject) return;
  // An owned object is not destroyed here. With a different owner the request is only noted, for
  // types that support it; an object that owns itself ignores the call.
  if (hObject->Owner) {
    if (hObject->Owner != hObject) KNativeObject::RequestRelease(hObject);
    return;
  }
  if (hObject->Type && hObject->Type->Free) hObject->Type->Free(hObject);
}

void KObjectDefaultFree(HKObject hObject) {
  if (!hObject) return;
  // The strings are released first, because the instance that refers to them is gone after the
  // next step.
  if (hObject->Type && hObject->Type->ParameterSupport) ParameterTable::ReleaseStrings(hObject);
  // The heap needs the start of the instance, which lies below the handle when HeaderOffset is not
  // zero.
  KFree(K_OBJECT_INSTANCE(hObject));
}

KResult KObjectGetType(HKObject hObject, const KType** pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hObject);
    K_CHECK_NOT_NULL(pValue);
    *pValue = hObject->Type;
    return K_OK;
  });
}

KResult KObjectGetOwner(HKObject hObject, HKObject* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hObject);
    K_CHECK_NOT_NULL(pValue);
    *pValue = hObject->Owner;
    return K_OK;
  });
}

KBool KObjectIsOfType(const KType* pType, HKObject hObject) {
  return hObject && Derives(hObject->Type, pType) ? K_TRUE : K_FALSE;
}

// Records the owner in the owned object only; the owner gets no list of what it owns. hOther must
// not be null, and an existing owner is not replaced.
KResult KObjectTakeOwnership(HKObject hOwner, HKObject hOther) {
  if (hOther->Owner)
    return Flat::Fail(K_E_ARGUMENT, L"The specified other object already has an owner", nullptr);
  hOther->Owner = hOwner;
  return K_OK;
}

void KObjectReleaseOwned(HKObject hOwner, HKObject hOther) {
  // Does nothing for null or for an object that belongs to someone else, so an owner cannot free
  // what it does not own.
  if (!hOther || hOther->Owner != hOwner) return;
  // The owner has to be cleared first, or KObjectFree would take the object for an owned one and
  // return without freeing it.
  hOther->Owner = nullptr;
  KObjectFree(hOther);
}

KResult KTypeIsInstanceOfType(HKType hType, HKObject hObject, KBool* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hType);
    K_CHECK_NOT_NULL(pValue);
    *pValue = KObjectIsOfType(hType, hObject);
    return K_OK;
  });
}

KResult KTypeIsAssignableFrom(HKType hType, HKType hOtherType, KBool* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hType);
    K_CHECK_NOT_NULL(pValue);
    *pValue = Derives(hOtherType, hType) ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

KResult KTypeIsSubtypeOf(HKType hType, HKType hOtherType, KBool* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hType);
    K_CHECK_NOT_NULL(hOtherType);
    K_CHECK_NOT_NULL(pValue);
    // Starting one level up makes the test strict: a type is not a subtype of itself, and a root
    // type without a base gives false.
    const KType* base = hType->GetBaseType ? hType->GetBaseType() : nullptr;
    *pValue = Derives(base, hOtherType) ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

KResult KTypeGetBaseType(HKType hType, HKType* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hType);
    K_CHECK_NOT_NULL(pValue);
    *pValue = hType->GetBaseType ? hType->GetBaseType() : nullptr;
    return K_OK;
  });
}

KResult KTypeIsAbstract(HKType hType, KBool* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hType);
    K_CHECK_NOT_NULL(pValue);
    *pValue = hType->IsAbstract ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

KResult KTypeHasParameters(HKType hType, KBool* pValue) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hType);
    K_CHECK_NOT_NULL(pValue);
    *pValue = hType->ParameterSupport ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

KResult KTypeGetNameW(HKType hType, KChar* szValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(hType);
    size_t n = wcslen(hType->Name);
    // With a null buffer only the length is returned, so a caller can size its buffer first. For
    // "KObject" the result is 7, and 8 characters are copied with the terminator.
    if (szValue) memcpy(szValue, hType->Name, (n + 1) * sizeof(KChar));
    return static_cast<KResult>(n);
  });
}

KResult KTypeGetNameA(HKType hType, char* szValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(hType);
    return KStringConvertWToUtf8(hType->Name, szValue);
  });
}

}  // extern "C"
