#include "StreamContents.h"

#include "KFlat.h"
#include "KMemory.h"
#include "KMemoryStream.h"

namespace Kestrel {
namespace Formats {

StreamContents::~StreamContents() { KFree(owned_); }

KResult StreamContents::Read(HKStream hStream) {
  int64_t length = 0, position = 0;
  K_TRY(KStreamGetLength(hStream, &length));
  K_TRY(KStreamGetPosition(hStream, &position));
  // Decoding starts where the caller left the stream, whatever kind it is.
  int64_t remaining = length > position ? length - position : 0;
  if (remaining > 0x7fffffff) return Flat::Fail(K_E_OUT_OF_MEMORY);
  length_ = static_cast<uint32_t>(remaining);
  if (KObjectIsOfType(KMemoryStreamTypeOf(), hStream)) {
    void* buffer = nullptr;
    HKError before = KErrorGetLast();
    KResult r = KMemoryStreamGetBuffer(hStream, &buffer);
    if (r >= 0) {
      data_ = static_cast<const uint8_t*>(buffer) + position;
      return K_OK;
    }
    // A stream that keeps its buffer to itself is read like any other stream.
    if (r != K_E_INVALID_OPERATION) return r;
    if (!before) KErrorClear();
  }
  K_TRY(KAlloc(length_ ? length_ : 1, &owned_));
  uint32_t read = 0;
  K_TRY(KStreamRead(hStream, owned_, length_, &read));
  if (read != length_) return Flat::Fail(K_E_IO);
  data_ = static_cast<const uint8_t*>(owned_);
  return K_OK;
}

}  // namespace Formats
}  // namespace Kestrel
