// A real window manager (openbox) on the test runner's X display for the length of a
// test: frames get decorations, and their client areas lose the room those take.
// Started as its own process and stopped by its process id.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GuiTest.h"
#include "TestData.h"

namespace KGuiTest {

class WindowManager {
 public:
  WindowManager() = default;
  ~WindowManager() { Stop(); }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  static bool Installed() { return std::system("command -v openbox >/dev/null 2>&1") == 0; }

  // wx keeps the decorations it learned from a window manager for the rest of the
  // process and places later frames by them, also once the manager has ended. A test
  // that starts one therefore runs alone in a runner process of its own (on the same
  // display): true there; in the calling runner the test is run in that process, its
  // failure is reported here, and the result is false.
  static bool InARunnerOfItsOwn() {
    static const char kAlone[] = "KESTREL_GUI_TEST_ALONE";
    if (std::getenv(kAlone)) return true;
    char runner[PATH_MAX] = {};
    if (readlink("/proc/self/exe", runner, sizeof runner - 1) <= 0) {
      ADD_FAILURE() << "the runner's own file is not known";
      return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string output = KTest::TempDir() + "/own-runner.txt";
    const std::string command = std::string(kAlone) + "=1 '" + runner + "' --gtest_filter='" +
                                test->test_suite_name() + "." + test->name() + "' >'" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    return false;
  }

  // Starts openbox and waits until it manages the screen (it runs its start-up command
  // only then); false when it did not come up within a few seconds.
  bool Start() {
    const std::string ready = KTest::TempDir() + "/window-manager-ready";
    unlink(ready.c_str());
    const std::string startup = "touch '" + ready + "'";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("openbox", "openbox", "--startup", startup.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return false;
    struct stat info;
    return PumpUntil([&] { return stat(ready.c_str(), &info) == 0; }, 5000);
  }

  // Ends openbox and waits for it; the windows it managed stay, undecorated.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    PumpEvents(100);
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace KGuiTest
