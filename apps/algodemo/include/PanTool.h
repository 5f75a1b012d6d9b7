// Leaves the mouse to the view, which then pans and zooms; shows an open hand.
#pragma once

#include <wx/cursor.h>

#include "Tool.h"

class PanTool : public Tool {
 public:
  explicit PanTool(OBView* view);

  wxString GetName() override { return "Pan Tool"; }
  wxString GetDescription() override { return "Allows panning the view"; }
  wxImage GetIcon() override;
  void Activate(ShapeList* shapes) override;

 private:
  wxCursor m_cursor;
};
