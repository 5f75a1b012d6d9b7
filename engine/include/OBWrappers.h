/// @file OBWrappers.h
/// Public class wrappers of the engine's four object types over their handles. A
/// wrapper made from a handle checks it against its class's NativeType; a claimed
/// handle is freed with the wrapper.
#pragma once

#include <cstdint>

#include "KObjectClass.h"

namespace Kestrel {
namespace Orbiscan {

/// Wrapper of an object outline.
class OBShape : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Throws Kestrel::KException* as KObject's constructor for a NULL or non-shape handle.
  OBShape(HKObject handle, bool claimHandle);
  /// Deletes the attachment (and frees a claimed handle).
  ~OBShape() override;

  /// Something a user of the outline keeps with it (drawing state, say); the wrapper
  /// deletes it, and an earlier one, when it goes.
  void SetAttachment(Kestrel::KObjectBase* attachment);
  /// The attachment, still owned by this wrapper (NULL: none).
  Kestrel::KObjectBase* GetAttachment() const { return attachment; }

 private:
  Kestrel::KObjectBase* attachment = nullptr;
};

/// Wrapper of a learned model.
class OBModel : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Throws Kestrel::KException* as KObject's constructor for a NULL or non-model handle.
  OBModel(HKObject handle, bool claimHandle);
};

/// Wrapper of one recognition result.
class OBRecognitionDetails : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  /// Also wraps the result's outline, registered as this wrapper's owned object.
  OBRecognitionDetails(HKObject handle, bool claimHandle);
  /// Deletes the outline's wrapper.
  ~OBRecognitionDetails() override;

  /// The wrapper of the result's outline, owned by this wrapper.
  OBShape* GetShape() const { return shape; }

 private:
  OBShape* shape = nullptr;
};

/// Wrapper of a recognition engine, with room for the wrappers of its results.
class OBEngine : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  static constexpr int kChildCount = 3;

  /// Throws Kestrel::KException* as KObject's constructor for a NULL or non-engine handle.
  OBEngine(HKObject handle, bool claimHandle);
  /// Deletes the children, the extension and the id buffer.
  ~OBEngine() override;

  /// Wrappers of objects the engine owns natively (its results), kept and deleted
  /// with this wrapper; a slot's earlier child goes first.
  /// A slot outside 0..kChildCount-1 throws Kestrel::KArgumentOutOfRangeException*.
  void SetChild(int slot, Kestrel::KObject* child);
  /// The child in `slot`, still owned by this wrapper; NULL for an empty or unknown slot.
  Kestrel::KObject* GetChild(int slot) const;
  /// The ids of the engine's models, in a buffer the wrapper keeps until the next call.
  /// *pCount gets the count; a NULL pCount throws Kestrel::KArgumentNullException*.
  const uint32_t* GetModelIds(int32_t* pCount);
  /// Keeps `extension` with this wrapper, which deletes it (and an earlier one) when it goes.
  void SetExtension(Kestrel::KObjectBase* extension);

 private:
  /// The children with the wrapper that owns them.
  struct Children {
    OBEngine* owner;
    Kestrel::KObject* items[kChildCount];
  };
  /// An object with a virtual destructor, held by pointer.
  struct Holder {
    Kestrel::KObjectBase* object;
  };

  void ReleaseChildren();
  void ReleaseIds();
  void ReleaseHolder();

  Children* children = nullptr;
  uint32_t* ids = nullptr;  // plain memory from KAlloc
  Holder* holder = nullptr;
};

}  // namespace Orbiscan
}  // namespace Kestrel
