// The object records of the video library.
#pragma once

#include <stdint.h>

#include "KObject.h"

struct VideoCapturer;
struct WriterBackend;

struct KVideoReader {
  KObjectHeader Header;
  VideoCapturer* Capturer;  // owned
  int32_t FrameCount;  // -1 when counting failed
  int32_t Width;
  int32_t Height;
  double FrameRate;
};

struct KVideoWriter {
  KObjectHeader Header;
  WriterBackend* Backend;  // owned
};
