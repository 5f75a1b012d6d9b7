/*
 * Supplies a pan icon, and puts its cursor on the view when activated.
 */
#include "PanTool.h"

#include "OBView.h"
#include "ViewArt.h"

PanTool::PanTool(OBView* view) : Tool(view), m_cursor(wxCursor(ViewArt::PanCursor())) {}

wxImage PanTool::GetIcon() { return ViewArt::PanIcon(); }

void PanTool::Activate(ShapeList*) { m_view->SetCursor(m_cursor); }
