/** @file
    Typed parameters: a type publishes its objects' named, typed settings through a
    static table of descriptors; the core finds a parameter by its key, checks values
    against limits and standard values, and copies them from or into the object. An
    object's parameters are used by one thread at a time, like the object.

    The parameter failures: K_E_ARGUMENT_NULL for a NULL handle; K_E_ARGUMENT for an
    object whose type is not exactly hType, a value outside the standard values (unless
    the parameter marks them open, kptOpenStandardValues) or objects of different types; K_E_NOT_SUPPORTED for a type without parameters;
    K_E_PARAMETER for an unknown id, code or index; K_E_PARAMETER_READ_ONLY for a set of
    a read-only parameter; K_E_ARGUMENT_OUT_OF_RANGE for a value below the minimum or
    above the maximum; K_E_NOT_IMPLEMENTED for a value type without copy or comparison;
    K_E_OUT_OF_MEMORY; and the type's own hooks' failures. */
#ifndef KPARAMETER_H
#define KPARAMETER_H

#include "KObject.h"

K_EXTERN_C_BEGIN

/* Key: bits 0-15 the parameter id, bits 16-23 an index, bits 24-31 a parameter code. */
typedef uint32_t KParameterId;

#define KParameterIdMake(code, index, id) \
  ((KParameterId)((((uint32_t)(code)&0xFFu) << 24) | (((uint32_t)(index)&0xFFu) << 16) | ((uint32_t)(id)&0xFFFFu)))
#define KParameterIdGetId(p) ((uint16_t)((p)&0xFFFFu))
#define KParameterIdGetIndex(p) ((uint32_t)(((p) >> 16) & 0xFFu))
#define KParameterIdGetCode(p) ((uint32_t)(((p) >> 24) & 0xFFu))

/* What a get answers (the code of the key). A set takes only kpcValue, index 0. */
typedef enum KParameterCode {
  kpcValue = 0,
  kpcType = 1,
  kpcIsStatic = 2,
  kpcIsReadOnly = 3,
  kpcName = 4,
  kpcCount = 6,
  kpcHasMinValue = 10,
  kpcMinValue = 11,
  kpcHasMaxValue = 12,
  kpcMaxValue = 13,
  kpcHasStandardValues = 20,
  kpcStandardValueCount = 22,
  kpcStandardValue = 23,     /* takes an index */
  kpcStandardValueName = 24, /* takes an index */
  kpcMemberCount = 90,
  kpcMemberId = 91 /* takes an index; answers 16 bits */
} KParameterCode;

/* Value types: the low byte of the type word; kptArray marks an array of Count elements. */
typedef enum KParameterType {
  kptGroup = 0,
  kptUInt8 = 1,
  kptInt8 = 2,
  kptUInt16 = 3,
  kptInt16 = 4,
  kptUInt32 = 5,
  kptInt32 = 6,
  kptUInt64 = 7,
  kptInt64 = 8,
  kptBoolean = 10, /* 32-bit */
  kptChar = 20,    /* 32-bit wide character */
  kptSingle = 30,
  kptDouble = 31,
  kptString = 100 /* KChar* to a heap string (KAlloc) owned by the object */
} KParameterType;
#define kptArray 0x400
/* Marks standard values that name a parameter's usual values without closing the list:
   a set stores every value of the type, and the type word read back (kpcType) leaves
   the mark out. Without it a set refuses a value outside the standard values. */
#define kptOpenStandardValues 0x800

typedef KResult (*KParameterGetValueProc)(void* pBase, void* pValue);
typedef KResult (*KParameterSetValueProc)(void* pBase, const void* pValue);
/* index -1: the number of standard values; otherwise standard value index into pValue,
   or its name into pName by the two-call pattern (returning its length). */
typedef KResult (*KParameterGetStandardValueProc)(int32_t index, void* pValue, KChar* pName);

/* Static descriptor; every field is one pointer-sized word, in this order. The root
   group has Id 0. FieldOffset counts from the base of the enclosing group (the root's
   base is the object's instance start); a member group's base is its enclosing base
   plus its own FieldOffset. A static string parameter's variable must start NULL or
   hold a KAlloc'ed string: sets release the previous text. */
