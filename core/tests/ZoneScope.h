// Test helper: sets TZ for one scope (POSIX rules need no zone database) and restores it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace KTest {

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (old) old_ = old;
    Set(zone);
  }
  ~ZoneScope() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool had_;
  std::string old_;
};

}  // namespace KTest
