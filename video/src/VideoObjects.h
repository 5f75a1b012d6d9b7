// The object records of the video library.
#pragma once

#include <stdint.h>

#include "KObject.h"

namespace Kestrel {
namespace Video {
struct VideoCapturer;
struct WriterBackend;
}  // namespace Video
}  // namespace Kestrel

struct KVideoReader {
  KObjectHeader Header;
  Kestrel::Video::VideoCapturer* Capturer;  // owned
  int32_t FrameCount;  // -1 when counting failed
  int32_t Width;
  int32_t Height;
  double FrameRate;
};

struct KVideoWriter {
  KObjectHeader Header;
  Kestrel::Video::WriterBackend* Backend;  // owned
};
