// A bounded mutation loop over a reader: seeds are mutated (bytes flipped, runs cut out
// or repeated, markers planted, the tail cut) and fed to read, for a fixed time and at
// most a fixed number of rounds, with a fixed seed so a failure repeats.
#pragma once

#include <stdint.h>

#include <chrono>
#include <functional>
#include <random>
#include <vector>

namespace FuzzSupport {

using Bytes = std::vector<uint8_t>;

inline Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
  Bytes b = seed;
  int edits = 1 + (int)(rng() % 4);
  for (int e = 0; e < edits && !b.empty(); ++e) {
    size_t at = rng() % b.size();
    switch (rng() % 6) {
      case 0: b[at] ^= (uint8_t)(1u << (rng() % 8)); break;
      case 1: b[at] = (uint8_t)rng(); break;
      case 2: b.resize(at); break;
      case 3: {  // a run repeated
        size_t n = 1 + rng() % 16;
        if (at + n <= b.size()) b.insert(b.begin() + at, b.begin() + at, b.begin() + at + n);
        break;
      }
      case 4: {  // a run cut out
        size_t n = 1 + rng() % 16;
        b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + n));
        break;
      }
      default: {  // a marker where none belongs
        const uint8_t markers[] = {0xD9, 0xDA, 0xC4, 0xD0, 0xDD, 0xC3, 0xFF, 0x00};
        b[at] = 0xFF;
        if (at + 1 < b.size()) b[at + 1] = markers[rng() % sizeof markers];
        break;
      }
    }
  }
  return b;
}

// Returns the number of rounds run.
inline int Run(const std::vector<Bytes>& seeds, double seconds, int maxRounds,
               const std::function<void(const Bytes&)>& read) {
  std::mt19937 rng(12345);
  auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int rounds = 0;
  while (rounds < maxRounds && std::chrono::steady_clock::now() < stop) {
    read(Mutate(seeds[rounds % seeds.size()], rng));
    ++rounds;
  }
  return rounds;
}

}  // namespace FuzzSupport
