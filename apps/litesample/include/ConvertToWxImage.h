// A toolkit image as a wx picture: the live pages convert every camera frame and
// processed picture on the capture thread, so the GUI thread only makes bitmaps.
#pragma once

#include <wx/image.h>

#include "wxKImage.h"

// A deep copy of the image's pixels as 24-bit RGB, whatever its own pixel format.
// Failures are thrown as `Kestrel::wxKException` pointers.
wxImage ConvertToWxImage(const Kestrel::Images::wxKImage* image);
