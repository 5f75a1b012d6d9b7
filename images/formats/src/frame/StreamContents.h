// The bytes of a stream from its current position to its end, for codecs that
// decode from one block of memory. A memory stream's own buffer is used in place.
#pragma once

#include <cstdint>

#include "KStream.h"

namespace Kestrel {
namespace Formats {

class StreamContents {
 public:
  StreamContents() = default;
  ~StreamContents();
  StreamContents(const StreamContents&) = delete;
  StreamContents& operator=(const StreamContents&) = delete;

  // Memory streams are read in place without moving their position; other streams
  // are read once into a block (fewer bytes than announced: K_E_IO).
  KResult Read(HKStream hStream);
  const uint8_t* Data() const { return data_; }
  uint32_t Length() const { return length_; }

 private:
  const uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  void* owned_ = nullptr;
};

}  // namespace Formats
}  // namespace Kestrel
