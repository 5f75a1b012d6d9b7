// One outline on the current picture: drawn by the user for learning, or an object that
// recognition found, with its label. Keeps the two flags learning needs, edits that never
// leave an invalid outline behind, hit tests for the tools and its drawing. Picture pixels
// throughout; integer points are truncated toward zero.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/geometry.h>
#include <wx/string.h>

#include "wxOBShape.h"

class wxGraphicsContext;

class ShapeItem {
 public:
  // shape is owned by the item from here on (may be NULL).
  ShapeItem(int32_t id, double score, Kestrel::Orbiscan::wxOBShape* shape, bool modified);
  ~ShapeItem();
  ShapeItem(const ShapeItem&) = delete;
  ShapeItem& operator=(const ShapeItem&) = delete;

  int GetPointCount() const;
  std::vector<wxPoint> GetPoints() const;
  bool Contains(int x, int y) const;
  wxPoint GetCenter() const;

  void Scale(double factor);
  void Translate(double dx, double dy);
  void Rotate(double angle);
  // The point edits undo themselves when the outline would become invalid; flags then stay.
  void InsertPoint(int index, int x, int y);
  void AddPoint(int x, int y);
  // Only outlines of more than 3 vertices lose one.
  void RemovePoint(int index);
  void MovePoint(int index, double dx, double dy);
  void MarkModified();

  // Learning's hand-over: the id of a learned version to take out, then the outline to learn.
  bool PopUpdateId(int32_t* id);
  bool PopModifiedShape(Kestrel::Orbiscan::wxOBShape** shape, void** extra);

  void Draw(wxGraphicsContext* gc, bool selected) const;

  static bool SegmentHit(double x1, double y1, double x2, double y2, double px, double py, double tolerance,
                         wxPoint2DDouble* closest);
  // A new shape through the points, or NULL when they make no valid outline.
  static Kestrel::Orbiscan::wxOBShape* CreateShape(const std::vector<wxPoint>& points);

  int32_t Id;
  bool Modified;
  bool NeedsUpdate = false;
  Kestrel::Orbiscan::wxOBShape* Shape;
  double Score;
  bool Changed = false;
  wxString Label;

 private:
  Kestrel::Orbiscan::wxOBShape::PointCollection* Points() const { return Shape->GetPoints(); }
  bool IsValid() const;
  // Ends a point edit: keeps it and marks the item, or runs `undo`.
  template <typename Undo>
  void KeepIfValid(Undo undo);
};
