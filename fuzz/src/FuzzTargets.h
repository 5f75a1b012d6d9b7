// The fuzz targets: each feeds one loader of outside data (an image reader, a blob
// loader) and checks what must hold whatever the bytes are. libFuzzer drives them in
// the clang build; the saved corpus replays through them as ordinary tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FuzzTargets {

// Empty when the input was handled soundly, else what went wrong (a crash or a
// sanitizer report ends the process before it returns).
using Run = std::string (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;
  Run run;
};

const std::vector<Target>& All();
// NULL for an unknown name.
const Target* Find(const std::string& name);

// Sets up the libraries once (the core's last-error slot).
void InitializeOnce();

std::vector<Target> ReaderTargets();
std::vector<Target> BlobTargets();

}  // namespace FuzzTargets
