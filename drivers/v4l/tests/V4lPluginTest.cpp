// The real plug-in, loaded by the device manager from a Vcd directory of the test's own.
#include <glob.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "KCamera.h"
#include "CameraMan.h"
#include "ModuleDirectory.h"
#include "PluginModule.h"
#include "TestData.h"

namespace V4lTest {
namespace {

namespace fs = std::filesystem;

// Loads the built plug-in through the device manager, using whatever video nodes the machine has.
// The fixture copies the plug-in into a temporary directory and points the module search there, so
// the driver in use is the one just built. The tests check its symbols and libraries, its loading
// and unloading, and a live capture where a device allows it.
std::vector<std::string> VideoNodes() {
  std::vector<std::string> nodes;
  glob_t found = {};
  // A pattern without a match gives a nonzero result and so an empty list. The zeroed structure
  // can be passed to globfree in either case.
  if (glob("/dev/video[0-3]", 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; i++) nodes.push_back(found.gl_pathv[i]);
  globfree(&found);
  return nodes;
}

class V4lPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = KTest::TempDir();
    fs::create_directories(root_ + "/Vcd");
    // Set explicitly because the permissions of a new directory depend on the umask.
    chmod((root_ + "/Vcd").c_str(), 0755);
    copy_ = root_ + "/Vcd/VcdV4l.so";
    fs::copy_file(KESTREL_V4L_PLUGIN, copy_, fs::copy_options::overwrite_existing);
    chmod(copy_.c_str(), 0755);
    Kestrel::Devices::SetModuleDirectoryOverride(root_);
  }
  void TearDown() override { Kestrel::Devices::SetModuleDirectoryOverride(""); }
  std::string root_, copy_;
};

TEST_F(V4lPlugin, ExportsOnlyItsTwoEntriesAndLinksNoCaptureLibrary) {
  EXPECT_EQ(KTest::ExportedSymbols(KESTREL_V4L_PLUGIN), (std::set<std::string>{"Initialize", "Uninitialize"}));
  for (const std::string& library : KTest::NeededLibraries(KESTREL_V4L_PLUGIN))
    EXPECT_EQ(library.find("v4l"), std::string::npos) << library;
}

TEST_F(V4lPlugin, ListsACameraPerDeviceNode) {
  std::vector<std::string> nodes = VideoNodes();
  ASSERT_EQ(CameraManInitialize(), K_OK);
  int32_t count = -1;
  EXPECT_EQ(CameraManGetCameraCount(&count), K_OK);
  EXPECT_TRUE(KTest::IsMapped(copy_)) << "the driver stays loaded";
  // At most one camera per node and possibly fewer, since a node need not be a capture device.
  if (nodes.empty()) EXPECT_EQ(count, 0) << "no device node here, so no camera";
  else EXPECT_LE(count, int32_t(nodes.size()));
  CameraManUninitialize();
  EXPECT_FALSE(KTest::IsMapped(copy_));
}

TEST_F(V4lPlugin, CapturesFromARealDevice) {
  if (VideoNodes().empty()) GTEST_SKIP() << "no /dev/video* node on this machine: live capture not tried";
  ASSERT_EQ(CameraManInitialize(), K_OK);
  int32_t count = 0;
  EXPECT_EQ(CameraManGetCameraCount(&count), K_OK);
  if (count == 0) {
    // GTEST_SKIP returns from the test at once, so the manager has to be shut down first.
    CameraManUninitialize();
    GTEST_SKIP() << "the device nodes here are not capture devices";
  }
  HKObject camera = nullptr;
  ASSERT_EQ(CameraManGetCamera(0, &camera), K_OK);
  ASSERT_EQ(CameraStartCapturing(camera), K_OK);
  HKObject image = nullptr;
  // A call may succeed without an image when no frame was ready in time, hence up to five tries.
  for (int tries = 0; tries < 5 && !image; tries++) ASSERT_EQ(CameraGetFrame(camera, &image), K_OK);
  EXPECT_NE(image, nullptr);
  KObjectFree(image);
  EXPECT_EQ(CameraStopCapturing(camera), K_OK);
  CameraManUninitialize();
}

}  // namespace
}  // namespace V4lTest
