/*
 * Lets the user draw polygons over the image and edit the vertices of existing shapes. A press
 * first tries to grab a vertex, then to insert one on an edge, and otherwise starts a polygon that
 * later presses extend until Finish turns it into a list item. While a polygon is open, presses
 * and Delete act on it alone. The shape list comes from Activate and is not owned here; until it
 * is set, mouse events are skipped.
 */
#include "DrawSelectionTool.h"

#include <cfloat>
#include <cstdlib>
#include <memory>

#include <wx/brush.h>
#include <wx/pen.h>

#include "Messages.h"
#include "OBView.h"
#include "Options.h"
#include "ShapeList.h"
#include "ViewArt.h"

namespace {

// Applied to each axis separately, so the hit area is a 9 by 9 square of image pixels around the
// vertex.
const int kVertexTolerance = 4;
// Compared with a squared distance, which saves a square root: an edge is hit within 3 pixels.
const double kEdgeToleranceSquared = 9.0;

bool Near(const wxPoint& a, int x, int y) {
  return std::abs(a.x - x) <= kVertexTolerance && std::abs(a.y - y) <= kVertexTolerance;
}

}  // namespace

DrawSelectionTool::DrawSelectionTool(OBView* view)
    : Tool(view), m_crossCursor(wxCursor(ViewArt::CrossCursor())), m_moveCursor(wxCursor(ViewArt::MoveCursor())) {}

wxImage DrawSelectionTool::GetIcon() { return ViewArt::ShapeEditIcon(); }

void DrawSelectionTool::Activate(ShapeList* shapes) {
  m_shapes = shapes;
  m_polygon.clear();
  ClearGrab();
}

void DrawSelectionTool::ClearGrab() {
  m_grabbedItem = nullptr;
  m_grabbedIndex = -1;
}

bool DrawSelectionTool::IsOverVertex(int x, int y) const {
  if (!m_shapes) return false;
  for (const auto& item : m_shapes->Items)
    for (const wxPoint& vertex : item->GetPoints())
      if (Near(vertex, x, y)) return true;
  return false;
}

// The first match in list order wins when vertices overlap. The press position is kept, not the
// vertex's, so a vertex grabbed slightly off centre keeps that offset while dragged.
bool DrawSelectionTool::BeginVertexDrag(int x, int y) {
  ClearGrab();
  if (!m_shapes) return false;
  for (const auto& item : m_shapes->Items) {
    const std::vector<wxPoint> points = item->GetPoints();
    for (size_t i = 0; i < points.size(); ++i) {
      if (!Near(points[i], x, y)) continue;
      m_grabbedItem = item.get();
      m_grabbedIndex = static_cast<int>(i);
      m_lastDrag = wxPoint(x, y);
      return true;
    }
  }
  return false;
}

// Projects the press onto each edge; t is the position along it, from 0 to 1. For the edge (0,0)
// to (10,0) and a press at (4,2), length is 100, t is 0.4 and the nearest point is (4,0). The
// squared distance 4 is within 9, so a vertex goes in at index 1, between the two ends.
bool DrawSelectionTool::InsertOnEdge(int x, int y) {
  if (!m_shapes) return false;
  for (const auto& item : m_shapes->Items) {
    const std::vector<wxPoint> points = item->GetPoints();
    if (points.size() < 2) continue;
    // The closing edge (last vertex back to the first) is not offered: a press near it
    // starts a new polygon instead.
    for (size_t i = 1; i < points.size(); ++i) {
      const double x0 = points[i - 1].x, y0 = points[i - 1].y;
      const double dx = points[i].x - x0, dy = points[i].y - y0;
      const double length = dx * dx + dy * dy;
      // Two coinciding vertices give a zero length, which would be the divisor below.
      if (length < DBL_EPSILON) continue;
      const double t = ((x - x0) * dx + (y - y0) * dy) / length;
      if (t <= 0 || t >= 1) continue;
      const double qx = x0 + t * dx, qy = y0 + t * dy;
      if ((x - qx) * (x - qx) + (y - qy) * (y - qy) > kEdgeToleranceSquared) continue;
      const wxPoint q(static_cast<int>(qx), static_cast<int>(qy));
      m_grabbedItem = item.get();
      m_grabbedIndex = static_cast<int>(i);
      item->InsertPoint(m_grabbedIndex, q.x, q.y);
      // Starts from the new vertex rather than the press, so the first drag brings the vertex
      // right under the pointer.
      m_lastDrag = q;
      m_view->Refresh();
      return true;
    }
  }
  return false;
}

void DrawSelectionTool::Finish() {
  ClearGrab();
  // One or two points enclose no area, so they are dropped without a message.
  if (!m_shapes || m_polygon.size() < 3) {
    m_polygon.clear();
    return;
  }
  Kestrel::Orbiscan::wxOBShape* shape = ShapeItem::CreateShape(m_polygon);
  m_polygon.clear();
  if (!shape) {
    ShowMessage("Could not create selection. Selected area is invalid.");
    return;
  }
  // The list owns the new item; Selected is a plain pointer into it.
  m_shapes->Items.push_back(std::make_unique<ShapeItem>(0, 0.0, shape, true));
  m_shapes->Selected = m_shapes->Items.back().get();
}

