// The memory's blob: a 44-byte little-endian header and the entries depth first,
// each a 36-byte record followed by its descriptor. Field by field, never a struct
// dump, so the layout holds on any host.
#include <cstring>

#include "AmInternal.h"
#include "KException.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// Six 32-bit, two 16-bit and two 64-bit fields: 24 + 4 + 16. Serialize and Deserialize must go
// through them in the same order.
constexpr uint32_t kHeaderSize = 44;
// A 32-bit child count and four 64-bit values: 4 + 32. A change of the record has to reach
// WriteRecords, ReadRecords and this size together.
constexpr uint32_t kRecordSize = 36;
constexpr uint32_t kFormatValue = 4;
// Window sizes a blob may carry: Create raises anything smaller to 40, and beyond
// 4096 the level grids would outgrow the 32-bit arithmetic of the geometry.
constexpr uint32_t kMinWindow = 40;
constexpr uint32_t kMaxWindow = 4096;

const KChar* const kSettingsMismatch = L"Size of input data do not match to actual settings";

// Looks at the first byte in memory of a 16-bit 1. When it is 1, arrays of int16_t already lie in
// the blob's byte order and Int16s may copy them whole.
bool HostIsLittleEndian() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// Little-endian writer over a caller's buffer. Its writing methods check no room: the caller asks
// Fits for a whole record first, since Advance would otherwise wrap the unsigned count of bytes
// left.
class ByteSink {
 public:
  ByteSink(uint8_t* p, uint32_t room) : at(p), left(room) {}
  bool Fits(uint64_t n) const { return n <= left; }
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  void Int16s(const int16_t* v, size_t n) {
    if (HostIsLittleEndian()) {
      std::memcpy(at, v, 2 * n);
      Advance(2 * n);
    } else {
      for (size_t i = 0; i < n; ++i) U16(static_cast<uint16_t>(v[i]));
    }
  }
  void Zeros(size_t n) {
    std::memset(at, 0, n);
    Advance(n);
  }
  uint64_t Written() const { return written; }

 private:
  void Le(uint64_t v, int n) {
    // Shifting takes the lowest byte first on any host: U32(44) stores 2C 00 00 00.
    for (int i = 0; i < n; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
    Advance(static_cast<size_t>(n));
  }
  void Advance(size_t n) {
    at += n;
    left -= static_cast<uint32_t>(n);
    written += n;
  }
  uint8_t* at;
  uint32_t left;
  uint64_t written = 0;
};

// Reading counterpart of ByteSink, under the same rule: Has must cover a record before its fields
// are taken. The running count lets Deserialize check where the tree ended.
class ByteSource {
 public:
  ByteSource(const uint8_t* p, uint32_t size) : at(p), left(size) {}
  bool Has(uint64_t n) const { return n <= left; }
  uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
  uint64_t U64() { return Le(8); }
  void Int16s(int16_t* v, size_t n) {
    if (HostIsLittleEndian()) {
      std::memcpy(v, at, 2 * n);
      Advance(2 * n);
    } else {
      for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(U16());
    }
  }
  void Skip(size_t n) { Advance(n); }
  uint64_t Read() const { return consumed; }

 private:
  uint64_t Le(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
    Advance(static_cast<size_t>(n));
    return v;
  }
  void Advance(size_t n) {
    at += n;
    left -= static_cast<uint32_t>(n);
    consumed += n;
  }
  const uint8_t* at;
  uint32_t left;
  uint64_t consumed = 0;
};

// Child lists may hold null slots, and only real children are written. A list of A, null, B gives
// a count of 2, so the tree read back has no gaps.
uint32_t PresentChildren(const CvAMNode* node) {
  uint32_t n = 0;
  for (const CvAMNode* c : node->children) n += c != nullptr;
  return n;
}

// Writes node, then its subtree, by recursion. The room for record and descriptor is checked in
// one go before the first byte of either.
void WriteRecords(const CvAMNode* node, ByteSink& out) {
  const size_t cells = static_cast<size_t>(node->gridX) * static_cast<size_t>(node->gridY);
  if (!out.Fits(kRecordSize + 2 * static_cast<uint64_t>(cells))) RaiseBufferTooSmall();
  out.U32(PresentChildren(node));
  out.U64(node->id);
  out.U64(node->hits);
  out.U64(node->threshold);
  // Sign-extended to 64 bits, so -1 is stored as eight FF bytes; ReadRecords keeps the low 32 bits
  // and gets -1 back.
  out.U64(static_cast<uint64_t>(static_cast<int64_t>(node->data)));
  // The root has no descriptor storage, but descriptorBytes counts its grid, so zeros fill that
  // place and the total still adds up.
  if (node->descriptor != nullptr)
    out.Int16s(node->descriptor, cells);
  else
    out.Zeros(2 * cells);
  for (const CvAMNode* c : node->children)
    if (c != nullptr) WriteRecords(c, out);
}

// Fills a node that already exists. Descriptor lengths come from the grid that Create's geometry
// gave the node, not from the blob, so the geometry must be in place before the first call.
void ReadRecords(CvAssociativeMemory* am, CvAMNode* node, ByteSource& in) {
  const size_t cells = static_cast<size_t>(node->gridX) * static_cast<size_t>(node->gridY);
  if (node->level != 0 && node->descriptor == nullptr) ThrowInvalidOperationException(L"Abase is not Created");
  if (!in.Has(kRecordSize + 2 * static_cast<uint64_t>(cells))) throw new KEndOfStreamException();
  const uint32_t children = in.U32();
  node->id = in.U64();
  node->hits = in.U64();
  node->threshold = in.U64();
  node->data = static_cast<int32_t>(static_cast<uint32_t>(in.U64()));
  if (node->level == 0)
    in.Skip(2 * cells);
  else
    in.Int16s(node->descriptor, cells);
  // Leaves have no children: a count there would nest the tree deeper than its levels.
  if (children != 0 && node->level >= am->levels) RaiseFormat();
  // The count needs no upper limit of its own: each child takes at least 36 bytes, so one that is
  // too large runs into the end-of-stream check of the next child.
  for (uint32_t i = 0; i < children; ++i) {
    CvAMNode* child = AmAttachNode(am, node);
    ReadRecords(am, child, in);
  }
}

}  // namespace

