#include "ShapeItem.h"

#include <cfloat>

#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "OBShapeFlat.h"
#include "Options.h"
#include "wxKException.h"

using Kestrel::wxKCheck;

namespace {

KPointD PointD(double x, double y) {
  KPointD point;
  point.X = x;
  point.Y = y;
  return point;
}

wxPoint Truncated(const KPointD& point) { return wxPoint(static_cast<int>(point.X), static_cast<int>(point.Y)); }

const int kVertexMarkHalf = 3;
const int kVertexMarkSize = 7;

}  // namespace

ShapeItem::ShapeItem(int32_t id, double score, Kestrel::wxKObject* shape, bool modified)
    : Id(id), Modified(modified), Shape(shape), Score(score) {}

ShapeItem::~ShapeItem() { delete Shape; }

int ShapeItem::GetPointCount() const {
  int32_t count = 0;
  wxKCheck(OBShapeGetPointCount(Handle(), &count));
  return count;
}

std::vector<wxPoint> ShapeItem::GetPoints() const {
  std::vector<KPointD> raw(static_cast<size_t>(GetPointCount()));
  if (!raw.empty()) wxKCheck(OBShapeGetPoints(Handle(), raw.data()));
  std::vector<wxPoint> points;
  points.reserve(raw.size());
  for (const KPointD& point : raw) points.push_back(Truncated(point));
  return points;
}

bool ShapeItem::Contains(int x, int y) const {
  const KPointD point = PointD(x, y);
  double value = 0;
  wxKCheck(OBShapeTestPoint(Handle(), &point, 0, &value));
  return value >= 0;
}

wxPoint ShapeItem::GetCenter() const {
  KPointD center;
  wxKCheck(OBShapeGetCenter(Handle(), &center));
  return Truncated(center);
}

void ShapeItem::Scale(double factor) {
  wxKCheck(OBShapeScale(Handle(), factor));
  MarkModified();
}

void ShapeItem::Translate(double dx, double dy) {
  const KPointD offset = PointD(dx, dy);
  wxKCheck(OBShapeTranslate(Handle(), &offset));
  MarkModified();
}

void ShapeItem::Rotate(double angle) {
  wxKCheck(OBShapeRotate(Handle(), angle));
  MarkModified();
}

bool ShapeItem::IsValid() const {
  KBool valid = 0;
  wxKCheck(OBShapeIsValid(Handle(), &valid));
  return valid != 0;
}

template <typename Undo>
void ShapeItem::KeepIfValid(Undo undo) {
  if (IsValid())
    MarkModified();
  else
    undo();
}

void ShapeItem::InsertPoint(int index, int x, int y) {
  const KPointD point = PointD(x, y);
  wxKCheck(OBShapeInsertPoint(Handle(), index, &point));
  KeepIfValid([&] { wxKCheck(OBShapeRemovePoint(Handle(), index)); });
}

void ShapeItem::AddPoint(int x, int y) {
  const KPointD point = PointD(x, y);
  const int index = GetPointCount();
  wxKCheck(OBShapeAddPoint(Handle(), &point));
  KeepIfValid([&] { wxKCheck(OBShapeRemovePoint(Handle(), index)); });
}

void ShapeItem::RemovePoint(int index) {
  if (GetPointCount() <= 3) return;
  KPointD removed;
  wxKCheck(OBShapeGetPoint(Handle(), index, &removed));
  wxKCheck(OBShapeRemovePoint(Handle(), index));
  KeepIfValid([&] { wxKCheck(OBShapeInsertPoint(Handle(), index, &removed)); });
}

void ShapeItem::MovePoint(int index, double dx, double dy) {
  KPointD old;
  wxKCheck(OBShapeGetPoint(Handle(), index, &old));
  const KPointD moved = PointD(old.X + dx, old.Y + dy);
  wxKCheck(OBShapeSetPoint(Handle(), index, &moved));
  KeepIfValid([&] { wxKCheck(OBShapeSetPoint(Handle(), index, &old)); });
}

void ShapeItem::MarkModified() {
  Changed = true;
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

bool ShapeItem::PopModifiedShape(Kestrel::wxKObject** shape, void** extra) {
  if (!Modified) return false;
  *shape = Shape;
  *extra = nullptr;
  Modified = false;
  return true;
}

void ShapeItem::Draw(wxGraphicsContext* gc, bool selected) const {
  const wxColour colour = selected ? g_options.ActiveShapeColor : g_options.InactiveShapeColor;
  gc->SetPen(wxPen(colour, 2, Changed ? wxPENSTYLE_SOLID : wxPENSTYLE_DOT));
  const std::vector<wxPoint> points = GetPoints();
  if (!points.empty()) {
    wxGraphicsPath path = gc->CreatePath();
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
  gc->DrawText(Label, x + 1, y + 1);
  // The label always uses the active colour, selected or not.
  gc->SetFont(font, g_options.ActiveShapeColor);
  gc->DrawText(Label, x, y);
}

bool ShapeItem::SegmentHit(double x1, double y1, double x2, double y2, double px, double py, double tolerance,
                           wxPoint2DDouble* closest) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double lengthSquared = dx * dx + dy * dy;
  if (lengthSquared < DBL_EPSILON) return false;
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

Kestrel::wxKObject* ShapeItem::CreateShape(const std::vector<wxPoint>& points) {
  HKObject handle = nullptr;
  wxKCheck(OBShapeCreate(&handle));
  // Claimed at once: the wrapper frees the shape on every path from here.
  auto* shape = new Kestrel::wxKObject(handle, OBShapeTypeOf(), true);
  try {
    for (const wxPoint& point : points) {
      const KPointD vertex = PointD(point.x, point.y);
      wxKCheck(OBShapeAddPoint(handle, &vertex));
    }
    KBool valid = 0;
    wxKCheck(OBShapeIsValid(handle, &valid));
    if (valid) return shape;
  } catch (...) {
    delete shape;
    throw;
  }
  delete shape;
  return nullptr;
}
