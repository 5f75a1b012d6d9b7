// The exposure and gain parameters over the camera's attributes.
#include <filesystem>

#include "ProsilicaFixture.h"

namespace ProsilicaTest {
namespace {

using ProsilicaParameters = ProsilicaFixture;

// Drives the parameter entries that discovery puts on a Camera, and checks them against the fake
// SDK's attributes. Each test adds a camera, has OneCamera(false) discover it without starting
// capture, then calls the entries with the camera's DriverData and a pointer to an int32_t. That
// pointer carries the input of a set and receives the result of a get. Written values are also
// read straight from the fake, so a set and a get that share a mistake cannot hide it.
TEST_F(ProsilicaParameters, AutomaticSettingsSelectTheExposureMode) {
  int index = sdk_->AddCamera(5, "serial", "camera");
  Camera* camera = OneCamera(false);
  ASSERT_NE(camera, nullptr);
  // Any non-zero value means automatic: 7 writes "Auto" and reads back as 1, not 7, while 0 writes
  // "Manual" and reads back as 0.
  for (int32_t value : {1, 0, 7}) {
    // Starts at -1, which is neither answer, so a get that writes nothing is noticed.
    int32_t set = value, got = -1;
    ASSERT_EQ(camera->SetAutomaticSettings(camera->DriverData, &set), 0);
    EXPECT_STREQ(sdk_->Enum(index, "ExposureMode"), value ? "Auto" : "Manual");
    ASSERT_EQ(camera->GetAutomaticSettings(camera->DriverData, &got), 0);
    EXPECT_EQ(got, value ? 1 : 0);
  }
}

TEST_F(ProsilicaParameters, GainAndExposureWriteTheirAttributesWithinTheirRanges) {
  int index = sdk_->AddCamera(5, "serial", "camera");
  sdk_->SetRange(index, "GainValue", 2, 30);
  sdk_->SetRange(index, "ExposureValue", 25, 1000000);
  Camera* camera = OneCamera(false);
  ASSERT_NE(camera, nullptr);
  // The numbers differ between the two rows, so an entry wired to the other attribute gives a
  // wrong value.
  struct {
    const char* attribute;
    CameraParameterProc set, get, min, max;
    int32_t value, low, high;
  } cases[] = {{"GainValue", camera->SetGain, camera->GetGain, camera->GetGainMin, camera->GetGainMax, 17, 2, 30},
               {"ExposureValue", camera->SetExposure, camera->GetExposure, camera->GetExposureMin,
                camera->GetExposureMax, 40000, 25, 1000000}};
  for (const auto& c : cases) {
    int32_t value = c.value, got = 0;
    ASSERT_EQ(c.set(camera->DriverData, &value), 0) << c.attribute;
    EXPECT_EQ(sdk_->Uint32(index, c.attribute), uint32_t(c.value));
    ASSERT_EQ(c.get(camera->DriverData, &got), 0);
    EXPECT_EQ(got, c.value);
    ASSERT_EQ(c.min(camera->DriverData, &got), 0);
    EXPECT_EQ(got, c.low);
    ASSERT_EQ(c.max(camera->DriverData, &got), 0);
    EXPECT_EQ(got, c.high);
    // One past the maximum: 31 for gain, 1000001 for exposure. The set must pass the refusal on as
    // -1.
    int32_t outside = c.high + 1;
    EXPECT_EQ(c.set(camera->DriverData, &outside), -1) << "the camera refuses a value beyond its range";
  }
}

TEST_F(ProsilicaParameters, EachFailingParameterCallGivesItsText) {
  sdk_->AddCamera(5, "serial", "camera");
  // Discovery has to finish before any failure is set, since it reads enum and uint32 attributes
  // itself and drops a camera whose read fails.
  Camera* camera = OneCamera(false);
  ASSERT_NE(camera, nullptr);
  // Here `call` names the bare SDK function, while most texts add the attribute; minimum and
  // maximum come from one range call and so share a text.
  struct {
    CameraParameterProc entry;
    const char* call;
    const char* text;
  } cases[] = {
      {camera->GetAutomaticSettings, "PvAttrEnumGet", "Prosilica SDK > PvAttrEnumGet() call failed"},
      {camera->SetAutomaticSettings, "PvAttrEnumSet", "Prosilica SDK > PvAttrEnumSet(ExposureMode) call failed"},
      {camera->GetGain, "PvAttrUint32Get", "Prosilica SDK > PvAttrUint32Get(GainValue) call failed"},
      {camera->SetGain, "PvAttrUint32Set", "Prosilica SDK > PvAttrUint32Set(GainValue) call failed"},
      {camera->GetGainMin, "PvAttrRangeUint32", "Prosilica SDK > PvAttrRangeUint32(GainValue) call failed"},
      {camera->GetGainMax, "PvAttrRangeUint32", "Prosilica SDK > PvAttrRangeUint32(GainValue) call failed"},
      {camera->GetExposure, "PvAttrUint32Get", "Prosilica SDK > PvAttrUint32Get(ExposureValue) call failed"},
      {camera->SetExposure, "PvAttrUint32Set", "Prosilica SDK > PvAttrUint32Set(ExposureValue) call failed"},
      {camera->GetExposureMin, "PvAttrRangeUint32", "Prosilica SDK > PvAttrRangeUint32(ExposureValue) call failed"},
      {camera->GetExposureMax, "PvAttrRangeUint32", "Prosilica SDK > PvAttrRangeUint32(ExposureValue) call failed"},
  };
  for (const auto& c : cases) {
    sdk_->Fail(c.call);
    // Input for the set entries, and merely a place for the result in the others.
    int32_t value = 1;
    EXPECT_EQ(c.entry(camera->DriverData, &value), -1) << c.text;
    EXPECT_EQ(LastErrorText(), std::filesystem::path(c.text).wstring());
  }
}

}  // namespace
}  // namespace ProsilicaTest