ShapeItem* DrawSelectionTool::Grabbed() const {
  if (!m_grabbedItem || !m_shapes) return nullptr;
  // The task may have taken the item out of the list since it was grabbed (Reload,
  // a refused outline after learning): a grab of an item that is gone is no grab.
  for (const auto& item : m_shapes->Items)
    if (item.get() == m_grabbedItem) return m_grabbedItem;
  return nullptr;
}

// An open polygon loses its newest point before any grabbed vertex is considered. The grabbed
// index stays as it was, so it has to be checked against the current point count each time.
bool DrawSelectionTool::DeletePoint() {
  if (!m_polygon.empty()) {
    m_polygon.pop_back();
    m_view->Refresh();
    return true;
  }
  ShapeItem* grabbed = Grabbed();
  if (grabbed && m_grabbedIndex < grabbed->GetPointCount()) {
    grabbed->RemovePoint(m_grabbedIndex);
    m_view->Refresh();
    return true;
  }
  return false;
}

void DrawSelectionTool::OnPress(const wxPoint& p) {
  if (m_polygon.empty()) {
    if (!BeginVertexDrag(p.x, p.y) && !InsertOnEdge(p.x, p.y)) {
      ClearGrab();
      m_polygon.push_back(p);
    }
    return;
  }
  for (size_t i = 0; i < m_polygon.size(); ++i) {
    if (!Near(m_polygon[i], p.x, p.y)) continue;
    // Only the first point closes the polygon; a press on any other is ignored.
    if (i == 0) Finish();
    return;
  }
  ClearGrab();
  m_polygon.push_back(p);
}

void DrawSelectionTool::OnMouse(wxMouseEvent& event) {
  if (!m_shapes) {
    event.Skip();
    return;
  }
  const wxPoint p = m_view->WindowToImage(event.GetPosition());
  if (event.LeftDown()) {
    OnPress(p);
    m_view->Refresh();
  } else if (event.LeftDClick()) {
    // The first press of a double click has already run through OnPress. If it grabbed or inserted
    // a vertex, finishing here would drop that grab.
    if (!Grabbed()) {
      Finish();
      m_view->Refresh();
    }
  } else if (event.Dragging()) {
    if (ShapeItem* grabbed = Grabbed()) {
      // Moves by the step since the last event, so m_lastDrag must be updated after each one.
      grabbed->MovePoint(m_grabbedIndex, p.x - m_lastDrag.x, p.y - m_lastDrag.y);
      m_lastDrag = p;
      m_view->Refresh();
    }
  } else if (event.Moving()) {
    m_view->SetCursor(IsOverVertex(p.x, p.y) ? m_moveCursor : m_crossCursor);
    // Draw uses this as the loose end of the open polygon.
    m_pointer = p;
    m_view->Refresh();
  }
  // Everything else is consumed; a grabbed vertex stays grabbed until the next press.
}

// Returns false for a key it did not use, such as Return or Escape with no open polygon.
bool DrawSelectionTool::OnKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
      if (m_polygon.empty()) return false;
      Finish();
      m_view->Refresh();
      return true;
    case WXK_ESCAPE:
      if (m_polygon.empty()) return false;
      m_polygon.clear();
      m_view->Refresh();
      return true;
    case WXK_DELETE:
    case WXK_BACK: return DeletePoint();
    default: return false;
  }
}

bool DrawSelectionTool::GrabbedVertex(wxPoint* vertex) const {
  ShapeItem* grabbed = Grabbed();
  if (!grabbed) return false;
  const std::vector<wxPoint> points = grabbed->GetPoints();
  if (m_grabbedIndex < 0 || m_grabbedIndex >= static_cast<int>(points.size())) return false;
  *vertex = points[static_cast<size_t>(m_grabbedIndex)];
  return true;
}

void DrawSelectionTool::Draw(wxGraphicsContext* gc) {
  const wxColour colour = g_options.ActiveShapeColor;
  gc->SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
  if (!m_polygon.empty()) {
    wxGraphicsPath path = gc->CreatePath();
    // Shown closed through the pointer: last point, pointer, then first to last.
    path.MoveToPoint(m_polygon.back().x, m_polygon.back().y);
    path.AddLineToPoint(m_pointer.x, m_pointer.y);
    for (const wxPoint& point : m_polygon) path.AddLineToPoint(point.x, point.y);
    for (const wxPoint& point : m_polygon) path.AddRectangle(point.x - 2, point.y - 2, 5, 5);
    gc->StrokePath(path);
  }
  // The filled square marks the point DeletePoint would remove: the polygon's last, or else the
  // grabbed vertex.
  wxPoint marker;
  if (!m_polygon.empty())
    marker = m_polygon.back();
  else if (!GrabbedVertex(&marker))
    return;
  gc->SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
  gc->DrawRectangle(marker.x - 5, marker.y - 5, 11, 11);
}
