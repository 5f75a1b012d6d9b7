// The picture pane of the wizard's pages: the base view's zooming and panning over one
// picture, with text labels drawn over it (the recognition page names what it found).
// A window of the GUI thread: pictures reach it from the capture thread by events.
#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "ImageLabel.h"
#include "wxKView.h"

class ImageView : public Kestrel::Gui::wxKView {
 public:
  explicit ImageView(wxWindow* parent);
  ~ImageView() override;

  // Shares the picture's data, makes its bitmap and resizes the scroll area; the zoom
  // is kept, whatever the new size.
  void SetImage(const wxImage& picture);
  // The base view's zoom to fit, then a repaint with the background erased.
  void ZoomToFit();
  void DrawView(wxGraphicsContext* gc) override;
  // The picture last set; not Ok before the first and after an empty one.
  const wxImage& GetImage() const { return m_picture; }

  // A picture that is not live (its camera stopped delivering) is drawn greyed, without
  // its labels, under a notice that says so.
  void SetLive(bool live);
  bool IsLive() const { return m_live; }
  static const char kNotLiveNotice[];

  // Drawn in this order over the picture; whoever changes it repaints the view.
  std::vector<ImageLabel> Labels;

 protected:
  wxImage m_picture;
  wxBitmap m_bitmap;

 private:
  void DrawNotLiveNotice(wxGraphicsContext* gc);

  bool m_live = true;
  // The picture greyed, made when first drawn so.
  wxBitmap m_greyedBitmap;
};
