// Moves (press inside), scales about the centre (press on a vertex) and turns (press
// outside) the selected shape; a click selects the shape under the pointer.
#pragma once

#include <wx/cursor.h>
#include <wx/gdicmn.h>

#include "Tool.h"

class TransformTool : public Tool {
 public:
  enum Mode { ModeNone = 0, ModeInside = 1, ModeVertex = 2, ModeOutside = 3 };

  explicit TransformTool(OBView* view);

  wxString GetName() override { return "Transform Tool"; }
  wxString GetDescription() override { return "Translate, Rotate, Scale shapes"; }
  wxImage GetIcon() override;
  void Activate(ShapeList* shapes) override;
  void OnMouse(wxMouseEvent& event) override;

  // What a press at a window position would grab of the selected shape.
  int HitTest(const wxPoint& windowPos, int* vertex = nullptr) const;
  int GetMode() const { return m_mode; }

 private:
  void OnPress(const wxPoint& windowPos);
  void OnDrag(const wxPoint& windowPos);
  void OnRelease(const wxPoint& windowPos);
  void ScaleStep(const wxPoint& p);

  wxPoint m_last;
  wxPoint m_center;
  double m_lastAngle = 0;
  int m_moveCount = 0;
  ShapeList* m_shapes = nullptr;
  int m_mode = ModeNone;
  wxCursor m_crossCursor;
  wxCursor m_moveCursor;
  wxCursor m_rotateCursor;
};
