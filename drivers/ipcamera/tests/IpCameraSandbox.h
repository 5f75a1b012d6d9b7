// A device manager that holds one IP camera driver, in a directory of the test's own,
// with a working directory and HOME of its own, so no camera list of the machine
// (in the working directory, ~/. or /etc) is ever read.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KCamera.h"
#include "CameraMan.h"
#include "KError.h"
#include "KImage.h"
#include "ModuleDirectory.h"
#include "TestData.h"

namespace IpCameraTest {

namespace fs = std::filesystem;

class DriverSandbox {
 public:
  // driverPath: the built module; listName: the file name its Initialize looks for.
  DriverSandbox(const std::string& driverPath, const std::string& listName)
      : root_(KTest::TempDir()), work_(KTest::TempDir()), home_(KTest::TempDir()), listName_(listName) {
    fs::create_directories(root_ + "/Vcd");
    chmod((root_ + "/Vcd").c_str(), 0755);
    std::string module = root_ + "/Vcd/" + fs::path(driverPath).filename().string();
    fs::copy_file(driverPath, module, fs::copy_options::overwrite_existing);
    chmod(module.c_str(), 0755);
    Kestrel::Devices::SetModuleDirectoryOverride(root_);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
    const char* home = getenv("HOME");
    hadHome_ = home != nullptr;
    if (home) oldHome_ = home;
    EXPECT_EQ(chdir(work_.c_str()), 0);
    setenv("HOME", home_.c_str(), 1);
  }
  ~DriverSandbox() {
    for (int i = 0; i < 16 && initialized_ > 0; i++, initialized_--) CameraManUninitialize();
    Kestrel::Devices::SetModuleDirectoryOverride("");
    if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "could not go back to " << oldCwd_;
    if (hadHome_) setenv("HOME", oldHome_.c_str(), 1);
    else unsetenv("HOME");
  }

  // Writes the camera list into the working directory.
  void WriteList(const std::string& text, mode_t mode = 0644) {
    std::string path = work_ + "/" + listName_;
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
  }

  // Initialises the manager (its drivers load); its result.
  KResult Start() {
    KResult r = CameraManInitialize();
    if (r >= 0) initialized_++;
    return r;
  }

  // Releases the manager once (the last release unloads the drivers).
  void Stop() {
    if (initialized_ > 0) {
      CameraManUninitialize();
      initialized_--;
    }
  }

  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    int32_t count = 0;
    if (CameraManGetCameraCount(&count) < 0) return ids;
    for (int32_t i = 0; i < count; i++) {
      HKObject camera = nullptr;
      CameraManGetCamera(i, &camera);
      KResult n = CameraGetIdA(camera, nullptr);
      std::string id(n > 0 ? (size_t)n + 1 : 1, '\0');  // with its terminator
      if (n > 0) CameraGetIdA(camera, &id[0]);
      ids.push_back(id.c_str());
    }
    return ids;
  }

  HKObject Camera(int32_t index) const {
    HKObject camera = nullptr;
    EXPECT_EQ(CameraManGetCamera(index, &camera), K_OK);
    return camera;
  }

  const std::string& Work() const { return work_; }
  const std::string& Home() const { return home_; }

 private:
  std::string root_, work_, home_, listName_;
  std::string oldCwd_, oldHome_;
  bool hadHome_ = false;
  int initialized_ = 0;
};

// Standard error while f runs, as the user of a program would see it.
template <class F>
std::string StandardErrorOf(F f) {
  fflush(stderr);
  std::string path = KTest::TempDir() + "/stderr.txt";
  int saved = dup(2);
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 2);
  close(file);
  f();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string LastMessage() {
  char text[1024] = "";
  KErrorGetMessageA(KErrorGetLast(), text);
  return text;
}

struct FrameSize {
  uint32_t Width = 0, Height = 0;
};

// One frame through the manager: its size, or 0x0 when none came.
inline FrameSize GrabFrame(HKObject camera, KResult* pResult) {
  HKObject image = nullptr;
  *pResult = CameraGetFrame(camera, &image);
  FrameSize size;
  if (image) {
    KImageGetWidth(image, &size.Width);
    KImageGetHeight(image, &size.Height);
    KObjectFree(image);
  }
  return size;
}

// The first frame of a capture just started. Each call waits a few seconds at most
// and may answer with no picture yet, as a camera slow to its first frame (or a busy
// machine) leaves it; this asks again for as long as that is the answer. No time is
// set: a camera that sends nothing ends the capture at its silence bound, and the
// call then answers with the error.
inline FrameSize FirstFrame(HKObject camera, KResult* pResult) {
  FrameSize size;
  do {
    size = GrabFrame(camera, pResult);
  } while (*pResult == K_OK && size.Width == 0);
  return size;
}

}  // namespace IpCameraTest
