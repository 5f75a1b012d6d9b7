#include "OBView.h"

#include <cmath>
#include <limits>

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "EngineWork.h"
#include "ShapeList.h"
#include "Task.h"
#include "Tool.h"
#include "ViewArt.h"
#include "wxKException.h"
#include "wxKImage.h"
#include "wxKViewGeometry.h"
#include "wxViewNotice.h"

namespace G = Kestrel::Gui::ViewGeometry;

const double OBView::ZoomLevels[6] = {0.25, 0.5, 1.0, 2.0, 3.0, 4.0};

wxBEGIN_EVENT_TABLE(OBView, Kestrel::Gui::wxKView)
  EVT_MOUSE_EVENTS(OBView::OnMouse)
  EVT_KEY_DOWN(OBView::OnKeyDown)
wxEND_EVENT_TABLE()

OBView::OBView(wxWindow* parent) : wxKView(parent, wxID_ANY), m_invalidMark(ViewArt::InvalidMark()) {
  SetScrollRate(1, 1);
  SetBackgroundColour(wxColour(0, 0, 0, 255));
}

OBView::~OBView() = default;

void OBView::Clear() {
  m_bitmap.reset();
  m_shapes = nullptr;
}

void OBView::SetImage(Kestrel::Images::wxKImage* image) {
  Clear();
  if (!image) return;
  const uint32_t width = image->GetWidth();
  const uint32_t height = image->GetHeight();
  // wxImage counts in int; a row of packed RGB must fit too.
  const uint64_t rowBytes = 3ull * width;
  if (rowBytes > static_cast<uint64_t>(std::numeric_limits<int>::max()) ||
      height > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    throw new Kestrel::wxKArgumentException("The image is too large to be shown", "pImage");
  std::unique_ptr<Kestrel::Images::wxKImage> packed(image->ConvertTo(kpfRgb, static_cast<uint32_t>(rowBytes)));
  // A view over the converted pixels, then one copy that owns its own, so the converted
  // image can go at once.
  const wxImage over(static_cast<int>(width), static_cast<int>(height),
                     static_cast<unsigned char*>(packed->GetPixels()), true);
  const wxImage owned = over.Copy();
  packed.reset();
  m_bitmap = std::make_unique<wxBitmap>(owned, wxBITMAP_SCREEN_DEPTH);
  SetImageSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void OBView::SetShapes(ShapeList* shapes) {
  if (m_tool) m_tool->Deactivate();
  m_shapes = shapes;
  if (m_tool) m_tool->Activate(m_shapes);
  Refresh();
}

void OBView::SetNotice(const wxString& notice) {
  if (notice == m_notice) return;
  m_notice = notice;
  Refresh();
}

void OBView::SetTool(Tool* tool) {
  if (m_tool) m_tool->Deactivate();
  m_tool = tool;
  if (m_tool) m_tool->Activate(m_shapes);
  Refresh();
}

int OBView::NearestZoomLevel() const {
  int nearest = 0;
  double best = std::fabs(m_zoom - ZoomLevels[0]);
  for (int i = 1; i < 6; ++i) {
    const double distance = std::fabs(m_zoom - ZoomLevels[i]);
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  return nearest;
}

void OBView::ZoomIn() {
  const int level = NearestZoomLevel();
  if (level < 5) SetZoomStep(ZoomLevels[level + 1]);
}

void OBView::ZoomOut() {
  const int level = NearestZoomLevel();
  if (level > 0) SetZoomStep(ZoomLevels[level - 1]);
}

void OBView::SetZoomStep(double zoom) {
  m_zoom = G::ClampZoom(zoom);
  const wxSize scaled = G::ScaledSize(m_imageWidth, m_imageHeight, m_zoom);
  // The client size before the scrollable area changes (scroll bars may come or go).
  const wxPoint target = G::ZoomScrollTarget(scaled, GetClientSize());
  SetVirtualSize(G::VirtualSize(scaled));
  Scroll(target.x, target.y);
  Refresh();
}

wxPoint OBView::WindowToImage(const wxPoint& point) const {
  const wxPoint2DDouble image =
      G::ClientToImage(wxPoint2DDouble(point.x, point.y), GetClientSize(),
                       G::ScaledSize(m_imageWidth, m_imageHeight, m_zoom), GetViewStart(), m_zoom);
  return wxPoint(static_cast<int>(image.m_x), static_cast<int>(image.m_y));
}

wxRect OBView::WindowToImageRect(const wxRect& rect) const {
  const wxPoint corner = WindowToImage(rect.GetPosition());
  return wxRect(corner.x, corner.y, static_cast<int>(rect.width / m_zoom), static_cast<int>(rect.height / m_zoom));
}

void OBView::OnMouse(wxMouseEvent& event) {
  // The picture's keys (Delete, Return, Escape, ...) reach the view only while it has
  // the focus: a click on the picture gives it the focus, as a person expects.
  if (event.ButtonDown() && FindFocus() != this) SetFocus();
  if (m_tool)
    m_tool->OnMouse(event);
  else
    event.Skip();
}

void OBView::OnKeyDown(wxKeyEvent& event) {
  if ((m_tool && m_tool->OnKey(event)) || (m_task && m_task->OnKey(event))) {
    Refresh();
    return;
  }
  event.Skip();
}

void OBView::DrawView(wxGraphicsContext* gc) {
  if (m_bitmap) gc->DrawBitmap(*m_bitmap, 0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight());
  if (!m_notice.empty()) {
    DrawNotice(gc);
    return;
  }
  // While engine work runs the worker may be learning (and removing) these very items
  // and their shapes: only the picture is drawn until it is done.
  if (EngineWork::IsRunning()) return;
  if (m_shapes)
    for (const auto& item : m_shapes->Items) item->Draw(gc, item.get() == m_shapes->Selected);
  if (m_tool) m_tool->Draw(gc);
  if (m_shapes && m_shapes->Invalid)
    gc->DrawBitmap(m_invalidMark, 10, 10, m_invalidMark.GetWidth(), m_invalidMark.GetHeight());
}

void OBView::DrawNotice(wxGraphicsContext* gc) {
  if (m_bitmap) {
    // The old picture stays recognisable but plainly not live.
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(wxColour(0, 0, 0, 150)));
    gc->DrawRectangle(0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight());
  }
  Kestrel::Gui::DrawViewNotice(gc, GetClientSize(), m_notice);
}
