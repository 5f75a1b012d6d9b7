// Pieces that several page forms build the same way: the page's text window, the
// captions beside controls and the row of Next and Cancel buttons at its bottom right.
#pragma once

#include <wx/string.h>

class wxBoxSizer;
class wxButton;
class wxHtmlWindow;
class wxStaticText;
class wxWindow;

// The text window of a page: no scroll bars, no selection, 14-point roman type.
wxHtmlWindow* CreatePageText(wxWindow* page);

struct PageButtons {
  wxButton* next;
  wxButton* cancel;
};

// A one-line caption beside a control, never wrapped.
wxStaticText* CreateCaption(wxWindow* parent, const wxString& text);

// Adds the right-aligned "&Next" (the page's default button) and "&Cancel" row to `sizer`.
PageButtons CreateNextCancelRow(wxWindow* page, wxBoxSizer* sizer);
