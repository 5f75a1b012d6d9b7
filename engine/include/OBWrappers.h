// Public class wrappers of the engine's four object types over their handles. A
// wrapper made from a handle checks it against its class's NativeType; a claimed
// handle is freed with the wrapper.
#pragma once

#include <cstdint>

#include "KObjectClass.h"

namespace Kestrel {
namespace Orbiscan {

class OBShape : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  OBShape(HKObject handle, bool claimHandle);
  ~OBShape() override;

  // Something a user of the outline keeps with it (drawing state, say); the wrapper
  // deletes it, and an earlier one, when it goes.
  void SetAttachment(Kestrel::KObjectBase* attachment);
  Kestrel::KObjectBase* GetAttachment() const { return attachment; }

 private:
  Kestrel::KObjectBase* attachment = nullptr;
};

class OBModel : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  OBModel(HKObject handle, bool claimHandle);
};

class OBRecognitionDetails : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  // Also wraps the result's outline, registered as this wrapper's owned object.
  OBRecognitionDetails(HKObject handle, bool claimHandle);
  ~OBRecognitionDetails() override;

  OBShape* GetShape() const { return shape; }

 private:
  OBShape* shape = nullptr;
};

class OBEngine : public Kestrel::KObject {
  K_DECLARE_CLASS();

 public:
  static const KType* NativeType;
  static constexpr int kChildCount = 3;

  OBEngine(HKObject handle, bool claimHandle);
  ~OBEngine() override;

  // Wrappers of objects the engine owns natively (its results), kept and deleted
  // with this wrapper; a slot's earlier child goes first.
  void SetChild(int slot, Kestrel::KObject* child);
  Kestrel::KObject* GetChild(int slot) const;
  // The ids of the engine's models, in a buffer the wrapper keeps until the next call.
  const uint32_t* GetModelIds(int32_t* pCount);
  void SetExtension(Kestrel::KObjectBase* extension);

 private:
  // The children with the wrapper that owns them.
  struct Children {
    OBEngine* owner;
    Kestrel::KObject* items[kChildCount];
  };
  // An object with a virtual destructor, held by pointer.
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
