// The real plug-in, loaded by the device manager from a Vcd directory of the test's
// own, with the fake SDK beside it or not.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "KCamera.h"
#include "CameraMan.h"
#include "FakeSdk.h"
#include "ModuleDirectory.h"
#include "PluginModule.h"
#include "TestData.h"

namespace ProsilicaTest {
namespace {

namespace fs = std::filesystem;

// Loads the built plug-in through the device manager, as a host would, from a Vcd directory made
// for the test. SetUp() installs the driver there and points the module directory at its parent;
// this must precede CameraManInitialize(), which loads the drivers. A test that needs the SDK
// installs it beside the driver and adds cameras to that same copy first.
class ProsilicaPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = KTest::TempDir();
    vcd_ = root_ + "/Vcd";
    fs::create_directories(vcd_);
    chmod(vcd_.c_str(), 0755);
    driver_ = Install(KESTREL_PROSILICA_PLUGIN, "VcdProsilica.so");
    Kestrel::Devices::SetModuleDirectoryOverride(root_);
  }
  void TearDown() override { Kestrel::Devices::SetModuleDirectoryOverride(""); }
  // Returns the installed path, which the tests need to open the SDK copy or to ask whether the
  // driver is still mapped.
  std::string Install(const std::string& from, const std::string& name) {
    std::string path = vcd_ + "/" + name;
    fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string root_, vcd_, driver_;
};

TEST_F(ProsilicaPlugin, ExportsOnlyItsTwoEntriesAndNamesNoSdk) {
  EXPECT_EQ(KTest::ExportedSymbols(KESTREL_PROSILICA_PLUGIN), (std::set<std::string>{"Initialize", "Uninitialize"}));
  std::vector<std::string> needed = KTest::NeededLibraries(KESTREL_PROSILICA_PLUGIN);
  // An empty list would let the loop below pass without checking anything.
  EXPECT_FALSE(needed.empty()) << "readelf read the module";
  // A link-time dependency would keep the plug-in from loading at all where the SDK is absent.
  for (const std::string& library : needed) EXPECT_EQ(library.find("PvAPI"), std::string::npos) << library;
}

TEST_F(ProsilicaPlugin, WithoutTheSdkTheHostUnloadsTheDriver) {
  ASSERT_EQ(CameraManInitialize(), K_OK);
  int32_t count = -1;
  // A driver without its SDK is no error for the host, which simply lists no cameras.
  EXPECT_EQ(CameraManGetCameraCount(&count), K_OK);
  EXPECT_EQ(count, 0);
  // Checked before CameraManUninitialize(), so the unloading is shown to happen during
  // initialization.
  EXPECT_FALSE(KTest::IsMapped(driver_));
  CameraManUninitialize();
}

TEST_F(ProsilicaPlugin, FindsTheSdkBesideItAndListsItsCameras) {
  std::string sdkPath = Install(std::string(KESTREL_FAKE_PVAPI_DIR) + "/libPvAPI.so", "libPvAPI.so");
  FakeSdk sdk(sdkPath);  // the very copy the driver will open, to set its cameras up
  ASSERT_NE(sdk.handle, nullptr);
  // Has to come before CameraManInitialize(), which runs the discovery.
  sdk.AddCamera(9, "S-9", "GE680");
  ASSERT_EQ(CameraManInitialize(), K_OK);  // includes the discovery wait
  int32_t count = 0;
  EXPECT_EQ(CameraManGetCameraCount(&count), K_OK);
  ASSERT_EQ(count, 1);
  HKObject camera = nullptr;
  ASSERT_EQ(CameraManGetCamera(0, &camera), K_OK);
  ASSERT_EQ(CameraStartCapturing(camera), K_OK);
  HKObject image = nullptr;
  ASSERT_EQ(CameraGetFrame(camera, &image), K_OK);
  EXPECT_NE(image, nullptr);
  KObjectFree(image);
  EXPECT_EQ(CameraStopCapturing(camera), K_OK);
  CameraManUninitialize();
  // Readable after the shutdown because `sdk` keeps its own handle on the library.
  EXPECT_NE(std::string(sdk.Log()).find("UnInitialize"), std::string::npos);
  EXPECT_FALSE(KTest::IsMapped(driver_));
}

}  // namespace
}  // namespace ProsilicaTest
