/* Object handles, static type records, creation, release, ownership and type tests. */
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

const KType* KObjectTypeOf(void);

KResult KObjectCreate(const KType* pType, HKObject* ppObject);
void KObjectFree(HKObject hObject);
void KObjectDefaultFree(HKObject hObject);
KResult KObjectGetType(HKObject hObject, const KType** pValue);
KResult KObjectGetOwner(HKObject hObject, HKObject* pValue);
KBool KObjectIsOfType(const KType* pType, HKObject hObject);

/* Adopts hOther as a sub-object of hOwner: refuses an object that already has an owner. */
KResult KObjectTakeOwnership(HKObject hOwner, HKObject hOther);
/* Releases a sub-object adopted by hOwner (only while hOwner still owns it). */
void KObjectReleaseOwned(HKObject hOwner, HKObject hOther);

KResult KTypeIsInstanceOfType(HKType hType, HKObject hObject, KBool* pValue);
KResult KTypeIsAssignableFrom(HKType hType, HKType hOtherType, KBool* pValue);
KResult KTypeIsSubtypeOf(HKType hType, HKType hOtherType, KBool* pValue);
KResult KTypeGetBaseType(HKType hType, HKType* pValue);
KResult KTypeIsAbstract(HKType hType, KBool* pValue);
KResult KTypeHasParameters(HKType hType, KBool* pValue);
KResult KTypeGetNameW(HKType hType, KChar* szValue);
KResult KTypeGetNameA(HKType hType, char* szValue);

K_EXTERN_C_END

#endif /* KOBJECT_H */
