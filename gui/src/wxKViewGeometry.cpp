/*
 * Holds the arithmetic that places a zoomed image in a scrolled window, without state or window
 * access. The image size times the zoom gives the scaled size, and a margin on each side gives the
 * virtual size. Offsets, scroll targets and the conversions between image and window points all
 * build on these.
 */
#include "wxKViewGeometry.h"

namespace Kestrel {
namespace Gui {
namespace ViewGeometry {

// The casts cut off fractions: 333 pixels at zoom 0.5 become 166.
wxSize ScaledSize(int32_t imageWidth, int32_t imageHeight, double zoom) {
  return wxSize(static_cast<int>(imageWidth * zoom), static_cast<int>(imageHeight * zoom));
}

wxSize VirtualSize(const wxSize& scaled) {
  return wxSize(scaled.x + 2 * kMargin, scaled.y + 2 * kMargin);
}

int ScrollPosition(int wanted) { return wanted < 0 ? 0 : wanted; }

namespace {
// Centres the image where it fits with both margins, otherwise starts it at the margin. A client
// extent of 500 and a scaled one of 300 give 100, provided the two margins together take less than
// 200.
int AxisOffset(int clientExtent, int scaledExtent) {
  return clientExtent > scaledExtent + 2 * kMargin ? (clientExtent - scaledExtent) / 2 : kMargin;
}

// A scaled extent of 1000 in a client of 400 gives 300. When only the margins overflow, the
// difference can be negative, as with 390 in 400, and ScrollPosition turns it into 0.
int AxisScrollTarget(int scaledExtent, int clientExtent) {
  return ScrollPosition(scaledExtent + 2 * kMargin > clientExtent ? (scaledExtent - clientExtent) / 2 : 0);
}
}  // namespace

wxPoint ImageOffset(const wxSize& client, const wxSize& scaled) {
  return wxPoint(AxisOffset(client.x, scaled.x), AxisOffset(client.y, scaled.y));
}

wxRect ImageRect(const wxSize& client, const wxSize& scaled, const wxPoint& viewStart) {
  return wxRect(ImageOffset(client, scaled) - viewStart, scaled);
}

wxPoint2DDouble ImageToClient(const wxPoint2DDouble& image, const wxSize& client, const wxSize& scaled,
                              const wxPoint& viewStart, double zoom) {
  wxPoint origin = ImageOffset(client, scaled) - viewStart;
  return wxPoint2DDouble(origin.x + image.m_x * zoom, origin.y + image.m_y * zoom);
}

// The inverse of ImageToClient for the same arguments; zoom must not be zero.
wxPoint2DDouble ClientToImage(const wxPoint2DDouble& clientPoint, const wxSize& client, const wxSize& scaled,
                              const wxPoint& viewStart, double zoom) {
  wxPoint origin = ImageOffset(client, scaled) - viewStart;
  return wxPoint2DDouble((clientPoint.m_x - origin.x) / zoom, (clientPoint.m_y - origin.y) / zoom);
}

double ClampZoom(double zoom) {
  if (zoom < kMinZoom) return kMinZoom;
  if (zoom > kMaxZoom) return kMaxZoom;
  return zoom;
}

// An empty image or window has no meaningful ratio and gives 1.0. Otherwise the tighter axis
// decides: ratios of 0.5 and 0.8 give 0.5. The result is not clamped here; ApplyZoom does that.
double FitZoom(int32_t imageWidth, int32_t imageHeight, const wxSize& client) {
  if (imageWidth == 0 || imageHeight == 0 || client.x == 0 || client.y == 0) return 1.0;
  double byWidth = static_cast<double>(client.x) / (imageWidth + 2 * kMargin);
  double byHeight = static_cast<double>(client.y) / (imageHeight + 2 * kMargin);
  return byWidth < byHeight ? byWidth : byHeight;
}

wxPoint ZoomScrollTarget(const wxSize& scaled, const wxSize& client) {
  return wxPoint(AxisScrollTarget(scaled.x, client.x), AxisScrollTarget(scaled.y, client.y));
}

// A call changes the zoom by one step at most, however far the wheel turned. With a delta of 120,
// a rotation of 120 or 240 takes 1.0 to 1.1, while 60 gives no value and leaves the zoom alone.
std::optional<double> WheelZoom(double zoom, int rotation, int delta) {
  if (rotation <= -delta) return zoom * 0.9;
  if (rotation >= delta) return zoom * 1.1;
  return std::nullopt;
}

}  // namespace ViewGeometry
}  // namespace Gui
}  // namespace Kestrel
