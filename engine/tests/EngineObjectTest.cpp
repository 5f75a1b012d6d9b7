/*
 * Checks the engine as an object of the type system: its handle and type record, the parts built
 * with it, and its eight parameters as reached through the generic KObject calls. kTable is the
 * shared expectation, and Get and Set turn its double values into the width each parameter needs.
 * The tests change parameters through the handle and read them back there or in the engine's own
 * Parameters(). Where a restart is expected, TrackerStarted first lowers the flag that
 * NeedsReconfigure reports.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "KCore.h"
#include "KParameter.h"
#include "OldProcessor.h"
#include "Thrown.h"

using namespace EngineTest;

namespace {

KParameterId Key(uint32_t code, uint32_t index, uint16_t id) { return KParameterIdMake(code, index, id); }
// Index 0 goes with the value code; the tests use other indexes for positions in the member list
// or in a list of standard values.
KParameterId Value(uint16_t id) { return Key(kpcValue, 0, static_cast<uint16_t>(id)); }

int32_t GetInt(OBEngine* e, uint16_t id) {
  // -12345 is neither a default nor a changed value in kTable, so a read that writes nothing
  // cannot pass for a good one.
  int32_t v = -12345;
  EXPECT_EQ(0, KObjectGetParameter(e->GetHandle(), Value(id), &v)) << id;
  return v;
}
double GetDouble(OBEngine* e, uint16_t id) {
  double v = -12345.0;
  EXPECT_EQ(0, KObjectGetParameter(e->GetHandle(), Value(id), &v)) << id;
  return v;
}

// Hooks called directly answer with a code instead of throwing, so their message has to be fetched
// from the last error record. A negative length means that no text could be read, and the
// placeholder then makes the comparison fail readably.
std::wstring LastMessage() {
  KChar text[256] = {};
  return KErrorGetMessageW(KErrorGetLast(), text) >= 0 ? std::wstring(text) : L"<no record>";
}

// The eight parameters in table order, with their types, names and defaults.
struct ParameterRow {
  uint16_t id;
  KParameterType type;
  const wchar_t* name;
  // A double holds each of the table's booleans and int32 values exactly, so one column serves all
  // three types.
  double defaultValue;
  // Differs from the default in each row, so a set, copy or reset that does nothing is noticed.
  double changed;
};
// The row order matters: the enumeration test compares position i with row i, and the hook test
// picks useTracking as member 0 and recSpeed as member 3.
const ParameterRow kTable[] = {
    {OB_PARAMETER_USE_TRACKING, kptBoolean, L"useTracking", 0, 1},
    {OB_PARAMETER_ENHANCE_MASK, kptBoolean, L"enhanceMask", 0, 1},
    {OB_PARAMETER_ADAPTING_SEP, kptBoolean, L"adaptingSep", 0, 1},
    {OB_PARAMETER_REC_SPEED, kptInt32, L"recSpeed", 256, 0},
    {OB_PARAMETER_LRN_MODE, kptInt32, L"lrnMode", 0, 2},
    {OB_PARAMETER_REC_TRANSFORM_TYPE, kptInt32, L"recTransformType", 0, 3},
    {OB_PARAMETER_GENERALIZATION_THRESHOLD, kptDouble, L"generalizationThreshold", 0.0, 0.25},
    {OB_PARAMETER_RECOGNITION_THRESHOLD, kptDouble, L"recognitionThreshold", 100000.0, 77.5},
};

// Booleans share the int32 path; only doubles need a buffer of their own type.
double Get(OBEngine* e, const ParameterRow& row) {
  return row.type == kptDouble ? GetDouble(e, row.id) : GetInt(e, row.id);
}
void Set(OBEngine* e, const ParameterRow& row, double value) {
  // Converted before the choice below, so that p points at a variable that lives until the call is
  // made.
  const int32_t i = static_cast<int32_t>(value);
  const void* p = row.type == kptDouble ? static_cast<const void*>(&value) : static_cast<const void*>(&i);
  // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, not the
  // calling test.
  ASSERT_EQ(0, KObjectSetParameter(e->GetHandle(), Value(row.id), p)) << row.id;
}

TEST(EngineObject, NewEngineHasTheDefaultsAndNoFrameSizes) {
  EnginePtr e = NewEngine();
  for (const ParameterRow& row : kTable) EXPECT_EQ(row.defaultValue, Get(e.get(), row)) << row.id;
  EXPECT_EQ(0, e->GetImageSize().Width);
  EXPECT_EQ(0, e->GetImageSize().Height);
  EXPECT_EQ(0, e->GetTrackingImageSize().Width);
  EXPECT_EQ(0, e->GetTrackingImageSize().Height);
  // A new engine needs its tracker configured before anything has been set.
  EXPECT_TRUE(e->NeedsReconfigure());
  EXPECT_TRUE(e->RgbWorkImages().empty());
  EXPECT_FALSE(e->IsBackgroundReady());
}

TEST(EngineObject, ComponentsAreBuiltWithTheEngine) {
  // No frame size, model or parameter is set first: the parts must exist as soon as the
  // constructor is done.
  EnginePtr e = NewEngine();
  uint32_t id = 0;
  e->KeypointExtractor().GetTypeId(&id);
  EXPECT_EQ(Kestrel::Orbiscan::Internal::kExtractorKmsfTypeId, id);
  e->TextureExtractor().GetTypeId(&id);
  EXPECT_EQ(Kestrel::Orbiscan::Internal::kExtractorTextureTypeId, id);
  e->Matcher().GetTypeId(&id);
  EXPECT_EQ(Kestrel::Orbiscan::Internal::kMatcherKmsfTypeId, id);
  EXPECT_EQ(0u, e->LearnTemplate().Count());
  EXPECT_EQ(0u, e->TestTemplate().Count());
  e->LearnTextureTemplate().GetTypeId(&id);
  EXPECT_EQ(Kestrel::Orbiscan::Internal::kTemplateTextureTypeId, id);
  EXPECT_EQ(0, e->Segmenter().GetMode());
  EXPECT_EQ(0, e->Aggregator().results.GetCount());
}

TEST(EngineObject, TypeRecordLeadsBackToTheEngine) {
  EnginePtr e = NewEngine();
  HKObject h = e->GetHandle();
  EXPECT_EQ(OBEngineTypeOf(), h->Type);
  EXPECT_EQ(nullptr, h->Owner);
  EXPECT_EQ(e.get(), OBEngine::FromHandle(h));
  // Compared as plain addresses: the instance found from the handle must be the engine object
  // itself.
  EXPECT_EQ(static_cast<void*>(e.get()), K_OBJECT_INSTANCE(h));
  EXPECT_TRUE(KObjectIsOfType(KObjectTypeOf(), h));
  KChar name[32] = {};
  // The answer is the length without the terminator, 8 for "OBEngine".
  ASSERT_EQ(8, KTypeGetNameW(OBEngineTypeOf(), name));
  EXPECT_STREQ(L"OBEngine", name);
  EXPECT_STREQ(L"OBEngine", e->GetClass()->name);
  EXPECT_EQ(Kestrel::KNativeObject::ClassInfo(), e->GetClass()->base);
  EXPECT_EQ(sizeof(OBEngine), OBEngineTypeOf()->Size);
}

TEST(EngineObject, ParametersEnumerateInTableOrderWithTheirNamesAndTypes) {
  EnginePtr e = NewEngine();
  HKObject h = e->GetHandle();
  int32_t count = 0;
  ASSERT_EQ(0, KObjectGetParameter(h, Key(kpcMemberCount, 0, 0), &count));
  // Must stop the test on failure, because the loop below indexes the eight rows of kTable with
  // this count.
  ASSERT_EQ(8, count);
  for (int32_t i = 0; i < count; ++i) {
    const ParameterRow& row = kTable[i];
    // The id is read into 16 bits, unlike the count and the type, which are read into 32.
    uint16_t id = 0;
    ASSERT_EQ(0, KObjectGetParameter(h, Key(kpcMemberId, static_cast<uint32_t>(i), 0), &id));
    EXPECT_EQ(row.id, id) << "position " << i;
    KChar name[64] = {};
    // Reading a name answers its length, so success here is 8 for "recSpeed" and not 0.
    EXPECT_EQ(static_cast<KResult>(wcslen(row.name)), KObjectGetParameter(h, Key(kpcName, 0, row.id), name));
    EXPECT_STREQ(row.name, name);
    uint32_t type = 0;
    ASSERT_EQ(0, KObjectGetParameter(h, Key(kpcType, 0, row.id), &type));
    EXPECT_EQ(static_cast<uint32_t>(row.type), type) << row.id;
    for (KParameterCode flag : {kpcIsStatic, kpcIsReadOnly, kpcHasMinValue, kpcHasMaxValue}) {
      // Starts true so that an answer left unwritten fails the check.
      KBool value = K_TRUE;
      ASSERT_EQ(0, KObjectGetParameter(h, Key(flag, 0, row.id), &value));
      EXPECT_FALSE(value) << row.id << " flag " << flag;
    }
  }
}

TEST(EngineObject, EnumeratedParametersListTheirStandardValuesAndNames) {
  // The lists are in position order, not sorted by value: recSpeed has 256, Low, at index 0 and 0,
  // High, at index 1.
  const struct {
    uint16_t id;
    std::vector<int32_t> values;
    std::vector<std::wstring> names;
  } cases[] = {
      {OB_PARAMETER_REC_SPEED, {256, 0}, {L"Low", L"High"}},
      {OB_PARAMETER_LRN_MODE, {0, 1, 2}, {L"LowProfile", L"HighProfile", L"HighProfileEx"}},
      {OB_PARAMETER_REC_TRANSFORM_TYPE, {0, 1, 2, 3}, {L"Auto", L"Perspective", L"Affine", L"Similarity"}},
  };
  EnginePtr e = NewEngine();
  HKObject h = e->GetHandle();
  for (const auto& c : cases) {
    int32_t count = -1;
    ASSERT_EQ(0, KObjectGetParameter(h, Key(kpcStandardValueCount, 0, c.id), &count));
    ASSERT_EQ(static_cast<int32_t>(c.values.size()), count) << c.id;
    for (int32_t i = 0; i < count; ++i) {
      int32_t value = -1;
      // The hook answers with its name copy's result: the name's length.
      ASSERT_EQ(static_cast<KResult>(c.names[static_cast<size_t>(i)].size()),
                KObjectGetParameter(h, Key(kpcStandardValue, static_cast<uint32_t>(i), c.id), &value));
      EXPECT_EQ(c.values[static_cast<size_t>(i)], value);
      // A null buffer asks for the length alone. The buffer made from it needs one more place for
      // the terminator: "HighProfileEx" answers 13 and gets 14.
      const KResult length = KObjectGetParameter(h, Key(kpcStandardValueName, static_cast<uint32_t>(i), c.id), nullptr);
      ASSERT_EQ(static_cast<KResult>(c.names[static_cast<size_t>(i)].size()), length);
      std::vector<KChar> name(static_cast<size_t>(length) + 1);
      ASSERT_EQ(length, KObjectGetParameter(h, Key(kpcStandardValueName, static_cast<uint32_t>(i), c.id), name.data()));
      EXPECT_EQ(c.names[static_cast<size_t>(i)], std::wstring(name.data()));
    }
  }
  KBool has = K_TRUE;
  ASSERT_EQ(0, KObjectGetParameter(h, Key(kpcHasStandardValues, 0, OB_PARAMETER_USE_TRACKING), &has));
  EXPECT_FALSE(has);
}

TEST(EngineObject, ValuesAreStoredAsGivenAndResetRestoresTheDefaults) {
  ModelPtr model = NewModel();
  // The model and the frame size set further down are there to show what a reset leaves alone.
  AddInstance(model.get(), {true, false, 0, 3}, 1);
  EnginePtr e = NewEngine();
  e->AddModel(model.get(), 42);
  for (const ParameterRow& row : kTable) Set(e.get(), row, row.changed);
  for (const ParameterRow& row : kTable) EXPECT_EQ(row.changed, Get(e.get(), row)) << row.id;
  // Reads the engine's own fields as well, so the generic calls are shown to reach them and not a
  // separate store.
  EXPECT_EQ(1, e->Parameters().useTracking);
  EXPECT_EQ(0, e->Parameters().recSpeed);
  EXPECT_EQ(77.5, e->Parameters().recognitionThreshold);
  // The enumerations' lists name the usual values only: any other int32 is stored.
  for (uint16_t id : {OB_PARAMETER_LRN_MODE, OB_PARAMETER_REC_SPEED, OB_PARAMETER_REC_TRANSFORM_TYPE})
    for (int32_t odd : {-77, 4, INT32_MAX}) {
      EXPECT_EQ(0, KObjectSetParameter(e->GetHandle(), Value(id), &odd)) << id << " " << odd;
      EXPECT_EQ(odd, GetInt(e.get(), id));
    }
  const double anyThreshold = -1e300;
  ASSERT_EQ(0, KObjectSetParameter(e->GetHandle(), Value(OB_PARAMETER_RECOGNITION_THRESHOLD), &anyThreshold));
  EXPECT_EQ(-1e300, e->Parameters().recognitionThreshold);

  e->SetImageSize({32, 24});
  // Kept to show that the reset leaves the same image in place instead of building a new one.
  Kestrel::Images::KImage* firstWorkImage = e->RgbWorkImages()[0];
  // Setting useTracking and adding the model came earlier, so the flag has to be lowered here for
  // the reset alone to raise it.
  e->TrackerStarted();
  ASSERT_EQ(0, KObjectResetParameters(e->GetHandle()));
  for (const ParameterRow& row : kTable) EXPECT_EQ(row.defaultValue, Get(e.get(), row)) << row.id;
  EXPECT_TRUE(e->NeedsReconfigure());
  EXPECT_EQ(32, e->GetImageSize().Width) << "frame sizes are not parameters";
  EXPECT_EQ(firstWorkImage, e->RgbWorkImages()[0]);
  ASSERT_EQ(1, e->GetModelCount()) << "nor are the models";
  EXPECT_EQ(42u, e->ModelIds()[0]);
  EXPECT_TRUE(model->IsLocked());
}

TEST(EngineObject, EverySetOfUseTrackingRestartsTracking) {
  EnginePtr e = NewEngine();
  // The first value equals the default and the third repeats the second, so neither changes
  // anything, yet both must ask for a restart.
  for (KBool value : {K_FALSE, K_TRUE, K_TRUE}) {
    e->TrackerStarted();
    ASSERT_EQ(0, KObjectSetParameter(e->GetHandle(), Value(OB_PARAMETER_USE_TRACKING), &value));
    EXPECT_TRUE(e->NeedsReconfigure()) << "set to " << value;
    EXPECT_EQ(value, e->Parameters().useTracking);
  }
  e->TrackerStarted();
  const int32_t speed = 0;
  ASSERT_EQ(0, KObjectSetParameter(e->GetHandle(), Value(OB_PARAMETER_REC_SPEED), &speed));
  EXPECT_FALSE(e->NeedsReconfigure()) << "only useTracking has a setter";
}

TEST(EngineObject, CopyTakesAllEightValuesAndRestartsTheDestination) {
  ModelPtr model = NewModel();
  AddInstance(model.get(), {true, false, 0, 3}, 1);
  EnginePtr source = NewEngine(), destination = NewEngine();
  destination->AddModel(model.get(), 7);
  // The destination still has its defaults and each changed value differs from its default, so a
  // value left out of the copy shows.
  for (const ParameterRow& row : kTable) Set(source.get(), row, row.changed);
  destination->SetImageSize({16, 16});
  destination->TrackerStarted();
  // Setting useTracking raised the source's flag; it is lowered so that the copy can be shown to
  // leave the source alone.
  source->TrackerStarted();
  ASSERT_EQ(0, KObjectCopyParameters(destination->GetHandle(), source->GetHandle()));
  for (const ParameterRow& row : kTable) EXPECT_EQ(row.changed, Get(destination.get(), row)) << row.id;
  EXPECT_TRUE(destination->NeedsReconfigure());
  EXPECT_FALSE(source->NeedsReconfigure());
  // The source has no frame size and no models, so the 16 and the single model here are the
  // destination's own.
  EXPECT_EQ(16, destination->GetImageSize().Width);
  EXPECT_EQ(1, destination->GetModelCount());
  EXPECT_EQ(0, source->GetModelCount());
}

TEST(EngineObject, PartsOtherThanZeroAreNotSupported) {
  EnginePtr e = NewEngine();
  // 0 is a value recSpeed accepts, so if the part number were ignored the set below would store
  // it; the 256 at the end shows that it did not.
  int32_t v = 0;
  EXPECT_EQ(K_E_NOT_SUPPORTED, KObjectGetParameterEx(e->GetHandle(), 1, Value(OB_PARAMETER_REC_SPEED), &v));
  EXPECT_EQ(K_E_NOT_SUPPORTED, KObjectSetParameterEx(e->GetHandle(), 2, Value(OB_PARAMETER_REC_SPEED), &v));
  EXPECT_EQ(256, e->Parameters().recSpeed);
}

TEST(EngineObject, HooksRefuseANullObject) {
  // Taken from the type record so that the hooks can be called directly with arguments of the
  // test's choosing.
  const KParameterSupport* support = OBEngineTypeOf()->ParameterSupport;
  ASSERT_NE(nullptr, support);
  EXPECT_EQ(nullptr, support->GetParameterWithPartW);
  EXPECT_EQ(nullptr, support->SetParameterWithPartW);
  EXPECT_EQ(K_E_ARGUMENT_NULL, support->CanSetParameter(nullptr, 0, Value(OB_PARAMETER_REC_SPEED)));
  EXPECT_EQ(L"Argument is NULL", LastMessage());
  EXPECT_EQ(K_E_ARGUMENT_NULL, support->ResetParameters(nullptr));
  // The address of support merely serves as a value pointer that is not null, leaving the object
  // as the only null argument.
  EXPECT_EQ(K_E_ARGUMENT_NULL, KTypeSetParameter(OBEngineTypeOf(), nullptr, 0, Value(OB_PARAMETER_REC_SPEED),
                                                 &support));
  const KParameterDescriptor& useTracking = support->RootParameter->Members[0];
  const KBool on = K_TRUE;
  EXPECT_EQ(K_E_ARGUMENT_NULL, useTracking.SetValue(nullptr, &on));
  // Standard values with NULL value and buffer still answer the name's length.
  const KParameterDescriptor& recSpeed = support->RootParameter->Members[3];
  // Index -1 lies outside the list and still answers a length, not an error; index 1 is High, with
  // 4 characters.
  EXPECT_EQ(2, recSpeed.GetStandardValue(-1, nullptr, nullptr));
  EXPECT_EQ(4, recSpeed.GetStandardValue(1, nullptr, nullptr));
}

TEST(EngineObject, ProcessorWithoutSse2GetsNoEngine) {
  // Kept so that the real record can be put back; the engine's constructor consults the installed
  // one.
  const Kestrel::Processor::Record real = Kestrel::Processor::Installed();
  Kestrel::Processor::Install(Kestrel::Processor::Decode(ReadOldProcessor, nullptr));
  OBEngine* engine = nullptr;
  // Catch turns the exception into a record, so control is sure to reach the line that puts the
  // real processor back before anything is checked. A constructor that throws never reaches the
  // assignment, which is why engine stays null.
  const Thrown t = Catch([&] { engine = new OBEngine(); });
  Kestrel::Processor::Install(real);
  EXPECT_EQ(nullptr, engine);
  EXPECT_EQ(K_E_NOT_SUPPORTED, t.code);
  EXPECT_EQ(L"Processor does not supports sse2", t.message);
  EXPECT_EQ(L"KNotSupportedException", t.className);
  EnginePtr again = NewEngine();  // the real processor is back
  EXPECT_EQ(256, again->Parameters().recSpeed);
}

}  // namespace
