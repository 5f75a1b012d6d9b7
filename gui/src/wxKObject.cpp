#include "wxKObject.h"

#include "KWrapperRules.h"

namespace Kestrel {

namespace {
// The wx family reports the wrapper rules' refusals, each as a pointer to its own class.
struct WxFamily {
  static void Check(KResult result) { wxKCheck(result); }
  [[noreturn]] static void ThrowArgumentNull(const KChar* paramName) { wxKArgumentNullException::Throw(paramName); }
  [[noreturn]] static void ThrowArgument(const KChar* message, const KChar* paramName) {
    wxKArgumentException::Throw(message, paramName);
  }
  [[noreturn]] static void ThrowInvalidOperation(const KChar* message) {
    throw new wxKInvalidOperationException(message);
  }
};
}  // namespace

wxKObject::wxKObject(HKObject handle, const KType* requiredType, bool claimHandle)
    : m_handle(handle), m_claimed(claimHandle), m_owner(nullptr) {
  if (!requiredType) return;
  try {
    HKObject nativeOwner = WrapperRules::CheckHandle<WxFamily>(handle, requiredType);
    if (!nativeOwner) return;
    if (nativeOwner == handle) {
      m_owner = this;
      return;
    }
    // The placeholder wraps its own native owner in turn: one per level of the chain.
    m_owner = new wxKDummyObject(nativeOwner, WrapperRules::OwnerType<WxFamily>(nativeOwner));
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
  WrapperRules::CheckClaim<WxFamily>(m_claimed);
  m_claimed = true;
}

void wxKObject::SetOwner(wxKObject* pValue) {
  WrapperRules::CheckOwner<WxFamily>(GetHandle(), pValue != nullptr, pValue ? pValue->GetHandle() : nullptr);
  if (m_owner != pValue) DeleteDummyOwner();
  m_owner = pValue;
}

void wxKObject::AddOwned(wxKObject* pObject) {
  if (!pObject) wxKArgumentNullException::Throw("pObject");
  pObject->SetOwner(this);
}

void wxKObject::RemoveOwned(wxKObject* pObject) {
  if (!pObject) return;
  WrapperRules::CheckOwnedBy<WxFamily>(pObject->m_owner == this);
  pObject->m_owner = nullptr;
}

HKObject wxKObject::GetHandle() const { return m_handle; }

}  // namespace Kestrel
