// The camera's typed parameters: the table, the set check while capturing, reset,
// copy, the driver-backed values and the password's handling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "CameraRecord.h"
#include "DriverSandbox.h"
#include "KError.h"
#include "KMemory.h"
#include "../../core/tests/LastError.h"

using namespace DevicesTest;
using ::testing::ElementsAre;

namespace {

// Drives a camera's parameters through the generic KObject calls and checks the returned codes,
// the Camera record and the calls that reached the scripted driver. The plan below describes three
// cameras: Source with entries and values for every driver-backed parameter, Target without the
// min and max entries and without values, and Bare with no entries. The fixture writes the plan,
// starts the manager, takes the three handles and then empties the log, so a test's Calls() starts
// from nothing. The last two tests need neither manager nor driver.
const char kTwoCameras[] =
    "camera Source\nentry StartCapturing 0\nentry StopCapturing 0\n"
    "entry GetAutomaticSettings 0\nentry SetAutomaticSettings 0\nentry GetGain 0\nentry SetGain 0\n"
    "entry GetGainMin 0\nentry GetGainMax 0\nentry GetExposure 0\nentry SetExposure 0\n"
    "entry GetExposureMin 0\nentry GetExposureMax 0\n"
    "value AutomaticSettings 1\nvalue Gain 7\nvalue GainMin 1\nvalue GainMax 99\n"
    "value Exposure 300\nvalue ExposureMin 10\nvalue ExposureMax 900\n"
    "camera Target\nentry StartCapturing 0\nentry StopCapturing 0\n"
    "entry GetAutomaticSettings 0\nentry SetAutomaticSettings 0\nentry GetGain 0\nentry SetGain 0\n"
    "entry GetExposure 0\nentry SetExposure 0\n"
    "camera Bare\n";

class CameraParametersTest : public ::testing::Test {
 protected:
  // The plan and the module must be in place before CameraManInitialize. The indexes 0, 1 and 2
  // follow the order of the cameras in the plan.
  void SetUp() override {
    sandbox_.Configure(kTwoCameras);
    sandbox_.Install("VcdA.so");
    ASSERT_EQ(CameraManInitialize(), K_OK);
    ASSERT_EQ(CameraManGetCamera(0, &source_), K_OK);
    ASSERT_EQ(CameraManGetCamera(1, &target_), K_OK);
    ASSERT_EQ(CameraManGetCamera(2, &bare_), K_OK);
    // Drops whatever opening the cameras logged, so the exact call lists in the tests hold only
    // the tests' own calls.
    sandbox_.ClearLog();
  }
  // Runs before sandbox_ is destroyed, so the manager is released while the directory override and
  // the driver's configuration variable still stand.
  void TearDown() override { ReleaseManager(); }

  // Looks past the handle at the record itself, which shows what the calls cannot: null string
  // fields, separate string copies and the header. The cast checks nothing, so pass camera handles
  // only.
  static Camera* Record(HKObject h) { return reinterpret_cast<Camera*>(h); }
  // The first call, without a buffer, gives the length without a terminator; the second fills a
  // string of that size. L"admin" gives 5; an empty text gives 0, and &s[0] is then still a valid
  // address.
  static std::wstring Text(HKObject h, uint16_t id) {
    KResult n = KObjectGetParameter(h, id, nullptr);
    if (n < 0) return L"<error>";
    std::wstring s(static_cast<size_t>(n), L'\0');
    KObjectGetParameter(h, id, &s[0]);
    return s;
  }
  static int32_t Value(HKObject h, uint16_t id) {
    // No test expects -12345, so a getter that returns K_OK without writing its output shows up as
    // a wrong value.
    int32_t v = -12345;
    EXPECT_EQ(KObjectGetParameter(h, id, &v), K_OK) << id;
    return v;
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    // Cuts the prefix up to and including the first ": ", leaving the call and its argument, such
    // as "SetGain 42". It relies on that separator being in the line.
    for (const std::string& line : sandbox_.Log()) calls.push_back(line.substr(line.find(": ") + 2));
    return calls;
  }

