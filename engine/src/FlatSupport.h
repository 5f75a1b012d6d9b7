// What every engine flat function does before and after its one operation: the
// out-pointer checks, the checked casts from handles to the engine's objects, and
// the unclaimed image wrappers. Each check raises a toolkit exception, which the
// frame (Kestrel::Flat::Clear) turns into the result and the last error.
#pragma once

#include <memory>
#include <string>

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

// -11 "<name> is NULL" for a NULL out (or in) pointer.
inline void RequirePointer(const void* pointer, const KChar* name) {
  if (!pointer) ThrowArgumentNullException(name);
}

[[noreturn]] inline void ThrowHandleTypeMismatch(const KChar* name) {
  const std::wstring message = std::wstring(name) + L" type is not the one that is expected";
  ThrowArgumentException(message.c_str(), name, nullptr);
}

// The one checked cast: NULL gives -11, a handle of an unrelated type -10, both
// with the argument's name; a handle of a derived type passes.
template <class Native>
Native* CheckedCast(HKObject handle, const KChar* name, const KType* type) {
  if (!handle) ThrowArgumentNullException(name);
  if (!KObjectIsOfType(type, handle)) ThrowHandleTypeMismatch(name);
  return static_cast<Native*>(KNativeObject::FromHandle(handle));
}

inline OBEngine* OBEngineFromHandle(HKObject handle, const KChar* name) {
  return CheckedCast<OBEngine>(handle, name, OBEngineTypeOf());
}
inline OBModel* OBModelFromHandle(HKObject handle, const KChar* name) {
  return CheckedCast<OBModel>(handle, name, OBModelTypeOf());
}
inline OBShape* OBShapeFromHandle(HKObject handle, const KChar* name) {
  return CheckedCast<OBShape>(handle, name, OBShapeTypeOf());
}

// An image argument: wrapped without claiming, so deleting the wrapper leaves the
// image with its owner. A NULL or non-image handle fails in the wrapping.
using ImageArgument = std::unique_ptr<Kestrel::Images::KImage>;
inline ImageArgument WrapImage(HKObject handle) {
  return ImageArgument(Kestrel::Images::KImage::FromHandle(handle, false));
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
#define OB_REQUIRE(pointer) ::Kestrel::Orbiscan::Internal::RequirePointer((pointer), OB_NAME(pointer))
#define OB_ENGINE(handle) ::Kestrel::Orbiscan::Internal::OBEngineFromHandle((handle), OB_NAME(handle))
#define OB_MODEL(handle) ::Kestrel::Orbiscan::Internal::OBModelFromHandle((handle), OB_NAME(handle))
#define OB_SHAPE(handle) ::Kestrel::Orbiscan::Internal::OBShapeFromHandle((handle), OB_NAME(handle))
