// What tests of a driver plug-in look at from outside: the symbols the module file
// exports, the libraries it names, and whether the process has it mapped.
#pragma once

#include <stdio.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace KTest {

// The output of a shell command (empty when it cannot run).
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The dynamic symbols a module defines (functions and data, not the loader's own).
inline std::set<std::string> ExportedSymbols(const std::string& module) {
  std::set<std::string> symbols;
  std::istringstream lines(CommandOutput("nm -D --defined-only '" + module + "'"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string address, kind, name;
    if (words >> address >> kind >> name) symbols.insert(name);
  }
  return symbols;
}

// The libraries the module asks the loader for (DT_NEEDED).
inline std::vector<std::string> NeededLibraries(const std::string& module) {
  std::vector<std::string> needed;
  std::istringstream lines(CommandOutput("readelf -d '" + module + "'"));
  for (std::string line; std::getline(lines, line);) {
    size_t open = line.find("Shared library: [");
    if (open == std::string::npos) continue;
    size_t start = open + 17, end = line.find(']', start);
    needed.push_back(line.substr(start, end - start));
  }
  return needed;
}

// Whether the process has a file of this path mapped.
inline bool IsMapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
  return false;
}

}  // namespace KTest
