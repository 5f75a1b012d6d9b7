// The test camera as the wizard's capture tests drive it: a configuration file that the
// driver reads when the device manager loads it, a log of its entry calls, and a
// control file that changes the frames while a capture runs. The test runner's Vcd/
// holds the driver.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TestData.h"

class TestCameras {
 public:
  // `cameras`: the camera lines of the configuration (camera, format, frame, ...).
  explicit TestCameras(const std::string& cameras) {
    std::string root = KTest::TempDir();
    config_ = root + "/driver.conf";
    log_ = root + "/driver.log";
    control_ = root + "/control";
    std::ofstream(config_) << "log " << log_ << "\ncontrol " << control_ << "\n" << cameras;
    setenv("KESTREL_TEST_DRIVER_CONFIG", config_.c_str(), 1);
  }
  ~TestCameras() { unsetenv("KESTREL_TEST_DRIVER_CONFIG"); }

  // Replaces what the driver reads before each frame ("fail -5", "noframe", "phase hand").
  void Control(const std::string& lines) const {
    std::string temp = control_ + ".new";
    std::ofstream(temp) << lines;
    std::rename(temp.c_str(), control_.c_str());
  }

  // The logged calls without the module's name, in order.
  std::vector<std::string> Log() const {
    std::vector<std::string> calls;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      size_t colon = line.find(": ");
      calls.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    return calls;
  }
  void ClearLog() const { std::ofstream(log_, std::ios::trunc); }

 private:
  std::string config_, log_, control_;
};

// Two small cameras told apart by their frames' width.
inline const char* TwoCameras() {
  return "camera Left\nformat 32 24 30\nframe 32 24\nentry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\n"
         "camera Right\nformat 48 36 30\nframe 48 36\nentry StartCapturing 0\nentry StopCapturing 0\n"
         "entry GetFrame 0\n";
}
