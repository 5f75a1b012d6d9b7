/*
 * Turns mouse drags into changes of the selected outline: a press picks the mode from where it
 * lands (a vertex scales, inside moves, outside rotates), and each drag event applies only the
 * step since the previous one. m_last, m_center and m_lastAngle carry the measure between those
 * events, in image coordinates. A release after at most one step counts as a click and selects a
 * shape under the pointer.
 */
#include "TransformTool.h"

#include <cmath>
#include <limits>

#include "OBView.h"
#include "ShapeList.h"
#include "ViewArt.h"

namespace {

// In image pixels on each axis: a vertex at x = 100 is hit from 96 to 104.
const int kVertexTolerance = 4;

double Distance(const wxPoint& a, const wxPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

long long SquaredDistance(const wxPoint& a, const wxPoint& b) {
  // 64 bits, as the square of a 50,000 pixel difference does not fit a 32-bit int.
  const long long dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

TransformTool::TransformTool(OBView* view)
    : Tool(view),
      m_crossCursor(wxCursor(ViewArt::CrossCursor())),
      m_moveCursor(wxCursor(ViewArt::MoveCursor())),
      m_rotateCursor(wxCursor(ViewArt::RotateCursor())) {}

wxImage TransformTool::GetIcon() { return ViewArt::TransformIcon(); }

void TransformTool::Activate(ShapeList* shapes) { m_shapes = shapes; }

int TransformTool::HitTest(const wxPoint& windowPos, int* vertex) const {
  if (!m_shapes || !m_shapes->Selected) return ModeNone;
  const wxPoint p = m_view->WindowToImage(windowPos);
  const std::vector<wxPoint> points = m_shapes->Selected->GetPoints();
  // Vertices come before the inside test, since the area around a corner lies partly inside the
  // outline.
  for (size_t i = 0; i < points.size(); ++i) {
    if (std::abs(points[i].x - p.x) <= kVertexTolerance && std::abs(points[i].y - p.y) <= kVertexTolerance) {
      if (vertex) *vertex = static_cast<int>(i);
      return ModeVertex;
    }
  }
  return m_shapes->Selected->Contains(p.x, p.y) ? ModeInside : ModeOutside;
}

void TransformTool::OnMouse(wxMouseEvent& event) {
  if (!m_shapes) {
    event.Skip();
    return;
  }
  const wxPoint position = event.GetPosition();
  if (event.LeftDown()) {
    OnPress(position);
  } else if (event.Dragging()) {
    OnDrag(position);
  } else if (event.Moving()) {
    switch (HitTest(position)) {
      case ModeVertex: m_view->SetCursor(m_moveCursor); break;
      case ModeOutside: m_view->SetCursor(m_rotateCursor); break;
      default: m_view->SetCursor(m_crossCursor); break;
    }
  } else if (event.LeftUp()) {
    OnRelease(position);
  }
  // Everything else (other buttons, double clicks, the wheel) is consumed, so the view
  // neither pans nor zooms under a shape being transformed.
}

void TransformTool::OnPress(const wxPoint& windowPos) {
  m_mode = HitTest(windowPos);
  if (m_mode == ModeNone) return;
  m_last = m_view->WindowToImage(windowPos);
  // Taken once per press: GetCenter cuts to whole pixels, so asking again at each step could let
  // the centre wander.
  m_center = m_shapes->Selected->GetCenter();
  if (m_mode == ModeOutside) m_lastAngle = std::atan2(m_last.y - m_center.y, m_last.x - m_center.x);
  m_moveCount = 0;
}

void TransformTool::OnDrag(const wxPoint& windowPos) {
  const wxPoint p = m_view->WindowToImage(windowPos);
  ShapeItem* item = m_shapes->Selected;
  if (!item) return;
  switch (m_mode) {
    case ModeInside:
      item->Translate(p.x - m_last.x, p.y - m_last.y);
      ++m_moveCount;
      break;
    case ModeVertex:
      ScaleStep(p);
      ++m_moveCount;
      m_view->Refresh(false);
      // ScaleStep decides where the next step measures from.
      return;
    case ModeOutside: {
      const double angle = std::atan2(p.y - m_center.y, p.x - m_center.x);
      // Crossing from 3.1 to -3.1 radians gives -6.2, which ends in the same orientation as the
      // small turn of about 0.083.
      item->Rotate(angle - m_lastAngle);
      m_lastAngle = angle;
      ++m_moveCount;
      break;
    }
    default: break;
  }
  m_last = p;
  m_view->Refresh(false);
}

void TransformTool::ScaleStep(const wxPoint& p) {
  const double from = Distance(m_last, m_center);
  const double to = Distance(p, m_center);
  if (from < 1.0) {
    // No length to scale from (the drag started on the centre): measure from here on.
    m_last = p;
    return;
  }
  if (to < 1.0) {
    // Scaling to the centre would collapse the outline to one point for good: skip the
    // step and keep measuring from the last length, so the drag stays proportional.
    return;
  }
  // The steps multiply up to the whole drag: going from 50 to 60 to 90 pixels gives 1.2 * 1.5 =
  // 1.8, which is 90 / 50.
  const double factor = to / from;
  if (!std::isfinite(factor)) return;
  ShapeItem* item = m_shapes->Selected;
  // The centre sits at the origin while scaling and is moved back after it, so the outline grows
  // in place.
  item->Translate(-m_center.x, -m_center.y);
  item->Scale(factor);
  item->Translate(m_center.x, m_center.y);
  m_last = p;
}

void TransformTool::OnRelease(const wxPoint& windowPos) {
  // A single step still passes as a click, so a slight twitch of the hand does not prevent the
  // selection.
  if (m_mode == ModeNone || m_moveCount > 1) return;
  const wxPoint p = m_view->WindowToImage(windowPos);
  ShapeItem* nearest = nullptr;
  long long best = std::numeric_limits<long long>::max();
  for (const auto& item : m_shapes->Items) {
    if (!item->Contains(p.x, p.y)) continue;
    const long long distance = SquaredDistance(item->GetCenter(), p);
    // The strict comparison lets the earlier item win a tie.
    if (distance < best) {
      best = distance;
      nearest = item.get();
    }
  }
  // A click on no shape keeps the current selection.
  if (!nearest) return;
  m_shapes->Selected = nearest;
  m_view->Refresh();
}