// Works from the running counters without walking the tree. A fresh 40 x 40 memory has only a root
// with a 1 x 1 grid: 2 + 36 + 44 = 82 bytes.
uint32_t CvAssociativeMemory::GetSize(const CvAssociativeMemory* am) {
  return am->descriptorBytes + kRecordSize * am->entryCount + kHeaderSize;
}

void CvAssociativeMemory::Serialize(const CvAssociativeMemory* am, uint8_t* pBuffer, uint32_t bufferSize,
                                    uint32_t* pSize) {
  if (pBuffer == nullptr) RaiseNull(L"pBuffer");
  if (pSize == nullptr) RaiseNull(L"pSize");
  if (am->root == nullptr) ThrowInvalidOperationException(L"Associative memory is not created");
  // Summed in 64 bits so that a total too large for the header's 32-bit size field is seen and
  // refused instead of wrapping.
  const uint64_t total =
      static_cast<uint64_t>(am->descriptorBytes) + uint64_t(kRecordSize) * am->entryCount + kHeaderSize;
  if (total > UINT32_MAX) RaiseFormat();
  if (total > bufferSize) RaiseBufferTooSmall();

  ByteSink out(pBuffer, bufferSize);
  out.U32(static_cast<uint32_t>(total));
  out.U32(static_cast<uint32_t>(am->windowWidth));
  out.U32(static_cast<uint32_t>(am->windowHeight));
  out.U32(kFormatValue);
  out.U32(am->descriptorBytes);
  out.U16(static_cast<uint16_t>(am->maxLevel));
  out.U16(static_cast<uint16_t>(am->levels));
  out.U32(am->entryCount);
  out.U64(am->idCounter);
  out.U64(am->operationCount);
  WriteRecords(am->root, out);
  // The total came from the counters, the bytes from the tree itself; a difference means the two
  // have drifted apart. The caller's size is set only after this check.
  if (out.Written() != total) RaiseFormat();
  *pSize = static_cast<uint32_t>(total);
}

// Replaces the tree with the blob's. Any failure, even a null argument or a short header, ends in
// Release, so the memory is then empty and the earlier tree is gone.
void CvAssociativeMemory::Deserialize(CvAssociativeMemory* am, const uint8_t* pBuffer, uint32_t size, uint32_t* pSize) {
  try {
    if (pBuffer == nullptr) RaiseNull(L"pBuffer");
    if (pSize == nullptr) RaiseNull(L"pSize");
    if (size < kHeaderSize) throw new KEndOfStreamException();
    ByteSource in(pBuffer, size);
    const uint32_t total = in.U32();
    const uint32_t windowWidth = in.U32();
    const uint32_t windowHeight = in.U32();
    const uint32_t format = in.U32();
    const uint32_t descriptorBytes = in.U32();
    in.U16();  // maxLevel: rebuilt from the entries
    const int16_t levels = static_cast<int16_t>(in.U16());
    const uint32_t entryCount = in.U32();
    const uint64_t idCounter = in.U64();
    const uint64_t operationCount = in.U64();
    // The buffer may be longer than the blob; what follows the first total bytes is left unused.
    if (size < total) throw new KEndOfStreamException();
    if (total < kHeaderSize) RaiseFormat();
    if (format != kFormatValue) RaiseFormat(kSettingsMismatch);
    // Outside data sizes the level tables and bounds the recursion: accept only what
    // Create itself could have made.
    if (windowWidth < kMinWindow || windowWidth > kMaxWindow || windowHeight < kMinWindow || windowHeight > kMaxWindow)
      RaiseFormat(kSettingsMismatch);
    // Create has to run first: it builds the root and the grids that ReadRecords relies on, and
    // sets entryCount and descriptorBytes back to the root's share.
    Create(am, static_cast<int32_t>(windowWidth), static_cast<int32_t>(windowHeight), levels);
    // Create lowers a count that is too high and replaces one below 1 by its default. The first
    // shows as a difference; the second might equal the default, hence the separate test.
    if (levels < 1 || levels != am->levels) RaiseFormat(kSettingsMismatch);
    am->operationCount = operationCount;
    ReadRecords(am, am->root, in);
    // Entries made while reading draw ids as new ones do; the ids they end with come
    // from their records, and the counter from the header.
    am->idCounter = idCounter;
    // The records must end exactly at total, and the counters AmAttachNode built up must match the
    // header.
    if (in.Read() != total || entryCount != am->entryCount || descriptorBytes != am->descriptorBytes) RaiseFormat();
    *pSize = total;
  } catch (...) {
    // Catches everything, as the errors here are thrown as pointers and others, such as a failed
    // allocation, as objects.
    Release(am);
    throw;
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
