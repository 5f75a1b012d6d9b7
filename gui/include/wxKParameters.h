/// @file wxKParameters.h
/// Typed parameters of wrapped toolkit objects (the engine, a camera): one call per
/// value type that looks up the object's type, makes sure the parameter really has the
/// value type asked for, then reads or writes it. Every failure is thrown as a
/// Kestrel::wxKException*; nothing is read or written when the type does not match.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "KParameter.h"
#include "wxKObject.h"

namespace Kestrel {

/// The native type of the object's handle; wxKArgumentNullException* for NULL.
HKType wxKGetObjectType(const wxKObject* object);

/// Throws the -10 argument exception unless the parameter's whole type word (flags
/// included, so an array never passes for its element type) equals expectedType.
void wxKCheckParameterType(HKType type, uint16_t part, uint16_t parameterId, int32_t expectedType);

/// The general forms: object NULL addresses the type's static side. The getter reads
/// without a type check (the caller has made one); the setter checks first. Both
/// answer the core's non-negative result.
int32_t wxKGetParameter(HKType type, const wxKObject* object, uint16_t part, uint16_t parameterId, void* pValue);
/// Writes a parameter after wxKCheckParameterType; its refusal or the core's is thrown.
int32_t wxKSetParameter(HKType type, const wxKObject* object, uint16_t part, uint16_t parameterId,
                        const void* pValue, int32_t expectedType);

/// Reads a Boolean parameter of part 0 (any non-zero word is true). A NULL object throws
/// wxKArgumentNullException*, a parameter of another type wxKArgumentException*.
bool wxKGetBoolParameter(const wxKObject* object, uint16_t parameterId);
/// Writes a Boolean parameter of part 0; the failures of the getter, and the core's refusal.
void wxKSetBoolParameter(const wxKObject* object, uint16_t parameterId, bool value);
/// Reads an Int32 parameter of part 0; the failures of wxKGetBoolParameter.
int32_t wxKGetInt32Parameter(const wxKObject* object, uint16_t parameterId);
/// Writes an Int32 parameter of part 0; the failures of wxKSetBoolParameter.
void wxKSetInt32Parameter(const wxKObject* object, uint16_t parameterId, int32_t value);
/// Reads a UInt32 parameter of part 0; the failures of wxKGetBoolParameter.
uint32_t wxKGetUInt32Parameter(const wxKObject* object, uint16_t parameterId);
/// Writes a UInt32 parameter of part 0; the failures of wxKSetBoolParameter.
void wxKSetUInt32Parameter(const wxKObject* object, uint16_t parameterId, uint32_t value);
/// Reads a Double parameter of part 0; the failures of wxKGetBoolParameter.
double wxKGetDoubleParameter(const wxKObject* object, uint16_t parameterId);
/// Writes a Double parameter of part 0; the failures of wxKSetBoolParameter.
void wxKSetDoubleParameter(const wxKObject* object, uint16_t parameterId, double value);
/// Reads a String parameter of part 0; the failures of wxKGetBoolParameter.
wxString wxKGetStringParameter(const wxKObject* object, uint16_t parameterId);
/// Writes a String parameter of part 0 and answers the core's result; the failures of
/// wxKSetBoolParameter.
int32_t wxKSetStringParameter(const wxKObject* object, uint16_t parameterId, const wxString& value);

}  // namespace Kestrel
