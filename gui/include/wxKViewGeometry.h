/// @file wxKViewGeometry.h
/// The image view's geometry as plain arithmetic, shared by painting, zooming and hit
/// testing so that all three agree to the pixel. Everything is in client pixels; the
/// picture keeps a 5-pixel margin on each side of the scrollable area.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/gdicmn.h>
#include <wx/geometry.h>

namespace Kestrel {
namespace Gui {
namespace ViewGeometry {

constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 5.0;
constexpr int kMargin = 5;

/// The picture's size on screen: each side times the zoom, truncated toward zero.
wxSize ScaledSize(int32_t imageWidth, int32_t imageHeight, double zoom);
/// The scrollable area: the scaled picture with its margin on every side.
wxSize VirtualSize(const wxSize& scaled);
/// Where the picture's top-left corner sits in the virtual area: centred when the window
/// is wider (taller) than picture and margins, else just inside the margin.
wxPoint ImageOffset(const wxSize& client, const wxSize& scaled);
/// The picture's rectangle in client coordinates for a view scrolled to `viewStart`.
wxRect ImageRect(const wxSize& client, const wxSize& scaled, const wxPoint& viewStart);
/// Image pixel coordinates to client coordinates and back (the inverse mapping).
wxPoint2DDouble ImageToClient(const wxPoint2DDouble& image, const wxSize& client, const wxSize& scaled,
                              const wxPoint& viewStart, double zoom);
/// Client coordinates to image pixel coordinates (the inverse of ImageToClient).
wxPoint2DDouble ClientToImage(const wxPoint2DDouble& clientPoint, const wxSize& client, const wxSize& scaled,
                              const wxPoint& viewStart, double zoom);

/// A scroll position that wxScrolledWindow::Scroll takes as meant: it clamps too-large
/// positions itself, but reads -1 as "leave this axis alone", so every negative position
/// (a picture a pixel or two narrower than the window, a pan past the left edge) is
/// turned into 0 here.
int ScrollPosition(int wanted);
/// Keeps a zoom inside [kMinZoom, kMaxZoom].
double ClampZoom(double zoom);
/// The zoom at which the picture and its margins fit the window; 1.0 when either is empty.
double FitZoom(int32_t imageWidth, int32_t imageHeight, const wxSize& client);
/// Where to scroll after a zoom so that the middle of the picture is in the middle of
/// the window along each axis that does not fit; 0 along an axis that does.
wxPoint ZoomScrollTarget(const wxSize& scaled, const wxSize& client);
/// The zoom that a Ctrl+wheel event asks for: out by 0.9 or in by 1.1 once the rotation
/// reaches a whole delta either way; nothing for a smaller rotation.
std::optional<double> WheelZoom(double zoom, int rotation, int delta);

}  // namespace ViewGeometry
}  // namespace Gui
}  // namespace Kestrel
