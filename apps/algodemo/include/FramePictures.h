// Pictures of the main window that are not a view tool's: the navigation toolbar's and
// the window icon.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

enum class NavigationPictureId { Previous, Next, Play, Stop, MarkInvalid, Reload, ZoomIn, ZoomOut };

// 16 x 16, transparent around the symbol.
wxBitmap NavigationPicture(NavigationPictureId which);
// 32 x 32.
wxIcon ProgramIcon();
