// What every engine flat function does before and after its one operation, beside
// the frame's own checks (K_CHECK_NOT_NULL and the others of KFlat.h): the checked
// casts from handles to the engine's objects, and the unclaimed image wrappers.
#pragma once

#include <memory>
#include <utility>

#include "KException.h"
#include "KFlat.h"
#include "KImageClasses.h"
#include "KObjectClass.h"
#include "OBEngine.h"
#include "OBEngineClass.h"
#include "OBModelClass.h"
#include "OBShape.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// The one checked cast: the frame's handle check (NULL gives -11, a handle of an
// unrelated type -10, both with the argument's name), then the object behind the
// handle; a handle of a derived type passes.
template <class Native>
Native* CheckedCast(HKObject handle, const KChar* name, const KType* type) {
  return static_cast<Native*>(KNativeObject::FromHandle(Flat::CheckedHandle(handle, type, name)));
}

inline OBEngine* OBEngineFromHandle(HKObject handle, const KChar* name) {
  return CheckedCast<OBEngine>(handle, name, OBEngineTypeOf());
}
inline OBModel* OBModelFromHandle(HKObject handle, const KChar* name) {
  return CheckedCast<OBModel>(handle, name, OBModelTypeOf());
}
inline OBRecognitionDetails* OBRecognitionDetailsFromHandle(HKObject handle, const KChar* name) {
  return CheckedCast<OBRecognitionDetails>(handle, name, OBRecognitionDetailsTypeOf());
}
inline OBShape* OBShapeFromHandle(HKObject handle, const KChar* name) {
  return CheckedCast<OBShape>(handle, name, OBShapeTypeOf());
}

// The whole frame of a function whose one check is the cast of its one handle.
template <class Native, class Operation>
KResult CallOnObject(Native* (*cast)(HKObject, const KChar*), HKObject handle, const KChar* name,
                     Operation&& operation) {
  return Flat::Clear([&]() -> KResult {
    operation(cast(handle, name));
    return K_OK;
  });
}

// An image argument: wrapped without claiming, so deleting the wrapper leaves the
// image with its owner. A NULL or non-image handle fails the frame's handle check,
// under the argument's own name.
using ImageArgument = std::unique_ptr<Kestrel::Images::KImage>;
inline ImageArgument WrapImage(HKObject handle, const KChar* name) {
  return ImageArgument(Kestrel::Images::KImage::FromHandle(Flat::CheckedHandle(handle, KImageTypeOf(), name), false));
}

// Frame sizes between the public record and the engine's own.
inline OBSize SizeOf(const OBImageSize* value) { return OBSize{value->Width, value->Height}; }
inline void StoreSize(OBImageSize* out, OBSize size) {
  out->Width = size.Width;
  out->Height = size.Height;
}

// The handle of an engine-owned image handed out, or NULL.
inline HKObject HandleOf(const Kestrel::KObject* object) { return object ? object->GetHandle() : nullptr; }

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

// The argument's own name, as the messages and parameter names carry it.
#define OB_NAME(argument) K_FLAT_NAME_(argument)
#define OB_ENGINE(handle) ::Kestrel::Orbiscan::Internal::OBEngineFromHandle((handle), OB_NAME(handle))
#define OB_MODEL(handle) ::Kestrel::Orbiscan::Internal::OBModelFromHandle((handle), OB_NAME(handle))
#define OB_DETAILS(handle) \
  ::Kestrel::Orbiscan::Internal::OBRecognitionDetailsFromHandle((handle), OB_NAME(handle))
#define OB_IMAGE(handle) ::Kestrel::Orbiscan::Internal::WrapImage((handle), OB_NAME(handle))
#define OB_SHAPE(handle) ::Kestrel::Orbiscan::Internal::OBShapeFromHandle((handle), OB_NAME(handle))
