// The saved corpus of every fuzz target (the seeds and what the fuzzer kept) replayed
// as ordinary tests: the GCC builds, the sanitizer one included, see every input that
// once reached new code or broke a loader.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FuzzTargets.h"

namespace FuzzTargets {
// Named by the target in test listings (ctest's names), not by its bytes.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }
}  // namespace FuzzTargets

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> CorpusOf(const std::string& target) {
  std::vector<fs::path> files;
  const fs::path folder = fs::path(KESTREL_FUZZ_CORPUS) / target;
  if (!fs::is_directory(folder)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusReplay : public ::testing::TestWithParam<FuzzTargets::Target> {};

TEST_P(CorpusReplay, EverySavedInputIsHandledSoundly) {
  FuzzTargets::InitializeOnce();
  const FuzzTargets::Target& target = GetParam();
  const std::vector<fs::path> files = CorpusOf(target.name);
  // A target without its corpus would pass here while replaying nothing.
  ASSERT_FALSE(files.empty()) << "no saved corpus for " << target.name;
  for (const fs::path& file : files) {
    const std::vector<uint8_t> bytes = ReadAll(file);
    EXPECT_EQ("", target.run(bytes.data(), bytes.size())) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(FuzzTargets::All()),
                         [](const ::testing::TestParamInfo<FuzzTargets::Target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
