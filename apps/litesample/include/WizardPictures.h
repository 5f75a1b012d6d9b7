// The pictures drawn for the wizard (pictures/draw-pictures.sh), compiled in as XPM:
// each call makes a bitmap of the screen's depth. Needs the wx application (GUI thread).
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

// The welcome page's 180 x 201 picture.
wxBitmap WelcomePicture();
// Hand learning explained: a 253 x 204 camera picture and its 257 x 199 processed form.
wxBitmap HandCameraPicture();
wxBitmap HandProcessedPicture();
// Object learning explained: a 254 x 205 camera picture and its 236 x 198 processed form.
wxBitmap ObjectCameraPicture();
wxBitmap ObjectProcessedPicture();
// The frame's 32 x 32 icon.
wxIcon WizardIcon();
