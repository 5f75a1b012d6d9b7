// Runs a test's block in another C locale and puts the runner's back afterwards: the
// runners set C.UTF-8, while a program that never called setlocale has "C".
#pragma once

#include <clocale>
#include <string>

namespace KTest {

class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, name); }
  ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  std::string saved_;
};

}  // namespace KTest
