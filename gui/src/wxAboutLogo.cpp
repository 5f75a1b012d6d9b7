#include "wxAboutLogo.h"

#include <wx/dcmemory.h>

namespace Kestrel {
namespace Gui {

// Drawn rather than loaded, so the program carries it without a picture file: a dark
// blue band with a stylised eye (a lens ring around a pupil) and the toolkit's name.
wxBitmap MakeAboutLogo() {
  wxBitmap logo(230, 80, 24);
  wxMemoryDC dc(logo);
  dc.SetBackground(wxBrush(wxColour(255, 255, 255), wxBRUSHSTYLE_SOLID));
  dc.Clear();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxColour(24, 48, 96), wxBRUSHSTYLE_SOLID));
  dc.DrawRoundedRectangle(0, 0, 230, 80, 10);
  dc.SetBrush(wxBrush(wxColour(250, 180, 40), wxBRUSHSTYLE_SOLID));
  dc.DrawEllipse(12, 14, 72, 52);
  dc.SetBrush(wxBrush(wxColour(24, 48, 96), wxBRUSHSTYLE_SOLID));
  dc.DrawCircle(48, 40, 16);
  dc.SetBrush(wxBrush(wxColour(255, 255, 255), wxBRUSHSTYLE_SOLID));
  dc.DrawCircle(43, 34, 5);
  dc.SetTextForeground(wxColour(255, 255, 255));
  dc.SetFont(wxFont(18, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
  dc.DrawText("Kestrelon", 96, 18);
  dc.SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  dc.SetTextForeground(wxColour(250, 180, 40));
  dc.DrawText("object recognition", 98, 50);
  dc.SelectObject(wxNullBitmap);
  return logo;
}

}  // namespace Gui
}  // namespace Kestrel
