// Draws new polygon outlines point by point and edits the vertices of existing ones:
// a press on a vertex grabs it, a press on an edge inserts one there, any other press
// adds a polygon point; a click on the first point, a double click or Return closes it.
#pragma once

#include <vector>

#include <wx/cursor.h>
#include <wx/gdicmn.h>

#include "Tool.h"

class ShapeItem;

class DrawSelectionTool : public Tool {
 public:
  explicit DrawSelectionTool(OBView* view);

  wxString GetName() override { return "Shape Edit Tool"; }
  wxString GetDescription() override { return "Create or edit shapes"; }
  wxImage GetIcon() override;
  void Activate(ShapeList* shapes) override;
  void OnMouse(wxMouseEvent& event) override;
  bool OnKey(wxKeyEvent& event) override;
  void Draw(wxGraphicsContext* gc) override;

  // All in image pixels.
  bool IsOverVertex(int x, int y) const;
  bool BeginVertexDrag(int x, int y);
  bool InsertOnEdge(int x, int y);
  // Turns the polygon into a new selected outline (or reports why it cannot).
  void Finish();
  bool DeletePoint();

  const std::vector<wxPoint>& GetPolygon() const { return m_polygon; }
  ShapeItem* GetGrabbedItem() const { return m_grabbedItem; }
  int GetGrabbedIndex() const { return m_grabbedIndex; }

 private:
  void ClearGrab();
  // The grabbed item while it is still in the list, else NULL.
  ShapeItem* Grabbed() const;
  void OnPress(const wxPoint& p);
  // The grabbed vertex, when one is grabbed that the item still has.
  bool GrabbedVertex(wxPoint* vertex) const;

  std::vector<wxPoint> m_polygon;
  ShapeList* m_shapes = nullptr;
  ShapeItem* m_grabbedItem = nullptr;
  int m_grabbedIndex = -1;
  wxPoint m_lastDrag;
  wxPoint m_pointer;
  wxCursor m_crossCursor;
  wxCursor m_moveCursor;
};
