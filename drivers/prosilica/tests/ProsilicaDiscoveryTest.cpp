// Loading the SDK and discovering cameras.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "ProsilicaFixture.h"
#include "TestData.h"

namespace ProsilicaTest {
namespace {

namespace fs = std::filesystem;

using ProsilicaDiscovery = ProsilicaFixture;

// Runs the driver's discovery against cameras set up on the fake SDK and checks the device list,
// the last-error text and the SDK's call log. Cameras, attributes and failures go onto sdk_ first,
// since Initialize() reads them while it fills devices_. A failure of one camera leaves that
// camera out, while a failure to load or start the SDK makes Initialize() return -1. The loading
// tests swap the fixture's SDK directory for one of their own and let go of sdk_ before they
// initialize.
TEST_F(ProsilicaDiscovery, ListsEachCameraWithItsOneFormat) {
  // Left at the fake's defaults, this camera must be listed as 640 x 480 with a rate of -1; the
  // second, switched to FixedRate, must show its own 15.5.
  int freerun = sdk_->AddCamera(101, "02-2110A-06001", "GC650");
  int fixed = sdk_->AddCamera(102, "02-2110A-06002", "GC1380");
  sdk_->SetUint32(fixed, "Width", 1360);
  sdk_->SetUint32(fixed, "Height", 1024);
  sdk_->SetFloat32(fixed, "FrameRate", 15.5f);
  sdk_->SetEnum(fixed, "FrameStartTriggerMode", "FixedRate");
  (void)freerun;
  ASSERT_EQ(Initialize(), 0);
  // Stops the test here on a wrong count, because CameraAt() gives nullptr past the end and the
  // loop dereferences its result.
  ASSERT_EQ(devices_.Count, 2);
  struct {
    const wchar_t* id;
    CameraVideoFormat format;
  } expected[] = {{L"[0] GC650 02-2110A-06001", {640, 480, -1.0f}}, {L"[1] GC1380 02-2110A-06002", {1360, 1024, 15.5f}}};
  for (int i = 0; i < 2; i++) {
    Camera* camera = CameraAt(i);
    EXPECT_STREQ(camera->Id, expected[i].id);
    ASSERT_EQ(camera->VideoFormats.Count, 1);
    EXPECT_EQ(camera->VideoFormats.Items[0].Width, expected[i].format.Width);
    EXPECT_EQ(camera->VideoFormats.Items[0].Height, expected[i].format.Height);
    EXPECT_EQ(camera->VideoFormats.Items[0].FrameRate, expected[i].format.FrameRate);
    // Compares the whole struct bytewise, so the current format must already equal the single
    // listed one before capturing starts.
    EXPECT_EQ(memcmp(&camera->CurrentVideoFormat, &expected[i].format, sizeof(CameraVideoFormat)), 0);
    EXPECT_EQ(camera->RefreshVideoFormat, nullptr);
    EXPECT_EQ(camera->ApplyVideoFormat, nullptr);
    for (CameraParameterProc entry : {camera->GetAutomaticSettings, camera->SetAutomaticSettings, camera->GetGain,
                                      camera->SetGain, camera->GetGainMin, camera->GetGainMax, camera->GetExposure,
                                      camera->SetExposure, camera->GetExposureMin, camera->GetExposureMax})
      EXPECT_NE(entry, nullptr);
    auto* data = static_cast<ProsilicaCameraData*>(camera->DriverData);
    // Ids follow the order of the AddCamera() calls: 101 at index 0, 102 at index 1.
    EXPECT_EQ(data->UniqueId, 101u + i);
  }
  // Searched as one piece, so no other logged call may come between the SDK's start and the two
  // opens.
  EXPECT_NE(std::string(sdk_->Log()).find("Initialize\nOpen 2\nOpen 2\n"), std::string::npos) << sdk_->Log();
}

TEST_F(ProsilicaDiscovery, NoCameraIsNoFailure) {
  EXPECT_EQ(Initialize(), 0);
  EXPECT_EQ(devices_.Count, 0);
}

TEST_F(ProsilicaDiscovery, EachFailingCallDropsTheCameraWithItsText) {
  const char* const cases[][2] = {
      {"PvCameraOpen", "Prosilica SDK > PvCameraOpen() call failed"},
      {"PvAttrUint32Get(Width)", "Prosilica SDK > PvAttrUint32Get(Width) call failed"},
      {"PvAttrUint32Get(Height)", "Prosilica SDK > PvAttrUint32Get(Height) call failed"},
      {"PvAttrFloat32Get(FrameRate)", "Prosilica SDK > PvAttrFloat32Get(FrameRate) call failed"},
      {"PvAttrEnumGet(FrameStartTriggerMode)", "Prosilica SDK > PvAttrEnumGet(FrameStartTriggerMode) call failed"},
  };
  // Added once for all the cases; each case expects its own text, so an earlier failure must no
  // longer be in force when the next one runs.
  sdk_->AddCamera(7, "serial", "name");
  for (const auto& c : cases) {
    sdk_->Fail(c[0]);
    // Without this, a text left by the previous case could stand in for one this case failed to
    // record.
    KErrorClear();
    // Discovery still returns 0, so the dropped camera shows only in the count and the last error.
    EXPECT_EQ(Initialize(), 0) << c[0];
    EXPECT_EQ(devices_.Count, 0) << c[0];
    // The path conversion serves only to widen the narrow text for the comparison.
    EXPECT_EQ(LastErrorText(), fs::path(c[1]).wstring()) << c[0];
  }
}

TEST_F(ProsilicaDiscovery, AFailingSdkStartIsReported) {
  sdk_->Fail("PvInitialize");
  // Unlike a failing camera, a failing SDK start fails the whole call.
  EXPECT_EQ(Initialize(), -1);
  EXPECT_EQ(LastErrorText(), L"Prosilica SDK > PvInitialize() call failed");
}

// The SDK from a directory of the test's own, with the given mode (none: absent).
struct SdkCopyCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* what;
  int mode;  // -1: no copy
  bool loads;
};

class ProsilicaSdkLoading : public ProsilicaFixture, public ::testing::WithParamInterface<SdkCopyCase> {};

TEST_P(ProsilicaSdkLoading, LoadsOnlyATrustedCopyBesideTheDriver) {
  const SdkCopyCase& c = GetParam();
  std::string dir = KTest::TempDir() + "/sdk";
  fs::create_directories(dir);
  // Set explicitly because the mode of a new directory depends on the umask; this way only the
  // file's mode differs between cases.
  chmod(dir.c_str(), 0755);
  if (c.mode >= 0) {
    std::string copy = dir + "/libPvAPI.so";
    fs::copy_file(std::string(KESTREL_FAKE_PVAPI_DIR) + "/libPvAPI.so", copy, fs::copy_options::overwrite_existing);
    // Needed after the copy, which brings the source file's permissions along.
    chmod(copy.c_str(), static_cast<mode_t>(c.mode));
  }
  ProsilicaSetSdkDirectoryForTests(dir.c_str());
  // The system loader would hand back a copy already in the process.
  sdk_.reset();
  int r = Initialize();
  if (c.loads) {
    EXPECT_EQ(r, 0) << LastErrorText();
  } else {
    EXPECT_EQ(r, -1);
    // A copy refused for its mode gives the same text as an absent one.
    EXPECT_EQ(LastErrorText(), L"Prosilica SDK > cannot find library \"libPvAPI.so\"");
    EXPECT_EQ(ProsilicaSdk(), nullptr);
  }
}

// The write bits for group and others decide: 0755 & 022 is 0 and loads, 0775 leaves 020 and 0757
// leaves 002, and both are refused.
INSTANTIATE_TEST_SUITE_P(Copies, ProsilicaSdkLoading,
                         ::testing::Values(SdkCopyCase{"trusted", 0755, true}, SdkCopyCase{"absent", -1, false},
                                           SdkCopyCase{"group_writable", 0775, false},
                                           SdkCopyCase{"world_writable", 0757, false}),
                         [](const ::testing::TestParamInfo<SdkCopyCase>& info) { return std::string(info.param.what); });

TEST_F(ProsilicaDiscovery, UninitializeEndsAndClosesTheSdk) {
  ASSERT_EQ(Initialize(), 0);
  ASSERT_NE(ProsilicaSdk(), nullptr);
  // TearDown() calls this again, so a second call has to be harmless.
  EXPECT_EQ(ProsilicaUninitialize(), 0);
  EXPECT_EQ(ProsilicaSdk(), nullptr);
  // The log can still be read because sdk_ holds the library open independently of the driver.
  EXPECT_NE(std::string(sdk_->Log()).find("UnInitialize"), std::string::npos);
}

}  // namespace
}  // namespace ProsilicaTest
