// A per-test "Vcd" directory for the device manager: copies of the test driver under
// chosen names, the driver's configuration file and its log.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KCamera.h"
#include "CameraMan.h"
#include "ModuleDirectory.h"
#include "TestData.h"

namespace DevicesTest {

namespace fs = std::filesystem;

// The builds of the test driver that tests copy.
enum class Build { Normal, NoUninitialize, Unresolved, Camera };

inline std::string BuildPath(Build build) {
  const char* name = build == Build::Normal           ? "VcdTestCopy.so"
                     : build == Build::NoUninitialize ? "VcdTestNoUninitialize.so"
                     : build == Build::Camera         ? "VcdTestCamera.so"
                                                      : "VcdTestUnresolved.so";
  return std::string(KESTREL_TEST_DRIVERS) + "/" + name;
}

class DriverSandbox {
 public:
  DriverSandbox() : root_(KTest::TempDir()), vcd_(root_ + "/Vcd") {
    fs::create_directories(vcd_);
    chmod(vcd_.c_str(), 0755);
    logPath_ = root_ + "/driver.log";
    configPath_ = root_ + "/driver.conf";
    setenv("KESTREL_TEST_DRIVER_CONFIG", configPath_.c_str(), 1);
    Kestrel::Devices::SetModuleDirectoryOverride(root_);
  }
  ~DriverSandbox() {
    Kestrel::Devices::SetModuleDirectoryOverride("");
    unsetenv("KESTREL_TEST_DRIVER_CONFIG");
  }

  // The driver's plan: configuration lines (the log line is added).
  void Configure(const std::string& lines) {
    std::ofstream(configPath_) << "log " << logPath_ << "\n" << lines;
  }

  // A copy of a driver build named `fileName` inside Vcd/.
  std::string Install(const std::string& fileName, Build build = Build::Normal, mode_t mode = 0755) {
    std::string path = vcd_ + "/" + fileName;
    fs::copy_file(BuildPath(build), path, fs::copy_options::overwrite_existing);
    chmod(path.c_str(), mode);
    return path;
  }

  void Plant(const std::string& fileName) { std::ofstream(vcd_ + "/" + fileName) << "not a module\n"; }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void ClearLog() const { std::ofstream(logPath_, std::ios::trunc); }

  const std::string& Root() const { return root_; }
  const std::string& Vcd() const { return vcd_; }

 private:
  std::string root_, vcd_, logPath_, configPath_;
};

// Releases every reference the test took.
inline void ReleaseManager() {
  for (int i = 0; i < 64; i++) CameraManUninitialize();
}

inline int32_t CameraCount() {
  int32_t count = -1;
  EXPECT_EQ(CameraManGetCameraCount(&count), K_OK);
  return count;
}

inline std::wstring IdOf(HKObject hCamera) {
  KResult n = CameraGetIdW(hCamera, nullptr);
  if (n < 0) return L"<error>";
  std::wstring id(static_cast<size_t>(n), L'\0');
  CameraGetIdW(hCamera, &id[0]);
  return id;
}

// The ids of the listed cameras, in list order.
inline std::vector<std::wstring> ListedIds() {
  std::vector<std::wstring> ids;
  int32_t count = 0;
  if (CameraManGetCameraCount(&count) < 0) return ids;
  for (int32_t i = 0; i < count; i++) {
    HKObject hCamera = nullptr;
    EXPECT_EQ(CameraManGetCamera(i, &hCamera), K_OK);
    ids.push_back(IdOf(hCamera));
  }
  return ids;
}

}  // namespace DevicesTest
