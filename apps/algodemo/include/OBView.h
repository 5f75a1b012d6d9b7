// The central pane: the current picture at any zoom, the current picture's shape items
// over it, the active tool's overlay, and the keys the tool does not want passed on to
// the current task. The base view keeps the zoom, the scrolling, the panning and the
// zoom menu; events the tool skips reach those.
#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

#include "wxKView.h"

class ShapeList;
class Task;
class Tool;

namespace Kestrel {
namespace Images {
class wxKImage;
}
}  // namespace Kestrel

class OBView : public Kestrel::Gui::wxKView {
 public:
  // The zoom-in and zoom-out commands step through these.
  static const double ZoomLevels[6];

  explicit OBView(wxWindow* parent);
  ~OBView() override;

  // Shows a picture; the caller keeps the wrapper. NULL only clears (the image size stays).
  void SetImage(Kestrel::Images::wxKImage* image);
  // Drops the picture and forgets the shape list, without a repaint.
  void Clear();
  void SetShapes(ShapeList* shapes);
  // Drawn over a dimmed picture, in window pixels, until set empty: the picture is no
  // longer what the camera sees.
  void SetNotice(const wxString& notice);
  const wxString& GetNotice() const { return m_notice; }
  void SetTool(Tool* tool);
  void SetTask(Task* task) { m_task = task; }

  void ZoomIn();
  void ZoomOut();
  // Index into ZoomLevels of the step nearest the current zoom (a tie keeps the lower).
  int NearestZoomLevel() const;

  // Window coordinates to image pixels, truncated toward zero.
  wxPoint WindowToImage(const wxPoint& point) const;
  wxRect WindowToImageRect(const wxRect& rect) const;
  using wxKView::GetImageRect;

  double GetZoom() const { return m_zoom; }
  ShapeList* GetShapes() const { return m_shapes; }
  Tool* GetTool() const { return m_tool; }
  Task* GetTask() const { return m_task; }
  const wxBitmap* GetBitmap() const { return m_bitmap.get(); }

  void DrawView(wxGraphicsContext* gc) override;

 private:
  void OnMouse(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void SetZoomStep(double zoom);
  void DrawNotice(wxGraphicsContext* gc);

  std::unique_ptr<wxBitmap> m_bitmap;
  ShapeList* m_shapes = nullptr;
  Task* m_task = nullptr;
  Tool* m_tool = nullptr;
  wxBitmap m_invalidMark;
  wxString m_notice;

  wxDECLARE_EVENT_TABLE();
};
