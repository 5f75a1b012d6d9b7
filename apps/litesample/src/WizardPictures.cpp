/*
 * Turns XPM pictures compiled into the program into wxWidgets bitmaps and an icon, so no picture
 * file has to be found at run time. Each call builds a new object from the embedded data.
 */
#include "WizardPictures.h"

#include "../pictures/HandCameraPicture.xpm"
#include "../pictures/HandProcessedPicture.xpm"
#include "../pictures/ObjectCameraPicture.xpm"
#include "../pictures/ObjectProcessedPicture.xpm"
#include "../pictures/WelcomePicture.xpm"
#include "../pictures/WizardIcon.xpm"

wxBitmap WelcomePicture() { return wxBitmap(WelcomePicture_xpm); }
wxBitmap HandCameraPicture() { return wxBitmap(HandCameraPicture_xpm); }
wxBitmap HandProcessedPicture() { return wxBitmap(HandProcessedPicture_xpm); }
wxBitmap ObjectCameraPicture() { return wxBitmap(ObjectCameraPicture_xpm); }
wxBitmap ObjectProcessedPicture() { return wxBitmap(ObjectProcessedPicture_xpm); }
wxIcon WizardIcon() { return wxIcon(WizardIcon_xpm); }
