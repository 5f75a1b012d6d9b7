// A TIFF LZW encoder for tests: hand-made streams of both code packings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace FormatTest {

// Code writer for hand-made LZW streams: MSB-first as TIFF 6 packs codes, or
// LSB-first as the older writers did.
struct CodeWriter {
  bool lsbFirst = false;
  std::vector<uint8_t> bytes;
  uint64_t acc = 0;
  unsigned count = 0;
  void Put(unsigned code, unsigned width) {
    if (lsbFirst) {
      acc |= (uint64_t)code << count;
      count += width;
      while (count >= 8) {
        bytes.push_back((uint8_t)acc);
        acc >>= 8;
        count -= 8;
      }
      return;
    }
    acc = (acc << width) | code;
    count += width;
    while (count >= 8) {
      bytes.push_back((uint8_t)(acc >> (count - 8)));
      count -= 8;
    }
  }
  std::vector<uint8_t> Finish() {
    if (count) bytes.push_back(lsbFirst ? (uint8_t)acc : (uint8_t)(acc << (8 - count)));
    count = 0;
    return bytes;
  }
};

// A plain TIFF LZW encoder (the writers' width rule: widen once the next free
// code passes the current maximum; the older writers one code later), clearing
// the table before it is full.
inline std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& data, bool oldStyle = false) {
  CodeWriter w;
  w.lsbFirst = oldStyle;
  const unsigned late = oldStyle ? 1 : 0;
  std::vector<int> child(4096 * 256);
  unsigned width = 9, nextFree = 258;
  auto reset = [&] {
    std::fill(child.begin(), child.end(), -1);
    width = 9;
    nextFree = 258;
  };
  reset();
  w.Put(256, 9);
  if (data.empty()) {
    w.Put(257, 9);
    return w.Finish();
  }
  int omega = data[0];
  for (size_t i = 1; i < data.size(); i++) {
    uint8_t k = data[i];
    int next = child[omega * 256 + k];
    if (next >= 0) {
      omega = next;
      continue;
    }
    w.Put((unsigned)omega, width);
    child[omega * 256 + k] = (int)nextFree++;
    if (nextFree > (1u << width) - 1 + late && width < 12) width++;
    if (nextFree >= 4094) {
      w.Put(256, width);
      reset();
    }
    omega = k;
  }
  w.Put((unsigned)omega, width);
  nextFree++;
  if (nextFree > (1u << width) - 1 + late && width < 12) width++;
  w.Put(257, width);
  return w.Finish();
}

}  // namespace FormatTest
