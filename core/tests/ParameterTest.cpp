/*
 * Tests how a table of descriptors turns parameter ids into typed reads and writes on an object. A
 * key combines a code, an index and an id: the id finds a descriptor, and the code asks for the
 * value or for metadata about it. A value lives at an offset in the object, at a static address or
 * behind a pair of hooks. A set can be refused by the lock hook, the limits or the standard
 * values, and then leaves the field as it was. The fixture gives each test a fresh object, while
 * g_version and g_staticMode are shared.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "KCore.h"
#include "KParameter.h"
#include "ParameterTable.h"

namespace {

// One fixture type whose table has every value type, arrays, strings, string arrays,
// a nested group, static, read-only and hooked parameters, limits and standard values.
struct Size {
  int32_t width;
  int32_t height;
  KChar* label;
};

// The header has to come first: the tests cast a handle straight to Settings, and kSettingsType
// gives a header offset of 0. A new instance is zeroed, so the strings start as NULL.
struct Settings {
  KObjectHeader header;
  uint8_t u8;
  int8_t i8;
  uint16_t u16;
  int16_t i16;
  uint32_t u32;
  int32_t mode;
  uint64_t u64;
  int64_t i64;
  KBool flag;
  KChar letter;
  float ratio;
  double gain;
  KChar* name;
  KChar* tags[3];
  int32_t levels[4];
  KChar code[3];
  Size size;
  int32_t hooked;
  int32_t threshold;
  KChar* serial;
  KBool locked;
};

// Id 0 belongs to the root group, so members start at 1. Members of the nested group take ids from
// the same range and are addressed directly: kWidth is 21, with no mention of kSize in the key.
enum : uint16_t {
  kU8 = 1, kI8, kU16, kI16, kU32, kMode, kU64, kI64,
  kFlag = 10, kLetter, kRatio, kGain, kName, kTags, kLevels, kCode,
  kSize = 20, kWidth, kHeight, kLabel,
  kVersion = 30, kStaticMode, kHooked, kThreshold, kSerial,
};

// A limit has the exact type of its parameter, because the descriptor holds just an untyped
// pointer to it.
const uint8_t kU8Min = 10, kU8Max = 200;
// Read as signed 32 bits this limit would be -16, so it catches a comparison that ignores the
// unsigned type.
const uint32_t kU32Max = 0xFFFFFFF0u;
// One above the smallest int64, which leaves INT64_MIN as the single value below the limit.
const int64_t kI64Min = INT64_MIN + 1;
const float kRatioMin = 0.0f, kRatioMax = 1.0f;
const int32_t kLevelsMin[4] = {0, 0, 0, 0};
const int32_t kLevelsMax[4] = {100, 100, 100, 100};
const int32_t kWidthMin = 1;
const int32_t kThresholdMin = -2000000000, kThresholdMax = 2000000000;
// For a string the limit is a pointer variable, and the descriptor takes its address, just as for
// the other types.
const KChar* const kNameMin = L"B";

// Storage of the two static parameters. It outlives the objects, so a change made in one test is
// still there in the next.
int32_t g_version = 7;
int32_t g_staticMode = 0;

const wchar_t* const kModeNames[] = {L"Off", L"On", L"Auto"};
// Answers several questions by its arguments: index -1 gives the count 3, a value pointer receives
// the value, and a name buffer receives the name. With both pointers NULL it returns the name's
// length, so index 2 gives 4 for "Auto". Any other index must be 0 to 2, as the array is read
// without a check.
KResult ModeStandardValue(int32_t index, void* pValue, KChar* pName) {
  if (index == -1) return 3;
  if (pValue) *static_cast<int32_t*>(pValue) = index;
  if (pName || !pValue) {
    size_t n = wcslen(kModeNames[index]);
    // n + 1 copies the terminator too, while the returned length leaves it out. The buffer
    // therefore needs one character more than the length reported.
    if (pName) wmemcpy(pName, kModeNames[index], n + 1);
    return static_cast<KResult>(n);
  }
  return K_OK;
}

// The hooked parameter stores the value doubled and reads it back halved.
KResult HookedGet(void* pBase, void* pValue) {
  *static_cast<int32_t*>(pValue) = static_cast<Settings*>(pBase)->hooked / 2;
  return K_OK;
}
// A negative value is refused before the field is touched, with a record of its own. Otherwise the
// double is stored: 20 becomes 40, and HookedGet returns 20 again.
KResult HookedSet(void* pBase, const void* pValue) {
  int32_t v = *static_cast<const int32_t*>(pValue);
  if (v < 0) {
    KErrorSet(-7, L"hook refused", nullptr, nullptr, nullptr, 0, K_FALSE);
    return -7;
  }
  static_cast<Settings*>(pBase)->hooked = v * 2;
  return K_OK;
}

// The descriptor's fields go by position: id, type word, static flag, read-only flag, name,
// offset, static address, element count, minimum, maximum, getter, setter, standard values, member
// count, members. A value in the wrong place may still compile, since many of them are pointers or
// zeroes.
#define FIELD(id, type, name, field) \
  { id, type, 0, 0, name, offsetof(Settings, field), nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr }
// The limits are passed by address, and nullptr means that there is no limit on that side.
#define LIMITED(id, type, name, field, pmin, pmax) \
  { id, type, 0, 0, name, offsetof(Settings, field), nullptr, 0, pmin, pmax, nullptr, nullptr, nullptr, 0, nullptr }
// The array mark is added to the element type in the type word. Limits, where given, point to
// count elements, one for each position, not to a single value.
#define ARRAY(id, type, name, field, count, pmin, pmax)                                                          \
  { id, (type) | kptArray, 0, 0, name, offsetof(Settings, field), nullptr, count, pmin, pmax, nullptr, nullptr, \
    nullptr, 0, nullptr }

// These offsets count from the start of Size. The offset of the group's own descriptor comes on
// top, so Height lies at the offset of size in Settings plus that of height in Size.
const KParameterDescriptor kSizeMembers[] = {
    {kWidth, kptInt32, 0, 0, L"Width", offsetof(Size, width), nullptr, 0, &kWidthMin, nullptr, nullptr, nullptr,
     nullptr, 0, nullptr},
    {kHeight, kptInt32, 0, 0, L"Height", offsetof(Size, height), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, 0, nullptr},
    {kLabel, kptString, 0, 0, L"Label", offsetof(Size, label), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, 0, nullptr},
};

// The order of the rows is visible to callers: the member id at index 2 is the third row, U16. A
// row inserted further up shifts these indexes.
const KParameterDescriptor kMembers[] = {
    LIMITED(kU8, kptUInt8, L"U8", u8, &kU8Min, &kU8Max),
    FIELD(kI8, kptInt8, L"I8", i8),
    FIELD(kU16, kptUInt16, L"U16", u16),
    FIELD(kI16, kptInt16, L"I16", i16),
    LIMITED(kU32, kptUInt32, L"U32", u32, nullptr, &kU32Max),
    {kMode, kptInt32, 0, 0, L"Mode", offsetof(Settings, mode), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
     ModeStandardValue, 0, nullptr},
    FIELD(kU64, kptUInt64, L"U64", u64),
    LIMITED(kI64, kptInt64, L"I64", i64, &kI64Min, nullptr),
    FIELD(kFlag, kptBoolean, L"Flag", flag),
    FIELD(kLetter, kptChar, L"Letter", letter),
    LIMITED(kRatio, kptSingle, L"Ratio", ratio, &kRatioMin, &kRatioMax),
    FIELD(kGain, kptDouble, L"Gain", gain),
    LIMITED(kName, kptString, L"Name", name, &kNameMin, nullptr),
    ARRAY(kTags, kptString, L"Tags", tags, 3, nullptr, nullptr),
    ARRAY(kLevels, kptInt32, L"Levels", levels, 4, kLevelsMin, kLevelsMax),
    ARRAY(kCode, kptChar, L"Code", code, 3, nullptr, nullptr),
    {kSize, kptGroup, 0, 0, L"Size", offsetof(Settings, size), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, 3, kSizeMembers},
    {kVersion, kptInt32, 1, 1, L"Version", 0, &g_version, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr},
    {kStaticMode, kptInt32, 1, 0, L"StaticMode", 0, &g_staticMode, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
     nullptr},
    {kHooked, kptInt32, 0, 0, L"Hooked", 0, nullptr, 0, nullptr, nullptr, HookedGet, HookedSet, nullptr, 0, nullptr},
    LIMITED(kThreshold, kptInt32, L"Threshold", threshold, &kThresholdMin, &kThresholdMax),
    {kSerial, kptString, 0, 1, L"Serial", offsetof(Settings, serial), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, 0, nullptr},
};
// Counted from the table, so the root and the metadata test follow when a row is added. The 3 in
// the Size row is written by hand and has to match kSizeMembers.
const intptr_t kMemberCount = sizeof(kMembers) / sizeof(kMembers[0]);
const KParameterDescriptor kRoot = {0, kptGroup, 0, 0, L"Settings", 0, nullptr, 0, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, kMemberCount, kMembers};

// Writes the fields directly and touches just these three, so the others keep what they held.
KResult Reset(HKObject h) {
  Settings* s = reinterpret_cast<Settings*>(h);
  s->u8 = 50;
  s->mode = 1;
  s->size.width = 640;
  return K_OK;
}
// Asked before a value is stored. h can be NULL, as a static parameter can be set through the type
// alone, so it is tested before the lock is read.
KResult CanSet(HKObject h, uint16_t, KParameterId) {
  if (h && reinterpret_cast<Settings*>(h)->locked) {
    KErrorSet(-7, L"Settings are locked", nullptr, nullptr, nullptr, 0, K_FALSE);
    return -7;
  }
  return K_OK;
}
// Builds the answer from both arguments, which shows that they arrived: part 3 with kGain, id 13,
// gives 3013. It writes an int32 whatever the parameter's own type, so the caller's variable must
// be one.
KResult PartGetW(HKObject, uint16_t part, KParameterId id, void* pValue) {
  *static_cast<int32_t*>(pValue) = part * 1000 + KParameterIdGetId(id);
  return K_OK;
}
// Ignores the id and leaves a trace in i16: part 2 with the value 4 stores 6.
KResult PartSetW(HKObject h, uint16_t part, KParameterId, const void* pValue) {
  reinterpret_cast<Settings*>(h)->i16 = static_cast<int16_t>(part + *static_cast<const int32_t*>(pValue));
  return K_OK;
}
// Copies the stored number as it is. Reading and setting through the hooks would give the same
// result, but a stored 20 passed to HookedSet would become 40.
KResult CopyHooked(HKObject dst, HKObject src) {
  reinterpret_cast<Settings*>(dst)->hooked = reinterpret_cast<Settings*>(src)->hooked;
  return K_OK;
}

// The slots left empty beside the two part hooks leave the narrow part calls unsupported, which
// the tests see as -6.
const KParameterSupport kSupport = {&kRoot, Reset, CanSet, nullptr, PartGetW, nullptr, PartSetW, CopyHooked};
// Declared ahead because kDerivedType needs the getter, and the getter in turn returns the record
// defined next.
const KType* SettingsTypeOf();
const KType kSettingsType = {L"TestSettings", KObjectTypeOf, K_FALSE, sizeof(Settings), 0, KObjectDefaultFree, {},
                             &kSupport, {}};
// Same size and same table as its base, yet a type of its own. It shows that some calls want the
// exact type and not just a compatible one.
const KType kDerivedType = {L"TestDerivedSettings", SettingsTypeOf, K_FALSE, sizeof(Settings), 0,
                            KObjectDefaultFree, {}, &kSupport, {}};
// Nothing but a header and no parameter support, for the calls that must be refused on such a
// type.
const KType kPlainType = {L"TestPlain", KObjectTypeOf, K_FALSE, sizeof(KObjectHeader), 0, KObjectDefaultFree, {},
                          nullptr, {}};
const KType* SettingsTypeOf() { return &kSettingsType; }

// Note the argument order: code, index, id. A bare id also works as a key and then stands for the
// value, with code and index 0.
KParameterId Key(uint32_t code, uint32_t index, uint16_t id) { return KParameterIdMake(code, index, id); }

// A negative length is turned into a marker text, so a missing record is not confused with an
// empty message.
std::wstring LastMessage() {
  HKError e = KErrorGetLast();
  KResult n = KErrorGetMessageW(e, nullptr);
  if (n < 0) return L"<no record>";
  std::wstring s(n, L'\0');
  KErrorGetMessageW(e, &s[0]);
  return s;
}

// Unlike LastMessage, this gives the empty string both for a missing record and for a record
// without a parameter name.
std::wstring LastParam() {
  HKError e = KErrorGetLast();
  KResult n = KErrorGetParamNameW(e, nullptr);
  if (n <= 0) return L"";
  std::wstring s(n, L'\0');
  KErrorGetParamNameW(e, &s[0]);
  return s;
}

// h_ and s_ are two views of the same object. Tests use s_ to prepare or inspect fields without
// passing through the table.
class Parameters : public ::testing::Test {
 protected:
  // If creation fails, the fatal failure here keeps the test body from running, so s_ is never
  // used as NULL.
  void SetUp() override {
    ASSERT_EQ(KObjectCreate(&kSettingsType, &h_), 0);
    s_ = reinterpret_cast<Settings*>(h_);
  }
  void TearDown() override { KObjectFree(h_); }

  // Asks for the length first, then reads into a buffer with one extra character for the
  // terminator, which the resize cuts off again.
  std::wstring GetString(uint16_t id) {
    KResult n = KObjectGetParameter(h_, id, nullptr);
    EXPECT_GE(n, 0);
    std::wstring s(n + 1, L'\0');
    EXPECT_EQ(KObjectGetParameter(h_, id, &s[0]), n);
    s.resize(n);
    return s;
  }

  HKObject h_ = nullptr;
  Settings* s_ = nullptr;
};

TEST_F(Parameters, MetadataCodes) {
  struct Case {
    const char* what;
    KParameterId key;
    int64_t expected;  // read as int32 (or 16 bits for member ids)
  } cases[] = {
      {"root type word", Key(kpcType, 0, 0), kptGroup},
      {"root member count", Key(kpcMemberCount, 0, 0), kMemberCount},
      {"third member id", Key(kpcMemberId, 2, 0), kU16},
      {"group member id", Key(kpcMemberId, 2, kSize), kLabel},
      {"array type word", Key(kpcType, 0, kLevels), kptInt32 | kptArray},
      {"array count", Key(kpcCount, 0, kTags), 3},
      {"static flag", Key(kpcIsStatic, 0, kVersion), 1},
      {"read-only flag", Key(kpcIsReadOnly, 0, kVersion), 1},
      {"writable", Key(kpcIsReadOnly, 0, kU8), 0},
      {"has minimum", Key(kpcHasMinValue, 0, kU8), 1},
      {"has no maximum", Key(kpcHasMaxValue, 0, kI64), 0},
      {"has standard values", Key(kpcHasStandardValues, 0, kMode), 1},
      {"standard value count", Key(kpcStandardValueCount, 0, kMode), 3},
      {"standard value 2", Key(kpcStandardValue, 2, kMode), 2},
      {"nested member type", Key(kpcType, 0, kHeight), kptInt32},
  };
  for (const Case& c : cases) {
    int32_t value = -99;
    // A member id is written as 16 bits. Read into the int32 seeded with -99 it would leave the
    // seed's upper half, and id 3 would come out as 0xFFFF0003.
    if (KParameterIdGetCode(c.key) == kpcMemberId) {
      uint16_t id = 0;
      ASSERT_EQ(KObjectGetParameter(h_, c.key, &id), 0) << c.what;
      value = id;
    } else {
      ASSERT_EQ(KObjectGetParameter(h_, c.key, &value), 0) << c.what << ": " << std::string(LastMessage().begin(), LastMessage().end());
    }
    EXPECT_EQ(value, c.expected) << c.what;
  }
  // Limits are returned in the parameter's own width, here a single byte.
  uint8_t minimum = 0;
  ASSERT_EQ(KObjectGetParameter(h_, Key(kpcMinValue, 0, kU8), &minimum), 0);
  EXPECT_EQ(minimum, 10);
  // Names by the two-call pattern.
  EXPECT_EQ(KObjectGetParameter(h_, Key(kpcName, 0, kThreshold), nullptr), 9);
  KChar name[16];
  // The result is the length without the terminator, but the buffer has to hold the terminator as
  // well.
  EXPECT_EQ(KObjectGetParameter(h_, Key(kpcName, 0, kLabel), name), 5);
  EXPECT_STREQ(name, L"Label");
  EXPECT_EQ(KObjectGetParameter(h_, Key(kpcStandardValueName, 1, kMode), nullptr), 2);
  EXPECT_EQ(KObjectGetParameter(h_, Key(kpcStandardValueName, 2, kMode), name), 4);
  EXPECT_STREQ(name, L"Auto");
}

// The messages separate keys that look alike. Index 1 on a plain value is refused because the
// value takes no index, while index 3 on three standard values is out of range. A code may be
// known and still not fit the parameter, such as a count of a scalar.
TEST_F(Parameters, RefusedGetsWithTheirMessages) {
  struct Case {
    const char* what;
    KParameterId key;
    bool nullValue;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"name of the root", Key(kpcName, 0, 0), false, -100, L"Parameter code not supported for the specified parameter"},
      {"count of a scalar", Key(kpcCount, 0, kU8), false, -100, L"Parameter code not supported for the specified parameter"},
      {"value of a group", Key(kpcValue, 0, kSize), false, -100, L"Parameter code not supported for the specified parameter"},
      {"absent minimum", Key(kpcMinValue, 0, kI8), false, -100, L"Parameter code not supported for the specified parameter"},
      {"standard values of an array", Key(kpcHasStandardValues, 0, kTags), false, -100,
       L"Parameter code not supported for the specified parameter"},
      {"members of a value", Key(kpcMemberCount, 0, kU8), false, -100, L"Parameter code not supported for the specified parameter"},
      {"index with a value", Key(kpcValue, 1, kU8), false, -100, L"Parameter index not supported for the specified parameter"},
      {"unknown code 5", Key(5, 0, kU8), false, -100, L"Unknown parameter code specified"},
      {"code above 91", Key(92, 0, kU8), false, -100, L"Unknown parameter code specified"},
      {"member index", Key(kpcMemberId, kMemberCount, 0), false, -100,
       L"Parameter index is out of range for the specified parameter"},
      {"standard value index", Key(kpcStandardValue, 3, kMode), false, -100,
       L"Parameter index is out of range for the specified parameter"},
      {"unknown id", Key(kpcValue, 0, 999), false, -100, L"Parameter with the specified id not found"},
      {"no value pointer", Key(kpcValue, 0, kU8), true, -11, L"pValue is NULL"},
  };
  for (const Case& c : cases) {
    // Eight bytes, enough for any number that a row could return if a get wrongly succeeded.
    int64_t value = 0;
    EXPECT_EQ(KObjectGetParameter(h_, c.key, c.nullValue ? nullptr : &value), c.code) << c.what;
    EXPECT_EQ(LastMessage(), c.message) << c.what;
  }
}

TEST_F(Parameters, EveryValueTypeRoundTrips) {
  // The values sit at or near the edges where limits exist: 199 under a maximum of 200, u32 at its
  // maximum, i64 and width at their minimum, and levels reaching both 0 and 100.
  uint8_t u8 = 199;
  int8_t i8 = -100;
  uint16_t u16 = 65000;
  int16_t i16 = -32000;
  uint32_t u32 = 0xFFFFFFF0u;
  int32_t mode = 2;
  uint64_t u64 = 0xFEDCBA9876543210ull;
  int64_t i64 = INT64_MIN + 1;
  KBool flag = K_TRUE;
  KChar letter = 0x1F600;
  float ratio = 0.25f;
  double gain = -1.5e300;
  int32_t levels[4] = {0, 5, 99, 100};
  KChar code[3] = {L'a', 0xE9, L'z'};
  int32_t width = 1, height = -3;
  struct Case {
    uint16_t id;
    const void* value;
    size_t size;
  } cases[] = {
      {kU8, &u8, 1}, {kI8, &i8, 1}, {kU16, &u16, 2}, {kI16, &i16, 2}, {kU32, &u32, 4}, {kMode, &mode, 4},
      {kU64, &u64, 8}, {kI64, &i64, 8}, {kFlag, &flag, 4}, {kLetter, &letter, 4}, {kRatio, &ratio, 4},
      {kGain, &gain, 8}, {kLevels, levels, 16}, {kCode, code, 12}, {kWidth, &width, 4}, {kHeight, &height, 4},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(KObjectSetParameter(h_, c.id, c.value), 0) << c.id;
    // Sixteen bytes hold the largest case, the four int32 levels. size then limits the comparison
    // to what the parameter really occupies.
    unsigned char back[16] = {};
    ASSERT_EQ(KObjectGetParameter(h_, c.id, back), 0) << c.id;
    EXPECT_EQ(std::memcmp(back, c.value, c.size), 0) << c.id;
  }
  // They landed in the fields, the nested group's included.
  EXPECT_EQ(s_->u64, u64);
  EXPECT_EQ(s_->size.height, -3);
  EXPECT_EQ(s_->code[1], 0xE9);
}

TEST_F(Parameters, LimitsAndStandardValues) {
  s_->u8 = 50;
  struct Case {
    const char* what;
    uint16_t id;
    int64_t i;    // integral value (stored in the parameter's width)
    double f;     // for floating parameters
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"below minimum", kU8, 9, 0, -12, L"Value pValue points to is less than minimal parameter value"},
      {"at minimum", kU8, 10, 0, 0, L""},
      {"above maximum", kU8, 201, 0, -12, L"Value pValue points to is greater than maximal parameter value"},
      {"unsigned above a large maximum", kU32, 0xFFFFFFFFll, 0, -12,
       L"Value pValue points to is greater than maximal parameter value"},
      {"int64 minimum", kI64, INT64_MIN, 0, -12, L"Value pValue points to is less than minimal parameter value"},
      // Both ends of a range wider than int32's half: a 32-bit difference would overflow here.
      {"wide range top", kThreshold, 2000000000, 0, 0, L""},
      {"wide range bottom", kThreshold, -2000000000, 0, 0, L""},
      {"below wide range", kThreshold, INT32_MIN, 0, -12, L"Value pValue points to is less than minimal parameter value"},
      {"above wide range", kThreshold, INT32_MAX, 0, -12, L"Value pValue points to is greater than maximal parameter value"},
      {"float above", kRatio, 0, 1.5, -12, L"Value pValue points to is greater than maximal parameter value"},
      {"float NaN", kRatio, 0, NAN, -12, L"Value pValue points to is less than minimal parameter value"},
      {"not a standard value", kMode, 3, 0, -10, L"Value pValue points to is not in parameter standard values list"},
      {"standard value", kMode, 2, 0, 0, L""},
      {"nested minimum", kWidth, 0, 0, -12, L"Value pValue points to is less than minimal parameter value"},
  };
  for (const Case& c : cases) {
    // A snapshot of the whole object, compared after a refusal, also catches a write that went to
    // a neighbouring field.
    unsigned char before[sizeof(Settings)];
    std::memcpy(before, s_, sizeof(Settings));
    // The row's number is turned into every width that is needed, and the id then picks the
    // matching variable. The set reads as many bytes as the parameter's type has, so it must be
    // given a pointer to that type.
    int64_t wide = c.i;
    uint8_t u8 = static_cast<uint8_t>(c.i);
    // For the NaN row this stays NaN, which is neither below nor above anything in an ordinary
    // comparison. It still must be refused, and counts as below the minimum.
    float f = static_cast<float>(c.f);
    int32_t i32 = static_cast<int32_t>(c.i);
    uint32_t u32 = static_cast<uint32_t>(c.i);
    const void* value = &i32;
    if (c.id == kU8) value = &u8;
    if (c.id == kU32) value = &u32;
    if (c.id == kI64) value = &wide;
    if (c.id == kRatio) value = &f;
    // Drops the record of the row before, so the message checked below belongs to this set.
    KErrorClear();
    EXPECT_EQ(KObjectSetParameter(h_, c.id, value), c.code) << c.what;
    if (c.code < 0) {
      EXPECT_EQ(LastMessage(), c.message) << c.what;
      // Limit and list failures name the pointer in their message and leave the parameter name
      // empty.
      EXPECT_EQ(LastParam(), L"") << c.what;
      EXPECT_EQ(std::memcmp(before, s_, sizeof(Settings)), 0) << c.what << ": a refused set changed the object";
    }
  }
  // Arrays compare element by element, the first difference deciding.
  int32_t low[4] = {0, 0, 0, -1};
  // The first three elements of both arrays sit exactly on the limits, so the last one alone
  // causes the refusal.
  int32_t high[4] = {100, 100, 100, 101};
  EXPECT_EQ(KObjectSetParameter(h_, kLevels, low), -12);
  EXPECT_EQ(KObjectSetParameter(h_, kLevels, high), -12);
  // Still the 0 from creation: neither -1 nor 101 was stored. An array is checked as a whole
  // before it changes.
  EXPECT_EQ(s_->levels[3], 0);
  // Strings compare by ordinal order against their limits.
  EXPECT_EQ(KObjectSetParameter(h_, kName, L"A"), -12);
  EXPECT_EQ(KObjectSetParameter(h_, kName, L"Bee"), 0);
}

// Standard values that leave the list open still answer as a list, and a set stores
// any value of the type where a closed list refuses it.
TEST(ParameterOpenStandardValues, EveryValueIsStoredAndTheListStillAnswers) {
  struct Modes {
    KObjectHeader header;
    int32_t mode;
  };
  // The records refer to each other by address, down to the type that the object points to, so
  // they are static and not temporaries of this call.
  static const KParameterDescriptor members[] = {
      {kMode, kptInt32 | kptOpenStandardValues, 0, 0, L"Mode", offsetof(Modes, mode), nullptr, 0, nullptr, nullptr,
       nullptr, nullptr, ModeStandardValue, 0, nullptr}};
  static const KParameterDescriptor root = {0,       kptGroup, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                            nullptr, nullptr,  nullptr, 1, members};
  static const KParameterSupport support = {
      &root, [](HKObject) -> KResult { return K_OK; }, [](HKObject, uint16_t, KParameterId) -> KResult { return K_OK; },
      nullptr, nullptr, nullptr, nullptr, [](HKObject, HKObject) -> KResult { return K_OK; }};
  static const KType type = {L"TestModes", KObjectTypeOf, K_FALSE, sizeof(Modes), 0, KObjectDefaultFree, {},
                             &support, {}};
  HKObject h = nullptr;
  ASSERT_EQ(KObjectCreate(&type, &h), 0);
  // 3, -77 and INT32_MAX are outside the list of 0 to 2. The closed list of the same hook refuses
  // 3 in the limits test.
  for (int32_t value : {3, -77, INT32_MAX, 2}) {
    EXPECT_EQ(KObjectSetParameter(h, kMode, &value), K_OK) << value;
    EXPECT_EQ(reinterpret_cast<Modes*>(h)->mode, value);
  }
  int32_t word = -1, count = -1, second = -1;
  ASSERT_EQ(KObjectGetParameter(h, Key(kpcType, 0, kMode), &word), 0);
  EXPECT_EQ(word, kptInt32) << "the mark stays out of the type word";
  // An open list is still described in full: the count and the values are the same as for the
  // closed one.
  ASSERT_EQ(KObjectGetParameter(h, Key(kpcStandardValueCount, 0, kMode), &count), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(KObjectGetParameter(h, Key(kpcStandardValue, 1, kMode), &second), 0);
  EXPECT_EQ(second, 1);
  KObjectFree(h);
}

TEST_F(Parameters, RefusedSetsLeaveTheValue) {
  // One valid int32 serves the rows that fail for another reason than the value, so it need not
  // match the parameter's type.
  int32_t v = 5;
  struct Case {
    const char* what;
    KParameterId key;
    const void* value;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"read-only", kVersion, &v, -101, L"Attempted to set read-only parameter"},
      {"index bits", Key(0, 1, kU8), &v, -100, L"Parameter code or index is not zero"},
      {"code bits", Key(kpcType, 0, kU8), &v, -100, L"Parameter code or index is not zero"},
      {"group", kSize, &v, -100, L"Setting value for struct parameter is not supported"},
      {"unknown id", 999, &v, -100, L"Parameter with the specified id not found"},
      {"NULL value", kI16, nullptr, -11, L"pValue is NULL"},
      {"NULL string array", kTags, nullptr, -11, L"pValue is NULL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KObjectSetParameter(h_, c.key, c.value), c.code) << c.what;
    EXPECT_EQ(LastMessage(), c.message) << c.what;
  }
  // The read-only static lives outside the object, where a wrong write would also reach later
  // tests.
  EXPECT_EQ(g_version, 7);
  // Hooks decide for themselves and keep their own record.
  int32_t negative = -1;
  EXPECT_EQ(KObjectSetParameter(h_, kHooked, &negative), -7);
  EXPECT_EQ(LastMessage(), L"hook refused");
  // Set directly, as the table has no parameter for this field. The same set of kI16 would
  // otherwise be accepted, so the refusal can come only from CanSet.
  s_->locked = K_TRUE;
  EXPECT_EQ(KObjectSetParameter(h_, kI16, &v), -7);
  EXPECT_EQ(LastMessage(), L"Settings are locked");
}

TEST_F(Parameters, StaticAndHookedParameters) {
  int32_t v = 0;
  // Without an object: metadata and static values only.
  EXPECT_EQ(KTypeGetParameter(&kSettingsType, nullptr, 0, kVersion, &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(KTypeGetParameter(&kSettingsType, nullptr, 0, Key(kpcCount, 0, kLevels), &v), 0);
  EXPECT_EQ(v, 4);
  // A value at an offset has nothing to be read from without an object, so the missing data
  // pointer is reported.
  EXPECT_EQ(KTypeGetParameter(&kSettingsType, nullptr, 0, kU8, &v), -11);
  EXPECT_EQ(LastMessage(), L"pRootParameterData is NULL");
  EXPECT_EQ(LastParam(), L"pRootParameterData");
  int32_t three = 3;
  EXPECT_EQ(KTypeSetParameter(&kSettingsType, nullptr, 0, kStaticMode, &three), 0);
  // This stays 3 for the rest of the process, as the static parameter belongs to no object.
  EXPECT_EQ(g_staticMode, 3);
  EXPECT_EQ(KTypeSetParameter(&kSettingsType, nullptr, 0, kU16, &three), -11);

  int32_t twenty = 20;
  ASSERT_EQ(KObjectSetParameter(h_, kHooked, &twenty), 0);
  // The field shows the doubled number and the get below halves it, so both hooks really ran.
  EXPECT_EQ(s_->hooked, 40);
  ASSERT_EQ(KObjectGetParameter(h_, kHooked, &v), 0);
  EXPECT_EQ(v, 20);
}

TEST_F(Parameters, StringsAndStringArrays) {
  ASSERT_EQ(KObjectSetParameter(h_, kName, L"Camera"), 0);
  EXPECT_EQ(GetString(kName), L"Camera");
  ASSERT_EQ(KObjectSetParameter(h_, kLabel, nullptr), 0);  // NULL sets the empty string
  ASSERT_NE(s_->size.label, nullptr);
  EXPECT_EQ(GetString(kLabel), L"");

  // A NULL element is stored as an empty string, just like a NULL passed for a single string. The
  // array pointer itself may not be NULL.
  const KChar* tags[3] = {L"red", nullptr, L"\u00e9t\u00e9"};
  ASSERT_EQ(KObjectSetParameter(h_, kTags, tags), 0);
  EXPECT_STREQ(s_->tags[1], L"");
  // Elements without a buffer receive their length in the slot.
  KChar first[8];
  // Each slot is a buffer on the way in, or NULL to ask for a length.
  void* slots[3] = {first, nullptr, nullptr};
  ASSERT_EQ(KObjectGetParameter(h_, kTags, slots), 0);
  EXPECT_STREQ(first, L"red");
  // After the call this slot holds a number and no address, so it must be read as an integer and
  // not followed.
  EXPECT_EQ(reinterpret_cast<intptr_t>(slots[1]), 0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(slots[2]), 3);
  // Setting from the object's own text is safe.
  const KChar* again[3] = {s_->tags[2], s_->tags[2], s_->tags[0]};
  ASSERT_EQ(KObjectSetParameter(h_, kTags, again), 0);
  EXPECT_STREQ(s_->tags[1], L"\u00e9t\u00e9");
  EXPECT_STREQ(s_->tags[2], L"red");
  // A string that was never set reads as empty.
  EXPECT_EQ(KObjectGetParameter(h_, kSerial, nullptr), 0);
}

TEST_F(Parameters, NarrowTwinsUseUtf8) {
  ASSERT_EQ(KObjectSetParameterA(h_, kName, "Caf\xc3\xa9"), 0);
  EXPECT_EQ(GetString(kName), L"Caf\u00e9");
  // The length is in UTF-8 bytes: four characters, the last of which takes two, give 5.
  EXPECT_EQ(KObjectGetParameterA(h_, kName, nullptr), 5);
  char text[16] = {};
  EXPECT_EQ(KObjectGetParameterA(h_, kName, text), 5);
  EXPECT_STREQ(text, "Caf\xc3\xa9");

  ASSERT_EQ(KObjectSetParameterA(h_, kLabel, "\xc3\xa9"), 0);
  EXPECT_STREQ(s_->size.label, L"\u00e9");
  EXPECT_EQ(KObjectGetParameterA(h_, kLabel, nullptr), 2);

  // A character is one UTF-8 byte on set, its UTF-8 bytes on get.
  ASSERT_EQ(KObjectSetParameterA(h_, kLetter, "Q"), 0);
  EXPECT_EQ(s_->letter, L'Q');
  // Written to the field directly, because the narrow set takes a single byte and U+00E9 needs
  // two.
  s_->letter = 0xE9;
  // Four bytes, the most that one character takes in UTF-8.
  char bytes[4] = {};
  ASSERT_EQ(KObjectGetParameterA(h_, kLetter, bytes), 0);
  EXPECT_EQ(std::string(bytes, 2), "\xc3\xa9");
  // The three characters come from three bytes, and no terminator is stored in the field.
  ASSERT_EQ(KObjectSetParameterA(h_, kCode, "xyz"), 0);
  EXPECT_EQ(s_->code[2], L'z');
  // The fourth byte starts as zero and ends the text for the comparison below.
  char code[4] = {};
  ASSERT_EQ(KObjectGetParameterA(h_, kCode, code), 0);
  EXPECT_STREQ(code, "xyz");

  // Names come out as UTF-8 too; other values pass through unchanged.
  EXPECT_EQ(KObjectGetParameterA(h_, Key(kpcName, 0, kGain), text), 4);
  EXPECT_STREQ(text, "Gain");
  int32_t count = 0;
  EXPECT_EQ(KObjectGetParameterA(h_, Key(kpcCount, 0, kTags), &count), 0);
  EXPECT_EQ(count, 3);

  const char* tags[3] = {"one", "two", "three"};
  ASSERT_EQ(KObjectSetParameterA(h_, kTags, tags), 0);
  // 0xFF cannot occur in UTF-8, so the second element fails after the first one has converted.
  const char* broken[3] = {"uno", "\xff\xfe", "tres"};
  EXPECT_EQ(KObjectSetParameterA(h_, kTags, broken), -1);
  // "one" is still there and not "uno": the array is converted completely before the first element
  // is replaced.
  EXPECT_STREQ(s_->tags[0], L"one");
  EXPECT_STREQ(s_->tags[1], L"two");
  EXPECT_STREQ(s_->tags[2], L"three");
  char shortOne[8];
  void* slots[3] = {nullptr, shortOne, nullptr};
  ASSERT_EQ(KObjectGetParameterA(h_, kTags, slots), 0);
  // As with the wide call, slots without a buffer come back holding lengths, here in bytes: 3 for
  // "one" and 5 for "three".
  EXPECT_EQ(reinterpret_cast<intptr_t>(slots[0]), 3);
  EXPECT_STREQ(shortOne, "two");
  EXPECT_EQ(reinterpret_cast<intptr_t>(slots[2]), 5);
}

TEST_F(Parameters, TypeChecksAndPartHooks) {
  int32_t v = 0;
  HKObject derived = nullptr;
  ASSERT_EQ(KObjectCreate(&kDerivedType, &derived), 0);
  // The object derives from kSettingsType and would have the same fields, but this call asks for
  // the exact type.
  EXPECT_EQ(KTypeGetParameter(&kSettingsType, derived, 0, kU8, &v), -10);
  EXPECT_EQ(LastMessage(), L"The specified hObject type is not hType");
  EXPECT_EQ(LastParam(), L"");
  EXPECT_EQ(KObjectGetParameter(derived, kU8, &v), 0);  // through its own type it works
  // Copying compares the types of both objects in the same strict way, even though they share one
  // table.
  EXPECT_EQ(KObjectCopyParameters(h_, derived), -10);
  EXPECT_EQ(LastMessage(), L"hDstObject and hSrcObject have different types");
  KObjectFree(derived);

  HKObject plain = nullptr;
  ASSERT_EQ(KObjectCreate(&kPlainType, &plain), 0);
  // A type without a support record answers -6 to get, set and reset alike.
  EXPECT_EQ(KObjectGetParameter(plain, kU8, &v), -6);
  EXPECT_EQ(LastMessage(), L"The specified object type does not support parameters");
  EXPECT_EQ(KObjectSetParameter(plain, kU8, &v), -6);
  EXPECT_EQ(KObjectResetParameters(plain), -6);
  KObjectFree(plain);

  EXPECT_EQ(KObjectGetParameter(nullptr, kU8, &v), -11);
  EXPECT_EQ(LastMessage(), L"hObject is NULL");
  EXPECT_EQ(KTypeGetParameter(nullptr, h_, 0, kU8, &v), -11);
  EXPECT_EQ(LastMessage(), L"hType is NULL");

  // kGain is a double, but the part hook answers with an int32, so v is the right size.
  ASSERT_EQ(KObjectGetParameterEx(h_, 3, kGain, &v), 0);
  EXPECT_EQ(v, 3013);
  EXPECT_EQ(KObjectGetParameterExA(h_, 3, kGain, &v), -6);
  EXPECT_EQ(LastMessage(), L"The specified object type does not support parameter retrieval with part");
  int32_t four = 4;
  ASSERT_EQ(KObjectSetParameterEx(h_, 2, kGain, &four), 0);
  // 2 + 4, the mark that PartSetW leaves. The gain field is not involved.
  EXPECT_EQ(s_->i16, 6);
  EXPECT_EQ(KObjectSetParameterExA(h_, 2, kGain, &four), -6);
  EXPECT_EQ(LastMessage(), L"The specified object type does not support parameter set with part");

  ASSERT_EQ(KObjectResetParameters(h_), 0);
  // The value written by Reset, which reaches into the nested group as well.
  EXPECT_EQ(s_->size.width, 640);
}

TEST_F(Parameters, CopyTakesPlainFieldsAndLeavesTheRestToTheHook) {
  HKObject other = nullptr;
  ASSERT_EQ(KObjectCreate(&kSettingsType, &other), 0);
  Settings* o = reinterpret_cast<Settings*>(other);
  int32_t ten = 10, width = 33;
  double gain = 2.5;
  const KChar* tags[3] = {L"a", L"b", L"c"};
  ASSERT_EQ(KObjectSetParameter(other, kGain, &gain), 0);
  ASSERT_EQ(KObjectSetParameter(other, kWidth, &width), 0);
  ASSERT_EQ(KObjectSetParameter(other, kName, L"Source"), 0);
  ASSERT_EQ(KObjectSetParameter(other, kTags, tags), 0);
  ASSERT_EQ(KObjectSetParameter(other, kHooked, &ten), 0);
  o->serial = nullptr;  // read-only: not copied by the table
  // The source's threshold was never set and is 0, so this 5 shows whether untouched fields are
  // copied too.
  s_->threshold = 5;
  // The target already owns a string. The copy has to replace it, and the leak checker would
  // report an old block left behind.
  ASSERT_EQ(KObjectSetParameter(h_, kName, L"Old"), 0);

  // Leaves a record from earlier on purpose, since success alone would not show that the copy
  // clears it.
  KErrorSet(-3, L"stale", nullptr, nullptr, nullptr, 0, K_FALSE);
  ASSERT_EQ(KObjectCopyParameters(h_, other), 0);
  EXPECT_EQ(KErrorGetLast(), nullptr);  // the table copy clears first
  EXPECT_EQ(s_->gain, 2.5);
  EXPECT_EQ(s_->size.width, 33);
  EXPECT_EQ(s_->threshold, 0);
  EXPECT_STREQ(s_->name, L"Source");
  EXPECT_NE(s_->name, o->name);  // a copy, not the same block
  EXPECT_STREQ(s_->tags[2], L"c");
  // 10 was stored doubled in the source, and 20 arrives unchanged. Had the copy gone through
  // HookedSet with the stored number, it would be 40.
  EXPECT_EQ(s_->hooked, 20);  // by the copy hook
  EXPECT_STREQ(s_->size.label, L"");  // NULL copies as empty
  KObjectFree(other);
}

TEST_F(Parameters, DefaultFreeReleasesOwnedStrings) {
  const KChar* tags[3] = {L"x", L"y", L"z"};
  ASSERT_EQ(KObjectSetParameter(h_, kTags, tags), 0);
  ASSERT_EQ(KObjectSetParameter(h_, kLabel, L"inner"), 0);
  ASSERT_EQ(KObjectSetParameter(h_, kName, L"Named"), 0);
  // An array on the stack: an attempt to free it would crash or be reported, which makes it a good
  // test that read-only strings are left alone.
  KChar serial[] = L"read-only text owned elsewhere";
  s_->serial = serial;
  // Runs just the string step, so that the object is still alive and its fields can be inspected.
  Kestrel::ParameterTable::ReleaseStrings(h_);
  // The pointers are set to NULL after their blocks are freed. The later release of the whole
  // object can then run the same step again without freeing them twice.
  EXPECT_EQ(s_->name, nullptr);
  EXPECT_EQ(s_->tags[0], nullptr);
  EXPECT_EQ(s_->tags[2], nullptr);
  EXPECT_EQ(s_->size.label, nullptr);
  EXPECT_EQ(s_->serial, serial);
  // The array ends with this function, before TearDown releases the object, so the pointer to it
  // is dropped here.
  s_->serial = nullptr;
  // The full release runs the same step; under the leak checker nothing stays behind.
  ASSERT_EQ(KObjectSetParameter(h_, kName, L"again"), 0);
}

}  // namespace
