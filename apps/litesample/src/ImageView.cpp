#include "ImageView.h"

#include <wx/brush.h>
#include <wx/graphics.h>

#include "wxViewNotice.h"

const char ImageView::kNotLiveNotice[] = "No picture from the camera";

ImageView::ImageView(wxWindow* parent) : wxKView(parent, wxID_ANY) {}

ImageView::~ImageView() = default;

void ImageView::SetImage(const wxImage& picture) {
  m_picture = picture;
  m_bitmap = picture.IsOk() ? wxBitmap(picture, -1) : wxBitmap();
  m_greyedBitmap = wxBitmap();
  SetImageSize(picture.IsOk() ? picture.GetWidth() : 0, picture.IsOk() ? picture.GetHeight() : 0);
}

void ImageView::ZoomToFit() {
  // The base view offers its fit rule only as its menu command; going through the
  // command keeps one rule for the menu and the pages.
  wxCommandEvent fit(wxEVT_MENU, ID_ZOOM_FIT);
  fit.SetEventObject(this);
  ProcessWindowEvent(fit);
  Refresh(true);
}

void ImageView::SetLive(bool live) {
  if (live == m_live) return;
  m_live = live;
  Refresh(true);
}

void ImageView::DrawView(wxGraphicsContext* gc) {
  if (!m_live) {
    if (m_bitmap.IsOk() && !m_greyedBitmap.IsOk()) m_greyedBitmap = wxBitmap(m_picture.ConvertToDisabled(), -1);
    if (m_greyedBitmap.IsOk()) gc->DrawBitmap(m_greyedBitmap, 0, 0, m_bitmap.GetWidth(), m_bitmap.GetHeight());
    DrawNotLiveNotice(gc);
    return;
  }
  if (m_bitmap.IsOk()) gc->DrawBitmap(m_bitmap, 0, 0, m_bitmap.GetWidth(), m_bitmap.GetHeight());
  // Without labels the context is left exactly as the base view handed it over.
  if (Labels.empty()) return;

  wxGraphicsBrush black = gc->CreateBrush(wxBrush(wxColour(0, 0, 0, 255), wxBRUSHSTYLE_SOLID));
  wxGraphicsBrush grey = gc->CreateBrush(wxBrush(wxColour(204, 204, 204, 255), wxBRUSHSTYLE_SOLID));
  gc->SetBrush(black);
  for (const ImageLabel& label : Labels) {
    double nameWidth = 0, nameHeight = 0;
    gc->GetTextExtent(label.Name, &nameWidth, &nameHeight);
    wxString text = wxString::Format("%s (%d)", label.Name, label.Score);
    // The name alone is centred on the point, so the score never shifts it.
    gc->DrawText(text, label.X - nameWidth / 2, label.Y - nameHeight / 2, grey);
  }
}

void ImageView::DrawNotLiveNotice(wxGraphicsContext* gc) {
  Kestrel::Gui::DrawViewNotice(gc, GetClientSize(), kNotLiveNotice);
}