  DriverSandbox sandbox_;
  HKObject source_ = nullptr, target_ = nullptr, bare_ = nullptr;
};

TEST_F(CameraParametersTest, PublishesTheTable) {
  struct Row {
    uint16_t id;
    const KChar* name;
    int32_t type;
    KBool readOnly;
  } rows[] = {{10200, L"MirrorHorizontal", kptBoolean, 0}, {10201, L"MirrorVertical", kptBoolean, 0},
              {10301, L"AutomaticSettings", kptBoolean, 0}, {10410, L"Gain", kptUInt32, 0},
              {10411, L"GainMin", kptUInt32, 1},           {10412, L"GainMax", kptUInt32, 1},
              {10420, L"Exposure", kptUInt32, 0},          {10421, L"ExposureMin", kptUInt32, 1},
              {10422, L"ExposureMax", kptUInt32, 1},       {10501, L"IP_UserName", kptString, 0},
              {10502, L"IP_Password", kptString, 0},       {10503, L"IP_ChannelId", kptString, 0},
              {10504, L"IP_ChannelName", kptString, 0},    {10601, L"Video_FileName", kptString, 0},
              {10602, L"Video_DropFrames", kptBoolean, 0}};
  int32_t members = 0;
  // Id 0 with the member-count code asks about the object, not one parameter. The count of 15
  // matches the 15 different ids in rows, so a parameter added to the table without a row here
  // fails the test.
  ASSERT_EQ(KObjectGetParameter(source_, KParameterIdMake(kpcMemberCount, 0, 0), &members), K_OK);
  EXPECT_EQ(members, 15);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    KChar name[64];
    ASSERT_GE(KObjectGetParameter(source_, KParameterIdMake(kpcName, 0, r.id), name), 0);
    EXPECT_EQ(std::wstring(name), r.name);
    int32_t type = -1;
    // Starts as neither K_TRUE nor K_FALSE, so an output left unwritten cannot match a row.
    KBool readOnly = -1;
    ASSERT_EQ(KObjectGetParameter(source_, KParameterIdMake(kpcType, 0, r.id), &type), K_OK);
    ASSERT_EQ(KObjectGetParameter(source_, KParameterIdMake(kpcIsReadOnly, 0, r.id), &readOnly), K_OK);
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(readOnly, r.readOnly);
  }
  EXPECT_EQ(CameraTypeOf()->ParameterSupport, Record(source_)->Header.Type->ParameterSupport);
}

TEST_F(CameraParametersTest, ReadsTheDriverBackedValuesThroughItsEntries) {
  EXPECT_EQ(Value(source_, 10301), 1);
  EXPECT_EQ(Value(source_, 10410), 7);
  EXPECT_EQ(Value(source_, 10411), 1);
  EXPECT_EQ(Value(source_, 10412), 99);
  EXPECT_EQ(Value(source_, 10420), 300);
  EXPECT_EQ(Value(source_, 10421), 10);
  EXPECT_EQ(Value(source_, 10422), 900);
  int32_t gain = 42;
  ASSERT_EQ(KObjectSetParameter(source_, 10410, &gain), K_OK);
  EXPECT_EQ(Value(source_, 10410), 42);
  // The seven reads before the set and the one after it leave no line in the log; only the set
  // does. The 42 read back therefore comes from a value the driver keeps.
  EXPECT_THAT(Calls(), ElementsAre("SetGain 42"));
  EXPECT_EQ(KObjectGetParameter(bare_, 10410, &gain), K_E_NOT_SUPPORTED);
}

TEST_F(CameraParametersTest, OnlyTheLiveParametersChangeWhileCapturing) {
  const KChar* text = L"admin";
  KBool on = K_TRUE;
  int32_t number = 5;
  // The value is passed on as KObjectSetParameter takes it: the address of a flag or number, but
  // for a text the pointer to its characters.
  struct Case {
    uint16_t id;
    const void* value;
    KResult idle;
    KResult capturing;
  } cases[] = {
      {10200, &on, K_OK, K_OK},
      {10201, &on, K_OK, K_OK},
      {10301, &on, K_OK, K_OK},
      {10410, &number, K_OK, K_OK},
      {10420, &number, K_OK, K_OK},
      {10411, &number, K_E_PARAMETER_READ_ONLY, K_E_INVALID_OPERATION},  // -7 comes before -101
      {10422, &number, K_E_PARAMETER_READ_ONLY, K_E_INVALID_OPERATION},
      {10501, text, K_OK, K_E_INVALID_OPERATION},
      {10502, text, K_OK, K_E_INVALID_OPERATION},
      {10601, text, K_OK, K_E_INVALID_OPERATION},
      {10602, &on, K_OK, K_E_INVALID_OPERATION},
  };
  // The idle pass also stores L"admin" in 10501, which the read at the end of the test expects to
  // find while the camera captures.
  for (const Case& c : cases) EXPECT_EQ(KObjectSetParameter(source_, c.id, c.value), c.idle) << c.id;
  ASSERT_EQ(CameraStartCapturing(source_), K_OK);
  sandbox_.ClearLog();
  for (const Case& c : cases) {
    // Without this, the message of an earlier refused set could satisfy the check for a later one.
    KErrorClear();
    EXPECT_EQ(KObjectSetParameter(source_, c.id, c.value), c.capturing) << c.id;
    if (c.capturing == K_E_INVALID_OPERATION) {
      EXPECT_EQ(KTestError::Message(), L"Cannot set parameter while camera is capturing");
    }
  }
  // Only the three driver-backed live parameters arrive, in the order of the cases. The two mirror
  // flags are accepted as well but stay in the host, and a refused set never reaches the driver.
  EXPECT_THAT(Calls(), ElementsAre("SetAutomaticSettings 1", "SetGain 5", "SetExposure 5"));
  // The whole key is compared: the live id with a get code is another key.
  EXPECT_EQ(CameraCanSetParameter(source_, 0, KParameterIdMake(kpcName, 0, 10410)), K_E_INVALID_OPERATION);
  // 10501 is refused for a capturing camera, but a null camera has no capture that could forbid
  // it.
  EXPECT_EQ(CameraCanSetParameter(nullptr, 0, 10501), K_OK);
  // Reads are never checked.
  EXPECT_EQ(Text(source_, 10501), L"admin");
}

