// A frame callback for the capture tests: notes each frame's width and the test
// camera's frame number (the blue byte of pixel (0, 0)) as the capture thread calls it.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/thread.h>

#include "wxKImage.h"

class FrameRecorder {
 public:
  static void Callback(Kestrel::Images::wxKImage* frame, void* userData) {
    static_cast<FrameRecorder*>(userData)->Record(frame);
  }

  void Record(Kestrel::Images::wxKImage* frame) {
    uint32_t width = frame->GetWidth();
    uint8_t number = static_cast<const uint8_t*>(frame->GetPixels())[2];
    wxMutexLocker lock(mutex_);
    widths_.push_back(width);
    numbers_.push_back(number);
  }

  size_t Count() {
    wxMutexLocker lock(mutex_);
    return widths_.size();
  }
  std::vector<uint32_t> Widths() {
    wxMutexLocker lock(mutex_);
    return widths_;
  }
  std::vector<uint8_t> Numbers() {
    wxMutexLocker lock(mutex_);
    return numbers_;
  }

 private:
  wxMutex mutex_;
  std::vector<uint32_t> widths_;
  std::vector<uint8_t> numbers_;
};
