/*
 * Reads, writes, copies and releases object parameters described by a tree of KParameterDescriptor
 * tables. A key carries an id, a code and an index: the id picks a descriptor, while the code and
 * index pick what to read about it. The exported functions funnel into Get and Set, which check
 * the type and object, then send a nonzero part to the type's hooks and part 0 to the table
 * functions. There, Find pairs the descriptor with the base address of its enclosing group, and
 * the value is checked and moved. Narrow variants convert text to or from UTF-8 around the wide
 * functions, so validation lives in one place.
 */
#include "KParameter.h"

#include <cstring>
#include <vector>

#include "KFlat.h"
#include "KMemory.h"
#include "KString.h"
#include "ParameterTable.h"

using namespace Kestrel;

namespace {

using Desc = KParameterDescriptor;

// Result of a lookup. Offsets in desc count from base, not from the start of the object, so the
// two must stay together.
struct Found {
  const Desc* desc;
  void* base;  // base of the enclosing group; NULL when no object was given
};

// The low byte holds the value type and the bits above it hold flags such as kptArray, so an array
// of strings still has the value type kptString.
uint32_t ValueType(const Desc* d) { return static_cast<uint32_t>(d->Type & 0xFF); }
bool IsGroup(const Desc* d) { return ValueType(d) == kptGroup; }
bool IsArray(const Desc* d) { return (d->Type & kptArray) != 0; }
// Count matters for arrays only: a scalar is one element whatever Count holds, and an array with a
// zero or negative Count has none.
size_t ElementCount(const Desc* d) { return IsArray(d) ? (d->Count > 0 ? static_cast<size_t>(d->Count) : 0) : 1; }
// A single string is passed by callers as the text or text buffer itself, whereas every other
// value is passed as a pointer to its storage. Code that handles pValue has to tell the two apart.
bool IsSingleString(const Desc* d) { return ValueType(d) == kptString && !IsArray(d); }
// A plain field lives in the object and is copied by the table itself.
bool IsPlainField(const Desc* d) { return !d->IsStatic && !d->IsReadOnly && !d->GetValue && !d->SetValue; }

// 0 for a type outside the table.
size_t ElementSize(uint32_t type) {
  switch (type) {
    case kptUInt8: case kptInt8: return 1;
    case kptUInt16: case kptInt16: return 2;
    case kptUInt32: case kptInt32: case kptBoolean: case kptChar: case kptSingle: return 4;
    case kptUInt64: case kptInt64: case kptDouble: return 8;
    // The element is the pointer slot in the object, not the text it points to.
    case kptString: return sizeof(KChar*);
    default: return 0;
  }
}

// A null base stays null instead of becoming a small invalid address. That lets a lookup without
// an object descend through nested groups and still be caught by the later tests of base.
char* At(void* base, uintptr_t offset) { return base ? static_cast<char*>(base) + offset : nullptr; }
// A static value has its own address and needs no object; any other lies at its offset in the
// enclosing group.
void* ValueAddress(const Found& f) { return f.desc->IsStatic ? f.desc->StaticValue : At(f.base, f.desc->FieldOffset); }

// Depth first in table order: a member, then its own members, then the next member.
bool FindMember(const Desc* group, void* base, uint16_t id, Found* found) {
  for (intptr_t i = 0; i < group->MemberCount; i++) {
    const Desc* m = &group->Members[i];
    // The first match in table order wins, so an id used twice in one tree reaches only the
    // earlier member.
    if (static_cast<uint16_t>(m->Id) == id) {
      *found = {m, base};
      return true;
    }
    // The nested group's own address becomes the base for its members. With a group at offset 16
    // and a member at offset 4 inside it, base is object + 16 and ValueAddress gives object + 20.
    if (IsGroup(m) && FindMember(m, At(base, m->FieldOffset), id, found)) return true;
  }
  return false;
}

// Looks up the id part of the key only; code and index are left to the caller. The root itself is
// tested before its members, and a type without a root table fails as not found.
KResult Find(const Desc* root, void* base, KParameterId key, Found* found) {
  uint16_t id = KParameterIdGetId(key);
  if (root && static_cast<uint16_t>(root->Id) == id) {
    *found = {root, base};
    return K_OK;
  }
  if (root && IsGroup(root) && FindMember(root, base, id, found)) return K_OK;
  return Flat::Fail(K_E_PARAMETER, L"Parameter with the specified id not found");
}

// ---- comparison ----

const int kUnordered = 2;  // a NaN on either side

// Compares element by element and lets the first difference decide: {5, 1} against {5, 3} gives
// -1. The result is -1, 0, 1 or kUnordered, and zero elements compare as equal. The bytes are
// copied into locals, so neither pointer has to be aligned for T.
template <class T>
int CompareElements(const void* a, const void* b, size_t count) {
  for (size_t i = 0; i < count; i++) {
    T x, y;
    std::memcpy(&x, static_cast<const char*>(a) + i * sizeof(T), sizeof(T));
    std::memcpy(&y, static_cast<const char*>(b) + i * sizeof(T), sizeof(T));
    // Ordered comparisons, never a difference: a 32-bit difference of int32 values overflows.
    if (x < y) return -1;
    if (y < x) return 1;
    // Not less, not greater and not equal happens only when a NaN is involved.
    if (!(x == y)) return kUnordered;
  }
  return 0;
}

// Orders strings by character value, treating a null pointer as an empty string. "ab" against
// "abc" reaches the terminator against 'c' and gives -1. As with numbers, the first differing
// element decides for an array.
int CompareStrings(const void* a, const void* b, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const KChar* x = static_cast<const KChar* const*>(a)[i];
    const KChar* y = static_cast<const KChar* const*>(b)[i];
    if (!x) x = L"";
    if (!y) y = L"";
    // Testing *x for the terminator is enough: while the characters are equal and *x is nonzero,
    // *y is nonzero too.
    for (; *x && *x == *y; x++, y++) {
    }
    int32_t cx = static_cast<int32_t>(*x), cy = static_cast<int32_t>(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return 0;
}

// False for a type without comparison.
bool CompareValues(uint32_t type, const void* a, const void* b, size_t count, int* result) {
  switch (type) {
    case kptUInt8: *result = CompareElements<uint8_t>(a, b, count); return true;
    case kptInt8: *result = CompareElements<int8_t>(a, b, count); return true;
    case kptUInt16: *result = CompareElements<uint16_t>(a, b, count); return true;
    case kptInt16: *result = CompareElements<int16_t>(a, b, count); return true;
    case kptUInt32: *result = CompareElements<uint32_t>(a, b, count); return true;
    // Booleans and characters are stored in four bytes and compared as signed integers.
    case kptInt32: case kptBoolean: case kptChar: *result = CompareElements<int32_t>(a, b, count); return true;
    case kptUInt64: *result = CompareElements<uint64_t>(a, b, count); return true;
    case kptInt64: *result = CompareElements<int64_t>(a, b, count); return true;
    case kptSingle: *result = CompareElements<float>(a, b, count); return true;
    case kptDouble: *result = CompareElements<double>(a, b, count); return true;
    case kptString: *result = CompareStrings(a, b, count); return true;
    default: return false;
  }
}

// ---- strings ----

// Replaces count strings at dst with copies of src (NULL: empty). Every copy is made
// before any old text is released, so a failure leaves all elements as they were.
KResult AssignStrings(KChar** dst, const KChar* const* src, size_t count) {
  // Starting with null slots lets the failure path walk the whole vector even when only some
  // copies were made.
  std::vector<KChar*> fresh(count, nullptr);
  for (size_t i = 0; i < count; i++) {
    KResult r = KStringDuplicateW(src[i] ? src[i] : L"", &fresh[i]);
    if (r < 0) {
      for (KChar* s : fresh) KFree(s);
      return r;
    }
  }
  // Nothing can fail from here on. Since all copies exist already, src may even be the same slots
  // as dst.
  for (size_t i = 0; i < count; i++) {
    KFree(dst[i]);
    dst[i] = fresh[i];
  }
  return K_OK;
}

// Copies a value laid out like a field to the caller; it serves fields, minimums and maximums
// alike. A single string goes into the buffer pValue and returns what KStringCopyW returns, which
// is the length when the buffer is null. For a string array pValue is an array of buffer pointers,
// and the result is K_OK.
KResult CopyOut(const Desc* d, const void* src, void* pValue) {
  uint32_t type = ValueType(d);
  if (type == kptString) {
    const KChar* const* strings = static_cast<const KChar* const*>(src);
    if (!IsArray(d)) return KStringCopyW(strings[0] ? strings[0] : L"", static_cast<KChar*>(pValue));
    KChar** buffers = static_cast<KChar**>(pValue);
    for (size_t i = 0; i < ElementCount(d); i++) {
      const KChar* s = strings[i] ? strings[i] : L"";
      KResult n = KStringCopyW(s, buffers[i]);
      // An error stops the loop, but buffers filled for earlier elements keep their text.
      K_TRY(n);
      // No buffer for this element: its slot receives the length instead.
      if (!buffers[i]) reinterpret_cast<intptr_t*>(pValue)[i] = n;
    }
    return K_OK;
  }
  size_t size = ElementSize(type);
  // Without this test an unknown type would copy zero bytes and report success.
  if (!size)
    return Flat::Fail(K_E_NOT_IMPLEMENTED, L"Parameter value retrieval is not implemented for the specified parameter type");
  std::memcpy(pValue, src, size * ElementCount(d));
  return K_OK;
}

// ---- the table paths (part 0) ----

KResult StandardValueCount(const Desc* d) { return d->GetStandardValue(-1, nullptr, nullptr); }

// The template argument fixes how many bytes the caller's buffer receives, so each call names it
// explicitly. pValue must not be null.
template <class T>
KResult Deliver(void* pValue, T value) {
  std::memcpy(pValue, &value, sizeof(T));
  return K_OK;
}

// Answers one query about a parameter. The checks run in a fixed order: id, index, whether the
// code suits the descriptor, index range, and finally the buffer. The second switch relies on them
// and dereferences MinValue, GetStandardValue and Members without testing again.
KResult TableGet(const Desc* root, void* base, KParameterId key, void* pValue) {
  Found f;
  K_TRY(Find(root, base, key, &f));
  const Desc* d = f.desc;
  uint32_t code = KParameterIdGetCode(key);
  uint32_t index = KParameterIdGetIndex(key);
  // Only the three codes that pick from a list take an index; elsewhere a nonzero one is refused
  // rather than ignored.
  if (index && code != kpcStandardValue && code != kpcStandardValueName && code != kpcMemberId)
    return Flat::Fail(K_E_PARAMETER, L"Parameter index not supported for the specified parameter");
  bool group = IsGroup(d), array = IsArray(d);
  bool allowed;
  switch (code) {
    case kpcValue: case kpcIsStatic: case kpcIsReadOnly: case kpcHasMinValue: case kpcHasMaxValue:
      allowed = !group; break;
    case kpcType: allowed = true; break;
    // A descriptor with id 0 has no name to ask for.
    case kpcName: allowed = static_cast<uint16_t>(d->Id) != 0; break;
    case kpcCount: allowed = array; break;
    case kpcMinValue: allowed = !group && d->MinValue; break;
    case kpcMaxValue: allowed = !group && d->MaxValue; break;
    case kpcHasStandardValues: allowed = !group && !array; break;
    case kpcStandardValueCount: case kpcStandardValue: case kpcStandardValueName:
      allowed = !group && !array && d->GetStandardValue; break;
    case kpcMemberCount: case kpcMemberId: allowed = group; break;
    default: return Flat::Fail(K_E_PARAMETER, L"Unknown parameter code specified");
  }
  if (!allowed) return Flat::Fail(K_E_PARAMETER, L"Parameter code not supported for the specified parameter");
  if (code == kpcStandardValue || code == kpcStandardValueName) {
    KResult n = StandardValueCount(d);
    K_TRY(n);
    // The count is not negative here, so the unsigned comparison is exact: with three standard
    // values, indexes 0 to 2 pass.
    if (index >= static_cast<uint32_t>(n))
      return Flat::Fail(K_E_PARAMETER, L"Parameter index is out of range for the specified parameter");
  }
  if (code == kpcMemberId && static_cast<intptr_t>(index) >= d->MemberCount)
    return Flat::Fail(K_E_PARAMETER, L"Parameter index is out of range for the specified parameter");

  // Text queries accept a null buffer, because that is how a caller learns the length to allocate.
  // String arrays are not among them: their pValue is the array of buffers and must exist.
  bool countsWithoutBuffer = code == kpcName || code == kpcStandardValueName ||
                             ((code == kpcValue || code == kpcMinValue || code == kpcMaxValue ||
                               code == kpcStandardValue) && IsSingleString(d));
  if (!pValue && !countsWithoutBuffer) return Flat::FailNull(L"pValue");

  switch (code) {
    case kpcValue:
      // Only the value itself needs an object. Names, limits and the other descriptor data can be
      // read with the type alone, and so can a static value.
      if (!d->IsStatic && !f.base) return Flat::FailNull(L"pRootParameterData");
      // A getter takes precedence over the stored field. It receives the base of the enclosing
      // group, not the address of the field.
      if (d->GetValue) return d->GetValue(f.base, pValue);
      return CopyOut(d, ValueAddress(f), pValue);
    // The flag for open standard values is removed from the reported type, while the array flag
    // stays visible.
    case kpcType: return Deliver<int32_t>(pValue, static_cast<int32_t>(d->Type & ~uintptr_t(kptOpenStandardValues)));
    case kpcIsStatic: return Deliver<KBool>(pValue, d->IsStatic ? K_TRUE : K_FALSE);
    case kpcIsReadOnly: return Deliver<KBool>(pValue, d->IsReadOnly ? K_TRUE : K_FALSE);
    case kpcName: return KStringCopyW(d->Name ? d->Name : L"", static_cast<KChar*>(pValue));
    case kpcCount: return Deliver<int32_t>(pValue, static_cast<int32_t>(d->Count));
    case kpcHasMinValue: return Deliver<KBool>(pValue, d->MinValue ? K_TRUE : K_FALSE);
    case kpcMinValue: return CopyOut(d, d->MinValue, pValue);
    case kpcHasMaxValue: return Deliver<KBool>(pValue, d->MaxValue ? K_TRUE : K_FALSE);
    case kpcMaxValue: return CopyOut(d, d->MaxValue, pValue);
    case kpcHasStandardValues: return Deliver<KBool>(pValue, d->GetStandardValue ? K_TRUE : K_FALSE);
    case kpcStandardValueCount: {
      KResult n = StandardValueCount(d);
      K_TRY(n);
      return Deliver<int32_t>(pValue, n);
    }
    // The same callback delivers values and names: the value buffer is its second argument and the
    // name buffer its third, and the one not wanted is null.
    case kpcStandardValue: return d->GetStandardValue(static_cast<int32_t>(index), pValue, nullptr);
    case kpcStandardValueName:
      return d->GetStandardValue(static_cast<int32_t>(index), nullptr, static_cast<KChar*>(pValue));
    case kpcMemberCount: return Deliver<int32_t>(pValue, static_cast<int32_t>(d->MemberCount));
    default:  // kpcMemberId
      return Deliver<uint16_t>(pValue, static_cast<uint16_t>(d->Members[index].Id));
  }
}

// Stores a value after checking it against the descriptor: read-only flag, minimum, maximum and
// standard values. Nothing is written until all of these pass, so a refused value leaves the field
// unchanged.
KResult TableSet(const Desc* root, void* base, KParameterId key, const void* pValue) {
  // Only the value can be set, so the key must consist of the id alone.
  if (KParameterIdGetCode(key) || KParameterIdGetIndex(key))
    return Flat::Fail(K_E_PARAMETER, L"Parameter code or index is not zero");
  Found f;
  K_TRY(Find(root, base, key, &f));
  const Desc* d = f.desc;
  if (IsGroup(d)) return Flat::Fail(K_E_PARAMETER, L"Setting value for struct parameter is not supported");
  if (d->IsReadOnly) return Flat::Fail(K_E_PARAMETER_READ_ONLY);
  bool single = IsSingleString(d);
  // Null is accepted for a single string and counts as empty text: CompareStrings reads it as
  // such, and AssignStrings stores an empty copy.
  if (!pValue && !single) return Flat::FailNull(L"pValue");
  if (!d->IsStatic && !f.base) return Flat::FailNull(L"pRootParameterData");

  uint32_t type = ValueType(d);
  size_t count = ElementCount(d);
  // A single string arrives as the text itself; compare it like a field holding it.
  const KChar* text = single ? static_cast<const KChar*>(pValue) : nullptr;
  const void* value = single ? static_cast<const void*>(&text) : pValue;
  int c = 0;
  if (d->MinValue) {
    if (!CompareValues(type, value, d->MinValue, count, &c))
      return Flat::Fail(K_E_NOT_IMPLEMENTED, L"Parameter value comparision is not implemented for the specified parameter type");
    // A NaN is outside every range.
    if (c < 0 || c == kUnordered)
      return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, L"Value pValue points to is less than minimal parameter value");
  }
  if (d->MaxValue) {
    if (!CompareValues(type, value, d->MaxValue, count, &c))
      return Flat::Fail(K_E_NOT_IMPLEMENTED, L"Parameter value comparision is not implemented for the specified parameter type");
    // kUnordered is 2, so this test also refuses a NaN when there is a maximum but no minimum.
    if (c > 0)
      return Flat::Fail(K_E_ARGUMENT_OUT_OF_RANGE, L"Value pValue points to is greater than maximal parameter value");
  }
  // A parameter with open standard values merely suggests its list; without the flag the value has
  // to equal one of the entries.
  if (d->GetStandardValue && !(d->Type & kptOpenStandardValues)) {
    size_t size = ElementSize(type);
    if (!size)
      return Flat::Fail(K_E_NOT_IMPLEMENTED,
                        L"Check for parameter value availability in standard values is not implemented for the "
                        L"specified parameter type");
    KResult n = StandardValueCount(d);
    K_TRY(n);
    // 64-bit words give the buffer the alignment of the largest element. Three 4-byte elements
    // need 12 bytes: (12 + 7) / 8 is 2 words, plus one spare makes 3. The spare also keeps the
    // buffer from being empty when the count is 0.
    std::vector<uint64_t> candidate((size * count + 7) / 8 + 1);
    bool listed = false;
    for (KResult i = 0; i < n && !listed; i++) {
      // Clears what the previous candidate left behind, in case the callback writes fewer bytes
      // than the buffer holds.
      std::fill(candidate.begin(), candidate.end(), 0);
      K_TRY(d->GetStandardValue(i, candidate.data(), nullptr));
      // Only 0 counts as a match, so a NaN is never found in the list.
      listed = CompareValues(type, value, candidate.data(), count, &c) && c == 0;
    }
    if (!listed) return Flat::Fail(K_E_ARGUMENT, L"Value pValue points to is not in parameter standard values list");
  }
  // The setter replaces the direct store but runs after the same checks. It gets the caller's
  // original pValue, which for a single string is the text itself.
  if (d->SetValue) return d->SetValue(f.base, pValue);
  void* dst = ValueAddress(f);
  // The object stores its own copies, so the caller keeps ownership of the strings passed in.
  if (type == kptString)
    return AssignStrings(static_cast<KChar**>(dst), single ? &text : static_cast<const KChar* const*>(pValue), count);
  size_t size = ElementSize(type);
  if (!size) return Flat::Fail(K_E_NOT_IMPLEMENTED, L"Parameter value set is not implemented for the specified parameter type");
  std::memcpy(dst, pValue, size * count);
  return K_OK;
}

// Narrow get: names, characters and strings come out as UTF-8.
KResult TableGetA(const Desc* root, void* base, KParameterId key, void* pValue) {
  Found f;
  K_TRY(Find(root, base, key, &f));
  const Desc* d = f.desc;
  uint32_t code = KParameterIdGetCode(key);
  uint32_t type = ValueType(d);
  bool name = code == kpcName || code == kpcStandardValueName;
  bool text = (code == kpcValue || code == kpcMinValue || code == kpcMaxValue || code == kpcStandardValue) &&
              (type == kptChar || type == kptString);
  // Everything that is not text has the same form in both encodings and goes straight to the wide
  // function.
  if (!name && !text) return TableGet(root, base, key, pValue);

  // Two passes: the first, with a null buffer, yields the length, and the second fetches the text.
  // A length of 3 needs 4 characters with the terminator. The result returned is the converter's,
  // because one wide character can take several UTF-8 bytes.
  if (name || IsSingleString(d)) {
    KResult n = TableGet(root, base, key, nullptr);
    K_TRY(n);
    std::vector<KChar> wide(static_cast<size_t>(n) + 1, 0);
    K_TRY(TableGet(root, base, key, wide.data()));
    return KStringConvertWToUtf8(wide.data(), static_cast<char*>(pValue));
  }
  if (!pValue) return TableGet(root, base, key, pValue);  // refused there
  size_t count = ElementCount(d);
  if (type == kptChar) {
    // At least one element is allocated, so that data() is a usable buffer even for an empty
    // array.
    std::vector<KChar> wide(count ? count : 1, 0);
    K_TRY(TableGet(root, base, key, wide.data()));
    if (!IsArray(d)) {
      K_TRY(KConvertWCharToUtf8(wide[0], static_cast<char*>(pValue)));
      return K_OK;
    }
    K_TRY(KConvertWToUtf8(wide.data(), static_cast<char*>(pValue), static_cast<int32_t>(count)));
    return K_OK;
  }
  // A string array: fetch the wide lengths, then the texts, then convert element by element.
  std::vector<KChar*> slots(count, nullptr);
  // All slots are null, so CopyOut stores each element's length in the slot itself. The next loop
  // reads those integers and replaces them with real buffers.
  K_TRY(TableGet(root, base, key, slots.data()));
  std::vector<std::vector<KChar>> texts(count);
  for (size_t i = 0; i < count; i++) {
    // One more than the length, for the terminator: a slot holding 5 becomes a buffer of 6
    // characters. The outer vector is not resized afterwards, so the pointers into its elements
    // stay valid.
    texts[i].assign(static_cast<size_t>(reinterpret_cast<intptr_t>(slots[i])) + 1, 0);
    slots[i] = texts[i].data();
  }
  K_TRY(TableGet(root, base, key, slots.data()));
  char** buffers = static_cast<char**>(pValue);
  for (size_t i = 0; i < count; i++) {
    KResult n = KStringConvertWToUtf8(texts[i].data(), buffers[i]);
    K_TRY(n);
    // Same convention as the wide array query, except that the length is that of the UTF-8 text.
    if (!buffers[i]) reinterpret_cast<intptr_t*>(pValue)[i] = n;
  }
  return K_OK;
}

// Narrow set: characters and strings are converted from UTF-8 first; a text that does
// not convert sets nothing.
KResult TableSetA(const Desc* root, void* base, KParameterId key, const void* pValue) {
  // Null values and keys that are not plain ids need no conversion. TableSet decides on them, so
  // both encodings give the same errors.
  if (!pValue || KParameterIdGetCode(key) || KParameterIdGetIndex(key)) return TableSet(root, base, key, pValue);
  Found f;
  K_TRY(Find(root, base, key, &f));
  const Desc* d = f.desc;
  uint32_t type = ValueType(d);
  size_t count = ElementCount(d);
  if (type == kptChar) {
    std::vector<KChar> wide(count ? count : 1, 0);
    if (!IsArray(d))
      K_TRY(KConvertUtf8CharToW(static_cast<const char*>(pValue), 1, wide.data()));
    else
      K_TRY(KConvertUtf8ToW(static_cast<const char*>(pValue), wide.data(), static_cast<int32_t>(count)));
    // Limits and standard values are wide, so the checks run on the converted characters.
    return TableSet(root, base, key, wide.data());
  }
  if (type != kptString) return TableSet(root, base, key, pValue);
  // For a single string pValue is the text itself, so its own address serves as an array of one
  // element and the loop below covers both cases.
  const char* const* narrow =
      IsArray(d) ? static_cast<const char* const*>(pValue) : reinterpret_cast<const char* const*>(&pValue);
  std::vector<KChar*> wide(count, nullptr);
  KResult r = K_OK;
  // Stops at the first failed conversion. A null element stays null and is later treated as empty
  // text.
  for (size_t i = 0; i < count && r >= 0; i++)
    if (narrow[i]) r = KStringDuplicateUtf8ToW(narrow[i], &wide[i]);
  // An array is handed on as the array of pointers, a single string as the text, which is the form
  // TableSet expects.
  if (r >= 0) r = TableSet(root, base, key, IsArray(d) ? static_cast<const void*>(wide.data()) : wide[0]);
  // The temporary texts are freed on success and on failure. A SetValue callback therefore must
  // not keep the pointer it was given.
  for (KChar* s : wide) KFree(s);
  return r < 0 ? r : K_OK;
}

// Copies the plain fields of one group and recurses into nested groups. Static, read-only and
// accessor-backed members are skipped. Values are not checked against limits, and an error leaves
// the members before it already copied.
KResult CopyTable(const Desc* group, void* dstBase, const void* srcBase) {
  for (intptr_t i = 0; i < group->MemberCount; i++) {
    const Desc* m = &group->Members[i];
    if (IsGroup(m)) {
      K_TRY(CopyTable(m, At(dstBase, m->FieldOffset), At(const_cast<void*>(srcBase), m->FieldOffset)));
      continue;
    }
    if (!IsPlainField(m)) continue;
    char* dst = At(dstBase, m->FieldOffset);
    const char* src = At(const_cast<void*>(srcBase), m->FieldOffset);
    size_t count = ElementCount(m);
    if (ValueType(m) == kptString) {
      // Strings are duplicated, not shared, because each object frees its own.
      K_TRY(AssignStrings(reinterpret_cast<KChar**>(dst), reinterpret_cast<const KChar* const*>(src), count));
      continue;
    }
    size_t size = ElementSize(ValueType(m));
    if (!size) return Flat::Fail(K_E_NOT_IMPLEMENTED, L"Parameter value copy is not implemented for the specified parameter type");
    // Source and destination may be the same object, and memmove permits that overlap.
    std::memmove(dst, src, size * count);
  }
  return K_OK;
}

// Frees the strings that the object owns, nested groups included. The condition matches the fields
// TableSet fills through AssignStrings: a member with a setter is left out, but one with only a
// getter is not.
void ReleaseGroupStrings(const Desc* group, void* base) {
  for (intptr_t i = 0; i < group->MemberCount; i++) {
    const Desc* m = &group->Members[i];
    if (IsGroup(m)) {
      ReleaseGroupStrings(m, At(base, m->FieldOffset));
    } else if (ValueType(m) == kptString && !m->IsStatic && !m->IsReadOnly && !m->SetValue) {
      KChar** strings = reinterpret_cast<KChar**>(At(base, m->FieldOffset));
      for (size_t e = 0; e < ElementCount(m); e++) {
        KFree(strings[e]);
        // A cleared slot reads as empty text and cannot be freed twice if the release runs again.
        strings[e] = nullptr;
      }
    }
  }
}

// ---- checks shared by the type-level entry points ----

const KChar* const kNoParameters = L"The specified object type does not support parameters";

// Common entry check. A null object is accepted, since descriptor data and static values need only
// the type; a given object must have exactly this type. After success hType->ParameterSupport can
// be dereferenced.
KResult CheckTypeAndObject(HKType hType, HKObject hObject) {
  K_CHECK_NOT_NULL(hType);
  K_CHECK(!hObject || hObject->Type == hType, K_E_ARGUMENT, L"The specified hObject type is not hType");
  K_CHECK(hType->ParameterSupport, K_E_NOT_SUPPORTED, kNoParameters);
  return K_OK;
}

void* BaseOf(HKObject hObject) { return hObject ? K_OBJECT_INSTANCE(hObject) : nullptr; }

using PartGet = KResult (*)(HKObject, uint16_t, KParameterId, void*);
using PartSet = KResult (*)(HKObject, uint16_t, KParameterId, const void*);
using TableGetter = KResult (*)(const Desc*, void*, KParameterId, void*);
using TableSetter = KResult (*)(const Desc*, void*, KParameterId, const void*);

// Chooses between the part hook and the table, each in its wide or narrow form. The result is
// passed on unchanged, because for text queries a positive value is the length.
KResult Get(HKType hType, HKObject hObject, uint16_t part, KParameterId key, void* pValue, bool narrow) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckTypeAndObject(hType, hObject));
    const KParameterSupport* support = hType->ParameterSupport;
    if (part != 0) {
      PartGet hook = narrow ? support->GetParameterWithPartA : support->GetParameterWithPartW;
      K_CHECK(hook, K_E_NOT_SUPPORTED, L"The specified object type does not support parameter retrieval with part");
      // The hook gets hObject as it came, which may be null here.
      return hook(hObject, part, key, pValue);
    }
    TableGetter table = narrow ? TableGetA : TableGet;
    return table(support->RootParameter, BaseOf(hObject), key, pValue);
  });
}

