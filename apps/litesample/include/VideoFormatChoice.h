// How the camera selection page lists a camera's video formats and which one it
// proposes: the last 320 x 240 format (whatever its rate) is the recommended one;
// without one the camera's current format, else the first.
#pragma once

#include <vector>

#include <wx/string.h>

#include "KCamera.h"

// "640 x 480 @  30": the rate rounded to a whole number, right-aligned in three places.
wxString VideoFormatLine(const CameraVideoFormat& format);

struct VideoFormatChoice {
  int selected = 0;      // the line to select; 0 also for an empty list
  int recommended = -1;  // the line marked " (recommended)", -1 for none
};

VideoFormatChoice ChooseVideoFormat(const std::vector<CameraVideoFormat>& formats, const CameraVideoFormat& current);