TEST_F(CameraParametersTest, ResetRestoresTheHostDefaultsAndKeepsTheDriversValues) {
  KBool on = K_TRUE, off = K_FALSE;
  // Each host field is first moved away from its default so that the reset has something to undo;
  // Video_DropFrames starts as true and is therefore set to false.
  ASSERT_EQ(KObjectSetParameter(source_, 10200, &on), K_OK);
  ASSERT_EQ(KObjectSetParameter(source_, 10201, &on), K_OK);
  ASSERT_EQ(KObjectSetParameter(source_, 10602, &off), K_OK);
  for (uint16_t id : {10501, 10502, 10503, 10504, 10601})
    ASSERT_EQ(KObjectSetParameter(source_, id, L"text"), K_OK) << id;
  int32_t gain = 11;
  ASSERT_EQ(KObjectSetParameter(source_, 10410, &gain), K_OK);
  ASSERT_EQ(CameraStartCapturing(source_), K_OK);
  sandbox_.ClearLog();

  ASSERT_EQ(KObjectResetParameters(source_), K_OK);
  EXPECT_THAT(Calls(), ElementsAre("StopCapturing")) << "a reset stops a capturing camera first";
  Camera* c = Record(source_);
  EXPECT_FALSE(c->IsCapturing);
  EXPECT_EQ(c->MirrorHorizontal, K_FALSE);
  EXPECT_EQ(c->MirrorVertical, K_FALSE);
  EXPECT_EQ(c->Video_DropFrames, K_TRUE);
  // The default of a text is a null pointer in the record, not an empty string.
  for (KChar* field : {c->IP_UserName, c->IP_Password, c->IP_ChannelId, c->IP_ChannelName, c->Video_FileName})
    EXPECT_EQ(field, nullptr);
  // The gain set before the reset survives: the driver holds it, and the log above shows no
  // SetGain during the reset.
  EXPECT_EQ(Value(source_, 10410), 11);
  EXPECT_EQ(CameraResetParameters(nullptr), K_OK);
}

TEST_F(CameraParametersTest, AFailedStopLeavesTheParametersAsTheyWere) {
  // SetUp has already started the manager with the other plan, so it must be released before a new
  // plan can count. The installed module stays in place and is used again.
  ReleaseManager();
  sandbox_.Configure("camera Cam\nentry StartCapturing 0\nentry StopCapturing -14\n");
  ASSERT_EQ(CameraManInitialize(), K_OK);
  HKObject hCamera = nullptr;
  ASSERT_EQ(CameraManGetCamera(0, &hCamera), K_OK);
  KBool on = K_TRUE;
  ASSERT_EQ(KObjectSetParameter(hCamera, 10200, &on), K_OK);
  ASSERT_EQ(CameraStartCapturing(hCamera), K_OK);
  // The driver's -14 comes back as K_E_IO, and the reset ends there, before it touches a field.
  EXPECT_EQ(KObjectResetParameters(hCamera), K_E_IO);
  EXPECT_EQ(Record(hCamera)->MirrorHorizontal, K_TRUE);
}

