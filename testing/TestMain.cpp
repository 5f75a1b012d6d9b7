// Test runner main: every test runs with the core initialised, as the programs do.
#include <clocale>
#include <gtest/gtest.h>

#include "KCore.h"

// Allocation-failure tests ask for impossible sizes: under AddressSanitizer they must
// see a failed allocation, as in a normal build, instead of ending the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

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
