// Helpers of the format tests: files, peer tools, raw pixels, images and hand-made TIFFs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KError.h"
#include "KImage.h"
#include "KMemory.h"
#include "KMemoryStream.h"
#include "TestData.h"

namespace FormatTest {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)data.data(), (std::streamsize)data.size());
}

// One temporary folder for the whole test program.
inline const std::string& Folder() {
  static const std::string folder = KTest::TempDir();
  return folder;
}
inline std::string Temp(const std::string& name) { return Folder() + "/" + name; }

// Runs a shell command (which may redirect its own output); its messages go to a log
// beside the temporary files.
inline bool RunPeer(const std::string& command) {
  std::string full = "(" + command + ") 2>>" + Temp("peers.log");
  return std::system(full.c_str()) == 0;
}

// Raw interleaved 8- or 16-bit samples of a file as ImageMagick decodes it:
// map is "gray", "graya", "rgb" or "rgba"; 16-bit samples are little-endian.
inline Bytes PeerPixels(const std::string& file, const std::string& map, int depth = 8) {
  std::string out = file + "." + map + std::to_string(depth) + ".raw";
  std::string command = "/usr/bin/convert '" + file + "' -depth " + std::to_string(depth) +
                        (depth == 16 ? " -endian LSB" : "") + " " + map + ":'" + out + "'";
  if (!RunPeer(command)) return {};
  return ReadFile(out);
}

