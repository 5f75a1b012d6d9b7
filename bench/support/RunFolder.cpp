/*
 * Keeps the folder in a function-local static, whose constructor makes the directory and whose
 * destructor deletes it at normal exit; callers share one reference to its path.
 */
#include "RunFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Kestrel::Bench {
namespace {

struct OwnedFolder {
  std::string Path;

  OwnedFolder() {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "kestrel-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real path.
    if (error || !mkdtemp(pattern.data())) {
      std::fprintf(stderr, "cannot make a temporary folder for this run: %s\n",
                   error ? error.message().c_str() : std::strerror(errno));
      std::exit(EXIT_FAILURE);
    }
    Path = pattern;
  }

  ~OwnedFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
};

}  // namespace

const std::string& RunFolder() {
  static const OwnedFolder folder;
  return folder.Path;
}

}  // namespace Kestrel::Bench
