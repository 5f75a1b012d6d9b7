#include "VideoFormatChoice.h"

#include <cstring>

namespace {

// The rate is compared bit for bit, as the driver reported it: a rate that merely
// prints the same is another format.
bool SameFormat(const CameraVideoFormat& a, const CameraVideoFormat& b) {
  return a.Width == b.Width && a.Height == b.Height && std::memcmp(&a.FrameRate, &b.FrameRate, sizeof a.FrameRate) == 0;
}

}  // namespace

wxString VideoFormatLine(const CameraVideoFormat& format) {
  return wxString::Format("%d x %d @ %3.0f", format.Width, format.Height, static_cast<double>(format.FrameRate));
}

VideoFormatChoice ChooseVideoFormat(const std::vector<CameraVideoFormat>& formats, const CameraVideoFormat& current) {
  VideoFormatChoice choice;
  for (size_t i = 0; i < formats.size(); i++)
    if (formats[i].Width == 320 && formats[i].Height == 240) choice.recommended = static_cast<int>(i);
  if (choice.recommended >= 0) {
    choice.selected = choice.recommended;
    return choice;
  }
  for (size_t i = 0; i < formats.size(); i++)
    if (SameFormat(formats[i], current)) choice.selected = static_cast<int>(i);
  return choice;
}
