// A real window manager (openbox) on the test runner's X display for the length of a
// test: frames get decorations, and their client areas lose the room those take.
// Started as its own process and stopped by its process id.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GuiTest.h"
#include "TestData.h"

class WindowManager {
 public:
  WindowManager() = default;
  ~WindowManager() { Stop(); }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  static bool Installed() { return std::system("command -v openbox >/dev/null 2>&1") == 0; }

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
    return KGuiTest::PumpUntil([&] { return stat(ready.c_str(), &info) == 0; }, 5000);
  }

  // Ends openbox and waits for it; the windows it managed stay, undecorated.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    KGuiTest::PumpEvents(100);
  }

 private:
  pid_t pid_ = -1;
};
