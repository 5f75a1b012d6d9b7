/*
 * Looks test data up through the environment or a path relative to the working directory, and
 * hands out numbered folders under one root per process.
 */
#include "TestData.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace KTest {

std::string DataDir() {
  const char* env = std::getenv("KESTREL_TEST_DATA");
  if (env && *env) return env;
  return "../shared/data";
}

std::string DataFile(const std::string& name) {
  fs::path p = fs::path(DataDir()) / name;
  // With an error code the check reports a failed lookup as false instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(p, ec) ? p.string() : std::string();
}

namespace {
struct TempRoot {
  fs::path root;
  TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "kestrel-test-XXXXXX").string();
    if (char* made = mkdtemp(tmpl.data())) root = made;
  }
  ~TempRoot() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};
}  // namespace

std::string TempDir() {
  static TempRoot root;
  static std::mutex lock;
  static int counter = 0;
  // Threads must not draw the same number: successive calls give t0, t1 and so on.
  std::lock_guard<std::mutex> guard(lock);
  fs::path dir = root.root / ("t" + std::to_string(counter++));
  fs::create_directories(dir);
  return dir.string();
}

}  // namespace KTest
