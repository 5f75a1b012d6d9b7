#include "wxKObject.h"

namespace Kestrel {

wxKObject::wxKObject(HKObject handle, const KType* requiredType, bool claimHandle)
    : m_handle(handle), m_claimed(claimHandle), m_owner(nullptr) {
  if (!requiredType) return;
  try {
    if (!handle) wxKArgumentNullException::Throw("handle");
    KBool isInstance = K_FALSE;
    wxKCheck(KTypeIsInstanceOfType(requiredType, handle, &isInstance));
    if (!isInstance) wxKArgumentException::Throw("handle is not an instance of requiredType", "handle");
    HKObject nativeOwner = nullptr;
    wxKCheck(KObjectGetOwner(handle, &nativeOwner));
    if (!nativeOwner) return;
    if (nativeOwner == handle) {
      m_owner = this;
      return;
    }
    const KType* ownerType = nullptr;
    wxKCheck(KObjectGetType(nativeOwner, &ownerType));
    // The placeholder wraps its own native owner in turn: one per level of the chain.
    m_owner = new wxKDummyObject(nativeOwner, ownerType);
  } catch (...) {
    if (claimHandle) KObjectFree(handle);
    throw;
  }
}

wxKObject::~wxKObject() {
  if (m_claimed) KObjectFree(m_handle);
  DeleteDummyOwner();
}

bool wxKObject::IsDummy() const { return GetClassInfo() == &wxKDummyObject::ms_classInfo; }

void wxKObject::DeleteDummyOwner() {
  // A placeholder over a self-owned native owner is its own owner: never delete it twice.
  if (m_owner && m_owner != this && m_owner->IsDummy()) delete m_owner;
  m_owner = nullptr;
}

void wxKObject::Claim() {
  if (m_claimed) throw new wxKInvalidOperationException("Handle is already claimed");
  m_claimed = true;
}

void wxKObject::SetOwner(wxKObject* pValue) {
  HKObject nativeOwner = nullptr;
  wxKCheck(KObjectGetOwner(GetHandle(), &nativeOwner));
  if (!pValue && nativeOwner)
    wxKArgumentException::Throw("The native KObject wrapped by this has an owner and pValue is NULL", "pValue");
  if (pValue && pValue->GetHandle() != nativeOwner)
    wxKArgumentException::Throw("The native KObject wrapped by this is not owned by native KObject wrapped by pValue",
                                "pValue");
  if (m_owner != pValue) DeleteDummyOwner();
  m_owner = pValue;
}

void wxKObject::AddOwned(wxKObject* pObject) {
  if (!pObject) wxKArgumentNullException::Throw("pObject");
  pObject->SetOwner(this);
}

void wxKObject::RemoveOwned(wxKObject* pObject) {
  if (!pObject) return;
  if (pObject->m_owner != this)
    wxKArgumentException::Throw("The specified pObject is not owned by this KObject", "pObject");
  pObject->m_owner = nullptr;
}

HKObject wxKObject::GetHandle() const { return m_handle; }

}  // namespace Kestrel
