#include "wxPlainMessage.h"

#include <wx/generic/msgdlgg.h>
#include <wx/msgdlg.h>

namespace Kestrel {
namespace Gui {

int ShowPlainMessage(const wxString& text, const wxString& caption, long style) {
  // Without wxDIALOG_NO_PARENT the box would adopt the active window as its parent.
  wxGenericMessageDialog dialog(nullptr, text, caption, style | wxCENTRE | wxDIALOG_NO_PARENT);
  return dialog.ShowModal();
}

}  // namespace Gui
}  // namespace Kestrel
