// Test runner main: every test runs with the core initialised, as the programs do.
#include <clocale>
#include <gtest/gtest.h>

#include "KCore.h"

namespace {
class CoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { KCoreInitialize(); }
  void TearDown() override { KCoreUninitialize(); }
};
}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new CoreEnvironment);
  return RUN_ALL_TESTS();
}
