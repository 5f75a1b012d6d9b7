/// @file wxKView.h
/// The zoomable, pannable picture window the programs derive their image views from.
/// It keeps the viewing geometry, the hand cursors, panning, Ctrl+wheel zoom and a zoom
/// menu; the derived view draws its content in image pixel coordinates in DrawView.
#pragma once

#include <cstdint>

#include <wx/cursor.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>

namespace Kestrel {
namespace Gui {

/// The picture window base. Left-drag pans, Ctrl+wheel zooms, a right click opens the
/// zoom menu; a derived class draws in DrawView and calls SetImageSize.
class wxKView : public wxScrolledWindow {
 public:
  /// Command ids of the context menu's four zoom items.
  enum {
    ID_ZOOM_FIT = 6000,
    ID_ZOOM_50 = 6001,
    ID_ZOOM_100 = 6002,
    ID_ZOOM_200 = 6003,
  };

  /// A scrolled child window of parent at zoom 1.0 with no picture yet.
  wxKView(wxWindow* parent, wxWindowID id);
  /// Deletes the zoom menu.
  ~wxKView() override;

  /// The derived view draws here; the context's unit is one image pixel.
  virtual void DrawView(wxGraphicsContext* gc) = 0;
  /// Left button down: starts panning and shows the closed hand.
  virtual void OnPanStart(wxMouseEvent& event);
  /// Left button up: ends panning and shows the open hand.
  virtual void OnPanEnd(wxMouseEvent& event);
  /// Mouse motion: while dragging, scrolls by the distance moved since the pan started.
  virtual void OnPanMove(wxMouseEvent& event);
  /// Right button down: opens the zoom menu at the mouse.
  virtual void OnShowContextMenu(wxMouseEvent& event);

 protected:
  /// Call after the picture changed: stores its size, resizes the scrollable area when
  /// needed and repaints the old and the new picture area.
  void SetImageSize(int32_t width, int32_t height);
  /// The picture's rectangle in client coordinates.
  wxRect GetImageRect() const;

  double m_zoom;
  int32_t m_imageWidth;
  int32_t m_imageHeight;
  int32_t m_panStartViewX;
  int32_t m_panStartViewY;
  int32_t m_panStartMouseX;
  int32_t m_panStartMouseY;
  wxCursor m_handCursor;
  wxCursor m_grabCursor;
  wxMenu* m_contextMenu;
  bool m_panning;

 private:
  void OnEraseBackground(wxEraseEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnZoom(wxCommandEvent& event);
  /// The tail every zoom change shares: clamp, resize the scrollable area, keep the
  /// picture's middle in view and repaint.
  void ApplyZoom(double zoom);

  wxDECLARE_EVENT_TABLE();
};

}  // namespace Gui
}  // namespace Kestrel
