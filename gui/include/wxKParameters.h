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

HKType wxKGetObjectType(const wxKObject* object);

/// Throws the -10 argument exception unless the parameter's whole type word (flags
/// included, so an array never passes for its element type) equals expectedType.
void wxKCheckParameterType(HKType type, uint16_t part, uint16_t parameterId, int32_t expectedType);

/// The general forms: object NULL addresses the type's static side. The getter reads
/// without a type check (the caller has made one); the setter checks first. Both
/// answer the core's non-negative result.
int32_t wxKGetParameter(HKType type, const wxKObject* object, uint16_t part, uint16_t parameterId, void* pValue);
int32_t wxKSetParameter(HKType type, const wxKObject* object, uint16_t part, uint16_t parameterId,
                        const void* pValue, int32_t expectedType);

bool wxKGetBoolParameter(const wxKObject* object, uint16_t parameterId);
void wxKSetBoolParameter(const wxKObject* object, uint16_t parameterId, bool value);
int32_t wxKGetInt32Parameter(const wxKObject* object, uint16_t parameterId);
void wxKSetInt32Parameter(const wxKObject* object, uint16_t parameterId, int32_t value);
uint32_t wxKGetUInt32Parameter(const wxKObject* object, uint16_t parameterId);
void wxKSetUInt32Parameter(const wxKObject* object, uint16_t parameterId, uint32_t value);
double wxKGetDoubleParameter(const wxKObject* object, uint16_t parameterId);
void wxKSetDoubleParameter(const wxKObject* object, uint16_t parameterId, double value);
wxString wxKGetStringParameter(const wxKObject* object, uint16_t parameterId);
int32_t wxKSetStringParameter(const wxKObject* object, uint16_t parameterId, const wxString& value);

}  // namespace Kestrel