// The image's rows packed without padding (first plane).
inline Bytes ImageRows(HKImage hImage) {
  const KImage* image = (const KImage*)hImage;
  uint64_t rowBytes = KPixelFormatGetMinStride(image->PixelFormat, image->Width);
  Bytes out;
  for (uint32_t y = 0; y < image->Height; y++) {
    const uint8_t* row = (const uint8_t*)image->Planes[0] + (size_t)y * image->Stride;
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

// Pixels of an image converted to the given packed format (8-bit gray, RGB, RGBA, ...).
inline Bytes PixelsAs(HKImage hImage, KPixelFormat format) {
  HKImage converted = nullptr;
  if (KImageCreateFromImage(format, 0, hImage, &converted) < 0) return {};
  Bytes out = ImageRows(converted);
  KObjectFree(converted);
  return out;
}

// Owns an image handle in a test.
struct ImageHolder {
  HKImage h = nullptr;
  ImageHolder() = default;
  explicit ImageHolder(HKImage image) : h(image) {}
  ImageHolder(const ImageHolder&) = delete;
  ImageHolder& operator=(const ImageHolder&) = delete;
  ~ImageHolder() { KObjectFree(h); }
  HKImage* operator&() { return &h; }
  operator HKImage() const { return h; }
  const KImage* operator->() const { return (const KImage*)h; }
};

// Fills every byte of an image's rows (not the stride's padding) with a repeatable pattern.
inline HKImage FillPattern(HKImage h, uint32_t seed = 1) {
  if (!h) return nullptr;
  KImage* image = (KImage*)h;
  uint32_t state = seed * 2654435761u + 12345u;
  for (uint32_t p = 0; p < KPixelFormatGetPlaneCount(image->PixelFormat); p++)
    for (uint32_t y = 0; y < image->Height; y++) {
      uint8_t* row = (uint8_t*)image->Planes[p] + (size_t)y * image->Stride;
      uint64_t bytes = KPixelFormatGetMinStride(image->PixelFormat, image->Width);
      for (uint64_t x = 0; x < bytes; x++) {
        state = state * 1103515245u + 12345u;
        row[x] = (uint8_t)((x * 7 + y * 13) ^ (state >> 24));
      }
    }
  return h;
}

// An image of the given format filled with a repeatable pattern.
inline HKImage PatternImage(KPixelFormat format, uint32_t width, uint32_t height, uint32_t seed = 1) {
  HKImage h = nullptr;
  if (KImageCreate(format, width, height, 0, 0.0f, 0.0f, &h) < 0) return nullptr;
  return FillPattern(h, seed);
}

// Leaves freed blocks of many sizes holding `pattern`, so that an allocation made next
// shows whatever the code does not set.
inline void ScribbleHeap(uint8_t pattern) {
  for (size_t size = 16; size <= (size_t(1) << 20); size = size * 3 / 2 + 8) {
    void* block = nullptr;
    if (KAlloc(size, &block) < 0) return;
    std::memset(block, pattern, size);
    KFree(block);
  }
}

// Builds a TIFF file: entries are given in order; values longer than 4 bytes are
// placed after the directory. Supports both byte orders and several directories.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian) {
    Put8(big_ ? 'M' : 'I');
    Put8(big_ ? 'M' : 'I');
    Put16(42);
    Put32(0);  // first directory, patched by Directory()
  }

  struct Entry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    Bytes Value;  // already in file byte order
  };

  // Values of a field type, converted to the file's byte order.
  Entry Field(uint16_t tag, uint16_t type, const std::vector<uint64_t>& values) const {
    static const int sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    int size = type < 13 ? sizes[type] : 1;
    Entry e{tag, type, (uint32_t)values.size(), {}};
    if (type == 5 || type == 10) {
      e.Count = (uint32_t)values.size() / 2;
      size = 4;
    }
    for (uint64_t v : values)
      for (int b = 0; b < size; b++)
        e.Value.push_back((uint8_t)(v >> (8 * (big_ ? size - 1 - b : b))));
    return e;
  }
  Entry Ascii(uint16_t tag, const std::string& text) const {
    Entry e{tag, 2, (uint32_t)text.size() + 1, Bytes(text.begin(), text.end())};
    e.Value.push_back(0);
    return e;
  }
  Entry Short(uint16_t tag, std::vector<uint64_t> v) const { return Field(tag, 3, v); }
  Entry Long(uint16_t tag, std::vector<uint64_t> v) const { return Field(tag, 4, v); }

  // Appends raw data (pixel chunks) and returns its offset.
  uint32_t Data(const Bytes& data) {
    uint32_t at = (uint32_t)out_.size();
    out_.insert(out_.end(), data.begin(), data.end());
    if (out_.size() & 1) out_.push_back(0);
    return at;
  }

  // Writes a directory and links it from the previous one (or the header).
  uint32_t Directory(const std::vector<Entry>& entries) {
    uint32_t at = (uint32_t)out_.size();
    Patch32(link_, at);
    Put16((uint16_t)entries.size());
    std::vector<std::pair<size_t, const Entry*>> later;
    for (const Entry& e : entries) {
      Put16(e.Tag);
      Put16(e.Type);
      Put32(e.Count);
      if (e.Value.size() <= 4) {
        Bytes slot = e.Value;
        slot.resize(4, 0);
        out_.insert(out_.end(), slot.begin(), slot.end());
      } else {
        later.push_back({out_.size(), &e});
        Put32(0);
      }
    }
    link_ = out_.size();
    Put32(0);
    for (auto& l : later) Patch32(l.first, Data(l.second->Value));
    return at;
  }

  // Points the last directory's next-directory offset at `offset` (cycles).
  void LinkLastTo(uint32_t offset) { Patch32(link_, offset); }
  const Bytes& File() const { return out_; }

 private:
  void Put8(uint8_t v) { out_.push_back(v); }
  void Put16(uint16_t v) {
    for (int b = 0; b < 2; b++) out_.push_back((uint8_t)(v >> (8 * (big_ ? 1 - b : b))));
  }
  void Put32(uint32_t v) {
    for (int b = 0; b < 4; b++) out_.push_back((uint8_t)(v >> (8 * (big_ ? 3 - b : b))));
  }
  void Patch32(size_t at, uint32_t v) {
    for (int b = 0; b < 4; b++) out_[at + b] = (uint8_t)(v >> (8 * (big_ ? 3 - b : b)));
  }

  bool big_;
  Bytes out_;
  size_t link_ = 4;
};

// An uncompressed 1-bit min-is-white TIFF (set bits are black) of a black disc on white,
// as a scanner or a fax program writes it; its rows end with unused bits.
inline Bytes MinIsWhiteDiscTiff(uint32_t width, uint32_t height) {
  const uint32_t rowBytes = (width + 7) / 8;
  Bytes pixels(size_t(rowBytes) * height, 0);
  const double cx = width / 2.0, cy = height / 2.0, r = std::min(width, height) * 0.36;
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) pixels[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
  TiffBuilder b;
  const uint32_t at = b.Data(pixels);
  b.Directory({b.Long(256, {width}), b.Long(257, {height}), b.Short(258, {1}), b.Short(259, {1}), b.Short(262, {0}),
               b.Long(273, {at}), b.Short(277, {1}), b.Long(278, {height}), b.Long(279, {pixels.size()})});
  return b.File();
}

}  // namespace FormatTest
