/*
 * Shows an image that can be zoomed and dragged inside a scrolled window. The state is the zoom
 * factor and the unscaled image size; the picture's place is computed afresh from these, the
 * client size and the scroll position by the ViewGeometry functions. Menu commands and Ctrl+wheel
 * both end in ApplyZoom, while dragging only scrolls. Painting sets up a transform, so DrawView
 * can draw in image coordinates.
 */
#include "wxKView.h"

#include <memory>

#include <wx/dcclient.h>

#include "wxKViewCursors.h"
#include "wxKViewGeometry.h"

namespace Kestrel {
namespace Gui {

namespace G = ViewGeometry;

wxKView::wxKView(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE, "panel"),
      m_zoom(1.0),
      m_imageWidth(0),
      m_imageHeight(0),
      m_panStartViewX(0),
      m_panStartViewY(0),
      m_panStartMouseX(0),
      m_panStartMouseY(0),
      m_handCursor(MakeOpenHandCursor()),
      m_grabCursor(MakeClosedHandCursor()),
      m_contextMenu(new wxMenu),
      m_panning(false) {
  // The paint handler clears and draws everything itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // One pixel per scroll unit lets GetViewStart and Scroll be used as pixel values throughout,
  // with no conversion in the geometry or the panning.
  SetScrollRate(1, 1);
  m_contextMenu->Append(ID_ZOOM_FIT, "Zoom to fit", wxEmptyString, wxITEM_NORMAL);
  m_contextMenu->Append(ID_ZOOM_50, "Zoom 50%", wxEmptyString, wxITEM_NORMAL);
  m_contextMenu->Append(ID_ZOOM_100, "Zoom 100%", wxEmptyString, wxITEM_NORMAL);
  m_contextMenu->Append(ID_ZOOM_200, "Zoom 200%", wxEmptyString, wxITEM_NORMAL);
  SetCursor(m_handCursor);
}

wxKView::~wxKView() {
  // The menu is only popped up, never attached to a menu bar, so no other window deletes it.
  delete m_contextMenu;
  m_contextMenu = nullptr;
}

void wxKView::SetImageSize(int32_t width, int32_t height) {
  // Taken before the size changes: the union below then also repaints the area a larger old
  // picture covered.
  wxRect before = GetImageRect();
  m_imageWidth = width;
  m_imageHeight = height;
  wxSize wanted = G::VirtualSize(G::ScaledSize(m_imageWidth, m_imageHeight, m_zoom));
  if (GetVirtualSize() != wanted) SetVirtualSize(wanted);
  // Measured only after SetVirtualSize, since new scrollbars can alter the client size and the
  // scroll position.
  wxRect after = GetImageRect();
  RefreshRect(before.Union(after), false);
}

wxRect wxKView::GetImageRect() const {
  return G::ImageRect(GetClientSize(), G::ScaledSize(m_imageWidth, m_imageHeight, m_zoom), GetViewStart());
}

void wxKView::OnEraseBackground(wxEraseEvent&) {}

void wxKView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
  dc.Clear();
  dc.SetBackground(wxNullBrush);

  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  wxRect imageRect = GetImageRect();
  wxGraphicsMatrix saved = gc->GetTransform();
  // Translate comes before Scale because the offset is in window pixels and must not be zoomed.
  // With the image at 30, 30 and zoom 2, image point 10, 10 lands on 50, 50.
  gc->Translate(imageRect.x, imageRect.y);
  gc->Scale(m_zoom, m_zoom);
  gc->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                     wxFONTENCODING_DEFAULT),
              wxColour(0, 0, 0, 255));
  DrawView(gc.get());
  gc->SetTransform(saved);
}

void wxKView::OnPanStart(wxMouseEvent& event) {
  GetViewStart(&m_panStartViewX, &m_panStartViewY);
  m_panStartMouseX = event.GetX();
  m_panStartMouseY = event.GetY();
  SetCursor(m_grabCursor);
  m_panning = true;
}

void wxKView::OnPanEnd(wxMouseEvent&) {
  SetCursor(m_handCursor);
  m_panning = false;
}

// The position is derived from the drag's starting point, not from the previous event, so rounding
// or skipped events can't add up. The view moves against the mouse: a start at 100, pressed at 300
// and now at 260, scrolls to 140.
void wxKView::OnPanMove(wxMouseEvent& event) {
  if (!event.Dragging() || !m_panning) return;
  Scroll(G::ScrollPosition(m_panStartViewX + m_panStartMouseX - event.GetX()),
         G::ScrollPosition(m_panStartViewY + m_panStartMouseY - event.GetY()));
}

void wxKView::OnShowContextMenu(wxMouseEvent& event) { PopupMenu(m_contextMenu, event.GetPosition()); }

void wxKView::OnMouseWheel(wxMouseEvent& event) {
  if (!event.ControlDown()) {
    // Without Ctrl the event is passed on, so the scrolled window does its normal wheel scrolling.
    event.Skip();
    return;
  }
  std::optional<double> zoom = G::WheelZoom(m_zoom, event.GetWheelRotation(), event.GetWheelDelta());
  if (zoom) ApplyZoom(*zoom);
}

void wxKView::OnZoom(wxCommandEvent& event) {
  switch (event.GetId()) {
    case ID_ZOOM_FIT: ApplyZoom(G::FitZoom(m_imageWidth, m_imageHeight, GetClientSize())); break;
    case ID_ZOOM_50: ApplyZoom(0.5); break;
    case ID_ZOOM_100: ApplyZoom(1.0); break;
    case ID_ZOOM_200: ApplyZoom(2.0); break;
    default: break;
  }
}

// The one place that changes the zoom after construction, so m_zoom stays within the clamped
// range. The virtual size must be set before scrolling, because Scroll is limited by the current
// scroll range.
void wxKView::ApplyZoom(double zoom) {
  m_zoom = G::ClampZoom(zoom);
  wxSize scaled = G::ScaledSize(m_imageWidth, m_imageHeight, m_zoom);
  wxPoint target = G::ZoomScrollTarget(scaled, GetClientSize());
  SetVirtualSize(G::VirtualSize(scaled));
  Scroll(target.x, target.y);
  Refresh();
}

}  // namespace Gui
}  // namespace Kestrel
