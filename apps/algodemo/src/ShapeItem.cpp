/*
 * Holds one outline as an engine shape, together with the flags that tell what has to be learned
 * again. Edits go straight to the engine shape; point edits are then checked and taken back if the
 * outline became invalid, while scaling, moving and rotating are marked without a check. Accepted
 * edits meet in MarkModified, which raises the flags that the Pop methods report and clear.
 */
#include "ShapeItem.h"

#include <cfloat>

#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <memory>

#include "Options.h"

using Kestrel::Orbiscan::wxOBShape;

namespace {

KPointD PointD(double x, double y) {
  KPointD point;
  point.X = x;
  point.Y = y;
  return point;
}

// The cast cuts toward zero instead of rounding: 10.9 becomes 10 and -0.9 becomes 0.
wxPoint Truncated(const KPointD& point) { return wxPoint(static_cast<int>(point.X), static_cast<int>(point.Y)); }

const int kVertexMarkHalf = 3;
const int kVertexMarkSize = 7;

}  // namespace

ShapeItem::ShapeItem(int32_t id, double score, wxOBShape* shape, bool modified)
    : Id(id), Modified(modified), Shape(shape), Score(score) {}

// The item owns its shape, so a pointer handed out by PopModifiedShape ends with the item.
ShapeItem::~ShapeItem() { delete Shape; }

int ShapeItem::GetPointCount() const { return Points()->GetCount(); }

std::vector<wxPoint> ShapeItem::GetPoints() const {
  std::vector<KPointD> raw(static_cast<size_t>(GetPointCount()));
  if (!raw.empty()) Points()->CopyTo(raw.data());
  std::vector<wxPoint> points;
  points.reserve(raw.size());
  for (const KPointD& point : raw) points.push_back(Truncated(point));
  return points;
}

bool ShapeItem::Contains(int x, int y) const { return Shape->TestPoint(PointD(x, y), false) >= 0; }

wxPoint ShapeItem::GetCenter() const { return Truncated(Shape->GetCenter()); }

void ShapeItem::Scale(double factor) {
  Shape->Scale(factor);
  MarkModified();
}

void ShapeItem::Translate(double dx, double dy) {
  Shape->Translate(PointD(dx, dy));
  MarkModified();
}

void ShapeItem::Rotate(double angle) {
  Shape->Rotate(angle);
  MarkModified();
}

bool ShapeItem::IsValid() const { return Shape->IsValid(); }

template <typename Undo>
void ShapeItem::KeepIfValid(Undo undo) {
  // The edit is already in the shape here; a rejected one is undone and leaves the flags as they
  // were.
  if (IsValid())
    MarkModified();
  else
    undo();
}

void ShapeItem::InsertPoint(int index, int x, int y) {
  Points()->Insert(index, PointD(x, y));
  KeepIfValid([&] { Points()->RemoveAt(index); });
}

void ShapeItem::AddPoint(int x, int y) {
  const int index = Points()->Add(PointD(x, y));
  KeepIfValid([&] { Points()->RemoveAt(index); });
}

void ShapeItem::RemovePoint(int index) {
  // A triangle is the smallest outline kept: with three points the call does nothing.
  if (GetPointCount() <= 3) return;
  const KPointD removed = Points()->Get(index);
  Points()->RemoveAt(index);
  KeepIfValid([&] { Points()->Insert(index, removed); });
}

void ShapeItem::MovePoint(int index, double dx, double dy) {
  const KPointD old = Points()->Get(index);
  Points()->Set(index, PointD(old.X + dx, old.Y + dy));
  // Restores the stored point instead of subtracting dx and dy, which could leave a rounding
  // error.
  KeepIfValid([&] { Points()->Set(index, old); });
}

void ShapeItem::MarkModified() {
  Changed = true;
  // Only the first edit after learning asks for a replacement. An item built with modified true
  // skips this branch, so its edits leave NeedsUpdate false.
  if (!Modified) {
    // The learned version under Id no longer matches: it must be replaced.
    Modified = true;
    NeedsUpdate = true;
  }
}

bool ShapeItem::PopUpdateId(int32_t* id) {
  if (!NeedsUpdate) return false;
  *id = Id;
  NeedsUpdate = false;
  return true;
}

bool ShapeItem::PopModifiedShape(wxOBShape** shape, void** extra) {
  if (!Modified) return false;
  *shape = Shape;
  *extra = nullptr;
  // Clearing this arms MarkModified again: the next edit raises NeedsUpdate for Id.
  Modified = false;
  return true;
}

void ShapeItem::Draw(wxGraphicsContext* gc, bool selected) const {
  const wxColour colour = selected ? g_options.ActiveShapeColor : g_options.InactiveShapeColor;
  gc->SetPen(wxPen(colour, 2, Changed ? wxPENSTYLE_SOLID : wxPENSTYLE_DOT));
  const std::vector<wxPoint> points = GetPoints();
  if (!points.empty()) {
    wxGraphicsPath path = gc->CreatePath();
    // Starting at the last point closes the outline: for A, B, C, D the lines run D-A, A-B, B-C,
    // C-D.
    path.MoveToPoint(points.back().x, points.back().y);
    for (const wxPoint& point : points) path.AddLineToPoint(point.x, point.y);
    for (const wxPoint& point : points)
      path.AddRectangle(point.x - kVertexMarkHalf, point.y - kVertexMarkHalf, kVertexMarkSize, kVertexMarkSize);
    gc->StrokePath(path);
  }
  if (Label.empty()) return;
  const wxFont font(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false);
  gc->SetFont(font, *wxBLACK);
  double w = 0, h = 0;
  gc->GetTextExtent(Label, &w, &h);
  const wxPoint center = GetCenter();
  const int x = static_cast<int>(center.x - w / 2);
  const int y = static_cast<int>(center.y - h / 2);
  // The black copy goes first, one pixel right and down, so the coloured text lies over its
  // shadow.
  gc->DrawText(Label, x + 1, y + 1);
  // The label always uses the active colour, selected or not.
  gc->SetFont(font, g_options.ActiveShapeColor);
  gc->DrawText(Label, x, y);
}

bool ShapeItem::SegmentHit(double x1, double y1, double x2, double y2, double px, double py, double tolerance,
                           wxPoint2DDouble* closest) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double lengthSquared = dx * dx + dy * dy;
  // A segment without length has no direction to divide by; closest is left unwritten.
  if (lengthSquared < DBL_EPSILON) return false;
  // Where the perpendicular from the point meets the line, 0 at the start and 1 at the end. For
  // (0, 0)-(10, 0) and the point (4, 3), t is 40 / 100 = 0.4, closest is (4, 0), and a tolerance
  // of 3 just hits.
  const double t = ((px - x1) * dx + (py - y1) * dy) / lengthSquared;
  if (t <= 0)
    *closest = wxPoint2DDouble(x1, y1);
  else if (t >= 1)
    *closest = wxPoint2DDouble(x2, y2);
  else
    *closest = wxPoint2DDouble(x1 + t * dx, y1 + t * dy);
  const double ex = px - closest->m_x, ey = py - closest->m_y;
  return ex * ex + ey * ey <= tolerance * tolerance;
}

wxOBShape* ShapeItem::CreateShape(const std::vector<wxPoint>& points) {
  // The wrapper owns the new shape: it is freed on every path that does not hand it out.
  auto shape = std::make_unique<wxOBShape>();
  for (const wxPoint& point : points) shape->GetPoints()->Add(PointD(point.x, point.y));
  // An invalid outline gives null; otherwise the caller takes ownership.
  return shape->IsValid() ? shape.release() : nullptr;
}
