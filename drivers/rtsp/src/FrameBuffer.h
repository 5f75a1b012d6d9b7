// The growing block an access unit or a JPEG image is assembled in. It grows by what
// is needed only, stays zero-padded for libavcodec's bitstream readers, and refuses to
// grow past RTP_MAX_FRAME_BYTES so a peer cannot make it swallow memory.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "RtpDecoders.h"

namespace Kestrel {
namespace Rtsp {

class FrameBuffer {
 public:
  FrameBuffer() = default;
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  ~FrameBuffer() { free(data_); }

  const uint8_t* Data() const { return data_; }
  int Size() const { return used_; }
  bool Empty() const { return used_ == 0; }
  void Clear() { used_ = 0; }
  // Back to size bytes, what followed them given up.
  void Truncate(int size) {
    if (size >= used_) return;
    used_ = size < 0 ? 0 : size;
    memset(data_ + used_, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  }

  // False (and nothing appended) when the bound or the allocator refuses.
  bool Append(const uint8_t* bytes, int count) {
    if (count < 0 || used_ + (int64_t)count > RTP_MAX_FRAME_BYTES) return false;
    if (!Reserve(used_ + count)) return false;
    if (count) memcpy(data_ + used_, bytes, (size_t)count);
    used_ += count;
    memset(data_ + used_, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
  }
  bool Append(std::initializer_list<uint8_t> bytes) { return Append(bytes.begin(), (int)bytes.size()); }

  bool EndsWith(uint8_t a, uint8_t b) const { return used_ >= 2 && data_[used_ - 2] == a && data_[used_ - 1] == b; }

 private:
  bool Reserve(int size) {
    int needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
    if (needed <= capacity_) return true;
    uint8_t* grown = (uint8_t*)realloc(data_, (size_t)needed);
    if (!grown) return false;
    memset(grown + capacity_, 0, (size_t)(needed - capacity_));
    data_ = grown;
    capacity_ = needed;
    return true;
  }

  uint8_t* data_ = nullptr;
  int used_ = 0;
  int capacity_ = 0;
};

}  // namespace Rtsp
}  // namespace Kestrel
