/*
 * Reads and writes parameters of native objects by numeric id. The typed functions look up the
 * object's native type and compare the parameter's declared type with the one they expect; only
 * then does a value cross through an untyped pointer. Failed native calls and type mismatches are
 * thrown as exception pointers.
 */
#include "wxKParameters.h"

#include "wxKException.h"
#include "wxKWideText.h"

namespace Kestrel {

namespace {

// A null object gives a null handle, so wxKGetParameter and wxKSetParameter can be called with a
// type alone.
HKObject HandleOf(const wxKObject* object) { return object ? object->GetHandle() : nullptr; }

// Part 0 value reads and writes of one value type, after the type check.
template <class Value>
Value GetChecked(const wxKObject* object, uint16_t parameterId, int32_t typeCode) {
  HKType type = wxKGetObjectType(object);
  // This must come before the read: the native call sees only a void pointer, and an 8-byte double
  // written into a 4-byte int32_t would overrun it.
  wxKCheckParameterType(type, 0, parameterId, typeCode);
  Value value{};
  wxKGetParameter(type, object, 0, parameterId, &value);
  return value;
}

// Value and typeCode are not checked against each other here, so each caller must pair them
// correctly, as double with kptDouble.
template <class Value>
int32_t SetChecked(const wxKObject* object, uint16_t parameterId, int32_t typeCode, const Value& value) {
  return wxKSetParameter(wxKGetObjectType(object), object, 0, parameterId, &value, typeCode);
}

}  // namespace

HKType wxKGetObjectType(const wxKObject* object) {
  if (!object) wxKArgumentNullException::Throw("object");
  const KType* type = nullptr;
  wxKCheck(KObjectGetType(object->GetHandle(), &type));
  return type;
}

void wxKCheckParameterType(HKType type, uint16_t part, uint16_t parameterId, int32_t expectedType) {
  uint32_t typeWord = 0;
  // The composed id asks for the parameter's type instead of its value. That belongs to the native
  // type, not to one object, so no object handle is passed.
  wxKCheck(KTypeGetParameter(type, nullptr, part, KParameterIdMake(kpcType, 0, parameterId), &typeWord));
  if (typeWord != static_cast<uint32_t>(expectedType))
    throw new wxKArgumentException("The type of parameter specified by parameterId do not match with the specified type",
                                   wxString());
}

// Makes no type check, so pValue must already point to storage that fits the parameter.
int32_t wxKGetParameter(HKType type, const wxKObject* object, uint16_t part, uint16_t parameterId, void* pValue) {
  return wxKCheck(KTypeGetParameter(type, HandleOf(object), part, parameterId, pValue));
}

int32_t wxKSetParameter(HKType type, const wxKObject* object, uint16_t part, uint16_t parameterId,
                        const void* pValue, int32_t expectedType) {
  // Checking first means that a mismatch throws before anything is written.
  wxKCheckParameterType(type, part, parameterId, expectedType);
  return wxKCheck(KTypeSetParameter(type, HandleOf(object), part, parameterId, pValue));
}

bool wxKGetBoolParameter(const wxKObject* object, uint16_t parameterId) {
  // Any non-zero word is true, not only the 1 that a write stores.
  return GetChecked<int32_t>(object, parameterId, kptBoolean) != 0;
}

void wxKSetBoolParameter(const wxKObject* object, uint16_t parameterId, bool value) {
  // A flag crosses as a 32-bit word, the same width the getter reads, so the bool is widened
  // rather than passed by its own address.
  SetChecked<int32_t>(object, parameterId, kptBoolean, value ? 1 : 0);
}

int32_t wxKGetInt32Parameter(const wxKObject* object, uint16_t parameterId) {
  return GetChecked<int32_t>(object, parameterId, kptInt32);
}

void wxKSetInt32Parameter(const wxKObject* object, uint16_t parameterId, int32_t value) {
  SetChecked(object, parameterId, kptInt32, value);
}

uint32_t wxKGetUInt32Parameter(const wxKObject* object, uint16_t parameterId) {
  return GetChecked<uint32_t>(object, parameterId, kptUInt32);
}

void wxKSetUInt32Parameter(const wxKObject* object, uint16_t parameterId, uint32_t value) {
  SetChecked(object, parameterId, kptUInt32, value);
}

double wxKGetDoubleParameter(const wxKObject* object, uint16_t parameterId) {
  return GetChecked<double>(object, parameterId, kptDouble);
}

void wxKSetDoubleParameter(const wxKObject* object, uint16_t parameterId, double value) {
  SetChecked(object, parameterId, kptDouble, value);
}

wxString wxKGetStringParameter(const wxKObject* object, uint16_t parameterId) {
  HKType type = wxKGetObjectType(object);
  // wxKGetParameter does not check types, so the check is made here before a text buffer is handed
  // to it.
  wxKCheckParameterType(type, 0, parameterId, kptString);
  return wxKReadWideText([&](KChar* buffer) { return wxKGetParameter(type, object, 0, parameterId, buffer); });
}

int32_t wxKSetStringParameter(const wxKObject* object, uint16_t parameterId, const wxString& value) {
  // A string crosses as the text itself, not as a pointer to it.
  return wxKSetParameter(wxKGetObjectType(object), object, 0, parameterId, value.wc_str(), kptString);
}

}  // namespace Kestrel
