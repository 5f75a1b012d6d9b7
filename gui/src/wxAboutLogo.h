// The About box's 230 x 80 logo, drawn for this project.
#pragma once

#include <wx/bitmap.h>

namespace Kestrel {
namespace Gui {

wxBitmap MakeAboutLogo();

}  // namespace Gui
}  // namespace Kestrel
