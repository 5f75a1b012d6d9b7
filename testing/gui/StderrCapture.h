// What the process writes to stderr while it lives (GTK's and GLib's warnings and
// critical lines among it), kept in a file for the test to read.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "TestData.h"

namespace KGuiTest {

class StderrCapture {
 public:
  StderrCapture() : path_(KTest::TempDir() + "/stderr.txt") {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0) {
      dup2(file, STDERR_FILENO);
      close(file);
    }
  }
  // What was kept is passed on to stderr then, so that nothing the test did not look
  // for (a sanitizer's report) is lost.
  ~StderrCapture() {
    Restore();
    std::fputs(Text().c_str(), stderr);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written so far.
  std::string Text() const {
    std::fflush(stderr);
    std::ifstream in(path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The lines that contain `marker` ("-CRITICAL", "-WARNING").
  std::string LinesWith(const std::string& marker) const {
    std::istringstream in(Text());
    std::string lines;
    for (std::string line; std::getline(in, line);)
      if (line.find(marker) != std::string::npos) lines += line + "\n";
    return lines;
  }
  // stderr goes back to where it went before; the text stays readable.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  std::string path_;
  int saved_ = -1;
};

}  // namespace KGuiTest
