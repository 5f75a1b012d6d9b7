// A view tool: receives the view's mouse events and keys first and draws an overlay over
// the picture. Positions are image pixels (OBView::WindowToImage), so tolerances are too.
#pragma once

#include <wx/event.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/object.h>
#include <wx/string.h>

class OBView;
class ShapeList;

class Tool : public wxObject {
 public:
  explicit Tool(OBView* view) : m_view(view) {}

  virtual wxString GetName() = 0;
  virtual wxString GetDescription() = 0;
  virtual wxImage GetIcon() = 0;
  // The view hands the tool its current shape list (may be NULL) before any use.
  virtual void Activate(ShapeList* shapes);
  virtual void Deactivate();
  // The default leaves the event to the view (panning, zoom menu, wheel).
  virtual void OnMouse(wxMouseEvent& event);
  // True when the tool handled the key.
  virtual bool OnKey(wxKeyEvent& event);
  virtual void Draw(wxGraphicsContext* gc);

 protected:
  OBView* m_view;
};