KResult Set(HKType hType, HKObject hObject, uint16_t part, KParameterId key, const void* pValue, bool narrow) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckTypeAndObject(hType, hObject));
    const KParameterSupport* support = hType->ParameterSupport;
    // The type can veto a change before anything else happens, for the table and for part hooks
    // alike.
    if (support->CanSetParameter) K_TRY(support->CanSetParameter(hObject, part, key));
    if (part != 0) {
      PartSet hook = narrow ? support->SetParameterWithPartA : support->SetParameterWithPartW;
      K_CHECK(hook, K_E_NOT_SUPPORTED, L"The specified object type does not support parameter set with part");
      return hook(hObject, part, key, pValue);
    }
    TableSetter table = narrow ? TableSetA : TableSet;
    K_TRY(table(support->RootParameter, BaseOf(hObject), key, pValue));
    // Any positive success code from the table path is reduced to K_OK.
    return K_OK;
  });
}

// The object has to be checked before its type can be read, which is why this null test cannot be
// left to Get.
KResult ObjectGet(HKObject hObject, uint16_t part, KParameterId key, void* pValue, bool narrow) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hObject);
    return Get(hObject->Type, hObject, part, key, pValue, narrow);
  });
}

KResult ObjectSet(HKObject hObject, uint16_t part, KParameterId key, const void* pValue, bool narrow) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hObject);
    return Set(hObject->Type, hObject, part, key, pValue, narrow);
  });
}

}  // namespace

