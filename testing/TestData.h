// Test-data lookup for tests that read the real pictures and videos.
#pragma once
#include <string>
#include <gtest/gtest.h>

namespace KTest {
// Folder of the shared test data: $KESTREL_TEST_DATA, else ../shared/data beside the checkout.
std::string DataDir();
// Full path of a file in that folder, or "" when the file is not there.
std::string DataFile(const std::string& name);
// A fresh empty temporary folder, removed when the process ends.
std::string TempDir();
}  // namespace KTest

// Skips the current test with a clear message when a data file is missing.
#define KTEST_REQUIRE_DATA(var, name)                                             \
  std::string var = ::KTest::DataFile(name);                                      \
  if (var.empty()) GTEST_SKIP() << "test data '" << (name) << "' not found in "   \
                                << ::KTest::DataDir() << " (set KESTREL_TEST_DATA)"
