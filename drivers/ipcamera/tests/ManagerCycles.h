// Loads and unloads an IP camera driver through the device manager again and again, in
// a host program that links the device manager alone (as a user's program does): what
// a cycle leaves behind in a library that goes away with the driver is lost for good,
// and in the sanitizer build the leak checker fails the program at its end for it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "PeerProcess.h"
#include "TestData.h"

namespace IpCameraTest {

// Ten initialise and release cycles of the manager with only this driver in its Vcd/
// and list as the camera list in the working directory; each must list one camera.
inline void ExpectManagerCyclesLeakNothing(const std::string& driverPath, const std::string& listName,
                                           const std::string& list) {
  namespace fs = std::filesystem;
  std::string root = KTest::TempDir(), work = KTest::TempDir(), home = KTest::TempDir();
  fs::path probe = KESTREL_CAMERA_HOST_PROBE;
  fs::create_directories(root + "/Vcd");
  chmod((root + "/Vcd").c_str(), 0755);
  fs::copy_file(probe, root + "/" + probe.filename().string());
  fs::copy_file(driverPath, root + "/Vcd/" + fs::path(driverPath).filename().string());
  std::ofstream(work + "/" + listName) << list;
  chmod((work + "/" + listName).c_str(), 0600);
  std::string output = root + "/cycles.txt";
  // The sanitizers' options come from the test's environment, their report goes to standard error.
  int status = RtpTest::RunCommand("cd '" + work + "' && HOME='" + home + "' '" + root + "/" +
                                   probe.filename().string() + "' 10 >'" + output + "'");
  std::string expected;
  for (int i = 0; i < 10; i++) expected += "1\n";
  EXPECT_EQ(RtpTest::ReadWholeFile(output), expected);
  EXPECT_EQ(status, 0) << "the host program failed: in the sanitizer build, a leak report above";
}

}  // namespace IpCameraTest
