// The memory's file: a 12-byte header ("AMv0.3", a zero byte, a padding byte, the
// blob size little-endian) and the blob.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "AssocMemory.h"
#include "OBByteOrder.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr size_t kFileHeaderSize = 12;
const char kTagCurrent[7] = {'A', 'M', 'v', '0', '.', '3', '\0'};
const char kTagOlder[7] = {'A', 'M', 'v', '0', '.', '2', '\0'};

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The bytes from the current position to the end, or -1 when the stream cannot tell.
long BytesLeft(FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, here, SEEK_SET) != 0) return -1;
  return end - here;
}

}  // namespace

bool AssociativeMemory::SaveToFile(const char* path, bool keepAll) {
  if (path == nullptr) return false;
  // A memory without root is refused by Serialize below, before anything is pruned.
  if (!keepAll && state->root != nullptr) Prune();
  std::vector<uint8_t> blob(GetSize());
  uint32_t n = 0;
  Serialize(blob.data(), static_cast<uint32_t>(blob.size()), &n);
  File f(std::fopen(path, "wb"));
  if (!f) return false;
  uint8_t header[kFileHeaderSize] = {};
  std::memcpy(header, kTagCurrent, sizeof kTagCurrent);
  PutLe32(header + 8, n);
  const bool headerWritten = std::fwrite(header, 1, kFileHeaderSize, f.get()) == kFileHeaderSize;
  const bool blobWritten = headerWritten && std::fwrite(blob.data(), 1, n, f.get()) == n;
  const bool closed = std::fclose(f.release()) == 0;
  return headerWritten && blobWritten && closed;
}

bool AssociativeMemory::LoadFromFile(const char* path) {
  if (path == nullptr) return false;
  File f(std::fopen(path, "rb"));
  if (!f) return false;
  uint8_t header[kFileHeaderSize];
  if (std::fread(header, 1, kFileHeaderSize, f.get()) != kFileHeaderSize) return false;
  if (std::memcmp(header, kTagCurrent, 7) != 0 && std::memcmp(header, kTagOlder, 7) != 0) return false;
  const uint32_t n = GetLe32(header + 8);
  // The header's size is outside data: allocate no more than the file holds.
  const long left = BytesLeft(f.get());
  if (left < 0 || static_cast<unsigned long>(left) < n) return false;
  std::vector<uint8_t> blob(n > 0 ? n : 1);  // never an empty buffer's NULL data
  if (n > 0 && std::fread(blob.data(), 1, n, f.get()) != n) return false;
  f.reset();
  uint32_t used = 0;
  Deserialize(blob.data(), n, &used);
  return true;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
