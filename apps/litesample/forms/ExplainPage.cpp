/*
 * Lays out a text, two captioned pictures and a button row from top to bottom, and routes the
 * button clicks to virtual handlers. The pictures start as null bitmaps, which a derived page
 * fills through the protected members.
 */
#include "ExplainPage.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "PageText.h"

namespace {

// One column of the picture grid: the caption above its picture.
wxStaticBitmap* AddPictureColumn(wxWindow* page, wxFlexGridSizer* grid, const wxString& caption, long captionStyle,
                                 wxStaticText** captionText) {
  // The picture is the return value and the caption goes out through the pointer, so one call
  // gives the form both controls it has to keep. The page is their parent and owns them; the
  // sizers only place them.
  auto* column = new wxBoxSizer(wxVERTICAL);
  *captionText = new wxStaticText(page, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, captionStyle,
                                  "staticText");
  (*captionText)->Wrap(-1);
  column->Add(*captionText, 0, wxALL | wxEXPAND, 5);
  auto* picture = new wxStaticBitmap(page, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
  column->Add(picture, 0, wxALL | wxEXPAND, 5);
  grid->Add(column, 1, wxEXPAND, 5);
  return picture;
}

}  // namespace

ExplainPage::ExplainPage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  auto* mainSizer = new wxBoxSizer(wxVERTICAL);

  m_text = CreatePageText(this);
  mainSizer->Add(m_text, 1, wxALL | wxEXPAND, 5);

  // Cells fill in the order they are added, so the first column call makes the left picture. Both
  // columns grow, sharing extra width.
  auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
  grid->AddGrowableCol(0);
  grid->AddGrowableCol(1);
  grid->AddGrowableRow(1);
  grid->SetFlexibleDirection(wxBOTH);
  m_leftPicture = AddPictureColumn(this, grid, "Sample image from camera", wxALIGN_CENTRE | wxALIGN_RIGHT,
                                   &m_leftCaption);
  m_rightPicture = AddPictureColumn(this, grid, "Sample image from camera after processing", wxALIGN_CENTRE,
                                    &m_rightCaption);
  // Weight 3 against the text's 1: of 400 pixels shared by the two, the text gets 100 and the
  // pictures 300, if their minimum sizes allow it.
  mainSizer->Add(grid, 3, wxEXPAND, 5);

  PageButtons buttons = CreateNextCancelRow(this, mainSizer);
  m_nextButton = buttons.next;
  m_cancelButton = buttons.cancel;

  SetSizer(mainSizer);
  Layout();

  m_nextButton->Connect(wxEVT_BUTTON, wxCommandEventHandler(ExplainPage::OnNextClick), nullptr, this);
  m_cancelButton->Connect(wxEVT_BUTTON, wxCommandEventHandler(ExplainPage::OnCancelClick), nullptr, this);
}

ExplainPage::~ExplainPage() {
  // These must repeat the arguments of the constructor's Connect calls to match them.
  m_nextButton->Disconnect(wxEVT_BUTTON, wxCommandEventHandler(ExplainPage::OnNextClick), nullptr, this);
  m_cancelButton->Disconnect(wxEVT_BUTTON, wxCommandEventHandler(ExplainPage::OnCancelClick), nullptr, this);
}
