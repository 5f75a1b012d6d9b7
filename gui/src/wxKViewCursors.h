// The image view's two hand cursors, drawn for this project.
#pragma once

#include <wx/cursor.h>

namespace Kestrel {
namespace Gui {

// An open hand with spread fingers, shown while the view is not being dragged.
wxCursor MakeOpenHandCursor();
// A closed, grabbing hand (its top three rows empty), shown while dragging.
wxCursor MakeClosedHandCursor();

}  // namespace Gui
}  // namespace Kestrel