TEST_F(CameraParametersTest, CopiesDriverValuesThenTheHostFields) {
  KBool on = K_TRUE, off = K_FALSE;
  ASSERT_EQ(KObjectSetParameter(source_, 10200, &on), K_OK);
  ASSERT_EQ(KObjectSetParameter(source_, 10602, &off), K_OK);
  ASSERT_EQ(KObjectSetParameter(source_, 10501, L"user"), K_OK);
  ASSERT_EQ(KObjectSetParameter(source_, 10502, L"secret"), K_OK);
  ASSERT_EQ(KObjectCopyParameters(target_, source_), K_OK);
  // The limits are not copied, which is why Target can do without min and max entries. The values
  // 1, 7 and 300 are those of Source; the host fields are copied without a driver call.
  EXPECT_THAT(Calls(), ElementsAre("SetAutomaticSettings 1", "SetGain 7", "SetExposure 300"));
  EXPECT_EQ(Value(target_, 10410), 7);
  EXPECT_EQ(Value(target_, 10420), 300);
  EXPECT_EQ(Value(target_, 10200), K_TRUE);
  EXPECT_EQ(Value(target_, 10602), K_FALSE);
  EXPECT_EQ(Text(target_, 10501), L"user");
  EXPECT_EQ(Text(target_, 10502), L"secret");
  // Two records sharing one string would break as soon as either camera replaced or released it.
  EXPECT_NE(Record(target_)->IP_Password, Record(source_)->IP_Password) << "a copy of its own";
  EXPECT_NE(Record(target_)->IP_UserName, Record(source_)->IP_UserName);

  // A camera without the entries cannot take or give them.
  EXPECT_EQ(KObjectCopyParameters(bare_, source_), K_E_NOT_SUPPORTED);
  EXPECT_EQ(KObjectCopyParameters(target_, bare_), K_E_NOT_SUPPORTED);

  // Only the target captures here; the source is idle, so it is the receiving camera's state that
  // forbids the copy.
  ASSERT_EQ(CameraStartCapturing(target_), K_OK);
  EXPECT_FAILS(KObjectCopyParameters(target_, source_), K_E_INVALID_OPERATION,
               L"Cannot copy parameters while camera is capturing", L"");
}

TEST_F(CameraParametersTest, KeepsThePasswordReadableInBothEncodings) {
  ASSERT_EQ(KObjectSetParameterA(source_, 10502, "p\xc3\xa4ss"), K_OK);
  EXPECT_EQ(Text(source_, 10502), L"p\u00e4ss");
  char narrow[16] = {};
  ASSERT_EQ(KObjectGetParameterA(source_, 10502, narrow), 5);
  EXPECT_STREQ(narrow, "p\xc3\xa4ss");
  ASSERT_EQ(KObjectSetParameter(source_, 10502, nullptr), K_OK);  // NULL sets the empty text
  EXPECT_EQ(Text(source_, 10502), L"");
}

TEST(CameraSecret, WipingOverwritesEveryCharacter) {
  KChar text[] = L"hunter2-\u00e9\u4e2d";
  // Eleven elements less the terminator give 10. Measuring the text after the wipe would give 0
  // and leave the loop nothing to check.
  const size_t length = sizeof(text) / sizeof(text[0]) - 1;
  Kestrel::Devices::WipeText(text);
  for (size_t i = 0; i < length; i++) EXPECT_EQ(text[i], L'\0') << i;
}

TEST(CameraObject, IsSelfOwnedWithTheHostDefaults) {
  HKObject hCamera = nullptr;
  ASSERT_EQ(CameraCreate(&hCamera), K_OK);
  Camera* c = reinterpret_cast<Camera*>(hCamera);
  EXPECT_EQ(c->Header.Owner, hCamera);
  EXPECT_EQ(c->Header.Type, CameraTypeOf());
  EXPECT_EQ(c->Video_DropFrames, K_TRUE);
  EXPECT_EQ(c->MirrorHorizontal, K_FALSE);
  EXPECT_EQ(CameraTypeOf()->Size, sizeof(Camera));
  KObjectFree(hCamera);  // ignored: the camera owns itself
  // Setting parameters after the ignored free shows that the record is still alive, and gives the
  // real free below two strings to release.
  ASSERT_EQ(KObjectSetParameter(hCamera, 10502, L"secret"), K_OK);
  ASSERT_EQ(KObjectSetParameter(hCamera, 10501, L"user"), K_OK);
  // With no owner left, the next KObjectFree takes effect.
  c->Header.Owner = nullptr;
  KObjectFree(hCamera);  // without a driver; the strings go too (LSan checks)
}

}  // namespace
