// The function a wizard page installs in the capture holder to receive camera frames.
#pragma once

#include "wxKImage.h"

// Called on the capture thread with each frame and the user data installed with it.
// The frame belongs to the capture thread and is deleted when the call returns: the
// callback copies what it needs.
typedef void (*FrameCallback)(Kestrel::Images::wxKImage* frame, void* userData);
