#include "wxViewNotice.h"

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

namespace Kestrel {
namespace Gui {

void DrawViewNotice(wxGraphicsContext* gc, const wxSize& client, const wxString& text) {
  // In window pixels, whatever the zoom: the notice is about the view, not the picture.
  gc->PushState();
  gc->SetTransform(gc->CreateMatrix());
  double width = 0, height = 0;
  // As large as fits the view, down to a size still read easily.
  for (int points = 12; points >= 7; points--) {
    gc->SetFont(wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD), *wxWHITE);
    gc->GetTextExtent(text, &width, &height);
    if (width + 24 <= client.GetWidth()) break;
  }
  const double x = (client.GetWidth() - width) / 2, y = (client.GetHeight() - height) / 2;
  gc->SetBrush(wxBrush(wxColour(160, 0, 0)));
  gc->SetPen(*wxTRANSPARENT_PEN);
  gc->DrawRectangle(x - 10, y - 6, width + 20, height + 12);
  gc->DrawText(text, x, y);
  gc->PopState();
}

}  // namespace Gui
}  // namespace Kestrel