namespace Kestrel {
namespace ParameterTable {
// Frees the string fields of an object whose memory and type are still valid. Types without
// parameter support or without a root table are left alone.
void ReleaseStrings(HKObject hObject) {
  const KParameterSupport* support = hObject->Type->ParameterSupport;
  if (support && support->RootParameter) ReleaseGroupStrings(support->RootParameter, K_OBJECT_INSTANCE(hObject));
}
}  // namespace ParameterTable
}  // namespace Kestrel

extern "C" {

// With a null hObject this answers questions about the type itself, such as names, limits and
// member ids.
KResult KTypeGetParameter(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue) {
  return Get(hType, hObject, part, parameterId, pValue, false);
}
KResult KTypeGetParameterA(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue) {
  return Get(hType, hObject, part, parameterId, pValue, true);
}
KResult KTypeSetParameter(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId,
                          const void* pValue) {
  return Set(hType, hObject, part, parameterId, pValue, false);
}
KResult KTypeSetParameterA(HKType hType, HKObject hObject, uint16_t part, KParameterId parameterId,
                           const void* pValue) {
  return Set(hType, hObject, part, parameterId, pValue, true);
}

// Resetting is left entirely to the type's hook; a type without one reports success and changes
// nothing.
KResult KTypeResetParameters(HKType hType, HKObject hObject) {
  return Flat::Keep([&]() -> KResult {
    K_TRY(CheckTypeAndObject(hType, hObject));
    const KParameterSupport* support = hType->ParameterSupport;
    if (support->ResetParameters) K_TRY(support->ResetParameters(hObject));
    return K_OK;
  });
}

// The forms without Ex use part 0, which means the descriptor table.
KResult KObjectGetParameter(HKObject hObject, KParameterId parameterId, void* pValue) {
  return ObjectGet(hObject, 0, parameterId, pValue, false);
}
KResult KObjectGetParameterEx(HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue) {
  return ObjectGet(hObject, part, parameterId, pValue, false);
}
KResult KObjectGetParameterA(HKObject hObject, KParameterId parameterId, void* pValue) {
  return ObjectGet(hObject, 0, parameterId, pValue, true);
}
KResult KObjectGetParameterExA(HKObject hObject, uint16_t part, KParameterId parameterId, void* pValue) {
  return ObjectGet(hObject, part, parameterId, pValue, true);
}
KResult KObjectSetParameter(HKObject hObject, KParameterId parameterId, const void* pValue) {
  return ObjectSet(hObject, 0, parameterId, pValue, false);
}
KResult KObjectSetParameterEx(HKObject hObject, uint16_t part, KParameterId parameterId, const void* pValue) {
  return ObjectSet(hObject, part, parameterId, pValue, false);
}
KResult KObjectSetParameterA(HKObject hObject, KParameterId parameterId, const void* pValue) {
  return ObjectSet(hObject, 0, parameterId, pValue, true);
}
KResult KObjectSetParameterExA(HKObject hObject, uint16_t part, KParameterId parameterId, const void* pValue) {
  return ObjectSet(hObject, part, parameterId, pValue, true);
}

KResult KObjectResetParameters(HKObject hObject) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hObject);
    return KTypeResetParameters(hObject->Type, hObject);
  });
}

KResult KObjectCopyParameters(HKObject hDstObject, HKObject hSrcObject) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(hDstObject);
    K_CHECK_NOT_NULL(hSrcObject);
    // Both objects are walked with one table, so its offsets must hold for both.
    K_CHECK(hDstObject->Type == hSrcObject->Type, K_E_ARGUMENT, L"hDstObject and hSrcObject have different types");
    const KParameterSupport* support = hDstObject->Type->ParameterSupport;
    K_CHECK(support, K_E_NOT_SUPPORTED, kNoParameters);
    // The hook runs first and the table copy second, so plain fields end up with the source's
    // values whatever the hook wrote to them. If the hook fails, the table copy does not start.
    if (support->CopyParameters) K_TRY(support->CopyParameters(hDstObject, hSrcObject));
    KErrorClear();
    if (!support->RootParameter) return K_OK;
    return CopyTable(support->RootParameter, K_OBJECT_INSTANCE(hDstObject), K_OBJECT_INSTANCE(hSrcObject));
  });
}

}  // extern "C"
