/// @file KObjectBase.h
/// Root of the toolkit's classes (wrappers, native objects and exceptions) and the
/// static class record through which an object's class is told without RTTI.
#pragma once

#include "KTypes.h"

/// One static, read-only record per class.
struct KClassInfo {
  const KChar* name;       // class name without namespace
  const KClassInfo* base;  // record of the base class; NULL for KObjectBase
  KBool isAbstract;
  int32_t size;            // instance size in bytes
};

namespace Kestrel {

using ::KClassInfo;

/// True when `info` is `wanted` or reaches it through its base records.
bool ClassDerivesFrom(const KClassInfo* info, const KClassInfo* wanted);

/// Root of every class of the layer: a virtual destructor and the class record.
class KObjectBase {
 public:
  virtual ~KObjectBase() {}
  /// The record of this object's most derived class.
  virtual const KClassInfo* GetClass() const;
  /// The record of this class (static; never freed).
  static const KClassInfo* ClassInfo();

  /// Class test by records: this object's class is `info` or derives from it.
  bool IsOfClass(const KClassInfo* info) const { return ClassDerivesFrom(GetClass(), info); }
  /// True when this object is a T or derives from it, by the class records.
  template <class T>
  bool Is() const {
    return IsOfClass(T::ClassInfo());
  }
};

}  // namespace Kestrel

/// Declares the class record of a class of the layer (inside the class body).
#define K_DECLARE_CLASS()                                  \
 public:                                                   \
  static const ::KClassInfo* ClassInfo();                  \
  const ::KClassInfo* GetClass() const override

/// Defines it (at namespace scope of the class): name, base class, abstract flag.
#define K_DEFINE_CLASS(Class, Name, Base, abstract)                                        \
  const ::KClassInfo* Class::ClassInfo() {                                                 \
    static const ::KClassInfo info = {Name, Base::ClassInfo(), (abstract) ? K_TRUE : K_FALSE, \
                                      static_cast<int32_t>(sizeof(Class))};                \
    return &info;                                                                          \
  }                                                                                        \
  const ::KClassInfo* Class::GetClass() const { return Class::ClassInfo(); }
