// Gives each test its own per-user data directory and settings file, as a program's
// start-up would: a fresh HOME, then the data-directory set-up. Closed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestData.h"
#include "wxDataDirectory.h"

namespace KGuiTest {

class DataDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    savedHome_ = home ? home : "";
    setenv("HOME", KTest::TempDir().c_str(), 1);
    Kestrel::Gui::InitializeDataDirectory();
    dataDir_ = std::string(Kestrel::Gui::GetDataDirectory().utf8_str());
  }
  void TearDown() override {
    Kestrel::Gui::CloseConfiguration();
    setenv("HOME", savedHome_.c_str(), 1);
  }
  std::string DataFile(const std::string& name) const { return dataDir_ + "/" + name; }

  std::string dataDir_;

 private:
  std::string savedHome_;
};

}  // namespace KGuiTest
