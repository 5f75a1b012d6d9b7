/// @file wxViewNotice.h
/// A notice over a view's picture, such as "No picture from the camera": white bold text
/// on a dark red box in the middle of the view, in window pixels whatever the zoom.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxGraphicsContext;

namespace Kestrel {
namespace Gui {

/// Draws `text` on `gc` in the middle of a view whose client area is `client`, as large
/// as fits (12 points down to 7); the context's transform, font, pen and brush are left
/// as they were.
void DrawViewNotice(wxGraphicsContext* gc, const wxSize& client, const wxString& text);

}  // namespace Gui
}  // namespace Kestrel
