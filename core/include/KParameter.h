/* Typed parameters: a type publishes its objects' named, typed settings through a
   static table of descriptors; the core finds a parameter by its key, checks values
   against limits and standard values, and copies them from or into the object. */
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
KResult KTypeGetParameter(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
KResult KTypeGetParameterA(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
KResult KTypeSetParameter(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId,
                          const void* pValue);
KResult KTypeSetParameterA(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId,
                           const void* pValue);
KResult KTypeResetParameters(HKType hType, HKObject hObject);

KResult KObjectGetParameter(HKObject hObject, KParameterId parameterId, void* pValue);
KResult KObjectGetParameterEx(HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
KResult KObjectGetParameterA(HKObject hObject, KParameterId parameterId, void* pValue);
KResult KObjectGetParameterExA(HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue);
KResult KObjectSetParameter(HKObject hObject, KParameterId parameterId, const void* pValue);
KResult KObjectSetParameterEx(HKObject hObject, uint16_t part, KParameterId parameterId, const void* pValue);
KResult KObjectSetParameterA(HKObject hObject, KParameterId parameterId, const void* pValue);
KResult KObjectSetParameterExA(HKObject hObject, uint16_t part, KParameterId parameterId, const void* pValue);
KResult KObjectResetParameters(HKObject hObject);
KResult KObjectCopyParameters(HKObject hDstObject, HKObject hSrcObject);

K_EXTERN_C_END

#endif /* KPARAMETER_H */
