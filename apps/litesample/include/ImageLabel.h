// One text drawn over a picture by the wizard's image view: the name centred on its
// point, the score in brackets continuing to its right.
#pragma once

#include <cstdint>

#include <wx/string.h>

struct ImageLabel {
  double X = 0;  // picture pixels
  double Y = 0;
  int32_t Score = 0;
  wxString Name;
};
