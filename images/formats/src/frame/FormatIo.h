// Small owners and readers the format modules share: objects and blocks released on
// every path, and typed reads through the core's binary reader and writer.
#pragma once

#include <cstdint>

#include "KBinaryReader.h"
#include "KBinaryWriter.h"
#include "KFormatFamily.h"
#include "KImage.h"
#include "KMemory.h"
#include "KStream.h"

namespace Kestrel {
namespace Formats {

// An object handle released with KObjectFree unless released to the caller.
template <class H = HKObject>
class Owned {
 public:
  Owned() = default;
  explicit Owned(H h) : h_(h) {}
  ~Owned() { KObjectFree((HKObject)h_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  H* Out() { return &h_; }
  H Get() const { return h_; }
  H Release() {
    H h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  H h_ = nullptr;
};

// A KAlloc block released with KFree unless released to the caller.
template <class T = uint8_t>
class Block {
 public:
  Block() = default;
  ~Block() { KFree(p_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  KResult Allocate(uint64_t count, bool zero = false) {
    KFree(p_);
    p_ = nullptr;
    uint64_t bytes = count * sizeof(T);
    if (count != 0 && bytes / sizeof(T) != count) return Fail(K_E_OUT_OF_MEMORY);
    if (bytes > SIZE_MAX) return Fail(K_E_OUT_OF_MEMORY);
    void* p = nullptr;
    K_TRY(zero ? KCAlloc((size_t)(bytes ? bytes : 1), &p) : KAlloc((size_t)(bytes ? bytes : 1), &p));
    p_ = (T*)p;
    return K_OK;
  }
  // Takes over a block a callee allocates.
  T** Out() {
    KFree(p_);
    p_ = nullptr;
    return &p_;
  }
  T* Get() const { return p_; }
  T& operator[](size_t i) const { return p_[i]; }
  T* Release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// Bytes left in the stream from its current position, for checking sizes read from
// headers before anything is allocated from them.
KResult StreamRemaining(HKStream hStream, uint64_t* pValue);

// A binary reader over a caller's stream (not owned).
class Reader {
 public:
  KResult Open(HKStream hStream, KByteOrder order) { return KBinaryReaderCreate(hStream, K_FALSE, order, h_.Out()); }
  HKBinaryReader Handle() const { return h_.Get(); }
  KResult U8(uint8_t* v) { return KBinaryReaderReadUInt8(h_.Get(), v); }
  KResult U16(uint16_t* v) { return KBinaryReaderReadUInt16(h_.Get(), v); }
  KResult I16(int16_t* v) { return KBinaryReaderReadInt16(h_.Get(), v); }
  KResult U32(uint32_t* v) { return KBinaryReaderReadUInt32(h_.Get(), v); }
  KResult I32(int32_t* v) { return KBinaryReaderReadInt32(h_.Get(), v); }
  KResult Bytes(void* p, uint32_t n) { return n ? KBinaryReaderRead(h_.Get(), p, n) : K_OK; }
  KResult Skip(uint64_t n);
  KResult Position(int64_t* v) { return KBinaryReaderGetPosition(h_.Get(), v); }
  KResult SetPosition(int64_t v) { return KBinaryReaderSetPosition(h_.Get(), v); }

 private:
  Owned<HKBinaryReader> h_;
};

// A binary writer over a caller's stream (not owned), little-endian.
class Writer {
 public:
  KResult Open(HKStream hStream) { return KBinaryWriterCreate(hStream, K_FALSE, kboLittleEndian, h_.Out()); }
  KResult U8(uint8_t v) { return KBinaryWriterWriteByte(h_.Get(), v); }
  KResult U16(uint16_t v) { return KBinaryWriterWriteUInt16(h_.Get(), v); }
  KResult U32(uint32_t v) { return KBinaryWriterWriteUInt32(h_.Get(), v); }
  KResult I32(int32_t v) { return KBinaryWriterWriteInt32(h_.Get(), v); }
  KResult Bytes(const void* p, uint32_t n) { return n ? KBinaryWriterWrite(h_.Get(), p, n) : K_OK; }

 private:
  Owned<HKBinaryWriter> h_;
};

// What the writability checks and encoders read of an image, in one call.
struct ImageProperties {
  KPixelFormat format;
  uint32_t width, height;
  float horzResolution, vertResolution;
};
KResult GetImageProperties(HKImage hImage, ImageProperties* pValue);

// Dots per inch from pixels per metre, as the BMP and PNG headers store them:
// trunc(ppm x 2.54 + 0.5) / 100, each step in single precision.
float DpiFromPixelsPerMeter(float pixelsPerMeter);
// The reverse, trunc(dpi x 100 / 2.54 + 0.5), or 0 when dpi x 100 / 2.54 exceeds limit.
uint32_t PixelsPerMeterFromDpi(float dpi, float limit);

}  // namespace Formats
}  // namespace Kestrel
