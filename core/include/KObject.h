/** @file
    Object handles, static type records, creation, release, ownership and type tests.
    Every object of the toolkit (image, stream, reader, camera, engine, ...) is a handle
    opening with a KObjectHeader and is released with KObjectFree, after which the
    handle is invalid (see KObjectFree). Type records are
    constant and may be read from any thread; an object has no lock, so its users
    serialise access to it. These functions leave the last-error record untouched unless
    they fail (KTypeGetNameW and KTypeGetNameA clear it first). */
#ifndef KOBJECT_H
#define KOBJECT_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

typedef struct KType KType;
typedef struct KParameterSupport KParameterSupport;

/* The header that opens every object; a handle points at it. */
typedef struct KObjectHeader {
  const KType* Type;            /* exact type, set once by the creator */
  struct KObjectHeader* Owner;  /* owning object (possibly itself), or NULL */
} KObjectHeader;

/** The handle of any object; released with KObjectFree. */
typedef KObjectHeader* HKObject;
typedef const KType* HKType;

typedef const KType* (*KGetBaseTypeProc)(void);
typedef void (*KObjectFreeProc)(HKObject hObject);

/* Static type record. The order of the fields is fixed; pointer-sized words where
   the record holds pointers. Stream types continue with their operation slots. */
struct KType {
  const KChar* Name;
  KGetBaseTypeProc GetBaseType;
  KBool IsAbstract;
  uint32_t Size;          /* instance size in bytes, header included */
  uint32_t HeaderOffset;  /* start of instance to header; nonzero only for native (class) types */
  KObjectFreeProc Free;
  void* Reserved1[4];
  const KParameterSupport* ParameterSupport;
  void* Reserved2[2];
};

/* The instance start of an object: the handle minus the type's header offset. */
#define K_OBJECT_INSTANCE(h) ((void*)((char*)(h) - (h)->Type->HeaderOffset))

/** The root type record, "KObject", from which every type derives. Never NULL. */
const KType* KObjectTypeOf(void);

/** Creates a zero-filled object of a type that is not abstract (writer options, for
    example; most types have their own create functions). The new *ppObject is the
    caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT
    for an abstract type, K_E_OUT_OF_MEMORY. */
KResult KObjectCreate(const KType* pType, HKObject* ppObject);
/** Releases an object with its type's free function, and everything the object owns.
    NULL and objects owned by themselves are ignored. An object owned by another object
    is not released now: its owner releases it, with itself or, for an owner that gives
    its objects back rather than releasing them (an engine its models), when it gives
    this one back. Afterwards
    the handle, and the handle of everything the object owned, is invalid: passing it to
    any function, KObjectFree included, is undefined (the library cannot tell a freed
    handle from a live one and typically crashes). Set a freed handle to NULL. */
void KObjectFree(HKObject hObject);
/** The last step of every type's free function: releases the string parameters and the
    instance. Only free functions call it; programs call KObjectFree. */
void KObjectDefaultFree(HKObject hObject);
/** Sets *pValue to the object's exact type record. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KObjectGetType(HKObject hObject, const KType** pValue);
/** Sets *pValue to the object's owner, NULL when it is unowned. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KObjectGetOwner(HKObject hObject, HKObject* pValue);
/** True when the (non-NULL) object is of pType or of a type derived from it; never
    fails. */
KBool KObjectIsOfType(const KType* pType, HKObject hObject);

/** Adopts hOther as a sub-object of hOwner, which then releases it with itself. Results:
    K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT for an object that already has an owner. */
KResult KObjectTakeOwnership(HKObject hOwner, HKObject hOther);
/** Releases a sub-object adopted by hOwner, only while hOwner still owns it. */
void KObjectReleaseOwned(HKObject hOwner, HKObject hOther);

/** Sets *pValue to 1 when hObject is of hType or a type derived from it (0 for NULL).
    Results: K_OK, K_E_ARGUMENT_NULL. */
KResult KTypeIsInstanceOfType(HKType hType, HKObject hObject, KBool* pValue);
/** Sets *pValue to 1 when hOtherType is hType or derives from it (0 for NULL). Results:
    K_OK, K_E_ARGUMENT_NULL. */
KResult KTypeIsAssignableFrom(HKType hType, HKType hOtherType, KBool* pValue);
/** Sets *pValue to 1 when hOtherType is a proper ancestor of hType. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KTypeIsSubtypeOf(HKType hType, HKType hOtherType, KBool* pValue);
/** Sets *pValue to the base type record, NULL for the root. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KTypeGetBaseType(HKType hType, HKType* pValue);
/** Sets *pValue to whether the type is abstract (no instance can be created). Results:
    K_OK, K_E_ARGUMENT_NULL. */
KResult KTypeIsAbstract(HKType hType, KBool* pValue);
/** Sets *pValue to whether the type has typed parameters (KParameter.h). Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult KTypeHasParameters(HKType hType, KBool* pValue);
/** Copies the type's name with its terminator into szValue and returns its length in
    characters; a NULL szValue returns the length only. Results: the length,
    K_E_ARGUMENT_NULL. */
KResult KTypeGetNameW(HKType hType, KChar* szValue);
/** KTypeGetNameW in UTF-8; the length is in bytes, without the terminator. */
KResult KTypeGetNameA(HKType hType, char* szValue);

K_EXTERN_C_END

#endif /* KOBJECT_H */