typedef struct KParameterDescriptor {
  intptr_t Id;
  uintptr_t Type;
  intptr_t IsStatic;
  intptr_t IsReadOnly;
  const KChar* Name;
  uintptr_t FieldOffset;
  void* StaticValue;
  intptr_t Count;
  const void* MinValue; /* Count elements for arrays; for strings a pointer to a KChar* */
  const void* MaxValue;
  KParameterGetValueProc GetValue;
  KParameterSetValueProc SetValue;
  KParameterGetStandardValueProc GetStandardValue;
  intptr_t MemberCount;
  const struct KParameterDescriptor* Members;
} KParameterDescriptor;

/* The record a KType's ParameterSupport points to. "part" is a selector the core never
   interprets: 0 is the table path, any other part goes to the part hooks. */
struct KParameterSupport {
  const KParameterDescriptor* RootParameter;
  KResult (*ResetParameters)(HKObject hObject);
  KResult (*CanSetParameter)(HKObject hObject, uint16_t part, KParameterId parameterId);
  KResult (*GetParameterWithPartA)(HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
  KResult (*GetParameterWithPartW)(HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
  KResult (*SetParameterWithPartA)(HKObject hObject, uint16_t part, KParameterId parameterId, const void* pValue);
  KResult (*SetParameterWithPartW)(HKObject hObject, uint16_t part, KParameterId parameterId, const void* pValue);
  KResult (*CopyParameters)(HKObject hDstObject, HKObject hSrcObject);
};

/* Value conventions of pValue. Values: a pointer to the value (Count elements for arrays).
   Strings on set: the string itself (NULL sets the empty string); string arrays: Count
   string pointers. Strings on get: the caller's buffer (NULL returns only the length);
   string arrays: Count buffer pointers, and a NULL buffer pointer receives the string's
   length in its slot. The narrow (A) twins use UTF-8. */
/** Reads what the key's code asks (the value, its type, name, limits, standard values,
    ...) of the parameter of hType into pValue, from hObject (NULL: metadata and static
    values only); part 0 is the table, other parts go to the type's hooks. A string goes
    into the caller's buffer (NULL returns its length only). Results: K_OK or a string's
    length, the parameter failures above. */
KResult KTypeGetParameter(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
/** KTypeGetParameter with strings in UTF-8. */
KResult KTypeGetParameterA(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
/** Sets the parameter's value (code kpcValue, index 0) in hObject, or a static
    parameter's, after checking it against the limits and the standard values (a closed
    list; kptOpenStandardValues leaves the list open); a string is
    copied (NULL sets the empty string). Results: K_OK, the parameter failures above. */
KResult KTypeSetParameter(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId,
                          const void* pValue);
/** KTypeSetParameter with strings in UTF-8. */
KResult KTypeSetParameterA(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId,
                           const void* pValue);
/** Puts the object's parameters back to their defaults through the type's hook.
    Results: K_OK, the parameter failures above. */
KResult KTypeResetParameters(HKType hType, HKObject hObject);

/** KTypeGetParameter with the object's own type and part 0. */
KResult KObjectGetParameter(HKObject hObject, KParameterId parameterId, void* pValue);
/** KTypeGetParameter with the object's own type. */
KResult KObjectGetParameterEx(HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
/** KObjectGetParameter with strings in UTF-8. */
KResult KObjectGetParameterA(HKObject hObject, KParameterId parameterId, void* pValue);
/** KObjectGetParameterEx with strings in UTF-8. */
KResult KObjectGetParameterExA(HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
/** KTypeSetParameter with the object's own type and part 0. */
KResult KObjectSetParameter(HKObject hObject, KParameterId parameterId, const void* pValue);
/** KTypeSetParameter with the object's own type. */
KResult KObjectSetParameterEx(HKObject hObject, uint16_t part, KParameterId parameterId, const void* pValue);
/** KObjectSetParameter with strings in UTF-8. */
KResult KObjectSetParameterA(HKObject hObject, KParameterId parameterId, const void* pValue);
/** KObjectSetParameterEx with strings in UTF-8. */
KResult KObjectSetParameterExA(HKObject hObject, uint16_t part, KParameterId parameterId, const void* pValue);
/** KTypeResetParameters with the object's own type. */
KResult KObjectResetParameters(HKObject hObject);
/** Copies every parameter of hSrcObject into hDstObject, of the same type: the type's
    hook first, then the table's plain fields and strings; clears the calling thread's
    last error first. Results: K_OK, the parameter failures above. */
KResult KObjectCopyParameters(HKObject hDstObject, HKObject hSrcObject);

K_EXTERN_C_END

#endif /* KPARAMETER_H */
