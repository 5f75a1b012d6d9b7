/*
 * Builds the controls that page forms share as children of the window passed in, which therefore
 * owns them; placing the text window and captions in a sizer is left to the caller.
 */
#include "PageText.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxHtmlWindow* CreatePageText(wxWindow* page) {
  auto* text = new wxHtmlWindow(page, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxHW_SCROLLBAR_NEVER | wxHW_NO_SELECTION, "htmlWindow");
  text->SetFont(wxFont(14, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false));
  return text;
}

PageButtons CreateNextCancelRow(wxWindow* page, wxBoxSizer* sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  PageButtons buttons;
  buttons.next = new wxButton(page, wxID_ANY, "&Next", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "button");
  // Makes Enter press Next while the focus is on a control that does not use the key itself.
  buttons.next->SetDefault();
  row->Add(buttons.next, 0, wxALL, 5);
  buttons.cancel = new wxButton(page, wxID_ANY, "&Cancel", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                "button");
  // Right alignment comes from the row's own placement: wx 3.2 refuses horizontal
  // alignment flags inside a horizontal sizer.
  row->Add(buttons.cancel, 0, wxALL, 5);
  // The 5 has no effect without a border side flag; the spacing comes from the buttons' own wxALL
  // borders.
  sizer->Add(row, 0, wxALIGN_RIGHT, 5);
  return buttons;
}

wxStaticText* CreateCaption(wxWindow* parent, const wxString& text) {
  auto* caption = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
  // A negative width sets no wrapping limit, so the caption breaks at explicit newlines alone.
  caption->Wrap(-1);
  return caption;
}
